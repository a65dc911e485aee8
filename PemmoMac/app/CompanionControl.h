#pragma once
// The application's side of the companion: it derives the current companion activity from the
// services the application state owns and hands it to the activity store, runs what the activity
// card's controls ask for (open, join), remembers the work item last opened in the companion, and
// prepares the workspace companion after a binding (its assistant, quick actions and brief).
//
// refreshActivity() runs on the one-second tick and after the services' changes (AppWiring); it
// reads published values only, so running it often costs little. Main thread only; owned by the
// application state, which it outlives never.
#include <QObject>
#include <QString>
#include <QCoroTask>

class QWidget;
#include <functional>
#include <optional>

#include "companion/ActivityDerivation.h"
#include "companion/CompanionActivity.h"

namespace pemmo {

class AppState;
class CompanionActivityDetail;

class CompanionControl final : public QObject {
    Q_OBJECT

public:
    explicit CompanionControl(AppState& app, QObject* parent = nullptr);

    // What the derivation reads now.
    ActivitySources sources() const;
    // Derives the candidates and publishes them to the store (none unless signed in).
    void refreshActivity();

    // The card's "open": the meeting panel, the phone, the Meet, the work item, the tasks page or
    // the upcoming meeting's page, by kind.
    void openActivity(const CompanionActivity& activity);
    // The card's "join" for an upcoming meeting: with the notetaker when it is the stored method,
    // the event has a link and the notetaker is available; otherwise captured on this computer.
    void joinActivity(const CompanionActivity& activity);

    // Records the item as the companion's work item, then opens it through the routing.
    void openPulseWork(const QString& workID);
    const std::optional<QString>& companionWorkID() const { return companionWorkID_; }

    // The activity card for the current activity, wired to the store's handlers, the panel
    // preferences and the appearance preferences, for the panel that hosts it; none while there
    // is no activity or it is a meeting (a meeting has the whole panel). `onHide` hides the panel
    // for this activity.
    CompanionActivityDetail* makeActivityDetail(std::function<void()> onHide, QWidget* parent = nullptr);

    // After a binding: the set-up (when no assistant is known yet), the quick actions, then a
    // refresh of the companion's data.
    QCoro::Task<void> prepareCompanion();

private:
    // Today's event whose upcoming activity this is.
    std::optional<CalendarEvent> upcomingEvent(const CompanionActivity& activity) const;

    AppState& app_;
    std::optional<QString> companionWorkID_;
};

} // namespace pemmo
