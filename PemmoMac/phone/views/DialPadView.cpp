#include "phone/views/DialPadView.h"

#include <QFontDatabase>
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
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/PrivacyPane.h"
#include "ui/PulseDot.h"
#include "ui/SignalIcon.h"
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
    icon->setForeground(inkColor(ink, parent ? parent : box));
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = text(s, size, FontWeight::Regular, ink, box);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return box;
}

// Digits, "+", "*" and "#" of a number-like draft.
QString dialChars(const QString& draft) {
    QString kept;
    for (const QChar c : draft) {
        if (c.isDigit() || c == u'+' || c == u'*' || c == u'#') kept += c;
    }
    return kept;
}

} // namespace

// ---- Decisions

QList<RecentCall> DialPadView::recentChipCalls(const QList<RecentCall>& calls) {
    QList<RecentCall> kept;
    QStringList seen;
    for (const RecentCall& call : calls) {
        if (seen.contains(call.number)) continue;
        seen << call.number;
        kept << call;
        if (kept.size() == 4) break;
    }
    return kept;
}

std::optional<QString> DialPadView::waitingCallLabel(const JSONValue& pending) {
    if (!pending.isObject()) return std::nullopt;
    const JSONValue& call = pending["call"];
    // An empty name is no name: the page sends "" for a caller it does not know.
    if (const QString* name = call["contact"]["name"].asString(); name && !name->isEmpty()) return *name;
    if (const QString* shown = call["toDisplay"].asString(); shown && !shown->isEmpty()) return *shown;
    return std::nullopt;
}

bool DialPadView::showsInternationalHint(const QString& draft, const PhoneRegion& region) {
    return looksLikePhoneNumber(draft) && isDialableNumber(draft) && needsInternationalPrefix(draft, region);
}

bool DialPadView::canCall(const QString& draft, bool canDial, const std::optional<PhoneContact>& contact) {
    return looksLikePhoneNumber(draft) && isDialableNumber(draft) && canDial && !(contact && contact->doNotCall);
}

// ---- Life

DialPadView::DialPadView(PhoneController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), engine_(controller.engine()) {
    setObjectName(QStringLiteral("DialPadView"));
    seenDraft_ = controller_.draft();
    seenState_ = engine_.snapshot().state;
    build();
    connect(&controller_, &PhoneController::changed, this, &DialPadView::controllerChanged);
    connect(&engine_, &PhoneEngine::changed, this, &DialPadView::controllerChanged);
    render();
}

DialPadView::~DialPadView() {
    searchTask_.cancel();
    lookupTask_.cancel();
    lifetime_.cancel();
}

void DialPadView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus();
    if (appeared_) return;
    appeared_ = true;
    // A number handed over before the window opened is looked up without a keystroke.
    if (!draft().isEmpty()) draftChanged(draft());
    engine_.load();
    loadRecent();
}

bool DialPadView::eventFilter(QObject* watched, QEvent* event) {
    // The field's edge is drawn in the accent while it has the focus.
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        field_->parentWidget()->update();
    return QWidget::eventFilter(watched, event);
}

QString DialPadView::draft() const {
    return controller_.draft();
}

const PhoneSnapshot& DialPadView::snapshot() const {
    return engine_.snapshot();
}

bool DialPadView::isDialable() const {
    return looksLikePhoneNumber(draft()) && isDialableNumber(draft());
}

QString DialPadView::dialKey() const {
    return e164Number(draft(), currentPhoneRegion());
}

void DialPadView::controllerChanged() {
    const QString now = draft();
    if (now != seenDraft_) {
        seenDraft_ = now;
        if (field_->text() != now) field_->setText(now);
        draftChanged(now);
    }
    const QString state = snapshot().state;
    if (state != seenState_) {
        seenState_ = state;
        // The call that just ended shows in the list.
        if (state == QLatin1String("idle")) loadRecent();
    }
    render();
}

void DialPadView::dropContact() {
    contact_.reset();
    owners_.clear();
    ownerAccount_.reset();
}

// ---- What the field's text does

