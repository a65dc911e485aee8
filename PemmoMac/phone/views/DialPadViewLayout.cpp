// The dial pad's widgets: built once, then filled from the controller's snapshot and the
// pad's own state at every change.
#include "phone/views/DialPadView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "phone/views/Keypad.h"
#include "phone/views/PhoneStyle.h"
#include "platform/Clock.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/CallColors.h"
#include "ui/Chip.h"
#include "ui/FlowLayout.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/PrivacyPane.h"
#include "ui/PulseDot.h"
#include "ui/SignalIcon.h"
#include "ui/SolidLineEdit.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace phoneui;

namespace {

// A widget that paints a rounded fill (and an optional edge) behind its layout.
class Backdrop final : public QWidget {
public:
    using Fill = std::function<QColor(const QWidget*)>;
    Backdrop(qreal radius, Fill fill, Fill edge, QWidget* parent = nullptr)
        : QWidget(parent), radius_(radius), fill_(std::move(fill)), edge_(std::move(edge)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(edge_ ? QPen(edge_(this), 1) : Qt::NoPen);
        p.setBrush(fill_ ? fill_(this) : Qt::transparent);
        if (radius_ < 0) p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        else p.drawRoundedRect(r, radius_, radius_);
    }

private:
    qreal radius_;
    Fill fill_;
    Fill edge_;
};

QColor accentColor() {
    return Color::fromHex(ThemePalette::current().primaryHex);
}

QColor fieldFill(const QWidget* w) {
    if (ViewEnvironment::of(w).appearance() != Appearance::Dark) return Qt::white;
    const HueSaturation hs = tintHue(ThemePalette::current().primaryHex);
    return Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.17, 0.12));
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* iconText(const QString& symbol, qreal iconSize, const QString& s, qreal size, Ink ink, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new SymbolIcon(symbol, iconSize, FontWeight::Regular, box);
    icon->setForeground(ink);
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = text(s, size, FontWeight::Regular, ink, box);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return box;
}

} // namespace

// ---- Layout

