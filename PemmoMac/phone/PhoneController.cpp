#include "phone/PhoneController.h"

#include <QUuid>

#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "live/LiveSessionClient.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

bool phoneNotesState(const QString& state) {
    static const QStringList live{QStringLiteral("preparing"), QStringLiteral("connecting"), QStringLiteral("ringing"),
                                  QStringLiteral("in_call"),   QStringLiteral("ending"),     QStringLiteral("wrapping_up")};
    return live.contains(state);
}

QString phoneDigits(const QString& text) {
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    return digits;
}

JSONValue phoneReplyJSON(const QByteArray& body) {
    return parseJSON(body).value_or(JSONValue());
}

template <typename T>
QList<T> phoneReadList(const JSONValue& array) {
    QList<T> list;
    for (const JSONValue& item : array.arrayValue()) {
        if (auto value = T::fromJson(item)) list.append(*value);
    }
    return list;
}

} // namespace

PhoneController::PhoneController(WebSessionHost& web, AuthService& auth, LanguageService& languages, Clock& clock,
                                 QObject* parent)
    : QObject(parent), auth_(auth), languages_(languages), clock_(clock),
      engine_(std::make_unique<PhoneEngine>(web, clock)) {
    connect(engine_.get(), &PhoneEngine::changed, this, &PhoneController::engineChanged);
}

PhoneController::~PhoneController() {
    statusToken_.cancel();
    if (callLive_) callLive_->teardown();
}

void PhoneController::setDraft(const QString& text) {
    if (draft_ == text) return;
    draft_ = text;
    Q_EMIT changed();
}

void PhoneController::setAvailability(bool available, bool ringsForMe) {
    if (available_ == available && ringsForMe_ == ringsForMe) return;
    available_ = available;
    ringsForMe_ = ringsForMe;
    Q_EMIT changed();
}

void PhoneController::open(const QString& number, const std::optional<QString>& name, const QVariantMap& context) {
    if (normalizeDialString(number).isEmpty()) return;
    draftContext = context;
    draftContextNumber = number;
    draftName = name;
    setDraft(formatPhoneNumber(number, currentPhoneRegion()));
    engine_->load();
    if (showWindow) showWindow();
}

QVariantMap PhoneController::takeDraftContext(const QString& number) {
    const QString a = phoneDigits(draftContextNumber);
    const QString b = phoneDigits(number);
    QVariantMap context = std::exchange(draftContext, {});
    draftContextNumber.clear();
    const bool same = a.size() >= 7 && b.size() >= 7 && (a.endsWith(b) || b.endsWith(a));
    return same ? context : QVariantMap();
}

void PhoneController::editNotes(const QString& text, const std::optional<QString>& callID) {
    if (!callNotes_.active || callNotes_.callID != callID) return;
    callNotes_.text = text;
    callNotes_.dirty = true;
    reconcileNotes();
    Q_EMIT changed();
}

void PhoneController::reconcileNotes() {
    const PhoneSnapshot& s = engine_->snapshot();
    if (!phoneNotesState(s.state)) {
        callNotes_ = PhoneNotesDraft();
        return;
    }
    const std::optional<QString> callId = s.call ? s.call->callId : std::nullopt;
    if (callNotes_.active && callNotes_.callID == callId) {
        if (callNotes_.dirty && callNotes_.text != s.notes) return;
        callNotes_.text = s.notes;
        callNotes_.dirty = false;
        return;
    }
    callNotes_ = PhoneNotesDraft{callId, s.notes, false, true};
}

void PhoneController::engineChanged() {
    const PhoneSnapshot& s = engine_->snapshot();
    // The page's own line status, once it has one, is fresher than the last status request.
    if (s.statusLoaded) setAvailability(s.enabled, s.ringsForMe);
    reconcileNotes();
    followCall();
    Q_EMIT changed();
}

