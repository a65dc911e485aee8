#include "popover/MenuBarHeader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "popover/MeetingsTabColumn.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarRules.h"
#include "popover/MenuBarView.h"
#include "companionviews/StatusMenu.h"
#include "foundation/AuthService.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "meetings/RecentMeetingHistory.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Clock.h"
#include "shell/Permissions.h"
#include "ui/AccentButton.h"
#include "ui/Avatar.h"
#include "ui/InkText.h"

namespace pemmo {

std::optional<CalendarEvent> MenuBarHeader::offeredEvent(const std::optional<MeetingDetector::Detected>& detected,
                                                         const std::optional<CalendarEvent>& next, const QDateTime& now) {
    if (detected && detected->event) return detected->event;
    if (!next) return std::nullopt;
    if (next->startTime <= now) {
        if (now < next->endTime) return next;
        return std::nullopt;
    }
    if (now.secsTo(next->startTime) <= kOfferLeadSeconds) return next;
    return std::nullopt;
}

MenuBarHeader::ListenChoice MenuBarHeader::listenChoice(const std::optional<MeetingDetector::Detected>& detected,
                                                        const std::optional<CalendarEvent>& offered) {
    if (detected && detected->event) return {detected, std::nullopt};
    if (offered) return {std::nullopt, offered};
    if (detected) return {detected, std::nullopt};
    return {};
}

QString MenuBarHeader::listenHelp(bool captureReady, const std::optional<CalendarEvent>& offered) {
    if (!captureReady) return L10n::string(QStringLiteral("Grant microphone and screen audio access first"));
    if (!offered) return L10n::string(QStringLiteral("Start a quick recording of whatever call is on"));
    return L10n::format(L10n::string(QStringLiteral("Listen to %@ from this Mac. The notes are filed with the meeting.")),
                        {offered->title});
}

void MenuBarHeader::followCaptureSetup(MenuBarContext& context) {
    if (!call(context.actions.captureSetupRequested) || context.services.permissions.captureReady()) return;
    context.services.workspace.setTab(MenuBarRules::kMeetingsTab);
    context.services.workspace.setPane(std::nullopt);
}

MenuBarHeader::MenuBarHeader(MenuBarContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("menuBarHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 10);
    row->setSpacing(10);

    avatar_ = new Avatar(QString(), std::nullopt, 30, this);
    row->addWidget(avatar_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = inktext::label(QString(), 14, FontWeight::Medium, inktext::Ink::primary, inktext::Face::reading, this);
    title_->setObjectName(QStringLiteral("headerTitle"));
    texts->addWidget(title_);
    title_->installEventFilter(this);
    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    date_ = inktext::label(QString(), 12, FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, this);
    date_->setObjectName(QStringLiteral("headerDate"));
    second->addWidget(date_);
    separator_ = inktext::label(L10n::tr("·"), 12, FontWeight::Regular, inktext::Ink::tertiary, inktext::Face::reading, this);
    separator_->setObjectName(QStringLiteral("headerSeparator"));
    second->addWidget(separator_);
    status_ = new StatusMenu(context_.services.chat, context_.services.clock, this);
    second->addWidget(status_);
    second->addStretch(1);
    texts->addLayout(second);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    listen_ = new AccentButton(QString(), QStringLiteral("waveform"), false, true, false, false, [this] { listenNow(); }, this);
    listen_->setObjectName(QStringLiteral("listen"));
    // The texts have the row's priority: a long "Listen to …" title gives way and ends with an
    // ellipsis (the button paints it so), down to the width of a plain "Listen".
    listen_->setMinimumWidth(AccentButton(L10n::string(QStringLiteral("Listen")), QStringLiteral("waveform"), false, true,
                                          false, false, {})
                                 .sizeHint()
                                 .width());
    row->addWidget(listen_, 0, Qt::AlignVCenter);
    inktext::restyle(this);

    MenuBarServices& services = context_.services;
    for (QObject* source : std::initializer_list<QObject*>{&services.auth, &services.calendar, &services.recorder,
                                                           &services.recorder.reviewHistory(), &services.detector,
                                                           &services.permissions, &services.workspace})
        connect(source, SIGNAL(changed()), this, SLOT(refresh()));
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { inktext::restyle(this); });

    ticker_ = new QTimer(this);
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &MenuBarHeader::refresh);
    refresh();
}

MenuBarHeader::~MenuBarHeader() = default;

std::optional<CalendarEvent> MenuBarHeader::offeredEvent() const {
    MenuBarServices& services = context_.services;
    if (services.recorder.phase().kind() != RecordingCoordinator::Phase::Kind::idle) return std::nullopt;
    const QDateTime now = services.clock.now();
    const auto next = services.calendar.nextEvent(MeetingsTabColumn::recordedEventIds(services), now);
    return offeredEvent(services.detector.detected(), next, now);
}

void MenuBarHeader::listenNow() {
    MenuBarServices& services = context_.services;
    const ListenChoice choice = listenChoice(services.detector.detected(), offeredEvent());
    if (choice.detected) call(context_.actions.recordDetectedMeeting, *choice.detected);
    else call(context_.actions.listenToEvent, choice.event);
    followCaptureSetup(context_);
}

void MenuBarHeader::refresh() {
    MenuBarServices& services = context_.services;
    const PemmoUser user = services.auth.state().user().value_or(PemmoUser{});
    const QDateTime now = services.clock.now();
    const std::optional<CalendarEvent> offered = offeredEvent();
    const bool student = services.workspace.student();

    const QString avatarKey = user.name + u'\n' + user.profileImage.value_or(QString());
    if (avatarKey != avatarKey_) {
        avatarKey_ = avatarKey;
        auto* fresh = new Avatar(user.name, user.profileImage, 30, this);
        delete layout()->replaceWidget(avatar_, fresh); // the old item is ours to free
        delete avatar_;
        avatar_ = fresh;
    }

    title_->setText(MenuBarView::eventStatusText(user, offered, now));
    // One line while a meeting is on offer; the greeting may wrap. Set only on a change: the label
    // lays itself out and repaints on every call, and this runs each second while shown.
    if (title_->wordWrap() != !offered) title_->setWordWrap(!offered);
    dateShown_ = now;
    date_->setVisible(!offered || student);
    separator_->setVisible(!student && !offered);
    status_->setVisible(!student);
    fitDate();

    const bool idle = services.recorder.phase().kind() == RecordingCoordinator::Phase::Kind::idle;
    listen_->setVisible(idle);
    listen_->setTitle(MenuBarView::listenLabel(offered));
    listen_->setToolTip(listenHelp(services.permissions.captureReady(), offered));
}

bool MenuBarHeader::eventFilter(QObject* watched, QEvent* event) {
    // The texts' column takes its width from the row (the Listen button beside it comes and goes).
    if (watched == title_ && event->type() == QEvent::Resize) fitDate();
    return QWidget::eventFilter(watched, event);
}

void MenuBarHeader::fitDate() {
    if (!dateShown_.isValid()) return;
    const QString full = formatWeekdayDate(dateShown_);
    // The second line's room: the column of texts (the greeting's width) less what stands beside the date.
    int room = title_->width();
    for (QWidget* beside : {static_cast<QWidget*>(separator_), static_cast<QWidget*>(status_)})
        if (!beside->isHidden()) room -= beside->sizeHint().width() + 6;
    // Not laid out yet (not shown): the long date until the row's width is known.
    const bool fits = !title_->isVisible() || QFontMetrics(date_->font()).horizontalAdvance(full) <= room;
    const QString text = fits ? full : formatShortWeekdayDate(dateShown_, QLocale());
    if (date_->text() != text) date_->setText(text);
}

void MenuBarHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    ticker_->start();
}

void MenuBarHeader::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_->stop();
}

} // namespace pemmo
