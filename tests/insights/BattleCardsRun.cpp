// battlecards-run: drives a real battle-card matcher against its own development service, line by
// line from a script, and prints what the matcher shows after each line as one JSON line.
//
//   battlecards-run --seed S.json --script X.txt [--email A]
//                   [--fault METHOD PATTERN STATUS]... [--delay METHOD PATTERN MS]...
//
// Faults and delays strike every matching request. Script lines are "SECONDS VERB [ARG]" (blank
// lines and lines starting with "#" are skipped); the clock reads 2025-01-07T15:00:00Z + SECONDS.
// Verbs: prepare <event JSON|none>, prepare& <event JSON|none> (not awaited), wait (awaits it),
// say <text>, partial <text>, used, dismiss, toggle, reset. After each line:
//   {"t","verb","cards":n,"active":{"card","keyword","quote"}|null,"muted","source":"user"|"auto"|null}
// and last, once saves and reports ended:
//   {"end":true,"used":[card ids],"puts":[{"event","body"}],"store":{id: bool}}
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "insights/BattleCardPrefs.h"
#include "live/Utterance.h"
#include "records/CalendarEvent.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace pemmo {
namespace {

// Wall time set by the script; sleeps run on the real clock.
class ScriptClock final : public Clock {
public:
    QDateTime now() const override { return start.addMSecs(offsetMs); }
    std::chrono::milliseconds monotonic() const override { return std::chrono::milliseconds(offsetMs); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token) override {
        return Clock::system().sleep(duration, std::move(token));
    }
    QDateTime start = QDateTime(QDate(2025, 1, 7), QTime(15, 0), Qt::UTC);
    qint64 offsetMs = 0;
};

int runFail(const QString& text) {
    std::fprintf(stderr, "battlecards-run: %s\n", qPrintable(text));
    return 2;
}

bool runSpin(const std::function<bool()>& done, qint64 ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void runPrint(const JSONValue& line) {
    std::fprintf(stdout, "%s\n", writeJSON(line).constData());
    std::fflush(stdout);
}

// An event from the script: the record's required members get defaults so scripts stay short.
std::optional<CalendarEvent> runEvent(const QString& text, const QDateTime& now, QString& error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (!doc.isObject()) {
        error = QStringLiteral("event is not a JSON object: ") + text;
        return std::nullopt;
    }
    QJsonObject json = doc.object();
    if (!json.contains(QStringLiteral("title"))) json.insert(QStringLiteral("title"), QStringLiteral("Meeting"));
    if (!json.contains(QStringLiteral("start_time"))) json.insert(QStringLiteral("start_time"), now.toString(Qt::ISODate));
    if (!json.contains(QStringLiteral("end_time"))) json.insert(QStringLiteral("end_time"), now.addSecs(3600).toString(Qt::ISODate));
    auto event = CalendarEvent::fromJson(JSONValue::fromAny(json));
    if (!event) {
        error = event.error();
        return std::nullopt;
    }
    return *event;
}

JSONValue runState(double t, const QString& verb, const BattleCardMatcher& matcher) {
    JSONValue active;
    if (const auto& trigger = matcher.active()) {
        active = JSONValue::object({{QStringLiteral("card"), trigger->card.id},
                                    {QStringLiteral("keyword"), trigger->keyword},
                                    {QStringLiteral("quote"), trigger->quote}});
    }
    JSONValue source;
    if (const auto s = matcher.muteSource()) source = BattleCardMatcher::rawValue(*s);
    return JSONValue::object({{QStringLiteral("t"), t},
                              {QStringLiteral("verb"), verb},
                              {QStringLiteral("cards"), matcher.cards().size()},
                              {QStringLiteral("active"), active},
                              {QStringLiteral("muted"), matcher.mutedForMeeting()},
                              {QStringLiteral("source"), source}});
}

} // namespace

int battleCardsRunMain(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    L10n::setLanguage(QStringLiteral("en"));
    const QStringList args = app.arguments();
    QString seedPath, scriptPath;
    std::optional<QString> email;
    struct Strike {
        QString method, pattern;
        dev::Fault fault;
    };
    QList<Strike> strikes;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto need = [&](int n) { return i + n < args.size(); };
        if (a == u"--seed" && need(1)) seedPath = args[++i];
        else if (a == u"--script" && need(1)) scriptPath = args[++i];
        else if (a == u"--email" && need(1)) email = args[++i];
        else if ((a == u"--fault" || a == u"--delay") && need(3)) {
            bool ok = false;
            const int number = args[i + 3].toInt(&ok);
            if (!ok) return runFail(QStringLiteral("not a number: ") + args[i + 3]);
            dev::Fault fault = a == u"--fault" ? dev::Fault::status(number)
                                               : dev::Fault::delay(std::chrono::milliseconds(number));
            strikes.append({args[i + 1].toUpper(), args[i + 2], fault});
            i += 3;
        } else {
            return runFail(QStringLiteral("unknown or incomplete argument: ") + a);
        }
    }
    if (seedPath.isEmpty() || scriptPath.isEmpty())
        return runFail(QStringLiteral("usage: battlecards-run --seed S.json --script X.txt [--email A] "
                                      "[--fault METHOD PATTERN STATUS]... [--delay METHOD PATTERN MS]..."));
    const auto seed = dev::StateStore::readSeedFile(seedPath);
    if (!seed) return runFail(seed.error());
    QFile scriptFile(scriptPath);
    if (!scriptFile.open(QIODevice::ReadOnly)) return runFail(QStringLiteral("cannot read ") + scriptPath);
    const QStringList lines = QString::fromUtf8(scriptFile.readAll()).split(u'\n');