void PhoneController::followCall() {
    const PhoneSnapshot& s = engine_->snapshot();
    const std::optional<QString> eventId =
        s.state == QLatin1String("in_call") && s.call ? s.call->liveEventId : std::nullopt;
    if (eventId && callLive_ && callLiveEventId_ == *eventId) return;
    // Keep following through the call's end states; a new call or no call ends it.
    const bool ending = s.state == QLatin1String("ending") && s.call && s.call->liveEventId == callLiveEventId_;
    if (!eventId && ending) return;
    if (callLive_) {
        leaveCallLive();
        Q_EMIT changed();
    }
    if (!eventId) return;
    QPointer<AuthService> auth(&auth_);
    auto token = [auth]() -> std::optional<QString> {
        if (!auth || !auth->session()) return std::nullopt;
        return auth->session()->accessToken;
    };
    callLive_ = std::make_unique<LiveSessionClient>(auth_.api().environment(), token, clock_);
    StartParams params;
    params.eventId = *eventId;
    // The call's audio reaches the service from the line, not from this computer: it joins the
    // call's session as co-host; a start would make it the session's host.
    params.join = true;
    callLive_->setParams(params);
    callLiveEventId_ = *eventId;
    callLive_->connect();
}

void PhoneController::leaveCallLive() {
    // Leaving at once: the service hears the leave, and no drop of the closing socket reconnects.
    callLive_->setClosing(true);
    callLive_->send(JSONValue::object({{QStringLiteral("type"), JSONValue(QStringLiteral("leave"))}}));
    callLive_->teardown();
    callLive_->markIdle();
    callLive_->reset();
    callLive_.release()->deleteLater();
    callLiveEventId_.clear();
}

void PhoneController::reset() {
    statusToken_.cancel();
    if (callLive_) leaveCallLive();
    engine_->unload();
    callNotes_ = PhoneNotesDraft();
    draftContext.clear();
    draftContextNumber.clear();
    draftName.reset();
    draft_.clear();
    available_ = false;
    ringsForMe_ = false;
    Q_EMIT changed();
}

void PhoneController::refreshStatus() {
    statusToken_.cancel();
    statusToken_ = CancellationToken();
    spawn(this, fetchStatus(statusToken_), "telephony status");
}

QCoro::Task<void> PhoneController::fetchStatus(CancellationToken token) {
    auto guard = guardOf(this);
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/telephony/status"));
    try {
        const APIClient::Reply reply = co_await auth_.api().send(request, true, token);
        if (!guard || token.isCancelled()) co_return;
        const JSONValue json = phoneReplyJSON(reply.body);
        setAvailability(json["enabled"].boolValue().value_or(false), json["rings_for_me"].boolValue().value_or(false));
    } catch (const Cancelled&) {
    } catch (const Failure& failure) {
        if (guard) pemmoInfo(logApp) << "telephony status failed:" << Public(failure.localizedDescription());
    }
}

QCoro::Task<std::optional<QString>> PhoneController::callAction(QString action, JSONValue body) {
    auto guard = guardOf(this);
    const std::optional<PhoneCall> call = engine_->snapshot().call;
    if (!call || !call->callId) co_return L10n::string(QStringLiteral("No call to act on."));
    JSONObject object = body.isObject() ? body.objectValue() : JSONObject();
    if (!object.contains(QStringLiteral("request_id")))
        object.insert(QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The call's identifier comes from the page: it is one segment of the path, whatever it holds.
    const QString path = QStringLiteral("/telephony/advanced/calls/") + pathSegment(*call->callId) + u'/' + pathSegment(action);
    std::optional<QString> failureText;
    JSONValue reply;
    try {
        reply = co_await auth_.api().sendJSON(path, JSONValue(object), QStringLiteral("POST"));
    } catch (const Cancelled&) {
        co_return std::nullopt;
    } catch (const Failure& failure) {
        failureText = failure.localizedDescription();
    }
    if (failureText) co_return failureText;
    if (!guard) co_return std::nullopt;
    if (reply["call"].isObject()) engine_->send(QStringLiteral("reconcile"), reply["call"]);
    co_return std::nullopt;
}

QCoro::Task<QList<RecentCall>> PhoneController::loadRecentCalls(int limit) {
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/telephony/calls"),
                               {{QStringLiteral("limit"), QString::number(limit)}});
    const APIClient::Reply reply = co_await auth_.api().send(request);
    const JSONValue json = phoneReplyJSON(reply.body);
    co_return phoneReadList<RecentCall>(json.isArray() ? json : json["calls"]);
}

