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

#include <QDateTime>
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
#include "foundation/JSONValue.h"
#include "meetings/RecentMeetingHistory.h"
#include "recording/RecordingHarness.h"

namespace pemmo::test {

namespace {

using namespace std::chrono_literals;

constexpr const char* kE2ENotetakerOption = "--notetaker";

int e2eNotetakerRun(const QString& out, const QStringList& statuses, const QString& expectPhase,
                    const QString& expectMessage) {
    dev::DevServiceTestHarness dev;
    QFile::remove(out + QStringLiteral("/notetaker.conf"));
    UserDefaults defaults(out + QStringLiteral("/notetaker.conf"));
    RecordingHarness harness(recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()), Clock::system(),
                             out + QStringLiteral("/spool"), defaults);
    if (!harness.signedIn()) return e2eFail(QStringLiteral("sign-in failed"), kE2ENotetakerOption);
    RecordingCoordinator& coordinator = *harness.coordinator;

    const auto event = seedNotetakerEvent(*dev::CalendarModule::of(dev.service()),
                                          QStringLiteral("Notetaker end-to-end"), QDateTime::currentDateTimeUtc());
    if (!event) return e2eFail(QStringLiteral("the seeded event does not read"), kE2ENotetakerOption);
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
    if (!ended) return e2eFail(QStringLiteral("still ") + coordinator.phase().name(), kE2ENotetakerOption);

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
    if (!file.open(QIODevice::WriteOnly))
        return e2eFail(QStringLiteral("cannot write the report"), kE2ENotetakerOption);
    file.write(QJsonDocument(report).toJson());
    file.close();

    if (frames != 0)
        return e2eFail(QStringLiteral("%1 audio frames reached the live session").arg(frames), kE2ENotetakerOption);
    if (!expectPhase.isEmpty() && coordinator.phase().name() != expectPhase)
        return e2eFail(QStringLiteral("ended in ") + coordinator.phase().name() + QStringLiteral(": ") +
                                harness.phases.join(u' '), kE2ENotetakerOption);
    if (!expectMessage.isEmpty() && coordinator.phase().message() != expectMessage)
        return e2eFail(QStringLiteral("failed with: ") + coordinator.phase().message(), kE2ENotetakerOption);
    if (summary) {
        if (summary->notetakerBotId.value_or(QString()).isEmpty() || summary->recordingId)
            return e2eFail(QStringLiteral("the summary is not a notetaker's"), kE2ENotetakerOption);
        if (coordinator.reviewHistory().reviews().value(0).id != summary->id)
            return e2eFail(QStringLiteral("the summary is not in the recent meetings"), kE2ENotetakerOption);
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
    if (out.isEmpty() || !QDir().mkpath(out)) return e2eFail(QStringLiteral("--out DIR is needed"), kE2ENotetakerOption);
    QDir(out + QStringLiteral("/spool")).removeRecursively();
    const QStringList statuses = args.value(QStringLiteral("notetaker")).split(u',', Qt::SkipEmptyParts);
    if (statuses.isEmpty())
        return e2eFail(QStringLiteral("--notetaker needs comma-separated statuses"), kE2ENotetakerOption);
    return e2eNotetakerRun(out, statuses, args.value(QStringLiteral("expect")), args.value(QStringLiteral("expect-message")));
}

} // namespace pemmo::test
