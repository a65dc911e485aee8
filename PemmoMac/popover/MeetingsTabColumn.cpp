#include "popover/MeetingsTabColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "popover/MeetingsSlots.h"
#include "popover/MenuBarContext.h"
#include "popover/NextStepsCard.h"
#include "popover/RecentMeetingsList.h"
#include "companionviews/TodayBriefView.h"
#include "foundation/AuthService.h"
#include "glance/GlanceService.h"
#include "glance/views/DealsGlanceCard.h"
#include "glance/views/NeedsYouRow.h"
#include "glance/views/QuotaGlanceCard.h"
#include "meetings/CalendarService.h"
#include "meetings/CaptureMethod.h"
#include "meetings/RecentMeetingHistory.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "records/MeetingLink.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "pulse/PulseService.h"
#include "pulse/views/PulseWhisper.h"
#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

namespace {

const QString kWelcomeDismissedKey = QStringLiteral("pemmo.menuBarWelcomeDismissed");
const QString kPromptDismissedKey = QStringLiteral("pemmo.notificationsPrompt.dismissed");

// A leading symbol and a text, as one button label.
QWidget* columnSymbolLabel(const QString& symbol, const QString& text, QWidget* parent) {
    auto* label = new QWidget(parent);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new SymbolIcon(symbol, 12, FontWeight::Medium, label);
    row->addWidget(icon);
    row->addWidget(inktext::label(text, 13, FontWeight::Medium, inktext::Ink::primary, inktext::Face::reading, label));
    row->addStretch(1);
    inktext::restyle(label);
    return label;
}

} // namespace

MeetingsTabColumn::OnboardingCard MeetingsTabColumn::onboardingCard(const OnboardingState& state) {
    if (!state.captureReady && state.captureSetupRequested) return OnboardingCard::permissions;
    if ((!state.firstSuccess && !state.welcomeDismissed) || state.showTour) return OnboardingCard::welcome;
    const bool undecided = state.notifications == Permissions::Status::NotDetermined || state.notifications == Permissions::Status::Denied;
    if (undecided && !state.notificationsPromptDismissed) return OnboardingCard::notificationsPrompt;
    return OnboardingCard::none;
}

MeetingsTabColumn::NowCard MeetingsTabColumn::nowCard(bool capturing, bool detected) {
    if (capturing) return NowCard::live;
    return detected ? NowCard::detected : NowCard::none;
}

bool MeetingsTabColumn::notetakerAvailable(const std::optional<RecordingReadiness>& readiness) {
    return readiness && readiness->notetakerAvailable.value_or(false);
}

bool MeetingsTabColumn::canSendNotetaker(const std::optional<MeetingDetector::Detected>& detected, bool notetakerAvailable) {
    return notetakerAvailable && detected && detected->event && MeetingLink::forEvent(*detected->event).has_value();
}

QSet<QString> MeetingsTabColumn::recordedEventIds(const QList<RecordingSummary>& reviews, const std::optional<RecordingSummary>& done,
                                                  const QList<CalendarEvent>& today) {
    QSet<QString> ids;
    for (const RecordingSummary& summary : reviews)
        if (summary.isSaved()) ids.insert(summary.eventId);
    if (done && done->isSaved()) ids.insert(done->eventId);
    for (const CalendarEvent& event : today)
        if (event.hasRecording.value_or(false) || event.recordingCount.value_or(0) > 0) ids.insert(event.eventId);
    // A quick recording has no event: it marks nothing.
    ids.remove(QString());
    return ids;
}

QSet<QString> MeetingsTabColumn::recordedEventIds(MenuBarServices& services) {
    const auto& phase = services.recorder.phase();
    const std::optional<RecordingSummary> done =
        phase.kind() == RecordingCoordinator::Phase::Kind::done ? phase.summary() : std::nullopt;
    return recordedEventIds(services.recorder.reviewHistory().reviews(), done, services.calendar.today());
}