void DialPadView::draftChanged(const QString& next) {
    const PhoneRegion region = currentPhoneRegion();
    if (contact_ && contact_->phone && normalizeDialString(next) != normalizeDialString(*contact_->phone)) dropContact();

    if (controller_.draftName) {
        const QString name = *std::exchange(controller_.draftName, std::nullopt);
        if (!contact_ && isDialableNumber(next)) {
            PhoneContact handed;
            handed.name = name;
            handed.phone = normalizeDialString(next);
            contact_ = handed;
        }
    }

    if (looksLikePhoneNumber(next)) {
        const QString formatted = formatPhoneNumber(next, region);
        if (formatted != next && !next.endsWith(u' ')) {
            // After the field's own update has finished.
            QTimer::singleShot(0, this, [this, formatted] { controller_.setDraft(formatted); });
            return;
        }
    }

    searchTask_.cancel();
    lookupTask_.cancel();
    searchError_.reset();
    lookupError_.reset();
    callerIdError_.reset();

    const QString current = draft();
    if (looksLikePhoneNumber(current)) {
        matches_.clear();
        searching_ = false;
        searchedQuery_.clear();
        if (!isDialableNumber(current)) {
            owners_.clear();
            ownerAccount_.reset();
            callerId_ = {};
            render();
            return;
        }
        const QString key = e164Number(current, region);
        if (key != lookedUp_) {
            owners_.clear();
            ownerAccount_.reset();
        }
        if (key != callerIdNumber_) {
            callerId_ = {};
            callerIdPick_.reset();
        }
        lookingUp_ = true;
        lookupTask_ = CancellationToken();
        spawn(this, runLookup(key, lookupTask_), "phone lookup");
    } else {
        owners_.clear();
        ownerAccount_.reset();
        QString query = next;
        while (!query.isEmpty() && (query.front() == u' ' || query.front() == u'\t')) query.remove(0, 1);
        while (!query.isEmpty() && (query.back() == u' ' || query.back() == u'\t')) query.chop(1);
        if (query.size() < 2 || contact_) {
            matches_.clear();
            searching_ = false;
            searchedQuery_.clear();
        } else {
            if (query != searchedQuery_) matches_.clear();
            searchedQuery_ = query;
            searching_ = true;
            searchTask_ = CancellationToken();
            spawn(this, runSearch(query, searchTask_), "contact search");
        }
    }
    render();
}

