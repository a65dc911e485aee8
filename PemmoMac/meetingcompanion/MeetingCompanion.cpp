#include "meetingcompanion/MeetingCompanion.h"

#include "assistant/OruThread.h"
#include "foundation/APIClient.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "insights/CallAnalysis.h"
#include "records/CalendarEvent.h"
#include "platform/Clock.h"

namespace pemmo {

namespace {

QString companionEventPath(const QString& eventId, const QString& tail) {
    return QStringLiteral("/calendar/events/") + pathSegment(eventId) + tail;
}

QString companionStepKey(const QString& eventId, const QString& itemId) {
    return eventId + u'\n' + itemId;
}

// Counts a request on its way while it lives. The count is shared, so a coroutine that ends after
// the companion is gone touches nothing freed.
class InFlight {
public:
    explicit InFlight(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~InFlight() { --*count_; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::shared_ptr<int> count_;
};

} // namespace

MeetingCompanion::MeetingCompanion(APIClient& api, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), clock_(clock), thread_(std::make_unique<OruThread>(api, defaults, clock)),
      analysis_(std::make_unique<CallAnalysisLoader>(api, clock)) {
    connect(thread_.get(), &OruThread::changed, this, &MeetingCompanion::changed, Qt::QueuedConnection);
    connect(analysis_.get(), &CallAnalysisLoader::changed, this, &MeetingCompanion::changed, Qt::QueuedConnection);
}

MeetingCompanion::~MeetingCompanion() {
    prepToken_.cancel();
    debriefToken_.cancel();
}

bool MeetingCompanion::hasRequestsInFlight() const {
    return *inFlight_ > 0 || analysis_->hasRequestInFlight();
}

void MeetingCompanion::setScreenFocus(std::optional<ScreenFrame> frame) {
    if (screenFocus_ == frame) return;
    screenFocus_ = std::move(frame);
    Q_EMIT changed();
}

void MeetingCompanion::setChatEvent(const std::optional<QString>& eventId) {
    if (chatEventId_ == eventId) return;
    chatEventId_ = eventId;
    setScreenFocus(std::nullopt);
    thread_->load(std::nullopt, {});
}

// ---- Requests

QCoro::Task<JSONValue> MeetingCompanion::fetchObject(QString method, QString path, CancellationToken token) {
    auto self = guardOf(this);
    InFlight counted(inFlight_);
    APIClient::Reply reply;
    if (method == u"GET") {
        APIClient::Request request(method, path);
        reply = co_await api_.send(std::move(request), true, token);
    } else {
        // The regenerate POST carries an empty JSON object.
        APIClient::Request request(method, path);
        request.withBody(QByteArrayLiteral("{}"), QStringLiteral("application/json"));
        reply = co_await api_.send(std::move(request), true, token);
    }
    // An empty or non-object 2xx body would replace what is shown with an empty record.
    std::optional<JSONValue> body = parseJSON(reply.body);
    if (!body || !body->isObject()) throw APIError::invalidResponse();
    co_return *body;
}

// ---- Prep brief

void MeetingCompanion::loadPrep(const QString& eventId, bool regenerate, bool force) {
    if (prepEventId_ == eventId && !regenerate && !force && (prep_ || prepLoading_)) return;
    prepToken_.cancel();
    prepToken_ = CancellationToken();
    const quint64 revision = ++prepRevision_;
    if (prepEventId_ != eventId) prep_.reset();
    prepEventId_ = eventId;
    prepLoading_ = true;
    prepError_.reset();
    Q_EMIT changed();
    spawn(this, runPrep(eventId, regenerate, revision, prepToken_), "prep brief");
}

QCoro::Task<void> MeetingCompanion::runPrep(QString eventId, bool regenerate, quint64 revision,
                                            CancellationToken token) {
    auto self = guardOf(this);
    const QString path = companionEventPath(eventId, QStringLiteral("/prep-brief"));
    const auto current = [&] { return self && prepRevision_ == revision && !token.isCancelled(); };
    QString method = regenerate ? QStringLiteral("POST") : QStringLiteral("GET");
    for (int answers = 1;; ++answers) {
        JSONValue body;
        try {
            body = co_await fetchObject(method, path, token);
        } catch (const Cancelled&) {
            co_return;
        } catch (const std::exception&) {
            if (!current()) co_return;
            prepError_ = L10n::string(QStringLiteral("Could not load the prep brief. Try again or open the meeting in Pemmo."));
            prepLoading_ = false;
            Q_EMIT changed();
            co_return;
        }
        if (!current()) co_return;
        prep_ = PrepBrief::parse(body);
        if (prep_->status != u"generating") {
            prepLoading_ = false;
            Q_EMIT changed();
            co_return;
        }
        if (answers >= prepAnswerLimit) {
            prepError_ = L10n::string(QStringLiteral("Your brief is still being prepared. Refresh shortly."));
            prepLoading_ = false;
            Q_EMIT changed();
            co_return;
        }
        Q_EMIT changed();
        try {
            co_await clock_.sleep(pollDelay, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!current()) co_return;
        method = QStringLiteral("GET");
    }
}

// ---- Debrief

void MeetingCompanion::loadDebrief(const QString& eventId, bool force) {
    if (debriefEventId_ == eventId && !force && (debrief_ || debriefLoading_)) return;
    debriefToken_.cancel();
    debriefToken_ = CancellationToken();
    const quint64 revision = ++debriefRevision_;
    if (debriefEventId_ != eventId) {
        debrief_.reset();
        hiddenOpenSteps_ = 0;
    }
    debriefEventId_ = eventId;
    debriefLoading_ = true;
    debriefError_.reset();
    debriefAvailable_ = true;
    Q_EMIT changed();
    spawn(this, runDebrief(eventId, revision, debriefToken_), "debrief");
}

namespace {

// The notes or the follow-up are still being written.
bool debriefStillWriting(const DebriefPreview& preview) {
    const QString notes = preview.notesStatus.value_or(QString());
    if (!preview.notesStatus || notes == u"pending" || notes == u"processing" || notes == u"generating") return true;
    const QString followup = preview.followupStatus.value_or(QString());
    return preview.notesReady && preview.hasFollowup && (followup == u"pending" || followup == u"processing");
}

} // namespace

QCoro::Task<void> MeetingCompanion::runDebrief(QString eventId, quint64 revision, CancellationToken token) {
    auto self = guardOf(this);
    const QString path = companionEventPath(eventId, QStringLiteral("/debrief"));
    const auto current = [&] { return self && debriefRevision_ == revision && !token.isCancelled(); };
    for (int answer = 0;; ++answer) {
        JSONValue body;
        try {
            body = co_await fetchObject(QStringLiteral("GET"), path, token);
        } catch (const Cancelled&) {
            co_return;
        } catch (const std::exception& failure) {
            if (!current()) co_return;
            const auto* apiError = dynamic_cast<const APIError*>(&failure);
            if (apiError && apiError->isHttp(403)) {
                debriefAvailable_ = false;
                debriefError_ = L10n::string(QStringLiteral("Open the meeting in Pemmo to see the review available to your workspace."));
            } else {
                debriefError_ = L10n::string(QStringLiteral("The review is not available yet. Refresh or open the meeting in Pemmo."));
            }
            debriefLoading_ = false;
            Q_EMIT changed();
            co_return;
        }
        if (!current()) co_return;
        setDebrief(DebriefPreview::parse(body));
        debriefLoading_ = false;
        Q_EMIT changed();
        analysis_->load(eventId, debrief_->recordingId);
        if (!debriefStillWriting(*debrief_) || answer >= debriefRepollLimit) co_return;
        try {
            co_await clock_.sleep(pollDelay, token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!current()) co_return;
    }
}

void MeetingCompanion::setDebrief(DebriefPreview preview) {
    int visibleOpen = 0;
    for (const ReviewActionItem& item : preview.actionItems)
        if (item.status != u"completed") ++visibleOpen;
    hiddenOpenSteps_ = std::max(0, preview.actionCount - visibleOpen);
    debrief_ = std::move(preview);
}

void MeetingCompanion::recountOpenSteps() {
    if (!debrief_) return;
    int open = hiddenOpenSteps_;
    for (const ReviewActionItem& item : debrief_->actionItems)
        if (item.status != u"completed") ++open;
    debrief_->actionCount = open;
}

// ---- Next steps

void MeetingCompanion::updateActionItem(const ReviewActionItem& item, bool completed, const QString& eventId) {
    if (!debrief_ || debriefEventId_ != eventId) return;
    auto it = std::find_if(debrief_->actionItems.begin(), debrief_->actionItems.end(),
                           [&](const ReviewActionItem& entry) { return entry.id == item.id; });
    if (it == debrief_->actionItems.end()) return;
    const QString oldStatus = it->status;
    const bool isCompleted = oldStatus == u"completed";
    if (completed == isCompleted) return;
    const QString status = completed ? QStringLiteral("completed") : QStringLiteral("pending");
    it->status = status;
    recountOpenSteps();
    Q_EMIT changed();

    const QString key = companionStepKey(eventId, item.id);
    const bool draining = stepQueues_.contains(key);
    stepQueues_[key].append(StepChange{status, oldStatus, debriefRevision_});
    if (!draining) spawn(this, drainStep(eventId, item.id), "next step");
}

QCoro::Task<void> MeetingCompanion::drainStep(QString eventId, QString itemId) {
    auto self = guardOf(this);
    const QString key = companionStepKey(eventId, itemId);
    const QString path = companionEventPath(eventId, QStringLiteral("/action-items/") + pathSegment(itemId));
    while (self && !stepQueues_.value(key).isEmpty()) {
        const StepChange change = stepQueues_[key].takeFirst();
        bool failed = false;
        try {
            InFlight counted(inFlight_);
            const JSONValue body = JSONValue::object({{QStringLiteral("status"), change.status}});
            co_await api_.sendJSON(path, body, QStringLiteral("PUT"));
        } catch (const std::exception&) {
            failed = true;
        }
        if (!self) co_return;
        if (!failed) continue;
        // Roll back only while the step still shows what this PUT asked for and no later choice
        // of the user waits to be sent.
        if (change.revision != debriefRevision_ || !debrief_ || !stepQueues_.value(key).isEmpty()) continue;
        auto it = std::find_if(debrief_->actionItems.begin(), debrief_->actionItems.end(),
                               [&](const ReviewActionItem& entry) { return entry.id == itemId; });
        if (it == debrief_->actionItems.end() || it->status != change.status) continue;
        it->status = change.oldStatus;
        recountOpenSteps();
        debriefError_ = L10n::string(QStringLiteral("Could not update that next step. Try again or open Pemmo."));
        Q_EMIT changed();
    }
    if (self) stepQueues_.remove(key);
}

// ---- Reset

void MeetingCompanion::reset() {
    prepToken_.cancel();
    debriefToken_.cancel();
    prepToken_ = CancellationToken();
    debriefToken_ = CancellationToken();
    ++prepRevision_;
    ++debriefRevision_;
    prepEventId_.reset();
    prep_.reset();
    prepLoading_ = false;
    prepError_.reset();
    debriefEventId_.reset();
    debrief_.reset();
    hiddenOpenSteps_ = 0;
    debriefLoading_ = false;
    debriefError_.reset();
    debriefAvailable_ = true;
    analysis_->reset();
    chatEventId_.reset();
    screenFocus_.reset();
    thread_->load(std::nullopt, {});
    Q_EMIT changed();
}

// ---- Assistant context

JSONValue::Object MeetingCompanion::eventContext(const CalendarEvent& event, const JSONValue& crm) {
    JSONValue::Array attendees;
    for (const Attendee& attendee : event.attendees.value_or(QList<Attendee>())) {
        if (attendee.name && !attendee.name->isEmpty()) attendees.push_back(*attendee.name);
        else if (attendee.email) attendees.push_back(*attendee.email);
        else attendees.push_back(L10n::string(QStringLiteral("Guest")));
    }
    JSONValue::Object context{
        {QStringLiteral("event_id"), event.eventId},
        {QStringLiteral("title"), event.title},
        {QStringLiteral("event_type"), QStringLiteral("meeting")},
        {QStringLiteral("upcoming"), true},
        {QStringLiteral("past"), false},
        {QStringLiteral("starts_at"), formatISODatePlain(event.startTime)},
        {QStringLiteral("attendees"), JSONValue(std::move(attendees))},
        {QStringLiteral("transcript_available"), false},
        {QStringLiteral("crm"), crm},
    };
    if (event.description && !event.description->isEmpty())
        context.insert(QStringLiteral("description"), event.description->left(1500));
    return context;
}

} // namespace pemmo