void DialPadView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 10);
    header->setSpacing(10);
    auto* badge = new Backdrop(12, [](const QWidget*) { return Kit::withOpacity(accentColor(), 0.16); }, nullptr, this);
    badge->setFixedSize(34, 34);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    auto* phoneIcon = new SymbolIcon(QStringLiteral("phone.fill"), 14, FontWeight::Medium, badge);
    phoneIcon->setForeground(Color::themeAccent());
    badgeLayout->addWidget(phoneIcon, 0, Qt::AlignCenter);
    header->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(L10n::tr("Pemmo Phone"), 14, FontWeight::Medium, Ink::primary, this));
    auto* status = row(5);
    auto* pulse = new PulseDot(Color::success(), 6, true, this);
    // The header under it is plain and still: its frames redraw the dot alone.
    pulse->setStillBackdrop(true);
    pulse_ = pulse;
    status->addWidget(pulse_);
    lineStatus_ = text(QString(), 12, FontWeight::Regular, Ink::secondary, this);
    lineStatus_->setObjectName(QStringLiteral("lineStatus"));
    status->addWidget(lineStatus_);
    status->addStretch();
    titles->addLayout(status);
    header->addLayout(titles, 1);
    waitingChip_ = new PemmoButton([this] { resumeWrapUp(); }, QString(), this);
    {
        // The chip's look: the warning colour at 14 % behind a clock and "Log call with …".
        auto* chip = new Backdrop(-1, [](const QWidget* w) { return Kit::withOpacity(inkColor(Ink::warning, w), 0.14); },
                                  nullptr);
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(9, 5, 9, 5);
        chipLayout->setSpacing(5);
        auto* clockIcon = new SymbolIcon(QStringLiteral("clock.arrow.circlepath"), 11, FontWeight::Medium, chip);
        clockIcon->setForeground(Ink::warning);
        chipLayout->addWidget(clockIcon);
        waitingText_ = text(QString(), 11, FontWeight::Medium, Ink::warning, chip);
        chipLayout->addWidget(waitingText_);
        delete waitingChip_;
        waitingChip_ = new PemmoButton([this] { resumeWrapUp(); }, chip, this);
    }
    waitingChip_->setObjectName(QStringLiteral("waitingCall"));
    waitingChip_->setToolTip(L10n::tr("A call is waiting to be logged"));
    header->addWidget(waitingChip_);
    outer->addLayout(header);
    auto* divider = new Backdrop(0, [](const QWidget* w) { return Color::tintedPanel(ViewEnvironment::of(w)).resolve(w); },
                                 nullptr, this);
    divider->setFixedHeight(1);
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    // Moving through the keys and rows scrolls it: the area itself takes no keyboard focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    notAvailable_ = new QWidget(content);
    {
        auto* layout = new QVBoxLayout(notAvailable_);
        layout->setContentsMargins(0, 14, 0, 0);
        layout->setSpacing(8);
        auto* icon = new SymbolIcon(QStringLiteral("phone.badge.waveform"), 26, FontWeight::Light, notAvailable_);
        icon->setForeground(Ink::tertiary);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel* title = text(L10n::tr("Calling is not available in this workspace"), 13, FontWeight::Medium, Ink::primary);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        layout->addWidget(title);
        QLabel* body = text(L10n::tr("Ask an admin to set up a phone line under Admin Settings → Phone & calling, then reopen this panel."),
                            12, FontWeight::Regular, Ink::secondary);
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        layout->addWidget(body);
    }
    notAvailable_->setObjectName(QStringLiteral("notAvailable"));
    column->addWidget(notAvailable_);

    sections_ = new QWidget(content);
    auto* sections = new QVBoxLayout(sections_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(12);
    const auto slot = [&](const char* name) {
        auto* w = new QWidget(sections_);
        w->setObjectName(QString::fromUtf8(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        sections->addWidget(w);
        return w;
    };
    contactCard_ = slot("contactCard");

    // Entry field with its delete button over the trailing end.
    auto* fieldBox = new Backdrop(
        18, [](const QWidget* w) { return fieldFill(w); },
        [this](const QWidget* w) {
            return field_ && field_->hasFocus() ? Kit::withOpacity(accentColor(), 0.6)
                                                : Color::tintedPanel(ViewEnvironment::of(w)).resolve(w);
        },
        sections_);
    auto* fieldLayout = new QHBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(40, 12, 8, 12);
    fieldLayout->setSpacing(0);
    // The field lies on the box's plain interior (the margins keep it clear of the corners): it
    // paints the box's fill itself, so its caret's blink redraws nothing under it.
    field_ = new SolidLineEdit([](const QWidget* w) { return fieldFill(w); }, fieldBox);
    field_->setObjectName(QStringLiteral("dialField"));
    field_->setAlignment(Qt::AlignCenter);
    field_->setPlaceholderText(L10n::tr("Number or contact name"));
    KitAccessibility::setName(field_, L10n::tr("Number or contact name"));
    fieldLayout->addWidget(field_, 1);
    field_->installEventFilter(this);
    deleteButton_ = new IconButton(QStringLiteral("delete.left"), Color::ink().opacity(0.76), std::nullopt, 28,
                                   L10n::tr("Delete last digit"), [this] { deleteLastDigit(); }, fieldBox);
    deleteButton_->setObjectName(QStringLiteral("deleteDigit"));
    fieldLayout->addWidget(deleteButton_);
    sections->addWidget(fieldBox);
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) { controller_.setDraft(typed); });
    connect(field_, &QLineEdit::returnPressed, this, &DialPadView::submitField);

    resultsPanel_ = new Backdrop(
        12, [](const QWidget* w) { return Color::callSurfaceColor().resolve(w); }, [](const QWidget* w) { return Color::callWashColor().resolve(w); },
        sections_);
    resultsPanel_->setObjectName(QStringLiteral("searchResults"));
    resultsLayout_ = new QVBoxLayout(resultsPanel_);
    resultsLayout_->setContentsMargins(4, 4, 4, 4);
    resultsLayout_->setSpacing(2);
    sections->addWidget(resultsPanel_);

    lookupErrorRow_ = slot("lookupError");
    hint_ = iconText(QStringLiteral("globe"), 12,
                     L10n::tr("Start with + and the country code, so this number is dialed in the right country."), 12, Ink::warning,
                     sections_);
    hint_->setObjectName(QStringLiteral("internationalHint"));
    sections->addWidget(hint_);
    statusBlock_ = slot("whoIsThis");
    chips_ = slot("recentChips");
    keypad_ = new Keypad([this](const QString& key) { keyPressed(key); }, [this] { keyPressed(QStringLiteral("+")); }, false,
                         controller_.clock(), sections_);
    sections->addWidget(keypad_);
    callerIdRow_ = slot("callerIdLine");
    callerIdRow_->setMinimumHeight(22);
    callerIdErrorRow_ = slot("callerIdError");
    blocker_ = slot("blocker");
    engineBanner_ = slot("engineBanner");
    callButton_ = new AccentButton(L10n::tr("Call (verb)"), QStringLiteral("phone.fill"), false, false, false, true,
                                   [this] { dialFromField(); }, sections_);
    callButton_->setObjectName(QStringLiteral("callButton"));
    callButton_->setMinimumHeight(46);
    sections->addWidget(callButton_);
    recentBox_ = slot("recent");
    column->addWidget(sections_);
    column->addStretch();
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // the window's own surface shows through
    outer->addWidget(scroll, 1);

    // Return dials (the call button's default action) when the field does not have the focus.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, [this] {
        if (field_->hasFocus()) submitField();
        else dialFromField();
    });
    followEnvironment(this);
}

