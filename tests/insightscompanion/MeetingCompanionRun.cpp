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
// pending wait). After each line:
//   {"t","verb","prep_event","prep":{...}|null,"prep_loading","prep_error","debrief_event",
//    "debrief":{...}|null,"debrief_loading","debrief_error","debrief_available",
//    "analysis":"none"|"analysing"|{key: value}}
// and last {"end":true,"requests":[{"t","method","path"}],"stored":{event:{item:status}}}.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <optional>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "insights/CallAnalysis.h"
#include "insights/companion/MeetingCompanion.h"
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

JSONValue companionRunState(double t, const QString& verb, MeetingCompanion& companion) {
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
                              {QStringLiteral("analysis"), analysis}});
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
    const auto idle = [&] { return !companion.hasRequestsInFlight(); };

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
        if (!moveTo(std::chrono::milliseconds(qRound64(t * 1000))))
            return companionRunFail(where + QStringLiteral("requests did not finish"));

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
        QCoreApplication::processEvents();
        companionRunPrint(companionRunState(seconds(), written, companion));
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
    companionRunPrint(JSONValue::object({{QStringLiteral("end"), true},
                                         {QStringLiteral("requests"), JSONValue(std::move(received))},
                                         {QStringLiteral("stored"), JSONValue(std::move(stored))}}));
    return 0;
}

} // namespace pemmo

int main(int argc, char** argv) {
    return pemmo::meetingCompanionRunMain(argc, argv);
}
