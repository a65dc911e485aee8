// The notetaker run of recording-e2e: sends the notetaker for a seeded event of a development
// service of its own, whose notetaker reports the given statuses at successive polls (the first in
// the send's answer), follows it on the real clock until the session ends, and writes what happened:
//
//   recording-e2e --notetaker STATUSES --out DIR [--expect PHASE] [--expect-message TEXT]
//       DIR/report.json {"phases": [...], "summary": {...} (when done), "message": text (when
//       failed), "notices": [identifiers], "audio_frames": n}; exit 0 when no audio reached the
//       live session, a finished recording is listed in the recent meetings with the notetaker's
//       identifier and no recording identifier, and the last phase (and failure text) is the
//       expected one.
#include "recording/RecordingNotetakerEndToEnd.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/LiveSession.h"
#include "devservice/modules/Notetaker.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "meetings/RecentMeetingHistory.h"
#include "recording/RecordingHarness.h"

namespace pemmo::test {

namespace {

using namespace std::chrono_literals;

int e2eNotetakerFail(const QString& why) {
    std::fprintf(stderr, "recording-e2e --notetaker: %s\n", qPrintable(why));
    return 1;
}

int e2eNotetakerRun(const QString& out, const QStringList& statuses, const QString& expectPhase,
                    const QString& expectMessage) {
    dev::DevServiceTestHarness dev;
    QFile::remove(out + QStringLiteral("/notetaker.conf"));
    UserDefaults defaults(out + QStringLiteral("/notetaker.conf"));
    RecordingHarness harness(recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()), Clock::system(),
                             out + QStringLiteral("/spool"), defaults);
    if (!harness.signedIn()) return e2eNotetakerFail(QStringLiteral("sign-in failed"));
    RecordingCoordinator& coordinator = *harness.coordinator;

    auto* calendar = dev::CalendarModule::of(dev.service());
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QString eventId = calendar->createEvent(
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Notetaker end-to-end")},
                    {QStringLiteral("start_time"), formatISODatePlain(start)},
                    {QStringLiteral("end_time"), formatISODatePlain(start.addSecs(1800))},
                    {QStringLiteral("meeting_url"), QStringLiteral("https://zoom.us/j/4242")}});
    const auto event = CalendarEvent::fromJson(JSONValue::fromAny(*calendar->event(eventId)));
    if (!event) return e2eNotetakerFail(QStringLiteral("the seeded event does not read"));
    auto* notetakers = dev::NotetakerModule::of(dev.service());
    notetakers->sendScript = dev::NotetakerModule::statusScript(statuses);

    coordinator.startNotetaker(*event);
    using Kind = RecordingCoordinator::Phase::Kind;
    // The first poll 5 s after the send, 15 s apart once live.
    const auto limit = std::chrono::seconds(30 + 20 * statuses.size());
    const bool ended = recordingWait([&] {
        return coordinator.isFinished() ||
               (coordinator.phase().kind() == Kind::idle && harness.phases.size() > 1);
    }, limit);
    if (!ended) return e2eNotetakerFail(QStringLiteral("still ") + coordinator.phase().name());

    const qint64 frames = dev::LiveSessionModule::of(dev.service())->binaryFrames();
    QJsonArray phases;
    for (const QString& phase : harness.phases) phases.append(phase);
    QJsonArray notices;
    for (const NotificationRequest& notice : harness.notices) notices.append(notice.identifier);
    QJsonObject report{{QStringLiteral("phases"), phases},
                       {QStringLiteral("notices"), notices},
                       {QStringLiteral("audio_frames"), frames}};
    const std::optional<RecordingCoordinator::Summary>& summary = coordinator.phase().summary();
    if (summary)
        report.insert(QStringLiteral("summary"), QJsonDocument::fromJson(writeJSON(summary->toJson())).object());
    if (coordinator.phase().kind() == Kind::failed) report.insert(QStringLiteral("message"), coordinator.phase().message());
    QFile file(out + QStringLiteral("/report.json"));
    if (!file.open(QIODevice::WriteOnly)) return e2eNotetakerFail(QStringLiteral("cannot write the report"));
    file.write(QJsonDocument(report).toJson());
    file.close();

    if (frames != 0) return e2eNotetakerFail(QStringLiteral("%1 audio frames reached the live session").arg(frames));
    if (!expectPhase.isEmpty() && coordinator.phase().name() != expectPhase)
        return e2eNotetakerFail(QStringLiteral("ended in ") + coordinator.phase().name() + QStringLiteral(": ") +
                                harness.phases.join(u' '));
    if (!expectMessage.isEmpty() && coordinator.phase().message() != expectMessage)
        return e2eNotetakerFail(QStringLiteral("failed with: ") + coordinator.phase().message());
    if (summary) {
        if (summary->notetakerBotId.value_or(QString()).isEmpty() || summary->recordingId)
            return e2eNotetakerFail(QStringLiteral("the summary is not a notetaker's"));
        if (coordinator.reviewHistory().reviews().value(0).id != summary->id)
            return e2eNotetakerFail(QStringLiteral("the summary is not in the recent meetings"));
    }
    std::printf("recording-e2e --notetaker: %s\n", qPrintable(harness.phases.join(u' ')));
    return 0;
}

} // namespace

void e2eNotetakerOptions(QCommandLineParser& args) {
    for (const char* name : {"notetaker", "expect", "expect-message"})
        args.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
}

int e2eNotetakerMain(const QCommandLineParser& args) {
    if (!args.isSet(QStringLiteral("notetaker"))) return -1;
    const QString out = args.value(QStringLiteral("out"));
    if (out.isEmpty() || !QDir().mkpath(out)) return e2eNotetakerFail(QStringLiteral("--out DIR is needed"));
    QDir(out + QStringLiteral("/spool")).removeRecursively();
    const QStringList statuses = args.value(QStringLiteral("notetaker")).split(u',', Qt::SkipEmptyParts);
    if (statuses.isEmpty()) return e2eNotetakerFail(QStringLiteral("--notetaker needs comma-separated statuses"));
    return e2eNotetakerRun(out, statuses, args.value(QStringLiteral("expect")), args.value(QStringLiteral("expect-message")));
}

} // namespace pemmo::test
