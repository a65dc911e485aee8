#pragma once
// The card slots of the Meetings tab's column (MeetingsTabColumn). Each slot is one persistent
// widget, made once by its factory below when the column is built and kept for the column's life.
//
// Contract between the column and a slot:
// - The column decides WHETHER a slot shows (the conditions are the column's plain functions:
//   MeetingsTabColumn::onboardingCard, nowCard, focusEvent) and shows or hides the slot widget
//   itself; a hidden slot takes no space.
// - Whenever one of the column's services publishes a change (and once a second while the column
//   is on screen, for what moves with the clock), the column computes one MeetingsSlotInputs and
//   calls refresh() on every slot it shows, just before showing it. A slot compares what it shows
//   with the new inputs and rebuilds only what changed; it may also follow its own services (a
//   live card repaints its clock itself) but never shows or hides itself.
// - A slot's actions go straight to the context: services, and the application's operations in
//   MenuBarActions (through call(), so an unset operation does nothing). The few view states of
//   the column a slot changes go through MeetingsSlotHooks.
// - The permissions card is the slot made by makeSetupSlot; the column reports it as its
//   setupCard() so that the popover can scroll it to the top. Its object name is "setup".
//
// Factories live in two files, so that the cards of each can replace their stand-ins without
// touching the column: MeetingsLiveSlots.cpp (the Now slot and the notifications prompt) and
// MeetingsOnboardingSlots.cpp (the welcome card, the permissions card, the focus card and the
// today list).
//
// Threads and lifetimes: main thread only. The context outlives the column and its slots; slots
// are children of the column.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/PemmoUser.h"
#include "meetings/MeetingDetector.h"
#include "records/CalendarEvent.h"

namespace pemmo {

struct MenuBarContext;

// Everything the column derives for its slots at one moment.
struct MeetingsSlotInputs {
    PemmoUser user;
    QDateTime now;
    // Microphone and screen recording are both granted.
    bool captureReady = false;
    // The workspace's readiness says the notetaker may be sent.
    bool notetakerAvailable = false;
    // Events already recorded (saved by this computer or the notetaker, or marked recorded by the
    // service); the focus card passes them over and the today list marks them.
    QSet<QString> wrapped;
    bool student = false;
    // The welcome card is open on its sample tour.
    bool showTour = false;
    // The recorder's phase is anything but idle (the Now slot's live card).
    bool capturing = false;
    // The detected meeting (the Now slot's detected card) and whether the notetaker can be sent to
    // it: it has an event, the event has a meeting link, and the notetaker is available.
    std::optional<MeetingDetector::Detected> detected;
    bool canSendNotetakerToDetected = false;
    // The focus card's event: the current or next timed event of today that is not wrapped.
    std::optional<CalendarEvent> focusEvent;
    // The stored capture method's raw text ("mac" unless "pemmo.capture.method" says otherwise).
    QString methodRaw;

    bool operator==(const MeetingsSlotInputs&) const = default;
};

// The column's view states a slot may change.
struct MeetingsSlotHooks {
    // Closes the sample tour (the welcome card's dismiss).
    std::function<void()> endTour;
};

class MeetingsSlot : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Brings the slot's card up to date with `inputs` (see the contract above).
    virtual void refresh(const MeetingsSlotInputs& inputs) = 0;
};

// ---- MeetingsLiveSlots.cpp
// The Now slot: the live card while the recorder's phase is not idle, else the detected card.
MeetingsSlot* makeNowSlot(MenuBarContext& context, QWidget* parent);
// The prompt to turn notifications on; its dismiss stores "pemmo.notificationsPrompt.dismissed".
MeetingsSlot* makeNotificationsPromptSlot(MenuBarContext& context, QWidget* parent);

// ---- MeetingsOnboardingSlots.cpp
// The welcome card with its sample tour.
MeetingsSlot* makeWelcomeSlot(MenuBarContext& context, MeetingsSlotHooks hooks, QWidget* parent);
// The permissions card shown while capture set-up is requested and not ready (object name "setup").
MeetingsSlot* makeSetupSlot(MenuBarContext& context, QWidget* parent);
// The focus card of the next meeting.
MeetingsSlot* makeFocusSlot(MenuBarContext& context, QWidget* parent);
// Today's meetings.
MeetingsSlot* makeTodaySlot(MenuBarContext& context, QWidget* parent);

} // namespace pemmo
