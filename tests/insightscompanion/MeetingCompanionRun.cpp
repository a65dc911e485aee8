// meeting-companion-run: drives a real meeting companion on a manual clock against its own
// development service, line by line from a script, and prints what the companion shows after each
// line as one JSON line.
//
//   meeting-companion-run --seed S.json --script X.txt
//                         [--fault METHOD PATTERN STATUS[:N][@MS]]... [--delay METHOD PATTERN MS]...
//
// A fault strikes the next N matching requests (every one without ":N"), answered after MS
// milliseconds of real time; a delay holds every matching answer back. Script lines are
// "SECONDS VERB [ARG…]" (blank lines and lines starting with "#" are skipped): first the clock
// moves to 2025-01-07T15:00:00Z + SECONDS, waking the pending waits in order and letting each
// woken request finish; then the verb runs and, unless it ends in "&", its requests finish.
// Verbs: prep EVENT [regenerate] [force], debrief EVENT [force], complete EVENT ITEM,
// reopen EVENT ITEM, analysis EVENT RECORDING|-, reset, settle (runs the clock through every
// pending wait), and the questions about a meeting:
//   meeting JSON         the meeting the next questions read: {"event":{…}|null,"elapsed","live",
//                        "crm","utterances":[{"speaker","text","partial"}],"names":{},"goals":[],
//                        "assist":{}}
//   ask TEXT             a typed question about that meeting
//   ask-event JSON TEXT  a typed question about the calendar event JSON (up to its closing brace)
//   spoken TEXT          a spoken question about that meeting
//   bind EVENT|none, focus FRAME_JSON|none, new-chat, stop
// A verb waits for its requests and for the answer it started. After each line:
//   {"t","verb","prep_event","prep":{...}|null,"prep_loading","prep_error","debrief_event",
//    "debrief":{...}|null,"debrief_loading","debrief_error","debrief_available",
//    "analysis":"none"|"analysing"|{key: value},"chat_event","messages","busy",
//    "last_reply_saved","focus","spoken"}
// ("spoken": the reply text of the latest finished spoken question, null for none) and last
// {"end":true,"requests":[{"t","method","path"}],"stored":{event:{item:status}},"chat":[body…]}
// (the assistant turns' bodies in order, without their random "request_id").
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <list>
#include <optional>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "assistant/OruThread.h"
#include "devservice/modules/ContextChat.h"
#include "insights/CallAnalysis.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"

