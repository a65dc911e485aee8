// The Now slot and the notifications prompt of the Meetings tab (see MeetingsSlots.h): the live
// card while the recorder's phase is not idle, else the detected-meeting card; and the prompt to
// turn notifications on.
#include <QVBoxLayout>

#include "popover/DetectedCard.h"
#include "popover/LiveCard.h"
#include "popover/MeetingsSlots.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarState.h"
#include "popover/NotificationsPromptCard.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {

namespace {

class NowSlot final : public MeetingsSlot {
public:
    NowSlot(MenuBarContext& context, QWidget* parent) : MeetingsSlot(parent), context_(context) {
        setObjectName(QStringLiteral("nowSlot"));
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
    }

    void refresh(const MeetingsSlotInputs& inputs) override {
        if (inputs.capturing)
            showLive();
        else if (inputs.detected)
            showDetected(*inputs.detected, inputs.canSendNotetakerToDetected);
    }

private:
    // The live card follows the recorder by itself (its clock included), so it is made once.
    void showLive() {
        if (live_) return;
        clear();
        MenuBarActions& actions = context_.actions;
        live_ = new LiveCard(
            context_.services.recorder, context_.services.clock, [&actions] { call(actions.openMainWindow); },
            [&actions](const QString& eventId) { call(actions.openMeeting, eventId, true); }, this);
        layout_->addWidget(live_);
    }

    // A detection is shown by a card of its own: a new detection, or a change in what can be sent
    // to it, makes a new card.
    void showDetected(const MeetingDetector::Detected& detected, bool canSendNotetaker) {
        if (detected_ && detected_->detected() == detected && detectedCanSend_ == canSendNotetaker) return;
        clear();
        MenuBarActions& actions = context_.actions;
        MeetingDetector& detector = context_.services.detector;
        detected_ = new DetectedCard(
            detected, canSendNotetaker, [&actions, detected] { call(actions.recordDetectedMeeting, detected); },
            [&actions, detected] {
                // Without a calendar event there is no meeting to send the notetaker to.
                if (detected.event) call(actions.joinMeeting, *detected.event, false);
            },
            [&detector, detected] { detector.decline(detected); }, this);
        detectedCanSend_ = canSendNotetaker;
        layout_->addWidget(detected_);
    }

    void clear() {
        for (QWidget* card : {static_cast<QWidget*>(live_), static_cast<QWidget*>(detected_)}) {
            if (!card) continue;
            card->hide();
            card->deleteLater();
        }
        live_ = nullptr;
        detected_ = nullptr;
    }

    MenuBarContext& context_;
    QVBoxLayout* layout_ = nullptr;
    LiveCard* live_ = nullptr;
    DetectedCard* detected_ = nullptr;
    bool detectedCanSend_ = false;
};

class NotificationsPromptSlot final : public MeetingsSlot {
public:
    NotificationsPromptSlot(MenuBarContext& context, QWidget* parent) : MeetingsSlot(parent) {
        setObjectName(QStringLiteral("notificationsPromptSlot"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        MenuBarActions& actions = context.actions;
        UserDefaults& defaults = context.services.defaults;
        layout->addWidget(new NotificationsPromptCard(
            context.services.permissions,
            [&actions] { call(actions.openSettings, std::optional<QString>(QStringLiteral("notifications"))); },
            [&defaults] { MenuBarState(defaults).setNotificationsPromptDismissed(true); }, this));
    }

    // The card follows the permissions itself.
    void refresh(const MeetingsSlotInputs&) override {}
};

} // namespace

MeetingsSlot* makeNowSlot(MenuBarContext& context, QWidget* parent) {
    return new NowSlot(context, parent);
}

MeetingsSlot* makeNotificationsPromptSlot(MenuBarContext& context, QWidget* parent) {
    return new NotificationsPromptSlot(context, parent);
}

} // namespace pemmo
