// The meeting companion's questions to the assistant: the page context each question carries and
// the three ways a question arrives (typed about the recorded meeting, typed about a calendar
// event, spoken during the call).
#include "meetingcompanion/MeetingCompanion.h"

#include "assistant/OruThread.h"
#include "foundation/APIClient.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {

namespace {

constexpr qsizetype kTypedQuestionLimit = 4000;
constexpr qsizetype kExcerptLimit = 12000;
constexpr qsizetype kExcerptLines = 40;
constexpr qsizetype kFocusTextLimit = 700;
constexpr qsizetype kRecentScreens = 5;
constexpr int kQuestionHistory = 12;
constexpr std::chrono::seconds kTypedTimeout{120};
constexpr std::chrono::seconds kSpokenTimeout{45};

// Limits count Unicode code points, so a cut never splits a surrogate pair.
QString questionLeftCodePoints(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    qsizetype units = 0;
    for (qsizetype points = 0; points < limit && units < text.size(); ++points)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

QString questionRightCodePoints(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    qsizetype start = text.size();
    for (qsizetype points = 0; points < limit && start > 0; ++points)
        start -= (text.at(start - 1).isLowSurrogate() && start >= 2 && text.at(start - 2).isHighSurrogate()) ? 2 : 1;
    return text.mid(start);
}

QString typedQuestion(const QString& text) {
    return questionLeftCodePoints(text.trimmed(), kTypedQuestionLimit);
}

bool isTrue(const JSONValue& value) {
    return value.isBool() && value.boolValue().value_or(false);
}

JSONValue::Object pageContext(const QString& name, const QString& description, JSONValue::Object additional) {
    JSONValue::Object page{
        {QStringLiteral("page_name"), name},
        {QStringLiteral("page_path"), QStringLiteral("/calendar")},
        {QStringLiteral("page_description"), description},
        {QStringLiteral("additional_context"), JSONValue(std::move(additional))},
    };
    return JSONValue::Object{{QStringLiteral("page_context"), JSONValue(std::move(page))},
                             {QStringLiteral("is_quick_action"), false}};
}

// Counts the event-context request while it is on its way; the count outlives the companion.
class QuestionInFlight {
public:
    explicit QuestionInFlight(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~QuestionInFlight() { --*count_; }
    QuestionInFlight(const QuestionInFlight&) = delete;
    QuestionInFlight& operator=(const QuestionInFlight&) = delete;

private:
    std::shared_ptr<int> count_;
};

} // namespace

// ---- The meeting's context

MeetingCompanion::MeetingState MeetingCompanion::meetingState(const RecordingCoordinator& recorder) {
    // The live session is only read here.
    auto& live = const_cast<RecordingCoordinator&>(recorder).live();
    MeetingState state;
    state.event = recorder.event();
    state.elapsed = recorder.elapsed();
    state.live = recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live;
    state.crm = recorder.crmContext();
    state.utterances = live.utterances();
    for (const Utterance& partial : live.partials()) state.utterances.append(partial);
    state.speakerNames = live.speakerNames();
    state.goals = live.goals();
    state.assist = live.assist();
    return state;
}

JSONValue::Object MeetingCompanion::liveContext(const MeetingState& state) {
    const std::optional<CalendarEvent>& event = state.event;
    JSONValue::Array attendees;
    if (event) {
        for (const Attendee& attendee : event->attendees.value_or(QList<Attendee>())) {
            if (attendee.name && !attendee.name->isEmpty()) attendees.push_back(*attendee.name);
            else if (attendee.email) attendees.push_back(*attendee.email);
            else attendees.push_back(L10n::string(QStringLiteral("Guest")));
        }
    }

    // The last 40 lines, each "speaker: text"; of those, the last 12,000 characters.
    QString excerpt;
    const qsizetype first = std::max<qsizetype>(0, state.utterances.size() - kExcerptLines);
    for (qsizetype i = first; i < state.utterances.size(); ++i) {
        const Utterance& line = state.utterances[i];
        if (i > first) excerpt += u'\n';
        excerpt += state.speakerNames.value(line.speaker, line.speaker) + QStringLiteral(": ") + line.text;
    }
    excerpt = questionRightCodePoints(excerpt, kExcerptLimit);

    QStringList goals = state.goals.isEmpty() ? state.assist.goals() : state.goals;
    JSONValue::Array goalTexts;
    goalTexts.reserve(size_t(goals.size()));
    for (const QString& goal : goals) goalTexts.push_back(goal);

    const JSONValue::Object& assist = state.assist.raw();
    const JSONValue progress = assist.contains(QStringLiteral("goals_progress"))
                                   ? assist.value(QStringLiteral("goals_progress"))
                                   : JSONValue(JSONValue::Object());
    JSONValue::Array recent;
    if (const JSONValue frames = assist.value(QStringLiteral("screen_frames")); frames.isArray()) {
        const JSONValue::Array& all = frames.arrayValue();
        const size_t from = all.size() > size_t(kRecentScreens) ? all.size() - size_t(kRecentScreens) : 0;
        recent.assign(all.begin() + qsizetype(from), all.end());
    }

    return JSONValue::Object{
        {QStringLiteral("event_id"), event ? event->eventId : QString()},
        {QStringLiteral("title"), event ? event->title : QString()},
        {QStringLiteral("event_type"), QStringLiteral("meeting")},
        {QStringLiteral("past"), !state.live},
        {QStringLiteral("elapsed"), formatDuration(state.elapsed)},
        {QStringLiteral("attendees"), JSONValue(std::move(attendees))},
        {QStringLiteral("transcript_excerpt"), excerpt},
        {QStringLiteral("transcript_available"), !state.utterances.isEmpty()},
        {QStringLiteral("goals"), JSONValue(std::move(goalTexts))},
        {QStringLiteral("goals_progress"), progress},
        {QStringLiteral("crm"), state.crm},
        {QStringLiteral("screen_now"), assist.value(QStringLiteral("current_screen"))},
        {QStringLiteral("screens_recent"), JSONValue(std::move(recent))},
    };
}

JSONValue::Object MeetingCompanion::screenFocusContext(const ScreenFrame& frame) {
    JSONValue::Array notable;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, frame.notable.size()); ++i) notable.push_back(frame.notable[i]);
    JSONValue::Object focus{
        {QStringLiteral("frame_id"), frame.frameId},
        {QStringLiteral("title"), frame.title},
        {QStringLiteral("kind"), frame.kind},
        {QStringLiteral("at"), frame.atLabel},
        {QStringLiteral("notable"), JSONValue(std::move(notable))},
    };
    if (const std::optional<QString> text = frame.raw[QStringLiteral("text")].stringValue())
        focus.insert(QStringLiteral("text"), questionLeftCodePoints(*text, kFocusTextLimit));
    if (const std::optional<QString> thumb = frame.raw[QStringLiteral("thumb_url")].stringValue())
        focus.insert(QStringLiteral("thumb_url"), *thumb);
    return focus;
}

