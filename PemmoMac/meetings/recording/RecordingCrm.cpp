// The meeting's account context (the deal behind the meeting, for the panel and the assistant)
// and the CRM updates the user accepts during the meeting.
//
// A write is first claimed on the live session so that only one participant of the meeting
// writes it; a claim the service refuses means someone else writes it, and the update counts as
// applied. A failed write releases the claim so that it can be claimed again.
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>
#include <exception>
#include <utility>

#include "foundation/APIClient.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "live/LiveSessionCommands.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/recording/RecordingTexts.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

constexpr qsizetype kCrmCloseDateLength = 10;
constexpr qsizetype kCrmNextStepsLength = 500;

// A deal value: the whole text as a C-locale number, finite and above zero.
std::optional<double> crmDealValue(const QString& text) {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

// A probability: "%" signs dropped, then an optional sign and decimal digits, 0 to 100.
std::optional<int> crmProbability(QString text) {
    text.remove(QLatin1Char('%'));
    static const QRegularExpression digits(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > 100) return std::nullopt;
    return int(value);
}

} // namespace

std::optional<std::expected<JSONValue, QString>> RecordingCoordinator::crmPatchBody(const QString& field,
                                                                                    const QString& value) {
    auto body = [&field](JSONValue member) { return JSONValue(JSONValue::Object{{field, std::move(member)}}); };
    if (field == u"value") {
        if (const auto number = crmDealValue(value)) return body(JSONValue(*number));
        return std::unexpected(QStringLiteral("not a positive amount"));
    }
    if (field == u"expected_close_date") return body(JSONValue(value.left(kCrmCloseDateLength)));
    if (field == u"next_steps") return body(JSONValue(value.left(kCrmNextStepsLength)));
    if (field == u"stage") return body(JSONValue(value.toLower()));
    if (field == u"probability") {
        if (const auto percent = crmProbability(value)) return body(JSONValue(*percent));
        return std::unexpected(QStringLiteral("not a percentage from 0 to 100"));
    }
    return std::nullopt;
}

std::optional<QString> RecordingCoordinator::crmOpportunityId() const {
    const JSONValue& deal = crmContext_[QStringLiteral("deal")];
    if (!crmContext_.isObject() || !deal.isObject()) return std::nullopt;
    const std::optional<QString> id = deal[QStringLiteral("opportunity_id")].stringValue();
    if (!id || id->isEmpty()) return std::nullopt;
    return id;
}

bool RecordingCoordinator::canApplyCrmUpdates() const {
    return phase_.kind() == Phase::Kind::live && live_->isHost() && crmOpportunityId().has_value();
}

void RecordingCoordinator::loadContext() {
    if (!event_) return;
    if (contextTask_) contextTask_->cancel();
    CancellationToken token;
    contextTask_ = token;
    spawn(this, runContextLoad(sessionGeneration_, event_->eventId, token), "account context");
}

QCoro::Task<void> RecordingCoordinator::runContextLoad(QUuid generation, QString eventId, CancellationToken token) {
    auto guard = guardOf(this);
    std::optional<QByteArray> body;
    try {
        // The event identifier is one path segment, whatever it holds.
        APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/calendar/events/") + pathSegment(eventId) +
                                                              QStringLiteral("/context"));
        const APIClient::Reply reply = co_await api_.send(std::move(request), true, token);
        body = reply.body;
    } catch (const std::exception& e) {
        if (guard && !token.isCancelled())
            pemmoWarning(logLive) << "account context failed:" << describeFailure(e);
    }
    if (!guard || token.isCancelled() || sessionGeneration_ != generation) co_return;
    if (!body) {
        // The context shown so far stays.
        contextError_ = recordingText("Account context is unavailable. Open Pemmo to reconnect it.");
        Q_EMIT changed();
        co_return;
    }
    const JSONValue answer = parseJSON(*body).value_or(JSONValue());
    crmContext_ = answer.isObject() && answer.contains(QStringLiteral("crm")) ? answer[QStringLiteral("crm")]
                                                                              : JSONValue();
    live_->commands().sendCrmContext(crmContext_);
    contextError_.reset();
    Q_EMIT changed();
}

void RecordingCoordinator::forgetCrmUpdateState(const QString& updateId) {
    if (crmUpdateStates_.remove(updateId) > 0) Q_EMIT changed();
}

void RecordingCoordinator::applyCrmUpdate(const CrmUpdate& update) {
    const std::optional<QString> opportunity = crmOpportunityId();
    if (!opportunity) return;
    // A write of it is under way; a written or failed one may be written again.
    if (const auto state = crmUpdateStates_.constFind(update.id);
        state != crmUpdateStates_.cend() && *state == CrmUpdateState::applying)
        return;
    const auto body = crmPatchBody(update.field, update.value);
    if (!body) return;
    if (!*body) {
        pemmoWarning(logLive) << "CRM update not written:" << Public(update.field) << body->error();
        crmUpdateStates_.insert(update.id, CrmUpdateState::error);
        Q_EMIT changed();
        return;
    }
    crmUpdateStates_.insert(update.id, CrmUpdateState::applying);
    Q_EMIT changed();
    spawn(this, runCrmWrite(update, *opportunity, **body, sessionGeneration_), "CRM update");
}

QCoro::Task<void> RecordingCoordinator::runCrmWrite(CrmUpdate update, QString opportunityId, JSONValue body,
                                                    QUuid generation) {
    auto guard = guardOf(this);
    // Granted at once while the session is not live: nobody else can be writing it then.
    const bool granted = co_await live_->commands().claimCrmUpdate(update.id);
    if (!guard || sessionGeneration_ != generation) co_return;
    if (!granted) {
        // Another participant writes it.
        crmUpdateStates_.insert(update.id, CrmUpdateState::applied);
        Q_EMIT changed();
        co_return;
    }
    std::optional<QString> failure;
    try {
        APIClient::Request request(QStringLiteral("PATCH"), QStringLiteral("/opportunities/") + pathSegment(opportunityId));
        request.withBody(writeJSON(body), QStringLiteral("application/json"));
        co_await api_.send(std::move(request), true);
    } catch (const std::exception& e) {
        failure = describeFailure(e);
    }
    if (!guard || sessionGeneration_ != generation) co_return;
    if (failure) {
        pemmoCritical(logLive) << "CRM update failed:" << *failure;
        live_->send(JSONValue::object({{QStringLiteral("type"), JSONValue(QStringLiteral("crm_update_release"))},
                                       {QStringLiteral("id"), JSONValue(update.id)}}));
        crmUpdateStates_.insert(update.id, CrmUpdateState::error);
        Q_EMIT changed();
        co_return;
    }
    crmUpdateStates_.insert(update.id, CrmUpdateState::applied);
    live_->commands().resolveCrmUpdate(update.id, LiveSessionCommands::CrmResolution::applied);
    Q_EMIT changed();
    // The panel shows the deal's new values.
    loadContext();
}

} // namespace pemmo