MeetingsTabColumn::MeetingsTabColumn(MenuBarContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("meetingsTabColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Slot 1 holds one of three cards; each is its own widget so that only the one shown lays out.
    welcome_ = makeWelcomeSlot(context_, {[this] { setShowTour(false); }}, this);
    prompt_ = makeNotificationsPromptSlot(context_, this);
    setup_ = makeSetupSlot(context_, this);
    now_ = makeNowSlot(context_, this);
    focus_ = makeFocusSlot(context_, this);
    today_ = makeTodaySlot(context_, this);
    for (MeetingsSlot* slot : {welcome_, prompt_, setup_, now_, focus_, today_}) {
        slot->hide();
        column->addWidget(slot);
    }

    MenuBarServices& services = context_.services;
    MenuBarActions& actions = context_.actions;
    nextSteps_ = new NextStepsCard(services.tasks, services.pulse, services.workspace, services.clock,
                                   [&actions](const QString& id) { call(actions.openTasks, std::optional<QString>(id)); }, this);
    column->addWidget(nextSteps_);

    dayToggle_ = new PemmoButton([this] { setExpandedDay(!expandedDay_); },
                                 columnSymbolLabel(QStringLiteral("chevron.right"), L10n::tr("More from your day"), nullptr), this);
    dayToggle_->setObjectName(QStringLiteral("moreFromYourDay"));
    dayToggle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(dayToggle_);

    openToday_ = new PemmoButton([&actions] { call(actions.openPage, QStringLiteral("/dashboard"), MenuBarActions::Context()); },
                                 columnSymbolLabel(QStringLiteral("macwindow"), L10n::tr("Open Today in Pemmo"), nullptr), this);
    openToday_->setObjectName(QStringLiteral("openTodayInPemmo"));
    openToday_->setButtonStyle(inktext::compactSoftStyle());
    openToday_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(openToday_);
    column->addStretch(1);

    // Whatever any of these publishes may change which card shows or what it says.
    const auto refreshOn = [this](QObject* source) {
        if (source) connect(source, SIGNAL(changed()), this, SLOT(refreshIfShown()));
    };
    refreshOn(&services.calendar);
    refreshOn(&services.recorder);
    refreshOn(&services.recorder.reviewHistory());
    refreshOn(&services.permissions);
    refreshOn(&services.detector);
    refreshOn(&services.workspace);
    refreshOn(actions.stateSource);
    connect(&services.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == kWelcomeDismissedKey || key == kPromptDismissedKey || key == QLatin1String(CaptureMethods::storageKey))
            refreshIfShown();
    });

    // What moves with the clock (the next meeting, a meeting starting) is read again each second
    // while the column is on screen.
    ticker_ = new QTimer(this);
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &MeetingsTabColumn::refresh);

    refresh();
}

MeetingsTabColumn::~MeetingsTabColumn() = default;

void MeetingsTabColumn::startTour() {
    setShowTour(true);
}

void MeetingsTabColumn::setShowTour(bool shown) {
    const bool changed = shown != showTour_;
    showTour_ = shown;
    refresh();
    if (changed) Q_EMIT showTourChanged(shown);
}

void MeetingsTabColumn::setExpandedDay(bool expanded) {
    if (expanded == expandedDay_) return;
    expandedDay_ = expanded;
    if (expanded && !dayContent_) buildDayContent();
    if (dayContent_) dayContent_->setVisible(expanded);
    if (auto* icon = dayToggle_->findChild<SymbolIcon*>()) {
        // The chevron points down while the content shows.
        auto* replacement = new SymbolIcon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 12,
                                           FontWeight::Medium, icon->parentWidget());
        delete icon->parentWidget()->layout()->replaceWidget(icon, replacement); // the old item is ours to free
        icon->hide();
        icon->deleteLater();
    }
}

QWidget* MeetingsTabColumn::setupCard() const {
    return setup_->isVisibleTo(this) ? setup_ : nullptr;
}

MeetingsSlotInputs MeetingsTabColumn::inputs() const {
    MenuBarServices& services = context_.services;
    MeetingsSlotInputs in;
    if (const auto& user = services.auth.state().user()) in.user = *user;
    in.now = services.clock.now();
    in.captureReady = services.permissions.captureReady();
    in.notetakerAvailable = notetakerAvailable(services.calendar.readiness());
    in.wrapped = recordedEventIds(services);
    in.student = services.workspace.student();
    in.showTour = showTour_;
    in.capturing = services.recorder.phase().kind() != RecordingCoordinator::Phase::Kind::idle;
    in.detected = services.detector.detected();
    in.canSendNotetakerToDetected = canSendNotetaker(in.detected, in.notetakerAvailable);
    if (!in.capturing) in.focusEvent = services.calendar.nextEvent(in.wrapped, in.now);
    in.methodRaw = services.defaults.string(QString::fromLatin1(CaptureMethods::storageKey)).value_or(QStringLiteral("mac"));
    return in;
}

void MeetingsTabColumn::place(MeetingsSlot* slot, bool shown, const MeetingsSlotInputs& inputs) {
    if (shown) slot->refresh(inputs);
    slot->setVisible(shown);
}

void MeetingsTabColumn::refreshIfShown() {
    // A closed popover's column catches up when it shows again.
    if (!deferred_.deferWhileHidden()) refresh();
}

void MeetingsTabColumn::refresh() {
    deferred_.begin();
    MenuBarServices& services = context_.services;
    MenuBarActions& actions = context_.actions;
    const MeetingsSlotInputs in = inputs();

    OnboardingState onboarding;
    onboarding.captureReady = in.captureReady;
    onboarding.captureSetupRequested = call(actions.captureSetupRequested);
    onboarding.firstSuccess = call(actions.firstSuccess).has_value();
    onboarding.welcomeDismissed = services.defaults.boolean(kWelcomeDismissedKey).value_or(false);
    onboarding.showTour = showTour_;
    onboarding.notifications = services.permissions.notifications();
    onboarding.notificationsPromptDismissed = services.defaults.boolean(kPromptDismissedKey).value_or(false);
    const OnboardingCard card = onboardingCard(onboarding);
    place(welcome_, card == OnboardingCard::welcome, in);
    place(prompt_, card == OnboardingCard::notificationsPrompt, in);
    place(setup_, card == OnboardingCard::permissions, in);

    place(now_, nowCard(in.capturing, in.detected.has_value()) != NowCard::none, in);
    place(focus_, in.focusEvent.has_value(), in);
    place(today_, true, in);
    updateGlanceBlock();
}