// ---- Typed questions

bool MeetingCompanion::focusBelongsTo(const QString& eventId) const {
    return !chatEventId_ || *chatEventId_ == eventId;
}

void MeetingCompanion::meetingContext(const QString& text, const RecordingCoordinator& recorder,
                                      std::vector<OruAttachment> attachments) {
    if (!recorder.event()) return;
    meetingContext(text, meetingState(recorder), std::move(attachments));
}

void MeetingCompanion::meetingContext(const QString& text, const MeetingState& state,
                                      std::vector<OruAttachment> attachments) {
    if (!state.event) return;
    // The focused screen goes with the question, also the first one, which binds the
    // conversation to the meeting (and so clears the focus) only afterwards; a focus chosen while
    // the conversation was about another meeting does not.
    JSONValue::Object context = liveContext(state);
    if (screenFocus_ && focusBelongsTo(state.event->eventId))
        context.insert(QStringLiteral("screen_focus"), JSONValue(screenFocusContext(*screenFocus_)));
    askWithContext(text, *state.event, context, std::move(attachments));
}

void MeetingCompanion::askWithContext(const QString& text, const CalendarEvent& event, const JSONValue::Object& context,
                                      std::vector<OruAttachment> attachments) {
    setChatEvent(event.eventId);
    const QString question = typedQuestion(text);
    if (question.isEmpty() && attachments.empty()) return;
    if (thread_->busy()) return;

    QString name;
    QString description;
    if (isTrue(context.value(QStringLiteral("upcoming")))) {
        name = QStringLiteral("Upcoming meeting: ") + event.title;
        description = QStringLiteral("The user is preparing for an upcoming meeting from Pemmo for Mac. The call has not "
                                     "started; there is no transcript yet.");
    } else if (isTrue(context.value(QStringLiteral("past")))) {
        name = QStringLiteral("Reviewing meeting: ") + event.title;
        description = QStringLiteral("The user is reviewing a past meeting from Pemmo for Mac.");
    } else {
        name = QStringLiteral("Live meeting: ") + event.title;
        description = QStringLiteral("The user is actively recording a live meeting from Pemmo for Mac.");
    }
    JSONValue::Object additional{{QStringLiteral("live_meeting"), JSONValue(context)}};
    // The turn streams into the thread; nobody waits for it here.
    std::optional<QCoro::Task<void>> turn = thread_->send(question, std::move(attachments),
                                                          pageContext(name, description, std::move(additional)),
                                                          kQuestionHistory, kTypedTimeout);
    Q_UNUSED(turn);
}