void DialPadView::render() {
    const PhoneSnapshot& s = snapshot();
    const PhoneRegion region = currentPhoneRegion();
    const QString current = draft();
    const bool numberLike = looksLikePhoneNumber(current);

    lineStatus_->setText(s.lineStatusText());
    pulse_->setVisible(s.ringsForMe && s.registered);
    const auto waiting = s.pendingWrapUp.isNull() ? std::nullopt : waitingCallLabel(s.pendingWrapUp);
    waitingChip_->setVisible(waiting.has_value());
    if (waiting) waitingText_->setText(L10n::format(L10n::tr("Log call with %@"), {*waiting}));

    const bool unavailable = s.statusLoaded && !s.enabled;
    notAvailable_->setVisible(unavailable);
    sections_->setVisible(!unavailable);

    // The field's font: a number large, a name smaller, both in the brand face (the desktop's
    // fixed face read as a terminal's, not as a phone number).
    const QFont font = current.isEmpty() || numberLike ? Font::brand(22, FontWeight::Medium) : Font::brand(16, FontWeight::Medium);
    if (field_->font() != font) field_->setFont(font);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Text, inkColor(Ink::primary, this));
    fieldPalette.setColor(QPalette::PlaceholderText, inkColor(Ink::tertiary, this));
    field_->setPalette(fieldPalette);
    if (field_->text() != current) field_->setText(current);
    deleteButton_->setVisible(!current.isEmpty());

    renderContactCard();
    renderSearchResults();

    clearLayout(lookupErrorRow_->layout());
    if (lookupError_) lookupErrorRow_->layout()->addWidget(errorRow(*lookupError_, [this] { retrySearch(); }));
    lookupErrorRow_->setVisible(lookupError_.has_value());

    hint_->setVisible(showsInternationalHint(current, region));
    renderStatus();

    clearLayout(chips_->layout());
    const bool showRecent = current.isEmpty();
    if (showRecent && recent_ && !recent_->isEmpty()) {
        chips_->layout()->addWidget(text(L10n::tr("Recent").toUpper(), 11, FontWeight::Medium, Ink::tertiary));
        auto* chipRow = new QWidget;
        // Chips wrap onto a second line rather than widen the pane.
        auto* chipLayout = new FlowLayout(6, chipRow);
        chipLayout->setContentsMargins(0, 0, 0, 0);
        for (const RecentCall& call : recentChipCalls(*recent_)) {
            auto* face = new Backdrop(
                -1, [](const QWidget* w) { return Color::ink().opacity(0.06).resolve(w); },
                [](const QWidget* w) { return Color::tintedPanel(ViewEnvironment::of(w)).resolve(w); });
            auto* faceLayout = new QHBoxLayout(face);
            faceLayout->setContentsMargins(10, 5, 10, 5);
            faceLayout->setSpacing(5);
            if (!call.name && call.accountName) {
                auto* building = new SymbolIcon(QStringLiteral("building.2"), 10, FontWeight::Regular, face);
                building->setForeground(Ink::secondary);
                faceLayout->addWidget(building);
            }
            faceLayout->addWidget(text(call.displayName(region), 12, FontWeight::Regular, Ink::primary, face));
            auto* chip = new PemmoButton([this, call] { pickRecent(call); }, face, chipRow);
            chip->setObjectName(QStringLiteral("recentChip"));
            chipLayout->addWidget(chip);
        }
        chips_->layout()->addWidget(chipRow);
    }
    chips_->setVisible(chips_->layout()->count() > 0);

    renderCallerIdLine();

    clearLayout(callerIdErrorRow_->layout());
    if (callerIdError_) callerIdErrorRow_->layout()->addWidget(errorRow(*callerIdError_, [this] { retrySearch(); }));
    callerIdErrorRow_->setVisible(callerIdError_.has_value());

    clearLayout(blocker_->layout());
    if (const auto blocked = s.dialBlocker()) {
        QLabel* label = text(*blocked, 12, FontWeight::Regular, Ink::warning);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("blockerText"));
        blocker_->layout()->addWidget(label);
        // The desktop's privacy settings cannot be opened for the user on every desktop.
        if (s.reason == QLatin1String("mic_denied") && PrivacyPane::canOpen(PrivacyPane::Kind::microphone)) {
            auto* open = new PemmoButton([] { PrivacyPane::open(PrivacyPane::Kind::microphone); }, L10n::tr("Open System Settings"));
            open->setButtonStyle(phoneui::compactSoftStyle());
            blocker_->layout()->addWidget(open);
        }
    }
    blocker_->setVisible(blocker_->layout()->count() > 0);

    clearLayout(engineBanner_->layout());
    const std::optional<QString> engineText = engine_.engineError() ? engine_.engineError() : s.errorMessage;
    if (engineText) {
        QLabel* label = text(*engineText, 12, FontWeight::Regular, Ink::warning);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("engineErrorText"));
        engineBanner_->layout()->addWidget(label);
        if (engine_.engineError()) {
            auto* again = new PemmoButton([this] { retryEngine(); }, L10n::tr("Try again"));
            again->setObjectName(QStringLiteral("tryAgain"));
            again->setButtonStyle(phoneui::compactSoftStyle());
            static_cast<QVBoxLayout*>(engineBanner_->layout())->addWidget(again, 0, Qt::AlignLeft);
        }
    }
    engineBanner_->setVisible(engineText.has_value());

    callButton_->setTitle(callButtonTitle());
    const bool enabled = callEnabled();
    callButton_->setEnabled(enabled);

    renderRecent();
    restyle(this);
}