void MeetingsTabColumn::buildDayContent() {
    MenuBarServices& services = context_.services;
    MenuBarActions& actions = context_.actions;

    dayContent_ = new QWidget(this);
    dayContent_->setObjectName(QStringLiteral("dayContent"));
    auto* stack = new QVBoxLayout(dayContent_);
    stack->setContentsMargins(0, 10, 0, 0);
    stack->setSpacing(14);

    // The glance block: quota, what needs the user, deals and the assistant's whisper. Not for
    // students.
    glance_ = new QWidget(dayContent_);
    glance_->setObjectName(QStringLiteral("glanceBlock"));
    glanceLayout_ = new QVBoxLayout(glance_);
    glanceLayout_->setContentsMargins(0, 0, 0, 0);
    glanceLayout_->setSpacing(14);
    WorkspaceCompanion& workspace = services.workspace;
    UserDefaults& defaults = services.defaults;
    glanceLayout_->addWidget(new NeedsYouRow(services.glance, [&workspace, &defaults] {
        workspace.setTab(QStringLiteral("Inbox"));
        workspace.setPane(QStringLiteral("inbox"));
        defaults.set(QStringLiteral("pemmo.inbox.mode"), QStringLiteral("work"));
    }, glance_));
    PulseService& pulse = services.pulse;
    glanceLayout_->addWidget(new PulseWhisper(pulse, [&pulse, &workspace] {
        pulse.closeWork();
        pulse.setShowsUpdates(true);
        workspace.setTab(QStringLiteral("Oru"));
        workspace.setPane(std::nullopt);
    }, false, glance_));
    stack->addWidget(glance_);
    // Connected after the row and the whisper made their own connections, so that they have
    // shown or hidden themselves when the block is measured.
    connect(&services.glance, &GlanceService::changed, this, &MeetingsTabColumn::refreshGlance);
    connect(&services.pulse, &PulseService::changed, this, &MeetingsTabColumn::updateGlanceBlock);
    refreshGlance();

    TodayBriefView::Callbacks brief;
    brief.openTask = [&actions](const QString& id) { call(actions.openTasks, std::optional<QString>(id)); };
    brief.openURL = [&actions](const QUrl& url) { call(actions.openDeepLink, url); };
    brief.openPage = [&actions](const QString& path) { call(actions.openWorkspacePath, path); };
    stack->addWidget(new TodayBriefView(services.workspace, services.tasks, services.day, services.clock, std::move(brief), dayContent_));

    auto* recentHolder = new QWidget(dayContent_);
    auto* recentStack = new QVBoxLayout(recentHolder);
    recentStack->setContentsMargins(2, 0, 2, 0);
    recentStack->setSpacing(10);
    recent_ = new RecentMeetingsList(services.recorder, actions, recentHolder);
    recentStack->addWidget(recent_);
    stack->addWidget(recentHolder);

    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(dayToggle_) + 1, dayContent_);
    updateGlanceBlock();
}

void MeetingsTabColumn::updateGlanceBlock() {
    if (!glance_) return;
    // Not for students; and with nothing to show it takes no room (nor the spacing around it).
    // The quota and deals cards show whenever they exist; the row and the whisper hide themselves.
    bool any = quota_ || deals_;
    for (QWidget* part : glance_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        any = any || !part->isHidden();
    glance_->setVisible(!context_.services.workspace.student() && any);
}

void MeetingsTabColumn::refreshGlance() {
    GlanceService& glance = context_.services.glance;
    MenuBarActions& actions = context_.actions;
    // The quota and deals cards hold their values: they are made again only when those change.
    if (glance.quota() != shownQuota_) {
        delete quota_;
        quota_ = nullptr;
        shownQuota_ = glance.quota();
        if (shownQuota_) {
            quota_ = new QuotaGlanceCard(*shownQuota_, [&actions] { call(actions.openWorkspacePath, QStringLiteral("/sales-pipeline")); },
                                         glance_);
            glanceLayout_->insertWidget(0, quota_);
        }
    }
    if (glance.deals() != shownDeals_ || glance.currency() != shownCurrency_) {
        delete deals_;
        deals_ = nullptr;
        shownDeals_ = glance.deals();
        shownCurrency_ = glance.currency();
        if (!shownDeals_.isEmpty()) {
            deals_ = new DealsGlanceCard(shownDeals_, glance.pipelineTotal(), shownCurrency_, 3,
                                         [&actions](const QString& path) { call(actions.openWorkspacePath, path); }, glance_);
            // After the quota card and the "Needs you" row.
            glanceLayout_->insertWidget(glanceLayout_->indexOf(glance_->findChild<NeedsYouRow*>()) + 1, deals_);
        }
    }
    updateGlanceBlock();
}

void MeetingsTabColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    deferred_.shown(); // after the refresh, which owes nothing any more

    ticker_->start();
}

void MeetingsTabColumn::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_->stop();
}

} // namespace pemmo
