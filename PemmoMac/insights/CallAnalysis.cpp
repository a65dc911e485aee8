#include "insights/CallAnalysis.h"

#include <algorithm>

#include "foundation/APIClient.h"
#include "foundation/JSONValue.h"
#include "foundation/PathSegment.h"
#include "platform/Clock.h"

namespace pemmo {

CallAnalysis CallAnalysis::parse(const JSONValue& body) {
    if (!body.isObject()) return none();
    const QString status = body["analysis_status"].stringValue().value_or(QStringLiteral("completed"));
    if (status == u"processing" || status == u"pending") return analysing();
    if (status != u"completed") return none();
    InteractionStats stats = InteractionStats::parse(body["talk_time"]["interaction"]);
    if (stats.tiles.isEmpty()) return none();
    return ready(std::move(stats));
}

const std::vector<std::chrono::milliseconds>& CallAnalysisLoader::missingDelays() {
    using namespace std::chrono_literals;
    static const std::vector<std::chrono::milliseconds> delays{5s, 10s, 15s, 20s, 30s, 30s, 45s, 45s, 60s, 60s, 60s};
    return delays;
}

CallAnalysisLoader::CallAnalysisLoader(APIClient& api, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), clock_(clock) {}

CallAnalysisLoader::~CallAnalysisLoader() {
    token_.cancel();
}

void CallAnalysisLoader::setState(CallAnalysis state) {
    if (state_ == state) return;
    state_ = std::move(state);
    Q_EMIT changed();
}

void CallAnalysisLoader::load(const QString& eventId, const std::optional<QString>& recordingId) {
    if (!recordingId || recordingId->isEmpty()) {
        reset();
        return;
    }
    const bool same = recordingId_ == recordingId && eventId_ == eventId;
    if (same) {
        if (polling_) return;
        if (state_.kind() == CallAnalysis::Kind::ready) return;
    } else {
        state_ = CallAnalysis::none();
    }
    token_.cancel();
    token_ = CancellationToken();
    const quint64 revision = ++revision_;
    eventId_ = eventId;
    recordingId_ = recordingId;
    polling_ = true;
    Q_EMIT changed();
    const QString path = QStringLiteral("/calendar/events/") + pathSegment(eventId) + QStringLiteral("/recordings/") +
                         pathSegment(*recordingId) + QStringLiteral("/conversation-intelligence");
    spawn(this, poll(path, revision, token_), "call analysis");
}

void CallAnalysisLoader::reset() {
    token_.cancel();
    token_ = CancellationToken();
    ++revision_;
    const bool had = polling_ || eventId_ || recordingId_ || state_.kind() != CallAnalysis::Kind::none;
    polling_ = false;
    eventId_.reset();
    recordingId_.reset();
    state_ = CallAnalysis::none();
    if (had) Q_EMIT changed();
}

QCoro::Task<void> CallAnalysisLoader::poll(QString path, quint64 revision, CancellationToken token) {
    auto self = guardOf(this);
    int runningAttempts = 0;
    size_t missingIndex = 0;
    // Ends the poll: only the current one clears the flag.
    auto finish = [&] {
        if (self && revision_ == revision && polling_) {
            polling_ = false;
            Q_EMIT changed();
        }
    };
    const auto current = [&] { return self && revision_ == revision && !token.isCancelled(); };

    while (!token.isCancelled()) {
        std::chrono::milliseconds wait{0};
        APIClient::Request request(QStringLiteral("GET"), path);
        std::optional<APIClient::Reply> reply;
        std::optional<APIError> failure;
        ++inFlight_;
        try {
            reply = co_await api_.send(std::move(request), true, token);
        } catch (const APIError& error) {
            failure = error;
        } catch (const Cancelled&) {
            if (self) --inFlight_;
            co_return;
        } catch (const std::exception&) {
            failure = APIError::invalidResponse();
        }
        if (!self) co_return;
        --inFlight_;

        if (failure) {
            if (failure->isHttp(404)) {
                if (!current()) co_return;
                setState(CallAnalysis::none());
                if (missingIndex >= missingDelays().size()) {
                    finish();
                    co_return;
                }
                wait = missingDelays()[missingIndex++];
            } else {
                if (self && revision_ == revision) setState(CallAnalysis::none());
                finish();
                co_return;
            }
        } else {
            const JSONValue body = parseJSON(reply->body).value_or(JSONValue());
            if (!current()) co_return;
            setState(CallAnalysis::parse(body));
            const QString status = body["analysis_status"].stringValue().value_or(QStringLiteral("completed"));
            const bool running = !body.isObject() || status == u"processing" || status == u"pending";
            if (!running) {
                finish();
                co_return;
            }
            if (runningAttempts >= runningLimit) {
                setState(CallAnalysis::none());
                finish();
                co_return;
            }
            ++runningAttempts;
            wait = runningDelay;
        }

        try {
            co_await clock_.sleep(std::max(wait, std::chrono::milliseconds(0)), token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!self || token.isCancelled()) co_return;
    }
}

} // namespace pemmo