void DialPadView::renderContactCard() {
    clearLayout(contactCard_->layout());
    contactCard_->setVisible(contact_.has_value());
    if (!contact_) return;
    auto* card = new QWidget;
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new Avatar(contact_->name, std::nullopt, 36, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = row(6);
    QLabel* name = text(contact_->name, 13, FontWeight::Medium, Ink::primary, card);
    name->setObjectName(QStringLiteral("contactName"));
    nameRow->addWidget(name);
    if (contact_->doNotCall)
        nameRow->addWidget(new Chip(L10n::tr("Do not call"), Color::danger(), QStringLiteral("hand.raised.fill"), card));
    nameRow->addStretch();
    texts->addLayout(nameRow);
    auto* detailRow = row(6);
    if (const QString sub = contact_->subtitle(); !sub.isEmpty()) {
        QLabel* subtitle = text(sub, 11, FontWeight::Regular, Ink::secondary, card);
        subtitle->setObjectName(QStringLiteral("contactSubtitle"));
        detailRow->addWidget(subtitle);
    }
    if (const auto local = contact_->localTimeText(controller_.clock().now())) {
        auto* clockIcon = new SymbolIcon(QStringLiteral("clock"), 11, FontWeight::Regular, card);
        clockIcon->setForeground(Ink::tertiary);
        detailRow->addWidget(clockIcon);
        QLabel* time = text(*local, 11, FontWeight::Regular, Ink::tertiary, card);
        time->setObjectName(QStringLiteral("contactLocalTime"));
        detailRow->addWidget(time);
    }
    detailRow->addStretch();
    texts->addLayout(detailRow);
    if (owners_.size() >= 2) {
        auto* link = new PemmoButton([this] { switchContact(); },
                                     L10n::format(L10n::tr("%lld contacts share this number — switch"), {QString::number(owners_.size())}),
                                     card);
        link->setObjectName(QStringLiteral("switchContact"));
        texts->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addLayout(texts, 1);
    auto* clear = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 26, L10n::tr("Clear contact"),
                                 [this] { clearContact(); }, card);
    clear->setObjectName(QStringLiteral("clearContact"));
    layout->addWidget(clear, 0, Qt::AlignTop);
    contactCard_->layout()->addWidget(card);
}

void DialPadView::renderSearchResults() {
    clearLayout(resultsLayout_);
    const bool show = !looksLikePhoneNumber(draft()) &&
                      (searching_ || !matches_.isEmpty() || searchError_ || !searchedQuery_.isEmpty());
    resultsPanel_->setVisible(show);
    if (!show) return;
    const PhoneRegion region = currentPhoneRegion();
    if (searching_ && matches_.isEmpty()) {
        auto* line = new QWidget;
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(8, 8, 8, 8);
        l->setSpacing(6);
        l->addWidget(new SignalIcon(11, true, false, std::nullopt, line));
        l->addWidget(text(L10n::tr("Searching contacts…"), 12, FontWeight::Regular, Ink::secondary, line), 1);
        resultsLayout_->addWidget(line);
    }
    if (searchError_) {
        QWidget* e = errorRow(*searchError_, [this] { retrySearch(); });
        e->layout()->setContentsMargins(8, 8, 8, 8);
        resultsLayout_->addWidget(e);
    }
    if (!searching_ && !searchError_ && matches_.isEmpty() && !searchedQuery_.isEmpty()) {
        QLabel* none = text(L10n::format(L10n::tr("No contacts with a phone number match “%@”."), {searchedQuery_}), 12,
                            FontWeight::Regular, Ink::secondary);
        none->setObjectName(QStringLiteral("noMatch"));
        none->setWordWrap(true);
        none->setContentsMargins(8, 8, 8, 8);
        resultsLayout_->addWidget(none);
    }
    for (const PhoneContact& match : matches_) {
        auto* face = new QWidget;
        auto* l = new QHBoxLayout(face);
        l->setContentsMargins(8, 6, 8, 6);
        l->setSpacing(9);
        l->addWidget(new Avatar(match.name, std::nullopt, 26, face));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(text(match.name, 13, FontWeight::Medium, Ink::primary, face));
        QStringList second;
        if (match.company && !match.company->isEmpty()) second << *match.company;
        if (match.phone && !match.phone->isEmpty()) second << formatPhoneNumber(*match.phone, region);
        if (!second.isEmpty()) texts->addWidget(text(second.join(QStringLiteral(" · ")), 11, FontWeight::Regular, Ink::secondary, face));
        l->addLayout(texts, 1);
        auto* button = new PemmoButton([this, match] { pickContact(match); }, face);
        button->setObjectName(QStringLiteral("match"));
        resultsLayout_->addWidget(button);
    }
}

void DialPadView::renderStatus() {
    clearLayout(statusBlock_->layout());
    if (!isDialable() || contact_) {
        statusBlock_->hide();
        return;
    }
    QLayout* layout = statusBlock_->layout();
    if (lookingUp_ && owners_.isEmpty() && !ownerAccount_) {
        auto* line = new QWidget;
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        l->addWidget(new SignalIcon(11, true, false, std::nullopt, line));
        QLabel* checking = text(L10n::tr("Checking who this is…"), 12, FontWeight::Regular, Ink::secondary, line);
        checking->setObjectName(QStringLiteral("checking"));
        l->addWidget(checking, 1);
        layout->addWidget(line);
    } else if (owners_.size() >= 2) {
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("owners"));
        auto* l = new QVBoxLayout(list);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        QWidget* head = iconText(QStringLiteral("person.2"), 11,
                                 L10n::format(L10n::tr("%lld contacts share this number — who are you calling?"),
                                              {QString::number(owners_.size())}),
                                 11, Ink::secondary, list);
        head->layout()->setContentsMargins(12, 8, 12, 8);
        l->addWidget(head);
        for (const PhoneContact& owner : owners_) {
            auto* divider = new Backdrop(0, [](const QWidget* w) { return Color::tintedPanel(ViewEnvironment::of(w)).resolve(w); },
                                         nullptr, list);
            divider->setFixedHeight(1);
            l->addWidget(divider);
            auto* face = new QWidget;
            auto* fl = new QHBoxLayout(face);
            fl->setContentsMargins(12, 7, 12, 7);
            fl->setSpacing(9);
            fl->addWidget(new Avatar(owner.name, std::nullopt, 26, face));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(text(owner.name, 13, FontWeight::Medium, Ink::primary, face));
            if (const QString sub = owner.subtitle(); !sub.isEmpty())
                texts->addWidget(text(sub, 11, FontWeight::Regular, Ink::secondary, face));
            fl->addLayout(texts, 1);
            if (owner.doNotCall) fl->addWidget(new Chip(L10n::tr("Do not call"), Color::danger(), std::nullopt, face));
            auto* button = new PemmoButton([this, owner] { pickOwner(owner); }, face);
            button->setObjectName(QStringLiteral("owner"));
            l->addWidget(button);
        }
        layout->addWidget(list);
    } else if (ownerAccount_) {
        QWidget* line = iconText(QStringLiteral("building.2"), 12, L10n::format(L10n::tr("Main line of %@"), {ownerAccount_->name}), 12,
                                 Ink::secondary, statusBlock_);
        line->setObjectName(QStringLiteral("mainLine"));
        layout->addWidget(line);
    } else if (lookedUp_ == dialKey() && owners_.isEmpty() && !lookupError_) {
        QLabel* label = text(L10n::tr("Not in your CRM yet — the call is still logged."), 11, FontWeight::Regular, Ink::tertiary);
        label->setObjectName(QStringLiteral("notInCrm"));
        layout->addWidget(label);
    }
    statusBlock_->setVisible(layout->count() > 0);
}

