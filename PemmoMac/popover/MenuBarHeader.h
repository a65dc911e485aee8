#pragma once
// The popover's top row: the user's avatar; a greeting, or "Happening now" / "Starts %@" for the
// meeting on offer; today's date with the chat-status menu; and "Listen", which captures in one
// click the detected meeting, the calendar meeting that is on or about to start, or, with
// neither, whatever call is on.
//
// What it offers and does is decided by the plain functions below (time passed in). The row
// follows the recorder, calendar, detector, permissions, companion and sign-in on their changes,
// and re-reads the clock once a second while on screen; it updates its texts in place. The row
// carries its own insets (16 at the sides, 14 above, 10 below). Main
// thread only; the context outlives it.
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>

#include "meetings/MeetingDetector.h"
#include "records/CalendarEvent.h"

class QLabel;
class QTimer;

namespace pemmo {

struct MenuBarContext;
class AccentButton;
class Avatar;
class StatusMenu;

class MenuBarHeader final : public QWidget {
    Q_OBJECT

public:
    // A calendar meeting is offered from this long before its start until its end.
    static constexpr qint64 kOfferLeadSeconds = 600;

    // ---- Decisions.
    // The detected meeting's event when it has one; else `next` (today's current or next meeting
    // that is not recorded yet) while it is on, or when it starts within kOfferLeadSeconds.
    static std::optional<CalendarEvent> offeredEvent(const std::optional<MeetingDetector::Detected>& detected,
                                                     const std::optional<CalendarEvent>& next, const QDateTime& now);
    // What "Listen" starts.
    struct ListenChoice {
        // Capture the detected meeting (AppState's recordDetectedMeeting) …
        std::optional<MeetingDetector::Detected> detected;
        // … else listen to this event, or with none to whatever call is on (listenToEvent).
        std::optional<CalendarEvent> event;
        bool operator==(const ListenChoice&) const = default;
    };
    // A detected meeting with an event first; then the offered event; then a detected meeting
    // without one; then a quick recording.
    static ListenChoice listenChoice(const std::optional<MeetingDetector::Detected>& detected,
                                     const std::optional<CalendarEvent>& offered);
    // The Listen button's help.
    static QString listenHelp(bool captureReady, const std::optional<CalendarEvent>& offered);
    // After a capture was asked for: while set-up is requested and capture is not ready, the
    // popover goes to the Meetings tab (no pane) so that the permissions card is in view.
    static void followCaptureSetup(MenuBarContext& context);

    MenuBarHeader(MenuBarContext& context, QWidget* parent);
    ~MenuBarHeader() override;

    // The offered event now (none while a recording is under way).
    std::optional<CalendarEvent> offeredEvent() const;
    // The Listen button's action.
    void listenNow();

public Q_SLOTS:
    // Re-reads the services.
    void refresh();

public:
    // ---- Parts, for tests and pictures.
    Avatar* avatar() const { return avatar_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* dateLabel() const { return date_; }
    QLabel* separator() const { return separator_; }
    StatusMenu* statusMenu() const { return status_; }
    AccentButton* listenButton() const { return listen_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The day's long date where the row has room for it beside the status, else its short form
    // ("Mo., 28. Dez."), never cut.
    void fitDate();

    MenuBarContext& context_;
    Avatar* avatar_ = nullptr;
    QString avatarKey_;
    QLabel* title_ = nullptr;
    QLabel* date_ = nullptr;
    QDateTime dateShown_;
    QLabel* separator_ = nullptr;
    StatusMenu* status_ = nullptr;
    AccentButton* listen_ = nullptr;
    QTimer* ticker_ = nullptr;
};

} // namespace pemmo
