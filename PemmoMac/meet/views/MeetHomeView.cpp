#include "meet/views/MeetHomeView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meet/MeetController.h"
#include "meet/views/CopyButton.h"
#include "meet/views/MeetRecipientChips.h"
#include "meet/views/MeetPopover.h"
#include "meet/views/MeetStyle.h"
#include "meet/views/MeetTeammatePicker.h"
#include "meetings/CalendarService.h"
#include "notify/UserChatClient.h"
#include "platform/Async.h"
#include "platform/UserDefaults.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/Chip.h"
#include "ui/ClearScrollArea.h"
#include "ui/FlowLayout.h"
#include "ui/PhoneCard.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/LiteralText.h"

namespace pemmo {

using namespace meetui;

namespace {

QVBoxLayout* column(QWidget* host, int spacing) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A section heading: symbol and upper-cased text.
QWidget* heading(const QString& symbol, const QString& title, Ink ink, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, 11, FontWeight::Medium, row);
    icon->setForeground(ink);
    layout->addWidget(icon);
    layout->addWidget(meetui::text(title.toUpper(), 11, FontWeight::Medium, ink, row));
    layout->addStretch();
    return row;
}

void setClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace

MeetHomeView::MeetHomeView(MeetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("MeetHomeView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(28, 64, 28, 28);
    page->setSpacing(22);
    scroll->setWidget(content);
    // The canvas shows through.
    clearBackground(*scroll);

    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* tile = new Plate(12, [](const QWidget*) {
        QColor c = accentPrimary();
        c.setAlphaF(0.18);
        return c;
    }, {}, content);
    tile->setFixedSize(42, 42);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto* video = new SymbolIcon(QStringLiteral("video.fill"), 17, FontWeight::Medium, tile);
    video->setForeground(Ink::accent);
    tileLayout->addWidget(video, 0, Qt::AlignCenter);
    header->addWidget(tile);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(meetui::systemText(L10n::tr("Pemmo Meet"), 20, FontWeight::Semibold, Ink::primary, content));
    connection_ = meetui::text(QString(), 12, FontWeight::Regular, Ink::secondary, content);
    connection_->setObjectName(QStringLiteral("connection"));
    titles->addWidget(connection_);
    header->addLayout(titles);
    header->addStretch();
    page->addLayout(header);

    // The two columns.
    auto* columns = new QHBoxLayout();
    columns->setSpacing(18);
    columns->setAlignment(Qt::AlignTop);

    // Start card.
    auto* start = new QWidget;
    auto* startLayout = column(start, 14);
    startLayout->addWidget(meetui::text(L10n::tr("Start a Meet"), 15, FontWeight::Medium, Ink::primary, start));
    title_ = new QLineEdit(start);
    title_->setObjectName(QStringLiteral("title"));
    title_->setPlaceholderText(L10n::tr("What's it about? (optional)"));
    title_->setFont(readingFont(this, 14, FontWeight::Regular));
    startLayout->addWidget(field(title_, 12, QMargins(12, 10, 12, 10)));
    auto* guestsBlock = new QVBoxLayout();
    guestsBlock->setSpacing(6);
    guestsBlock->addWidget(meetui::text(L10n::tr("Invite").toUpper(), 11, FontWeight::Medium, Ink::muted, start));
    teammatesHost_ = new QWidget(start);
    teammates_ = new FlowLayout(6, teammatesHost_);
    teammates_->setContentsMargins(0, 0, 0, 0);
    guestsBlock->addWidget(teammatesHost_);
    guests_ = new QLineEdit(start);
    guests_->setObjectName(QStringLiteral("guests"));
    guests_->setPlaceholderText(L10n::tr("Guest emails, comma separated"));
    guests_->setFont(readingFont(this, 13, FontWeight::Regular));
    guestsBlock->addWidget(field(guests_, 8, QMargins(10, 8, 10, 8)));
    chips_ = new MeetRecipientChips(start);
    chips_->onTextChanged = [this](const QString& text) { guests_->setText(text); };
    connect(guests_, &QLineEdit::textChanged, this, [this](const QString& text) {
        chips_->setText(text);
        refresh();
    });
    guestsBlock->addWidget(chips_);
    auto* note = meetui::text(L10n::tr("Guests get a branded email with the link and wait in the waiting room until you admit them."), 11,
                      FontWeight::Regular, Ink::muted, start);
    note->setWordWrap(true);
    guestsBlock->addWidget(note);
    startLayout->addLayout(guestsBlock);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(12);
    skip_ = new QCheckBox(literalText(L10n::tr("Skip the device check")), start);
    skip_->setObjectName(QStringLiteral("skipLobby"));
    markField(skip_);
    skip_->setChecked(controller_.defaults().boolean(QString::fromLatin1(MeetController::kSkipLobbyKey)).value_or(false));
    connect(skip_, &QCheckBox::toggled, this, [this](bool on) {
        controller_.defaults().set(QString::fromLatin1(MeetController::kSkipLobbyKey), on);
    });
    bottom->addWidget(skip_);
    bottom->addStretch();
    auto* startPlate = new Plate(-1, [](const QWidget*) { return accentPrimary(); });
    startPlate->setFixedHeight(46);
    auto* startRow = new QHBoxLayout(startPlate);
    startRow->setContentsMargins(22, 0, 22, 0);
    startRow->setSpacing(8);
    startSignal_ = new SignalIcon(14, true, false, std::nullopt, startPlate);
    startSignal_->setForeground(onAccent());
    startIcon_ = new SymbolIcon(QStringLiteral("video.fill"), 14, FontWeight::Semibold, startPlate);
    startIcon_->setForeground(onAccent());
    startText_ = meetui::text(L10n::tr("Meet now"), 14, FontWeight::Medium, Ink::onAccent, startPlate);
    startRow->addWidget(startSignal_);
    startRow->addWidget(startIcon_);
    startRow->addWidget(startText_);
    start_ = new PemmoButton([this] { startMeet(); }, startPlate, start);
    start_->setObjectName(QStringLiteral("meetNow"));
    bottom->addWidget(start_);
    startLayout->addLayout(bottom);
    columns->addWidget(new PhoneCard(18, true, start, content), 1, Qt::AlignTop);

    // Right column: join card and last link.
    auto* right = new QWidget(content);
    right->setFixedWidth(320);
    auto* rightLayout = column(right, 14);
    auto* joinCard = new QWidget;
    auto* joinLayout = column(joinCard, 10);
    joinLayout->addWidget(meetui::text(L10n::tr("Join with a code or link"), 13, FontWeight::Medium, Ink::primary, joinCard));
    auto* joinRow = new QHBoxLayout();
    joinRow->setSpacing(8);
    code_ = new QLineEdit(joinCard);
    code_->setObjectName(QStringLiteral("code"));
    code_->setPlaceholderText(L10n::tr("AB12-CD34"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPixelSize(14);
    codeFont.setWeight(QFont::Medium);
    code_->setFont(codeFont);
    connect(code_, &QLineEdit::textChanged, this, [this] {
        controller_.setJoinCodeError(std::nullopt);
        refresh();
    });
    joinRow->addWidget(field(code_, 8, QMargins(10, 9, 10, 9)), 1);
    join_ = new AccentButton(L10n::tr("Join"), QStringLiteral("arrow.right"), false, true, false, false, [this] { joinWithCode(); },
                             joinCard);
    join_->setObjectName(QStringLiteral("joinCode"));
    joinRow->addWidget(join_);
    joinLayout->addLayout(joinRow);
    codeError_ = meetui::text(QString(), 12, FontWeight::Regular, Ink::warning, joinCard);
    codeError_->setObjectName(QStringLiteral("codeError"));
    codeError_->setWordWrap(true);
    joinLayout->addWidget(codeError_);
    auto* joinHint = meetui::text(L10n::tr("Paste a Pemmo Meet link or type its code."), 11, FontWeight::Regular, Ink::muted, joinCard);
    joinHint->setWordWrap(true);
    joinLayout->addWidget(joinHint);
    rightLayout->addWidget(new PhoneCard(16, false, joinCard, right));
    lastLink_ = new QWidget(right);
    lastLink_->setObjectName(QStringLiteral("lastLink"));
    lastLinkLayout_ = column(lastLink_, 0);
    lastLink_->hide();
    rightLayout->addWidget(lastLink_);
    rightLayout->addStretch();
    columns->addWidget(right, 0, Qt::AlignTop);
    page->addLayout(columns);

    rings_ = new QWidget(content);
    rings_->setObjectName(QStringLiteral("ringingNow"));
    ringsLayout_ = column(rings_, 8);
    page->addWidget(rings_);
    today_ = new QWidget(content);
    today_->setObjectName(QStringLiteral("todayMeets"));
    todayLayout_ = column(today_, 8);
    page->addWidget(today_);
    page->addStretch();

    // Return starts the Meet, or looks the typed code up from the code field.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    enter->setContext(Qt::WindowShortcut);
    connect(enter, &QShortcut::activated, this, &MeetHomeView::returnPressed);
    auto* enter2 = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    enter2->setContext(Qt::WindowShortcut);
    connect(enter2, &QShortcut::activated, this, &MeetHomeView::returnPressed);

    connect(&controller_, &MeetController::changed, this, &MeetHomeView::refresh);
    connect(&controller_.chat(), &UserChatClient::changed, this, &MeetHomeView::refresh);
    if (auto* calendar = qobject_cast<CalendarService*>(controller_.calendar.data()))
        connect(calendar, &CalendarService::changed, this, &MeetHomeView::refresh);
    followEnvironment(this);
    rebuildTeammates();
    refresh();
}

MeetHomeView::~MeetHomeView() {
    delete popup_;
}

QWidget* MeetHomeView::field(QLineEdit* edit, qreal radius, QMargins padding) {
    auto* plate = new Plate(radius, [](const QWidget* w) { return meetCanvas(w); }, tinted());
    auto* layout = new QHBoxLayout(plate);
    layout->setContentsMargins(padding);
    markField(edit);
    edit->setProperty("meetBare", true);
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(edit);
    return plate;
}

QList<CalendarEvent> MeetHomeView::todayMeets(const QList<CalendarEvent>& events, const QDateTime& now) {
    QList<CalendarEvent> list;
    const QDateTime cutoff = now.addSecs(-900);
    for (const CalendarEvent& event : events) {
        if (event.meetingPlatform != QStringLiteral("pemmo_meet")) continue;
        if (event.allDay.value_or(false)) continue;
        if (event.status && event.status->toLower() == QLatin1String("cancelled")) continue;
        if (!(event.endTime > cutoff)) continue;
        list.append(event);
    }
    return list;
}

QString MeetHomeView::eventCodeText(const QString& code) {
    const QString normalized = normalizeMeetCode(code);
    if (normalized.size() == 8) return normalized.left(4) + u'-' + normalized.mid(4);
    return normalized;
}

std::optional<QString> MeetHomeView::eventLink(const CalendarEvent& event, const Environment& environment) {
    if (event.meetingUrl && !event.meetingUrl->isEmpty()) return event.meetingUrl;
    // A Meet the calendar knows only by its code still has its room's address.
    if (event.meetCode && !normalizeMeetCode(*event.meetCode).isEmpty()) return meetURL(*event.meetCode, environment);
    return std::nullopt;
}

void MeetHomeView::setTodaySource(std::function<QList<CalendarEvent>()> source) {
    todaySource_ = std::move(source);
    shownToday_.clear();
    refresh();
}

// ---- Actions

void MeetHomeView::startMeet() {
    if (!start_->isEnabled()) return;
    const QList<QString> pieces = splitGuestEmails(guests_->text());
    QList<QString> ids;
    for (const MeetTeammate& t : picked_) ids.append(t.id);
    spawn(this, runStart(title_->text(), pieces, ids, skip_->isChecked()), "start meet");
}

QCoro::Task<void> MeetHomeView::runStart(QString title, QList<QString> pieces, QList<QString> ids, bool skip) {
    QPointer<MeetHomeView> self(this);
    MeetController* controller = &controller_;
    // Blanks only: a line break the user typed stays part of the title.
    qsizetype from = 0, to = title.size();
    while (from < to && (title[from] == u' ' || title[from] == u'\t')) ++from;
    while (to > from && (title[to - 1] == u' ' || title[to - 1] == u'\t')) --to;
    std::optional<QString> trimmed = title.mid(from, to - from);
    const bool ok = co_await controller->startInstant(std::move(trimmed), std::move(pieces), skip);
    if (!ok) co_return;
    if (!ids.isEmpty()) co_await controller->addTeammates(std::move(ids));
    if (!self) co_return;
    setPickedTeammates({});
    guests_->clear();
    title_->clear();
}

void MeetHomeView::joinWithCode() {
    spawn(this, runJoinCode(code_->text()), "join by code");
}

QCoro::Task<void> MeetHomeView::runJoinCode(QString code) {
    QPointer<MeetHomeView> self(this);
    const bool ok = co_await controller_.joinByCode(std::move(code));
    if (ok && self) {
        const QSignalBlocker blocker(code_);
        code_->clear();
        refresh();
    }
}

void MeetHomeView::returnPressed() {
    if (code_->hasFocus()) joinWithCode();
    else startMeet();
}

bool MeetHomeView::copyLastLink() {
    const auto url = controller_.shareURL();
    if (!url) return false;
    setClipboard(url->toString());
    return true;
}

bool MeetHomeView::copyEventLink(const CalendarEvent& event) {
    const auto link = eventLink(event, controller_.auth().api().environment());
    if (!link) return false;
    setClipboard(*link);
    return true;
}

void MeetHomeView::declineRing(const HuddleInvite& invite) {
    controller_.chat().declineHuddle(invite.conversationId);
    if (MeetRingHandle* panel = controller_.ringPanel()) panel->dismiss();
    controller_.setRing(std::nullopt);
}

void MeetHomeView::joinEvent(const CalendarEvent& event) {
    spawn(this, controller_.joinEventRoom(event), "join event room");
}

void MeetHomeView::removeTeammate(const MeetTeammate& teammate) {
    QList<MeetTeammate> kept = picked_;
    kept.removeIf([&](const MeetTeammate& t) { return t.id == teammate.id; });
    setPickedTeammates(kept);
}

void MeetHomeView::setPickedTeammates(QList<MeetTeammate> picked) {
    picked_ = std::move(picked);
    rebuildTeammates();
}

void MeetHomeView::setShowInvite(bool show) {
    if (show == showInvite()) return;
    if (!show) {
        picker_ = nullptr;
        closePopover(popup_);
        popup_ = nullptr;
        return;
    }
    picker_ = new MeetTeammatePicker(controller_, picked_, MeetTeammatePicker::Mode::pick(), [this] { setShowInvite(false); });
    picker_->setObjectName(QStringLiteral("teammate"));
    picker_->onSelectionChanged = [this](const QList<MeetTeammate>& selected) { setPickedTeammates(selected); };
    // Below the Teammates button; a click outside closes it and the flag follows.
    popup_ = openPopover(this, teammatesButton_, picker_, MeetTeammatePicker::kSize, PopoverEdge::below,
                         [this] { setShowInvite(false); });
}

// ---- Drawing

void MeetHomeView::refresh() {
    const auto& busy = controller_.busy();
    connection_->setText(controller_.chat().isConnected() ? L10n::tr("Ready · invites ring here") : L10n::tr("Connecting to Pemmo…"));

    const bool starting = busy == QStringLiteral("start");
    startSignal_->setVisible(starting);
    startIcon_->setVisible(!starting);
    startText_->setText(starting ? L10n::tr("Starting…") : L10n::tr("Meet now"));
    const bool invalidGuests = !parseGuestEmails(splitGuestEmails(guests_->text())).invalid.isEmpty();
    start_->setEnabled(!busy && !invalidGuests);
    dimWhenDisabled(start_);

    join_->setTitle(busy == QStringLiteral("join") ? L10n::tr("Joining…") : L10n::tr("Join"));
    join_->setEnabled(!busy && MeetLink::parseCode(code_->text()).has_value());
    const auto& error = controller_.joinCodeError();
    codeError_->setVisible(error.has_value());
    codeError_->setText(error.value_or(QString()));

    rebuildLastLink();
    rebuildRings();
    rebuildToday();
}

void MeetHomeView::rebuildTeammates() {
    clearLayout(teammates_);
    for (const MeetTeammate& t : picked_) {
        auto* chip = new Plate(-1, inkAt(0.08), {}, teammatesHost_);
        chip->setObjectName(QStringLiteral("teammateChip"));
        chip->setProperty("teammate", t.id);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(5);
        row->addWidget(new Avatar(t.name, t.profileImage, 18, chip));
        row->addWidget(meetui::text(t.name, 12, FontWeight::Regular, Ink::primary, chip));
        auto* x = new SymbolIcon(QStringLiteral("xmark"), 8, FontWeight::Semibold);
        x->setForeground(Ink::muted);
        auto* remove = new PemmoButton([this, t] { removeTeammate(t); }, x, chip);
        remove->setObjectName(QStringLiteral("removeTeammate"));
        row->addWidget(remove);
        teammates_->addWidget(chip);
    }
    auto* plate = new Plate(-1, [](const QWidget*) {
        QColor c = accentPrimary();
        c.setAlphaF(0.12);
        return c;
    });
    auto* row = new QHBoxLayout(plate);
    row->setContentsMargins(9, 4, 9, 4);
    row->setSpacing(4);
    auto* icon = new SymbolIcon(QStringLiteral("person.badge.plus"), 12, FontWeight::Medium, plate);
    icon->setForeground(Ink::accent);
    row->addWidget(icon);
    // The accent on its own 12 % plate reads under 4.5:1 in the light: the title takes the ink.
    row->addWidget(meetui::text(L10n::tr("Teammates"), 12, FontWeight::Medium, Ink::primary, plate));
    teammatesButton_ = new PemmoButton([this] { setShowInvite(true); }, plate, teammatesHost_);
    teammatesButton_->setObjectName(QStringLiteral("teammates"));
    teammates_->addWidget(teammatesButton_);
    restyle(teammatesHost_);
    teammatesHost_->updateGeometry();
}

void MeetHomeView::rebuildLastLink() {
    const auto& link = controller_.link();
    const bool visible = link.has_value() && !controller_.engine().state().isActive();
    if (visible == shownLinkVisible_ && link == shownLink_) return;
    shownLinkVisible_ = visible;
    shownLink_ = link;
    clearLayout(lastLinkLayout_);
    lastLink_->setVisible(visible);
    if (!visible) return;
    auto* inner = new QWidget;
    auto* layout = column(inner, 8);
    auto* top = new QHBoxLayout();
    top->addWidget(meetui::text(L10n::tr("Your last Meet link").toUpper(), 11, FontWeight::Medium, Ink::muted, inner));
    top->addStretch();
    top->addWidget(meetui::mono(link->code, 12, FontWeight::Medium, Ink::accent, inner));
    layout->addLayout(top);
    if (link->title) {
        auto* title = meetui::text(*link->title, 13, FontWeight::Medium, Ink::primary, inner);
        title->setObjectName(QStringLiteral("lastLinkTitle"));
        layout->addWidget(title);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(new CopyButton(L10n::tr("Copy link"), [this] { return copyLastLink(); }, controller_.clock(), inner));
    const QString conversation = link->conversationId;
    const std::optional<QString> title = link->title;
    auto* rejoinLabel = meetui::text(L10n::tr("Rejoin"), 12, FontWeight::Medium, Ink::accent);
    auto* rejoin = new PemmoButton([this, conversation, title] { controller_.openRoom(conversation, title); }, rejoinLabel, inner);
    rejoin->setObjectName(QStringLiteral("rejoin"));
    buttons->addWidget(rejoin);
    buttons->addStretch();
    layout->addLayout(buttons);
    lastLinkLayout_->addWidget(new PhoneCard(14, false, inner, lastLink_));
    restyle(lastLink_);
}

void MeetHomeView::rebuildRings() {
    const QList<HuddleInvite> invites = controller_.chat().invites();
    if (ringsBuilt_ && invites == shownInvites_) return;
    ringsBuilt_ = true;
    shownInvites_ = invites;
    clearLayout(ringsLayout_);
    rings_->setVisible(!invites.isEmpty());
    if (invites.isEmpty()) return;
    ringsLayout_->addWidget(heading(QStringLiteral("bell.badge"), L10n::tr("Ringing now"), Ink::accent, rings_));
    for (const HuddleInvite& invite : invites) {
        auto* inner = new QWidget;
        inner->setObjectName(QStringLiteral("ringCard"));
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new Avatar(invite.startedByName.value_or(QStringLiteral("?")), invite.startedByImage, 36, inner));
        auto* lines = new QVBoxLayout();
        lines->setSpacing(2);
        lines->addWidget(meetui::text(invite.summary(), 13, FontWeight::Medium, Ink::primary, inner));
        lines->addWidget(meetui::text(L10n::format(L10n::tr("%lld in the Meet"), {QString::number(invite.participantCount)}), 12,
                              FontWeight::Regular, Ink::secondary, inner));
        row->addLayout(lines, 1);
        auto* decline = new PemmoButton([this, invite] { declineRing(invite); },
                                        meetui::text(L10n::tr("Decline"), 12, FontWeight::Medium, Ink::secondary), inner);
        decline->setObjectName(QStringLiteral("declineRing"));
        row->addWidget(decline);
        auto* join = new AccentButton(L10n::tr("Join"), QStringLiteral("video.fill"), false, true, false, false,
                                      [this, invite] { controller_.joinInvite(invite); }, inner);
        join->setObjectName(QStringLiteral("joinRing"));
        row->addWidget(join);
        ringsLayout_->addWidget(new PhoneCard(12, true, inner, rings_));
    }
    restyle(rings_);
}

void MeetHomeView::rebuildToday() {
    const auto* calendar = qobject_cast<CalendarService*>(controller_.calendar.data());
    const QDateTime now = controller_.clock().now();
    const QList<CalendarEvent> events = todaySource_ ? todaySource_() : calendar ? calendar->today() : QList<CalendarEvent>();
    const QList<CalendarEvent> list = todayMeets(events, now);
    const bool busy = controller_.busy().has_value();
    QStringList key;
    for (const CalendarEvent& e : list)
        key << e.eventId + (now >= e.startTime && now < e.endTime ? QStringLiteral("*") : QString()) + e.title;
    key << (busy ? QStringLiteral("busy") : QString());
    if (key == shownToday_) return;
    shownToday_ = key;
    clearLayout(todayLayout_);
    today_->setVisible(!list.isEmpty());
    if (list.isEmpty()) return;
    todayLayout_->addWidget(heading(QStringLiteral("calendar"), L10n::tr("Your Meets today"), Ink::muted, today_));
    for (const CalendarEvent& event : list) {
        auto* inner = new QWidget;
        inner->setObjectName(QStringLiteral("todayCard"));
        inner->setProperty("event", event.eventId);
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* lines = new QVBoxLayout();
        lines->setSpacing(2);
        lines->addWidget(meetui::text(event.title, 13, FontWeight::Medium, Ink::primary, inner));
        auto* second = new QHBoxLayout();
        second->setSpacing(6);
        second->addWidget(meetui::text(formatShortTime(event.startTime) + QStringLiteral(" – ") + formatShortTime(event.endTime), 12,
                               FontWeight::Regular, Ink::secondary, inner));
        if (now >= event.startTime && now < event.endTime) {
            auto* chip = new Chip(L10n::tr("Now"), Color::success(), std::nullopt, inner);
            chip->setObjectName(QStringLiteral("nowChip"));
            second->addWidget(chip);
        }
        if (event.meetCode) {
            auto* code = meetui::mono(eventCodeText(*event.meetCode), 11, FontWeight::Regular, Ink::muted, inner);
            code->setObjectName(QStringLiteral("eventCode"));
            second->addWidget(code);
        }
        second->addStretch();
        lines->addLayout(second);
        row->addLayout(lines, 1);
        if (event.meetCode)
            row->addWidget(new CopyButton(L10n::tr("Copy link"), [this, event] { return copyEventLink(event); }, controller_.clock(), inner));
        auto* join = new AccentButton(L10n::tr("Join"), QStringLiteral("video.fill"), false, true, false, false,
                                      [this, event] { joinEvent(event); }, inner);
        join->setObjectName(QStringLiteral("joinEvent"));
        join->setEnabled(!busy);
        row->addWidget(join);
        todayLayout_->addWidget(new PhoneCard(12, false, inner, today_));
    }
    restyle(today_);
}

} // namespace pemmo
