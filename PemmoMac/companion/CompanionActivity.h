#pragma once
// The one thing the user is doing right now, as the companion surfaces show it: a meeting being
// captured or just saved, a phone call, a Meet, a focus session, an opened piece of assistant
// work, or a meeting about to start. Two activities are equal only when every field is equal, the
// clock included, so a running clock makes a new value every second.
#include <QString>
#include <optional>
#include <utility>

namespace pemmo {

class CompanionActivity {
public:
    enum class Kind { Meeting, Call, Meet, Focus, Work, Upcoming };
    // live: running; working: preparing, connecting, dialling, saving, being worked on;
    // saved: a recording was saved; ready: its notes are ready; warning: needs the user.
    enum class Phase { Live, Paused, Working, Saved, Ready, Warning, Upcoming };

    CompanionActivity() = default;
    CompanionActivity(QString id, Kind kind, Phase phase, QString title = {}, QString status = {},
                      QString symbol = {}, std::optional<qint64> seconds = std::nullopt, bool notetaker = false)
        : id(std::move(id)), kind(kind), phase(phase), title(std::move(title)), status(std::move(status)),
          symbol(std::move(symbol)), seconds(seconds), notetaker(notetaker) {}

    // Stable identity of the thing shown: "meeting:" + event id ("meeting:current" without one),
    // "call:" + call id, "meet:current", "focus:" + start seconds, "work:" + item id,
    // "upcoming:" + event id.
    QString id;
    Kind kind = Kind::Meeting;
    Phase phase = Phase::Live;
    QString title;  // first line
    QString status; // second line, localized
    QString symbol; // symbol name shown beside it
    // The clock shown with the activity (elapsed, or left for a focus session).
    std::optional<qint64> seconds;
    // A live meeting captured by the service's notetaker, not on this machine.
    bool notetaker = false;

    // How strongly the activity claims the surfaces; the highest wins. A warning outranks its
    // kind: a meeting that needs the user beats everything, other warnings beat all but meetings
    // under way, calls and Meets.
    int rank() const;

    bool operator==(const CompanionActivity&) const = default;
};

} // namespace pemmo