void DialPadView::renderCallerIdLine() {
    clearLayout(callerIdRow_->layout());
    QLayout* layout = callerIdRow_->layout();
    if (isDialable() && (callerId_.line || !callerId_.options.isEmpty())) {
        const PhoneRegion region = currentPhoneRegion();
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("callerIdMenu"));
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        button->setText(callerIdMenuTitle() + QStringLiteral("  ▾"));
        button->setFont(readingFont(this, 12, FontWeight::Regular));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, inkColor(Ink::secondary, this));
        button->setPalette(palette);
        const std::optional<QString> reason = callerIdPick_ ? std::optional<QString>(QStringLiteral("requested")) : callerId_.reason;
        if (const auto detail = CallerIdLine::reasonDetail(reason)) button->setToolTip(*detail);
        auto* menu = new QMenu(button);
        const QString best = callerId_.line ? formatPhoneNumber(callerId_.line->number, region) : L10n::tr("best line");
        menu->addAction(L10n::format(L10n::tr("Automatic · %@"), {best}), this, [this] { pickLine(std::nullopt); });
        menu->addSeparator();
        for (const CallerIdLine& option : callerId_.options) {
            const QString id = option.id;
            menu->addAction(option.kindLabel() + QStringLiteral(" · ") + formatPhoneNumber(option.number, region), this,
                            [this, id] { pickLine(id); });
        }
        button->setMenu(menu);
        layout->addWidget(button);
        layout->setAlignment(button, Qt::AlignHCenter);
    } else {
        QWidget* hint = iconText(QStringLiteral("magnifyingglass"), 11, L10n::tr("Type a number or start typing a name"), 11,
                                 Ink::tertiary, callerIdRow_);
        hint->setObjectName(QStringLiteral("typeHint"));
        hint->findChild<QLabel*>()->setWordWrap(false);
        layout->addWidget(hint);
        layout->setAlignment(hint, Qt::AlignHCenter);
    }
}

void DialPadView::renderRecent() {
    clearLayout(recentBox_->layout());
    QLayout* layout = recentBox_->layout();
    if (draft().isEmpty()) {
        if (loadingRecent_ && !recent_) {
            QLabel* loading = text(L10n::tr("Loading recent calls…"), 12, FontWeight::Regular, Ink::secondary);
            loading->setObjectName(QStringLiteral("loadingRecent"));
            layout->addWidget(loading);
        }
        if (recentError_) layout->addWidget(errorRow(*recentError_, [this] { loadRecent(); }));
        if (recent_ && !recent_->isEmpty()) {
            layout->addWidget(new RecentCallsList(*recent_, snapshot().canDial, [this](const RecentCall& c) { dialRecent(c); },
                                                  controller_.clock().now()));
        } else if (recent_ && !recentError_ && !loadingRecent_) {
            QLabel* empty = text(L10n::tr("Your recent calls will appear here."), 12, FontWeight::Regular, Ink::secondary);
            empty->setObjectName(QStringLiteral("noRecent"));
            layout->addWidget(empty);
        }
    }
    recentBox_->setVisible(layout->count() > 0);
}

} // namespace pemmo
