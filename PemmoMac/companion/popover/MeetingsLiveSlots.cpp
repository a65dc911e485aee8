// The Now slot and the notifications prompt of the Meetings tab (see MeetingsSlots.h). Until the
// live card, the detected card and the notifications prompt card are placed here, plain stand-ins
// carry their actions.
#include <QStringList>

#include "companion/popover/MenuBarContext.h"
#include "companion/popover/MeetingsStandIn.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/UserDefaults.h"
#include "ui/InkText.h"

namespace pemmo {

namespace {


class NowStandIn final : public MeetingsStandIn {
public:
    NowStandIn(MenuBarContext& context, QWidget* parent) : MeetingsStandIn(parent), context_(context) {
        setObjectName(QStringLiteral("nowSlot"));
    }

    void refresh(const MeetingsSlotInputs& inputs) override {
        if (inputs.capturing) showLive();
        else if (inputs.detected) showDetected(*inputs.detected, inputs.canSendNotetakerToDetected);
    }

private:
    void showLive() {
        RecordingCoordinator& recorder = context_.services.recorder;
        const auto& phase = recorder.phase();
        // A finished recording's review belongs to its own meeting, which may differ from the
        // recorder's event once the phase has moved on.
        QString reviewId;
        if (phase.summary()) reviewId = phase.summary()->eventId;
        else if (recorder.event()) reviewId = recorder.event()->eventId;
        if (!changes(QStringList{QStringLiteral("live"), phase.name(), recorder.title(), reviewId}.join(u'\n'))) return;
        reset(recorder.title() + QStringLiteral(" · ") + phase.name());
        MenuBarActions& actions = context_.actions;
        addAction(QStringLiteral("onOpenCockpit"), inktext::tr("Open Pemmo window"), [&actions] { call(actions.openMainWindow); });
        if (!reviewId.isEmpty())
            addAction(QStringLiteral("onOpenReview"), QStringLiteral("Review"),
                      [&actions, reviewId] { call(actions.openMeeting, reviewId, true); });
    }

    void showDetected(const MeetingDetector::Detected& detected, bool canSendNotetaker) {
        const QString title = detected.event ? detected.event->title : detected.windowTitle.value_or(QString());
        if (!changes(QStringList{QStringLiteral("detected"), title, detected.since.toString(Qt::ISODateWithMs),
                                 detected.event ? detected.event->eventId : QString(),
                                 canSendNotetaker ? QStringLiteral("1") : QStringLiteral("0")}
                         .join(u'\n')))
            return;
        reset(title);
        MenuBarActions& actions = context_.actions;
        MeetingDetector& detector = context_.services.detector;
        addAction(QStringLiteral("onListen"), inktext::tr("Listen"), [&actions, detected] { call(actions.recordDetectedMeeting, detected); });
        addAction(QStringLiteral("onSendNotetaker"), inktext::tr("Send notetaker"),
                  [&actions, detected] {
                      // Without a calendar event there is no meeting to send the notetaker to.
                      if (detected.event) call(actions.joinMeeting, *detected.event, false);
                  },
                  canSendNotetaker);
        addAction(QStringLiteral("onDismiss"), inktext::tr("Not this one"), [&detector, detected] { detector.decline(detected); });
    }

    MenuBarContext& context_;
};

class NotificationsPromptStandIn final : public MeetingsStandIn {
public:
    NotificationsPromptStandIn(MenuBarContext& context, QWidget* parent) : MeetingsStandIn(parent) {
        setObjectName(QStringLiteral("notificationsPromptSlot"));
        reset(inktext::tr("Turn on notifications"));
        MenuBarActions& actions = context.actions;
        UserDefaults& defaults = context.services.defaults;
        addAction(QStringLiteral("onOpenSettings"), inktext::tr("Open Settings"),
                  [&actions] { call(actions.openSettings, std::optional<QString>(QStringLiteral("notifications"))); });
        addAction(QStringLiteral("onDismiss"), inktext::tr("Dismiss"),
                  [&defaults] { defaults.set(QStringLiteral("pemmo.notificationsPrompt.dismissed"), true); });
    }

    void refresh(const MeetingsSlotInputs&) override {}
};

} // namespace

MeetingsSlot* makeNowSlot(MenuBarContext& context, QWidget* parent) {
    return new NowStandIn(context, parent);
}

MeetingsSlot* makeNotificationsPromptSlot(MenuBarContext& context, QWidget* parent) {
    return new NotificationsPromptStandIn(context, parent);
}

} // namespace pemmo
