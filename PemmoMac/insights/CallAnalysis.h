#pragma once
// The call analysis of one recording and the loader that fetches it.
//
// The loader asks GET "/calendar/events/{event}/recordings/{recording}/conversation-intelligence"
// and keeps asking while the service says the analysis runs (every 5 s, at most 60 more times) or
// does not have it yet (404: after 5, 10, 15, 20, 30, 30, 45, 45, 60, 60 and 60 s); any other
// failure ends with `none` and no retry. A load for the recording already shown keeps a `ready`
// state and never starts a second poll; a load after the loader gave up starts afresh.
//
// Threads: a main-thread object. One polling coroutine at a time, each with its own cancellation
// token and a revision: load and reset take a new revision, and a coroutine whose revision is no
// longer current writes nothing. Every wait goes through the injected clock.
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <optional>
#include <vector>

#include "insights/InteractionStats.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;
class Clock;
class JSONValue;

class CallAnalysis {
public:
    enum class Kind { ready, none, analysing };

    CallAnalysis() = default;
    static CallAnalysis none() { return {}; }
    static CallAnalysis analysing() { return CallAnalysis(Kind::analysing, {}); }
    // Statistics with at least one tile.
    static CallAnalysis ready(InteractionStats stats) { return CallAnalysis(Kind::ready, std::move(stats)); }

    Kind kind() const { return kind_; }
    // The statistics of a ready analysis; empty otherwise.
    const InteractionStats& stats() const { return stats_; }

    // A body that is not an object gives none; "analysis_status" "pending" or "processing" gives
    // analysing; "completed" (also absent or not text) gives ready when "talk_time" → "interaction"
    // holds a statistic; anything else gives none.
    static CallAnalysis parse(const JSONValue& body);

    bool operator==(const CallAnalysis&) const = default;

private:
    CallAnalysis(Kind kind, InteractionStats stats) : kind_(kind), stats_(std::move(stats)) {}
    Kind kind_ = Kind::none;
    InteractionStats stats_;
};

class CallAnalysisLoader final : public QObject {
    Q_OBJECT

public:
    CallAnalysisLoader(APIClient& api, Clock& clock, QObject* parent = nullptr);
    ~CallAnalysisLoader() override;

    const CallAnalysis& state() const { return state_; }
    const std::optional<QString>& eventId() const { return eventId_; }
    const std::optional<QString>& recordingId() const { return recordingId_; }
    // A poll is running.
    bool isPolling() const { return polling_; }
    // A request of the poll is on its way (for drivers and tests).
    bool hasRequestInFlight() const { return inFlight_ > 0; }

    // Starts (or keeps) loading the analysis of that recording; an absent or empty recording
    // resets the loader.
    void load(const QString& eventId, const std::optional<QString>& recordingId);
    // Stops loading and forgets the event; the state becomes none.
    void reset();

    static const std::vector<std::chrono::milliseconds>& missingDelays();
    static constexpr std::chrono::milliseconds runningDelay{5000};
    static constexpr int runningLimit = 60;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> poll(QString path, quint64 revision, CancellationToken token);
    void setState(CallAnalysis state);

    APIClient& api_;
    Clock& clock_;
    CallAnalysis state_;
    std::optional<QString> eventId_;
    std::optional<QString> recordingId_;
    bool polling_ = false;
    int inFlight_ = 0;
    quint64 revision_ = 0;
    CancellationToken token_;
};

} // namespace pemmo