namespace pemmo {
namespace {

int companionRunFail(const QString& text) {
    std::fprintf(stderr, "meeting-companion-run: %s\n", qPrintable(text));
    return 2;
}

bool companionRunSpin(const std::function<bool()>& done, qint64 ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    QCoreApplication::processEvents();
    return true;
}

JSONValue companionRunText(const std::optional<QString>& text) {
    return text ? JSONValue(*text) : JSONValue();
}

JSONValue companionRunTexts(const QStringList& texts) {
    JSONValue::Array array;
    for (const QString& text : texts) array.push_back(text);
    return JSONValue(std::move(array));
}

JSONValue companionRunState(double t, const QString& verb, MeetingCompanion& companion,
                            const std::optional<QString>& spoken) {
    JSONValue prep;
    if (const auto& brief = companion.prep()) {
        prep = JSONValue::object({{QStringLiteral("status"), brief->status},
                                  {QStringLiteral("stale"), brief->stale},
                                  {QStringLiteral("objective"), companionRunText(brief->objective)},
                                  {QStringLiteral("talking_points"), companionRunTexts(brief->talkingPoints)},
                                  {QStringLiteral("open_items"), companionRunTexts(brief->openItems)}});
    }
    JSONValue debrief;
    if (const auto& preview = companion.debrief()) {
        JSONObject items;
        for (const ReviewActionItem& item : preview->actionItems) items.insert(item.id, item.status);
        debrief = JSONValue::object({{QStringLiteral("notes_status"), companionRunText(preview->notesStatus)},
                                     {QStringLiteral("generation"), preview->generationStatusLabel()},
                                     {QStringLiteral("followup"), preview->followupStatusLabel()},
                                     {QStringLiteral("items"), JSONValue(std::move(items))},
                                     {QStringLiteral("action_count"), preview->actionCount},
                                     {QStringLiteral("promise_count"), preview->promiseCount},
                                     {QStringLiteral("crm_count"), preview->crmCount},
                                     {QStringLiteral("recording"), companionRunText(preview->recordingId)}});
    }
    JSONValue analysis;
    const CallAnalysis& state = companion.analysis().state();
    switch (state.kind()) {
    case CallAnalysis::Kind::none: analysis = QStringLiteral("none"); break;
    case CallAnalysis::Kind::analysing: analysis = QStringLiteral("analysing"); break;
    case CallAnalysis::Kind::ready: {
        JSONObject tiles;
        for (const InteractionStats::Tile& tile : state.stats().tiles) tiles.insert(InteractionStats::rawValue(tile.kind), tile.value);
        analysis = JSONValue(std::move(tiles));
        break;
    }
    }
    return JSONValue::object({{QStringLiteral("t"), t},
                              {QStringLiteral("verb"), verb},
                              {QStringLiteral("prep_event"), companionRunText(companion.prepEventId())},
                              {QStringLiteral("prep"), prep},
                              {QStringLiteral("prep_loading"), companion.prepLoading()},
                              {QStringLiteral("prep_error"), companionRunText(companion.prepError())},
                              {QStringLiteral("debrief_event"), companionRunText(companion.debriefEventId())},
                              {QStringLiteral("debrief"), debrief},
                              {QStringLiteral("debrief_loading"), companion.debriefLoading()},
                              {QStringLiteral("debrief_error"), companionRunText(companion.debriefError())},
                              {QStringLiteral("debrief_available"), companion.debriefAvailable()},
                              {QStringLiteral("analysis"), analysis},
                              {QStringLiteral("chat_event"), companionRunText(companion.chatEventId())},
                              {QStringLiteral("messages"), qsizetype(companion.thread().messages().size())},
                              {QStringLiteral("busy"), companion.thread().busy()},
                              {QStringLiteral("last_reply_saved"), companion.lastReplySaved()},
                              {QStringLiteral("focus"), companion.screenFocus() ? JSONValue(companion.screenFocus()->frameId)
                                                                                 : JSONValue()},
                              {QStringLiteral("spoken"), companionRunText(spoken)}});
}

// The meeting a question reads, from the script's JSON.
std::optional<MeetingCompanion::MeetingState> companionRunMeeting(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    MeetingCompanion::MeetingState state;
    if (!json["event"].isNull()) {
        auto event = CalendarEvent::fromJson(json["event"]);
        if (!event) return std::nullopt;
        state.event = *event;
    }
    state.elapsed = qint64(json["elapsed"].intValue().value_or(0));
    state.live = json["live"].boolValue().value_or(false);
    state.crm = json["crm"];
    int n = 0;
    for (const JSONValue& line : json["utterances"].isArray() ? json["utterances"].arrayValue() : JSONValue::Array()) {
        state.utterances.append(Utterance(QString::number(++n), line["speaker"].stringValue().value_or(QString()),
                                          line["text"].stringValue().value_or(QString()), 0, 0, std::nullopt,
                                          line["partial"].boolValue().value_or(false)));
    }
    if (json["names"].isObject())
        for (auto it = json["names"].objectValue().begin(); it != json["names"].objectValue().end(); ++it)
            state.speakerNames.insert(it.key(), it.value().stringValue().value_or(QString()));
    for (const JSONValue& goal : json["goals"].isArray() ? json["goals"].arrayValue() : JSONValue::Array())
        state.goals.append(goal.stringValue().value_or(QString()));
    if (json["assist"].isObject()) state.assist = LiveAssistState(json["assist"].objectValue());
    return state;
}

// The length of the JSON object at the start of `text` (through its closing brace), or -1.
qsizetype companionRunObjectLength(const QString& text) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\\') ++i;
            else if (c == u'"') inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

QCoro::Task<void> companionRunSpeak(MeetingCompanion& companion, QString text, MeetingCompanion::MeetingState state,
                                    std::shared_ptr<std::optional<std::optional<QString>>> out) {
    const std::optional<OruMessage> reply = co_await companion.askSpoken(std::move(text), std::move(state));
    *out = reply ? std::optional<QString>(reply->text) : std::nullopt;
}

void companionRunPrint(const JSONValue& line) {
    std::fprintf(stdout, "%s\n", writeJSON(line).constData());
    std::fflush(stdout);
}

} // namespace

int meetingCompanionRunMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    L10n::setLanguage(QStringLiteral("en"));
    const QStringList args = app.arguments();
    QString seedPath, scriptPath;
    struct Strike {
        QString method, pattern;
        dev::Fault fault;
        dev::Times times;
    };
    QList<Strike> strikes;
    static const QRegularExpression faultForm(QStringLiteral("\\A([0-9]+)(?::([0-9]+))?(?:@([0-9]+))?\\z"));
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto need = [&](int n) { return i + n < args.size(); };
        if (a == u"--seed" && need(1)) seedPath = args[++i];
        else if (a == u"--script" && need(1)) scriptPath = args[++i];
        else if (a == u"--fault" && need(3)) {
            const auto match = faultForm.match(args[i + 3]);
            if (!match.hasMatch()) return companionRunFail(QStringLiteral("not STATUS[:N][@MS]: ") + args[i + 3]);
            dev::Fault fault = dev::Fault::status(match.captured(1).toInt());
            if (match.hasCaptured(3)) fault.after(std::chrono::milliseconds(match.captured(3).toInt()));
            const dev::Times times = match.hasCaptured(2) ? dev::Times::next(match.captured(2).toInt()) : dev::Times::always();
            strikes.append({args[i + 1].toUpper(), args[i + 2], fault, times});
            i += 3;
        } else if (a == u"--delay" && need(3)) {
            bool ok = false;
            const int ms = args[i + 3].toInt(&ok);
            if (!ok) return companionRunFail(QStringLiteral("not a number: ") + args[i + 3]);
            strikes.append({args[i + 1].toUpper(), args[i + 2], dev::Fault::delay(std::chrono::milliseconds(ms)), dev::Times::always()});
            i += 3;
        } else {
            return companionRunFail(QStringLiteral("unknown or incomplete argument: ") + a);
        }
    }
    if (seedPath.isEmpty() || scriptPath.isEmpty())
        return companionRunFail(QStringLiteral("usage: meeting-companion-run --seed S.json --script X.txt "
                                               "[--fault METHOD PATTERN STATUS[:N][@MS]]... [--delay METHOD PATTERN MS]..."));
    const auto seed = dev::StateStore::readSeedFile(seedPath);
    if (!seed) return companionRunFail(seed.error());
    QFile scriptFile(scriptPath);
    if (!scriptFile.open(QIODevice::ReadOnly)) return companionRunFail(QStringLiteral("cannot read ") + scriptPath);
    const QStringList lines = QString::fromUtf8(scriptFile.readAll()).split(u'\n');

    dev::DevServiceOptions options;
    options.seed = *seed;
    dev::DevService service(options);
    if (auto started = service.start(); !started) return companionRunFail(started.error());
    for (const Strike& s : strikes) service.injectFault(s.method, s.pattern, s.fault, s.times);

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    const QString token = dev::AuthModule::of(service)->issueAccessToken();
    Environment environment{QStringLiteral("development"), service.restUrl(QString()), service.wsUrl(QString()),
                            service.webUrl(QString())};
    APIClient api(environment, HTTPSession::forService(),
                  [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                  []() -> QCoro::Task<bool> { co_return false; });
    test::ManualClock clock(QDateTime(QDate(2025, 1, 7), QTime(15, 0), Qt::UTC));
    MeetingCompanion companion(api, defaults, clock);
    const auto seconds = [&] { return std::chrono::duration<double>(clock.monotonic()).count(); };
    // Spoken questions still waiting for their turn, and the latest one's reply text.
    std::list<std::shared_ptr<std::optional<std::optional<QString>>>> speaking;
    std::list<QCoro::Task<void>> speakingTasks;
    std::optional<QString> spoken;
    const auto collectSpoken = [&] {
        while (!speaking.empty() && speaking.front()->has_value()) {
            spoken = **speaking.front();
            speaking.pop_front();
        }
    };
    const auto idle = [&] {
        collectSpoken();
        return !companion.hasRequestsInFlight() && !companion.thread().busy() && speaking.empty();
    };
    std::optional<MeetingCompanion::MeetingState> meeting;

    // Every request the service received, stamped with the clock when it arrived.
    JSONValue::Array received;
    QObject::connect(&service, &dev::DevService::changed, &service, [&] {
        for (qsizetype n = qsizetype(received.size()); n < service.requests().size(); ++n) {
            const dev::Request& r = service.requests()[n];
            received.push_back(JSONValue::object({{QStringLiteral("t"), seconds()},
                                                  {QStringLiteral("method"), r.method},
                                                  {QStringLiteral("path"), r.encodedPath}}));
        }
    });

    // Moves the clock to `target`, waking each wait in order and letting what it sends finish.
    // Requests of a detached verb that no wait woke keep running.
    const auto moveTo = [&](std::chrono::milliseconds target) {
        while (auto next = clock.nextDeadline()) {
            if (clock.monotonic() + *next > target) break;
            clock.advance(*next);
            if (!companionRunSpin(idle)) return false;
        }
        if (clock.monotonic() < target) clock.advance(target - clock.monotonic());
        return true;
    };

    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        bool ok = false;
        const double t = words.value(0).toDouble(&ok);
        if (!ok || words.size() < 2) return companionRunFail(where + QStringLiteral("expected \"SECONDS VERB [ARG…]\""));
        const QString written = words[1];
        QString verb = written;
        const bool detached = verb.endsWith(u'&');
        if (detached) verb.chop(1);
        const QStringList rest = words.mid(2);
        // The line after the verb, as written.
        const QString tail = line.mid(line.indexOf(written, words[0].size()) + written.size()).trimmed();
        if (!moveTo(std::chrono::milliseconds(qRound64(t * 1000))))
            return companionRunFail(where + QStringLiteral("requests did not finish"));
        const qsizetype requestsBefore = service.requests().size();

        if (verb == u"prep" && !rest.isEmpty()) {
            companion.loadPrep(rest[0], rest.contains(QStringLiteral("regenerate")), rest.contains(QStringLiteral("force")));
        } else if (verb == u"debrief" && !rest.isEmpty()) {
            companion.loadDebrief(rest[0], rest.contains(QStringLiteral("force")));
        } else if ((verb == u"complete" || verb == u"reopen") && rest.size() >= 2) {
            ReviewActionItem item;
            item.id = rest[1];
            companion.updateActionItem(item, verb == u"complete", rest[0]);
        } else if (verb == u"analysis" && rest.size() >= 2) {
            companion.analysis().load(rest[0], rest[1] == u"-" ? std::nullopt : std::optional<QString>(rest[1]));
        } else if (verb == u"meeting") {
            const std::optional<JSONValue> json = parseJSON(tail.toUtf8());
            meeting = json ? companionRunMeeting(*json) : std::nullopt;
            if (!meeting) return companionRunFail(where + QStringLiteral("not a meeting: ") + tail);
        } else if (verb == u"ask") {
            if (meeting) companion.meetingContext(tail, *meeting);
        } else if (verb == u"ask-event") {
            const qsizetype length = companionRunObjectLength(tail);
            const std::optional<JSONValue> json = length > 0 ? parseJSON(tail.left(length).toUtf8()) : std::nullopt;
            std::optional<CalendarEvent> event;
            if (json)
                if (auto read = CalendarEvent::fromJson(*json)) event = *read;
            if (!event) return companionRunFail(where + QStringLiteral("not an event: ") + tail);
            companion.bindChatEvent(tail.mid(length).trimmed(), *event);
        } else if (verb == u"spoken") {
            if (meeting) {
                auto out = std::make_shared<std::optional<std::optional<QString>>>();
                speaking.push_back(out);
                speakingTasks.push_back(companionRunSpeak(companion, tail, *meeting, out));
            }
        } else if (verb == u"bind") {
            companion.setChatEvent(tail == u"none" ? std::nullopt : std::optional<QString>(tail));
        } else if (verb == u"focus") {
            if (tail == u"none") {
                companion.setScreenFocus(std::nullopt);
            } else {
                const std::optional<JSONValue> json = parseJSON(tail.toUtf8());
                const std::optional<ScreenFrame> frame = json ? ScreenFrame::parse(*json) : std::nullopt;
                if (!frame) return companionRunFail(where + QStringLiteral("not a frame: ") + tail);
                companion.setScreenFocus(*frame);
            }
        } else if (verb == u"new-chat") {
            companion.setScreenFocus(std::nullopt);
            companion.thread().load(std::nullopt, {});
        } else if (verb == u"stop") {
            companion.thread().stop();
        } else if (verb == u"reset") {
            companion.reset();
        } else if (verb == u"settle") {
            if (!companionRunSpin(idle)) return companionRunFail(where + QStringLiteral("requests did not finish"));
            while (auto next = clock.nextDeadline()) {
                clock.advance(*next);
                if (!companionRunSpin(idle)) return companionRunFail(where + QStringLiteral("requests did not finish"));
            }
        } else {
            return companionRunFail(where + QStringLiteral("unknown or incomplete verb ") + written);
        }
        if (!detached && !companionRunSpin(idle)) return companionRunFail(where + QStringLiteral("requests did not finish"));
        // A detached verb's request must reach the service before the next line may stop it;
        // otherwise whether a stopped question was ever asked depends on the scheduler.
        if (detached && !companionRunSpin([&] { return service.requests().size() > requestsBefore || idle(); }))
            return companionRunFail(where + QStringLiteral("the request never reached the service"));
        QCoreApplication::processEvents();
        collectSpoken();
        companionRunPrint(companionRunState(seconds(), written, companion, spoken));
    }

    if (!companionRunSpin(idle)) return companionRunFail(QStringLiteral("requests did not finish"));
    JSONObject stored;
    const QJsonObject debriefs = service.state().object({QStringLiteral("debriefs")});
    for (auto it = debriefs.begin(); it != debriefs.end(); ++it) {
        JSONObject items;
        for (const QJsonValue& item : it.value().toObject().value(QStringLiteral("action_items")).toArray()) {
            const QJsonObject object = item.toObject();
            items.insert(object.value(QStringLiteral("action_item_id")).toString(), object.value(QStringLiteral("status")).toString());
        }
        stored.insert(it.key(), JSONValue(std::move(items)));
    }
    JSONValue::Array chat;
    for (const dev::Request& r : service.requests()) {
        if (r.method != u"POST" || r.path != QString::fromLatin1(dev::ContextChatModule::kStreamPath)) continue;
        QJsonObject body = r.jsonObject();
        body.remove(QStringLiteral("request_id"));
        chat.push_back(JSONValue::fromAny(body));
    }
    companionRunPrint(JSONValue::object({{QStringLiteral("end"), true},
                                         {QStringLiteral("requests"), JSONValue(std::move(received))},
                                         {QStringLiteral("stored"), JSONValue(std::move(stored))},
                                         {QStringLiteral("chat"), JSONValue(std::move(chat))}}));
    return 0;
}

} // namespace pemmo

int main(int argc, char** argv) {
    return pemmo::meetingCompanionRunMain(argc, argv);
}
