#pragma once
// The Meetings tab of the popover ("Today"): from first launch to a working capture set-up, what
// is happening now, the next meeting, today's meetings, the user's next steps, and the rest of the
// day folded under "More from your day", then a button to the web application's dashboard. Seven
// slots, top to bottom; a slot whose condition fails takes no space:
//   1. onboarding: the welcome card (with its sample tour), else the notifications prompt; or,
//      while capture set-up is requested and permissions are not ready, the permissions card;
//   2. now: the live card while a recording is under way, else the detected meeting's card;
//   3. focus: the next meeting that is not recorded yet, while nothing is being recorded;
//   4. today's meetings;  5. next steps;  6. "More from your day";  7. "Open Today in Pemmo".
// The cards of slots 1 to 4 are made by the factories of MeetingsSlots.h; which one shows is
// decided here by the plain functions below, which tests call without a view.
//
// Contract. The column owns no data: it reads the context's services and the application state's
// flags on their changes (and once a second while on screen, for what moves with the clock), and
// each card rebuilds only what changed. Its own state is the sample tour (`showTour`) and the
// disclosure (`expandedDay`), both false when the column is made; the stored settings
// ("pemmo.menuBarWelcomeDismissed", "pemmo.notificationsPrompt.dismissed") live in the context's
// user defaults. The disclosure's content is built the first time it opens.
//
// Threads and lifetimes: main thread only; the context outlives the column.
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

#include "glance/GlanceDeal.h"
#include "glance/QuotaSnapshot.h"
#include "meetings/MeetingDetector.h"
#include "meetings/RecordingSummary.h"
#include "records/CalendarEvent.h"
#include "records/RecordingReadiness.h"
#include "shell/Permissions.h"
#include "ui/DeferredRefresh.h"

class QTimer;
class QVBoxLayout;

namespace pemmo {

struct MenuBarContext;
struct MenuBarServices;
struct MeetingsSlotInputs;
class MeetingsSlot;
class NextStepsCard;
class PemmoButton;
class RecentMeetingsList;

class MeetingsTabColumn final : public QWidget {
    Q_OBJECT

public:
    // ---- Decisions.
    enum class OnboardingCard { none, welcome, notificationsPrompt, permissions };
    struct OnboardingState {
        bool captureReady = false;
        bool captureSetupRequested = false;
        bool firstSuccess = false; // the user's first recording succeeded
        bool welcomeDismissed = false;
        bool showTour = false;
        Permissions::Status notifications = Permissions::Status::Unknown;
        bool notificationsPromptDismissed = false;
    };
    // Slot 1: the permissions card while set-up is requested and capture is not ready; else the
    // welcome card (before a first success and until dismissed, or on the sample tour); else the
    // notifications prompt while notifications are not determined or denied and it was not
    // dismissed; else nothing.
    static OnboardingCard onboardingCard(const OnboardingState& state);

    enum class NowCard { none, live, detected };
    // Slot 2: the live card while the recorder's phase is not idle, else the detected card.
    static NowCard nowCard(bool capturing, bool detected);

    // The readiness allows sending the notetaker (no readiness counts as no).
    static bool notetakerAvailable(const std::optional<RecordingReadiness>& readiness);
    // The notetaker can go to a detected meeting: it has an event, the event a meeting link, and
    // the notetaker is available.
    static bool canSendNotetaker(const std::optional<MeetingDetector::Detected>& detected, bool notetakerAvailable);
    // The events already recorded: every saved summary of the history, the finished recording's
    // summary when it is saved (`done`), and every event of today the service marks recorded.
    static QSet<QString> recordedEventIds(const QList<RecordingSummary>& reviews, const std::optional<RecordingSummary>& done,
                                          const QList<CalendarEvent>& today);
    // The same, read from the context's services.
    static QSet<QString> recordedEventIds(MenuBarServices& services);

    MeetingsTabColumn(MenuBarContext& context, QWidget* parent);
    ~MeetingsTabColumn() override;

    // Opens the welcome card on its sample tour (the footer's "Take a sample tour").
    void startTour();
    bool showsTour() const { return showTour_; }
    bool expandedDay() const { return expandedDay_; }
    void setExpandedDay(bool expanded);
    // The permissions card (identified "setup") while it shows; null otherwise.
    QWidget* setupCard() const;

public Q_SLOTS:
    // Re-reads the services and brings every slot up to date (the column calls it on changes).
    void refresh();
    // The same when the column shows; owed to its next show while the popover is closed.
    void refreshIfShown();

public:

    // ---- Parts, for tests and pictures.
    MeetingsSlot* welcomeSlot() const { return welcome_; }
    MeetingsSlot* notificationsPromptSlot() const { return prompt_; }
    MeetingsSlot* permissionsSlot() const { return setup_; }
    MeetingsSlot* nowSlot() const { return now_; }
    MeetingsSlot* focusSlot() const { return focus_; }
    MeetingsSlot* todaySlot() const { return today_; }
    NextStepsCard* nextSteps() const { return nextSteps_; }
    PemmoButton* dayToggle() const { return dayToggle_; }
    // Null until the disclosure first opens.
    QWidget* dayContent() const { return dayContent_; }
    QWidget* glanceBlock() const { return glance_; }
    RecentMeetingsList* recentMeetings() const { return recent_; }
    PemmoButton* openTodayButton() const { return openToday_; }

Q_SIGNALS:
    // The sample tour opened or closed (the host may keep the state too).
    void showTourChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MeetingsSlotInputs inputs() const;
    void setShowTour(bool shown);
    void buildDayContent();
    void refreshGlance();
    void updateGlanceBlock();
    void place(MeetingsSlot* slot, bool shown, const MeetingsSlotInputs& inputs);

    MenuBarContext& context_;
    bool showTour_ = false;
    bool expandedDay_ = false;
    MeetingsSlot* welcome_ = nullptr;
    MeetingsSlot* prompt_ = nullptr;
    MeetingsSlot* setup_ = nullptr;
    MeetingsSlot* now_ = nullptr;
    MeetingsSlot* focus_ = nullptr;
    MeetingsSlot* today_ = nullptr;
    NextStepsCard* nextSteps_ = nullptr;
    PemmoButton* dayToggle_ = nullptr;
    QWidget* dayContent_ = nullptr;
    QVBoxLayout* glanceLayout_ = nullptr;
    QWidget* glance_ = nullptr;
    QWidget* quota_ = nullptr;
    QWidget* deals_ = nullptr;
    std::optional<QuotaSnapshot> shownQuota_;
    QList<GlanceDeal> shownDeals_;
    QString shownCurrency_;
    RecentMeetingsList* recent_ = nullptr;
    PemmoButton* openToday_ = nullptr;
    QTimer* ticker_ = nullptr;
    DeferredRefresh deferred_{this, [this] { refresh(); }};
};

} // namespace pemmo