QCoro::Task<void> DialPadView::runSearch(QString query, CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await controller_.clock().sleep(searchDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    std::optional<QList<PhoneContact>> found;
    try {
        found = co_await controller_.searchContacts(query);
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
    }
    if (!guard || token.isCancelled()) co_return;
    searching_ = false;
    if (found) {
        matches_ = *found;
    } else {
        searchError_ = matches_.isEmpty() ? tr("Couldn’t search your contacts.")
                                          : tr("Couldn’t refresh contacts. Showing earlier results.");
    }
    render();
}

QCoro::Task<void> DialPadView::runLookup(QString key, CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await controller_.clock().sleep(lookupDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    const std::optional<QString> contactId = contact_ ? contact_->contactId : std::nullopt;
    const std::optional<QString> accountId = contact_ ? contact_->accountId : std::nullopt;
    // Both requests start before either is awaited.
    QCoro::Task<PhoneController::NumberLookup> whoTask = controller_.lookupNumber(key);
    QCoro::Task<PhoneController::CallerId> lineTask = controller_.loadCallerId(key, contactId, accountId);
    std::optional<PhoneController::NumberLookup> who;
    std::optional<PhoneController::CallerId> line;
    try {
        who = co_await std::move(whoTask);
    } catch (...) {
    }
    try {
        line = co_await std::move(lineTask);
    } catch (...) {
    }
    if (!guard || token.isCancelled()) co_return;
    lookingUp_ = false;
    if (!who) {
        lookupError_ = tr("Couldn’t check your CRM. You can still call this number.");
    } else {
        lookedUp_ = key;
        owners_ = who->contacts;
        ownerAccount_.reset();
        if (who->accountName && who->accountId) ownerAccount_ = Account{*who->accountName, *who->accountId};
        // A CRM contact the user picked stays; a name handed over with the number gives way.
        if (owners_.size() == 1 && (!contact_ || !contact_->contactId)) {
            PhoneContact only = owners_.first();
            if (!only.phone) only.phone = key;
            contact_ = only;
        }
    }
    if (!line) {
        callerIdError_ = callerId_.line ? tr("Couldn’t refresh the outgoing line. Showing the last result.")
                                        : tr("Couldn’t check the outgoing line. Pemmo will select it when you call.");
    } else {
        callerId_ = *line;
        callerIdNumber_ = key;
    }
    render();
}

void DialPadView::keyPressed(const QString& key) {
    if (contact_) dropContact();
    QString next = draft() + key;
    if (looksLikePhoneNumber(next)) next = formatPhoneNumber(next, currentPhoneRegion());
    controller_.setDraft(next);
    field_->setFocus();
}

void DialPadView::deleteLastDigit() {
    if (contact_) dropContact();
    const QString current = draft();
    if (looksLikePhoneNumber(current)) {
        QString kept = dialChars(current);
        kept.chop(1);
        controller_.setDraft(kept.isEmpty() ? QString() : formatPhoneNumber(kept, currentPhoneRegion()));
    } else if (!current.isEmpty()) {
        // One whole user-perceived character.
        QString shorter = current;
        int cut = shorter.size() - 1;
        if (cut > 0 && shorter.at(cut).isLowSurrogate()) --cut;
        shorter.truncate(cut);
        controller_.setDraft(shorter);
    }
    render();
}

void DialPadView::pickContact(const PhoneContact& picked) {
    const PhoneContact contact = picked; // `picked` may live in the matches cleared below
    contact_ = contact;
    matches_.clear();
    if (contact.phone) controller_.setDraft(formatPhoneNumber(*contact.phone, currentPhoneRegion()));
    field_->setFocus();
    render();
}

void DialPadView::pickOwner(const PhoneContact& contact) {
    contact_ = contact;
    render();
}

void DialPadView::pickRecent(const RecentCall& call) {
    if (call.contactId) {
        PhoneContact c;
        c.contactId = call.contactId;
        c.name = call.name.value_or(call.displayName());
        c.company = call.accountName;
        c.accountId = call.accountId;
        c.phone = call.number;
        contact_ = c;
    }
    controller_.setDraft(formatPhoneNumber(call.number, currentPhoneRegion()));
    render();
}

void DialPadView::pickLine(const std::optional<QString>& lineId) {
    callerIdPick_ = lineId;
    render();
}

void DialPadView::retrySearch() {
    draftChanged(draft());
}

void DialPadView::submitField() {
    if (!looksLikePhoneNumber(draft()) && !matches_.isEmpty()) {
        const PhoneContact first = matches_.first(); // pickContact empties the matches
        pickContact(first);
        return;
    }
    dialFromField();
}

void DialPadView::bringWindowForward() {
    engine_.load();
    if (controller_.showWindow) controller_.showWindow();
}

void DialPadView::dialFromField() {
    // The same rule as the call button: Return must not reach a do-not-call contact either.
    if (!canCall(draft(), snapshot().canDial, contact_)) return;
    QVariantMap context{{QStringLiteral("intent"), QStringLiteral("dial_pad")}, {QStringLiteral("toDisplay"), draft()}};
    if (!contact_) {
        if (ownerAccount_) context.insert(QStringLiteral("accountId"), ownerAccount_->id);
    } else {
        context.insert(QStringLiteral("contact"), contact_->dialContext());
        context.insert(QStringLiteral("contact_id"),
                       contact_->contactId ? QVariant(*contact_->contactId) : QVariant::fromValue(nullptr));
        context.insert(QStringLiteral("accountId"),
                       contact_->accountId ? QVariant(*contact_->accountId) : QVariant::fromValue(nullptr));
    }
    if (callerIdPick_) context.insert(QStringLiteral("callerIdPhoneNumberId"), *callerIdPick_);

    // A context handed over with the number comes from a link (outside input): it may add to the
    // intent, but it never overrides whom the user chose to call or the line they picked.
    const bool userChose = (contact_ && contact_->contactId) || callerIdPick_;
    static const QStringList chosenKeys{QStringLiteral("contact"), QStringLiteral("contact_id"), QStringLiteral("accountId"),
                                        QStringLiteral("callerIdPhoneNumberId")};
    const QString key = dialKey();
    const QVariantMap handed = controller_.takeDraftContext(key);
    for (auto it = handed.begin(); it != handed.end(); ++it) {
        if (userChose && chosenKeys.contains(it.key())) continue;
        context.insert(it.key(), it.value());
    }

    bringWindowForward();
    const std::optional<QString> name = contact_ ? std::optional<QString>(contact_->name) : std::nullopt;
    engine_.dial(key, name, context);

    contact_.reset();
    owners_.clear();
    ownerAccount_.reset();
    callerIdPick_.reset();
    controller_.setDraft(QString());
    render();
}

void DialPadView::dialRecent(const RecentCall& call) {
    QVariantMap context{{QStringLiteral("intent"), QStringLiteral("dial_pad")},
                        {QStringLiteral("toDisplay"), formatPhoneNumber(call.number, currentPhoneRegion())}};
    if (call.contactId) {
        PhoneContact c;
        c.contactId = call.contactId;
        c.name = call.name.value_or(call.displayName());
        c.company = call.accountName;
        c.accountId = call.accountId;
        c.phone = call.number;
        context.insert(QStringLiteral("contact"), c.dialContext());
        context.insert(QStringLiteral("contact_id"), *call.contactId);
    }
    if (call.accountId) context.insert(QStringLiteral("accountId"), *call.accountId);
    bringWindowForward();
    engine_.dial(call.number, call.name, context);
}

void DialPadView::clearContact() {
    dropContact();
    controller_.setDraft(QString());
    field_->setFocus();
    render();
}

void DialPadView::switchContact() {
    contact_.reset();
    render();
}

void DialPadView::retryEngine() {
    engine_.unload();
    engine_.load();
}

void DialPadView::resumeWrapUp() {
    spawn(this, [](PhoneEngine& engine) -> QCoro::Task<void> { co_await engine.request(QStringLiteral("resumeWrapUp")); }(engine_),
          "resume wrap-up");
}

void DialPadView::loadRecent() {
    if (loadingRecent_) return;
    loadingRecent_ = true;
    recentError_.reset();
    spawn(this, runLoadRecent(), "recent calls");
    render();
}

QCoro::Task<void> DialPadView::runLoadRecent() {
    auto guard = guardOf(this);
    std::optional<QList<RecentCall>> loaded;
    try {
        loaded = co_await controller_.loadRecentCalls(recentLimit);
    } catch (...) {
    }
    if (!guard) co_return;
    loadingRecent_ = false;
    if (loaded) {
        recent_ = *loaded;
    } else {
        recentError_ = recent_ ? tr("Couldn’t refresh recent calls. Showing the last list.") : tr("Couldn’t load recent calls.");
    }
    render();
}

void DialPadView::setStill(const Still& s) {
    contact_ = s.contact;
    matches_ = s.matches;
    searching_ = s.searching;
    searchError_ = s.searchError;
    searchedQuery_ = s.searchedQuery;
    lookupError_ = s.lookupError;
    callerIdError_ = s.callerIdError;
    recentError_ = s.recentError;
    loadingRecent_ = s.loadingRecent;
    owners_ = s.owners;
    ownerAccount_ = s.ownerAccount;
    lookedUp_ = s.lookedUp;
    lookingUp_ = s.lookingUp;
    recent_ = s.recent;
    callerId_ = s.callerId;
    callerIdPick_ = s.callerIdPick;
    callerIdNumber_ = dialKey();
    appeared_ = true; // a picture loads nothing
    render();
}

// ---- Texts

QString DialPadView::callerIdMenuTitle() const {
    const PhoneRegion region = currentPhoneRegion();
    if (callerIdPick_) {
        for (const CallerIdLine& line : callerId_.options) {
            if (line.id == *callerIdPick_)
                return L10n::format(tr("From %@ · your pick"), {formatPhoneNumber(line.number, region)});
        }
    }
    if (!callerId_.line) return tr("Choose a line");
    const QString number = formatPhoneNumber(callerId_.line->number, region);
    if (const auto label = CallerIdLine::reasonLabel(callerId_.reason))
        return L10n::format(tr("From %@ · %@"), {number, *label});
    return L10n::format(tr("From %@"), {number});
}

QString DialPadView::callButtonTitle() const {
    return contact_ ? L10n::format(tr("Call %@"), {contact_->name}) : tr("Call");
}

bool DialPadView::callEnabled() const {
    return canCall(draft(), snapshot().canDial, contact_);
}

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
    phoneIcon->setForeground(Color::themeAccent().resolve(this));
    badgeLayout->addWidget(phoneIcon, 0, Qt::AlignCenter);
    header->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(tr("Pemmo Phone"), 14, FontWeight::Medium, Ink::primary, this));
    auto* status = row(5);
    pulse_ = new PulseDot(Color::success(), 6, true, this);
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
        clockIcon->setForeground(inkColor(Ink::warning, this));
        chipLayout->addWidget(clockIcon);
        waitingText_ = text(QString(), 11, FontWeight::Medium, Ink::warning, chip);
        chipLayout->addWidget(waitingText_);
        delete waitingChip_;
        waitingChip_ = new PemmoButton([this] { resumeWrapUp(); }, chip, this);
    }
    waitingChip_->setObjectName(QStringLiteral("waitingCall"));
    waitingChip_->setToolTip(tr("A call is waiting to be logged"));
    header->addWidget(waitingChip_);
    outer->addLayout(header);
    auto* divider = new Backdrop(0, [](const QWidget* w) { return Color::tintedPanel(ViewEnvironment::of(w)).resolve(w); },
                                 nullptr, this);
    divider->setFixedHeight(1);
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(this);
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
        icon->setForeground(inkColor(Ink::tertiary, this));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel* title = text(tr("Calling is not available in this workspace"), 13, FontWeight::Medium, Ink::primary);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        layout->addWidget(title);
        QLabel* body = text(tr("Ask an admin to set up a phone line under Admin Settings → Phone & calling, then reopen this panel."),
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
    field_ = new QLineEdit(fieldBox);
    field_->setObjectName(QStringLiteral("dialField"));
    field_->setFrame(false);
    field_->setAlignment(Qt::AlignCenter);
    field_->setPlaceholderText(tr("Number or contact name"));
    field_->setAccessibleName(tr("Number or contact name"));
    field_->setAttribute(Qt::WA_TranslucentBackground);
    field_->setStyleSheet(QStringLiteral("background: transparent;"));
    fieldLayout->addWidget(field_, 1);
    field_->installEventFilter(this);
    deleteButton_ = new IconButton(QStringLiteral("delete.left"), Color::ink().opacity(0.76), std::nullopt, 28,
                                   tr("Delete last digit"), [this] { deleteLastDigit(); }, fieldBox);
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
                     tr("Start with + and the country code, so this number is dialed in the right country."), 12, Ink::warning,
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
    callButton_ = new AccentButton(tr("Call"), QStringLiteral("phone.fill"), false, false, false, true,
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
    if (waiting) waitingText_->setText(L10n::format(tr("Log call with %@"), {*waiting}));

    const bool unavailable = s.statusLoaded && !s.enabled;
    notAvailable_->setVisible(unavailable);
    sections_->setVisible(!unavailable);

    // The field's font: a number in monospaced digits, a name in the brand face.
    QFont font;
    if (current.isEmpty() || numberLike) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(22);
        font.setWeight(QFont::Medium);
    } else {
        font = Font::brand(16, FontWeight::Medium);
    }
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
        chips_->layout()->addWidget(text(tr("Recent").toUpper(), 11, FontWeight::Medium, Ink::tertiary));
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
                building->setForeground(inkColor(Ink::secondary, this));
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
        if (s.reason == QLatin1String("mic_denied") && PrivacyPane::canOpen) {
            auto* open = new PemmoButton([] { PrivacyPane::open(PrivacyPane::Kind::microphone); }, tr("Open System Settings"));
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
            auto* again = new PemmoButton([this] { retryEngine(); }, tr("Try again"));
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
        nameRow->addWidget(new Chip(tr("Do not call"), Color::danger(), QStringLiteral("hand.raised.fill"), card));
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
        clockIcon->setForeground(inkColor(Ink::tertiary, this));
        detailRow->addWidget(clockIcon);
        QLabel* time = text(*local, 11, FontWeight::Regular, Ink::tertiary, card);
        time->setObjectName(QStringLiteral("contactLocalTime"));
        detailRow->addWidget(time);
    }
    detailRow->addStretch();
    texts->addLayout(detailRow);
    if (owners_.size() >= 2) {
        auto* link = new PemmoButton([this] { switchContact(); },
                                     L10n::format(tr("%lld contacts share this number — switch"), {QString::number(owners_.size())}),
                                     card);
        link->setObjectName(QStringLiteral("switchContact"));
        texts->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addLayout(texts, 1);
    auto* clear = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 26, tr("Clear contact"),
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
        l->addWidget(text(tr("Searching contacts…"), 12, FontWeight::Regular, Ink::secondary, line), 1);
        resultsLayout_->addWidget(line);
    }
    if (searchError_) {
        QWidget* e = errorRow(*searchError_, [this] { retrySearch(); });
        e->layout()->setContentsMargins(8, 8, 8, 8);
        resultsLayout_->addWidget(e);
    }
    if (!searching_ && !searchError_ && matches_.isEmpty() && !searchedQuery_.isEmpty()) {
        QLabel* none = text(L10n::format(tr("No contacts with a phone number match “%@”."), {searchedQuery_}), 12,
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
        QLabel* checking = text(tr("Checking who this is…"), 12, FontWeight::Regular, Ink::secondary, line);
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
                                 L10n::format(tr("%lld contacts share this number — who are you calling?"),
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
            if (owner.doNotCall) fl->addWidget(new Chip(tr("Do not call"), Color::danger(), std::nullopt, face));
            auto* button = new PemmoButton([this, owner] { pickOwner(owner); }, face);
            button->setObjectName(QStringLiteral("owner"));
            l->addWidget(button);
        }
        layout->addWidget(list);
    } else if (ownerAccount_) {
        QWidget* line = iconText(QStringLiteral("building.2"), 12, L10n::format(tr("Main line of %@"), {ownerAccount_->name}), 12,
                                 Ink::secondary, statusBlock_);
        line->setObjectName(QStringLiteral("mainLine"));
        layout->addWidget(line);
    } else if (lookedUp_ == dialKey() && owners_.isEmpty() && !lookupError_) {
        QLabel* label = text(tr("Not in your CRM yet — the call is still logged."), 11, FontWeight::Regular, Ink::tertiary);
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
        const QString best = callerId_.line ? formatPhoneNumber(callerId_.line->number, region) : tr("best line");
        menu->addAction(L10n::format(tr("Automatic · %@"), {best}), this, [this] { pickLine(std::nullopt); });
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
        QWidget* hint = iconText(QStringLiteral("magnifyingglass"), 11, tr("Type a number or start typing a name"), 11,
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
            QLabel* loading = text(tr("Loading recent calls…"), 12, FontWeight::Regular, Ink::secondary);
            loading->setObjectName(QStringLiteral("loadingRecent"));
            layout->addWidget(loading);
        }
        if (recentError_) layout->addWidget(errorRow(*recentError_, [this] { loadRecent(); }));
        if (recent_ && !recent_->isEmpty()) {
            layout->addWidget(new RecentCallsList(*recent_, snapshot().canDial, [this](const RecentCall& c) { dialRecent(c); },
                                                  controller_.clock().now()));
        } else if (recent_ && !recentError_ && !loadingRecent_) {
            QLabel* empty = text(tr("Your recent calls will appear here."), 12, FontWeight::Regular, Ink::secondary);
            empty->setObjectName(QStringLiteral("noRecent"));
            layout->addWidget(empty);
        }
    }
    recentBox_->setVisible(layout->count() > 0);
}

} // namespace pemmo