void MeetingCompanion::bindChatEvent(const QString& text, const CalendarEvent& event,
                                     std::vector<OruAttachment> attachments) {
    setChatEvent(event.eventId);
    const QString question = typedQuestion(text);
    if ((question.isEmpty() && attachments.empty()) || thread_->busy()) return;
    spawn(this, askAboutEvent(question, event, std::move(attachments)), "event question");
}

QCoro::Task<void> MeetingCompanion::askAboutEvent(QString text, CalendarEvent event,
                                                  std::vector<OruAttachment> attachments) {
    auto self = guardOf(this);
    JSONValue crm;
    {
        QuestionInFlight counted(inFlight_);
        try {
            APIClient::Request request(QStringLiteral("GET"),
                                       QStringLiteral("/calendar/events/") + pathSegment(event.eventId) +
                                           QStringLiteral("/context"));
            const APIClient::Reply reply = co_await api_.send(std::move(request), true);
            if (const std::optional<JSONValue> body = parseJSON(reply.body); body && body->isObject() &&
                                                                             body->objectValue().contains(QStringLiteral("crm")))
                crm = (*body)[QStringLiteral("crm")];
        } catch (const std::exception&) {
            // Without the context the question still goes, with a null crm.
        }
    }
    if (!self) co_return;
    // The user moved to another meeting, or another answer started, while the context loaded.
    if (chatEventId_ != event.eventId || thread_->busy()) co_return;
    askWithContext(text, event, eventContext(event, crm), std::move(attachments));
}

// ---- Spoken questions

QCoro::Task<std::optional<OruMessage>> MeetingCompanion::askSpoken(QString text, const RecordingCoordinator& recorder) {
    if (!recorder.event()) co_return std::nullopt;
    MeetingState state = meetingState(recorder);
    std::optional<OruMessage> reply = co_await askSpoken(std::move(text), std::move(state));
    co_return reply;
}

QCoro::Task<std::optional<OruMessage>> MeetingCompanion::askSpoken(QString text, MeetingState state) {
    if (!state.event) co_return std::nullopt;
    auto self = guardOf(this);
    JSONValue::Object context = liveContext(state);
    if (screenFocus_ && focusBelongsTo(state.event->eventId))
        context.insert(QStringLiteral("screen_focus"), JSONValue(screenFocusContext(*screenFocus_)));
    setChatEvent(state.event->eventId);
    JSONValue::Object additional{{QStringLiteral("live_meeting"), JSONValue(std::move(context))},
                                 {QStringLiteral("whisper_mode"), true}};
    JSONValue::Object extra = pageContext(
        QStringLiteral("Live meeting: ") + state.event->title,
        QStringLiteral("The user asked this out loud, mid-call, from Pemmo for Mac. Answer for the ear."),
        std::move(additional));
    std::optional<QCoro::Task<void>> turn = thread_->send(text, {}, std::move(extra), kQuestionHistory, kSpokenTimeout);
    if (!turn) co_return std::nullopt;
    // The question just became the conversation's last message.
    const QUuid questionId = thread_->messages().back().id;
    co_await *turn;
    if (!self) co_return std::nullopt;

    // Only a reply to this very question counts: the newest message after it that is an answer,
    // not a stop or failure notice. Anything older would speak a previous answer.
    const std::vector<OruMessage>& messages = thread_->messages();
    const auto question = std::find_if(messages.begin(), messages.end(),
                                       [&](const OruMessage& m) { return m.id == questionId; });
    if (question == messages.end()) co_return std::nullopt;
    for (auto it = messages.rbegin(); it != std::make_reverse_iterator(question + 1); ++it) {
        if (it->role == u"user") continue;
        if (it->notice) co_return std::nullopt;
        OruMessage reply = *it;
        co_return reply;
    }
    co_return std::nullopt;
}

bool MeetingCompanion::lastReplySaved() const {
    const std::vector<OruMessage>& messages = thread_->messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->role == u"user" || it->notice) continue;
        return !it->unsaved;
    }
    return true;
}

} // namespace pemmo
