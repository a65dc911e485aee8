#pragma once
// The current companion activity, derived from plain values: the application state copies what
// it reads of the sign-in, the recorder, the meeting companion's debrief, the phone, Meet, the
// focus session, the opened work item, the panel preferences, the chat presence and today's
// calendar into ActivitySources, and deriveActivities() builds at most one candidate per source,
// in the order the store breaks ties by (meeting, call or Meet, focus, work, upcoming). A pure
// function: no input or output, nothing remembered between runs, cheap enough for every second.
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "companion/CompanionActivity.h"
#include "meetings/RecordingSummary.h"
#include "records/CalendarEvent.h"

namespace pemmo {

struct ActivitySources {
    // The recorder's phases, in the recorder's own order.
    enum class RecorderPhase { idle, preparing, waiting, connecting, live, stopping, finalizing, done, failed };

    struct Recorder {
        RecorderPhase phase = RecorderPhase::idle;
        std::optional<RecordingSummary> summary; // with phase done
        std::optional<QString> eventId;          // the recorded meeting's event
        QString title;                           // the event's title, else "Quick recording"
        bool byNotetaker = false;
        std::optional<QString> notetakerError;
        std::optional<qint64> pausedAtElapsed;
        qint64 elapsed = 0;
        std::optional<QString> notetakerStatus; // the bot's status; absent without a bot
        std::optional<QDateTime> notetakerWaitingSince;
        bool videoRecording = false;
        std::optional<QString> statusLine;
        QString statusSymbol;
        std::optional<QString> connectionText;
        bool liveDegraded = false;
        bool paused = false;
    };
    struct Debrief {
        std::optional<QString> eventId;
        bool notesReady = false;
        std::optional<QString> notesStatus;
    };
    struct Call {
        QString state = QStringLiteral("idle");
        std::optional<QString> callId;
        std::optional<QString> name;
        std::optional<QString> number;
        std::optional<QDateTime> startedAt;
        bool muted = false;
        bool onHold = false;
    };
    struct Focus {
        std::optional<QString> title;
        QDateTime startedAt;
        QDateTime endsAt;
    };
    struct Work {
        QString id;
        QString title;
        QString kind;
        QString state;
        QString bucketLabel; // the localized label of the state
    };

    QDateTime now;
    bool signedIn = false;
    Recorder recorder;
    std::optional<Debrief> debrief; // the meeting companion's debrief, when it holds one
    Call call;
    bool inMeet = false;
    std::optional<Focus> focus;
    std::optional<Work> selectedWork;
    std::optional<QString> companionWorkID;
    bool showUpcoming = true;
    QString presence;
    bool dndActive = false;
    // Today's events in stored order (not owned: read during the call only).
    const QList<CalendarEvent>* today = nullptr;
    // Whether an event is already wrapped up (recorded, with notes, or saved just now).
    std::function<bool(const CalendarEvent&)> isWrapped;
};

// The candidates of one run, in tie-break order; empty unless signed in.
QList<CompanionActivity> deriveActivities(const ActivitySources& sources);

// "focus:" + the start in seconds since 1970 as the shortest text that reads back to the same
// number, always with a fractional part ("focus:1700000000.0").
QString focusActivityId(const QDateTime& startedAt);

} // namespace pemmo