QCoro::Task<QList<PhoneContact>> PhoneController::searchContacts(QString query) {
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/crm-contacts"),
                               {{QStringLiteral("search"), query}, {QStringLiteral("limit"), QStringLiteral("6")}});
    const APIClient::Reply reply = co_await auth_.api().send(request);
    const JSONValue json = phoneReplyJSON(reply.body);
    co_return phoneReadList<PhoneContact>(json["contacts"].isArray() ? json["contacts"] : json["items"]);
}

QCoro::Task<PhoneController::NumberLookup> PhoneController::lookupNumber(QString phone) {
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/telephony/lookup"), {{QStringLiteral("phone"), phone}});
    const APIClient::Reply reply = co_await auth_.api().send(request);
    const JSONValue json = phoneReplyJSON(reply.body);
    NumberLookup lookup;
    lookup.contacts = phoneReadList<PhoneContact>(json["contacts"]);
    lookup.accountName = json["account"]["name"].stringValue();
    lookup.accountId = json["account"]["account_id"].stringValue();
    co_return lookup;
}

QCoro::Task<PhoneController::CallerId> PhoneController::loadCallerId(std::optional<QString> to, std::optional<QString> contactId,
                                                                     std::optional<QString> accountId) {
    APIClient::Query query;
    if (to) query.insert(QStringLiteral("to"), *to);
    if (contactId) query.insert(QStringLiteral("contact_id"), *contactId);
    if (accountId) query.insert(QStringLiteral("account_id"), *accountId);
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/telephony/caller-id"), query);
    const APIClient::Reply reply = co_await auth_.api().send(request);
    const JSONValue json = phoneReplyJSON(reply.body);
    CallerId result;
    result.line = CallerIdLine::fromJson(json["caller_id"]);
    result.reason = json["reason"].stringValue();
    result.options = phoneReadList<CallerIdLine>(json["options"]);
    co_return result;
}

QCoro::Task<QList<Teammate>> PhoneController::loadTeammates() {
    const std::optional<AuthSession> session = auth_.session();
    const std::optional<QString> workspace = session ? session->user.currentWorkspaceId : std::nullopt;
    if (!workspace || workspace->isEmpty()) throw APIError::unauthenticated();
    const QString self = session->user.userId;
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/workspaces/") + pathSegment(*workspace) + QStringLiteral("/members"));
    const APIClient::Reply reply = co_await auth_.api().send(request);
    const JSONValue json = phoneReplyJSON(reply.body);
    QList<Teammate> list;
    for (const JSONValue& member : json["members"].arrayValue()) {
        const auto userId = member["user_id"].stringValue();
        if (!userId || *userId == self) continue;
        if (member["role"].stringValue() == QLatin1String("viewer") || member["status"].stringValue() == QLatin1String("inactive"))
            continue;
        QString name = *userId;
        for (const char* key : {"name", "full_name", "email"}) {
            if (const auto text = member[key].stringValue()) {
                name = *text;
                break;
            }
        }
        list.append({*userId, name});
    }
    co_return list;
}

QCoro::Task<QList<VoicemailTemplate>> PhoneController::loadVoicemailTemplates() {
    APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/telephony/advanced/voicemail-templates"));
    const APIClient::Reply reply = co_await auth_.api().send(request);
    const JSONValue json = phoneReplyJSON(reply.body);
    QList<VoicemailTemplate> list;
    for (const JSONValue& entry : json["templates"].arrayValue()) {
        const auto id = entry["template_id"].stringValue();
        if (!id) continue;
        list.append({*id, entry["name"].stringValue().value_or(*id)});
    }
    co_return list;
}

} // namespace pemmo