    dev::DevServiceOptions options;
    options.seed = *seed;
    dev::DevService service(options);
    if (auto started = service.start(); !started) return runFail(started.error());
    for (const Strike& s : strikes) service.injectFault(s.method, s.pattern, s.fault, dev::Times::always());

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    const QString token = dev::AuthModule::of(service)->issueAccessToken();
    Environment environment{QStringLiteral("development"), service.restUrl(QString()), service.wsUrl(QString()),
                            service.webUrl(QString())};
    APIClient api(environment, HTTPSession::forService(),
                  [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                  []() -> QCoro::Task<bool> { co_return false; });
    ScriptClock clock;
    BattleCardMatcher matcher(api, BattleCardPrefs(defaults), &clock);

    int preparing = 0;
    auto startPrepare = [&](std::optional<CalendarEvent> event) {
        ++preparing;
        [](BattleCardMatcher& m, std::optional<CalendarEvent> e, std::optional<QString> mail, int& count) -> QCoro::Task<void> {
            co_await m.prepare(std::move(e), std::move(mail));
            --count;
        }(matcher, std::move(event), email, preparing);
    };

    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        const qsizetype firstSpace = line.indexOf(u' ');
        bool ok = false;
        const double t = line.left(firstSpace < 0 ? line.size() : firstSpace).toDouble(&ok);
        if (!ok || firstSpace < 0) return runFail(where + QStringLiteral("expected \"SECONDS VERB [ARG]\""));
        const QString rest = line.mid(firstSpace + 1).trimmed();
        const qsizetype verbEnd = rest.indexOf(u' ');
        const QString verb = verbEnd < 0 ? rest : rest.left(verbEnd);
        const QString arg = verbEnd < 0 ? QString() : rest.mid(verbEnd + 1).trimmed();
        const qint64 offset = qRound64(t * 1000);
        if (offset < clock.offsetMs) return runFail(where + QStringLiteral("time goes backwards"));
        clock.offsetMs = offset;

        if (verb == u"prepare" || verb == u"prepare&") {
            std::optional<CalendarEvent> event;
            if (!arg.isEmpty() && arg != u"none") {
                QString error;
                event = runEvent(arg, clock.now(), error);
                if (!event) return runFail(where + error);
            }
            startPrepare(std::move(event));
            if (verb == u"prepare" && !runSpin([&] { return preparing == 0; }))
                return runFail(where + QStringLiteral("prepare did not finish"));
        } else if (verb == u"wait") {
            if (!runSpin([&] { return preparing == 0; })) return runFail(where + QStringLiteral("prepare did not finish"));
        } else if (verb == u"say" || verb == u"partial") {
            matcher.match(Utterance(QStringLiteral("line-%1").arg(n + 1), QStringLiteral("Speaker"), arg, 0, 0,
                                    std::nullopt, verb == u"partial"));
        } else if (verb == u"used") {
            matcher.markUsed();
        } else if (verb == u"dismiss") {
            matcher.clearActive();
        } else if (verb == u"toggle") {
            matcher.toggleForMeeting();
        } else if (verb == u"reset") {
            matcher.reset();
        } else {
            return runFail(where + QStringLiteral("unknown verb ") + verb);
        }
        runPrint(runState(t, verb, matcher));
    }

    if (!runSpin([&] { return preparing == 0 && !matcher.hasPendingWork(); }))
        return runFail(QStringLiteral("saves or reports did not end"));
    JSONValue::Array used;
    for (const dev::Request& r : service.requests(QStringLiteral("POST"), QStringLiteral("/battle-cards/{id}/used")))
        used.push_back(r.param(QStringLiteral("id")));
    JSONValue::Array puts;
    for (const dev::Request& r : service.requests(QStringLiteral("PUT"), QStringLiteral("/calendar/events/{id}/cockpit-settings"))) {
        puts.push_back(JSONValue::object({{QStringLiteral("event"), r.param(QStringLiteral("id"))},
                                          {QStringLiteral("body"), parseJSON(r.body).value_or(JSONValue())}}));
    }
    JSONObject store;
    const QVariantMap entries = BattleCardPrefs(defaults).entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) store.insert(it.key(), it.value().toBool());
    runPrint(JSONValue::object({{QStringLiteral("end"), true},
                                {QStringLiteral("used"), JSONValue(std::move(used))},
                                {QStringLiteral("puts"), JSONValue(std::move(puts))},
                                {QStringLiteral("store"), JSONValue(std::move(store))}}));
    return 0;
}

} // namespace pemmo

int main(int argc, char** argv) {
    return pemmo::battleCardsRunMain(argc, argv);
}
