// bench_meet: one stage report of a large Meet parsed, compared and applied to MeetCallView
// offscreen, alternating a speaking flag as a live stage does; the goal is in CMakeLists.txt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "foundation/LanguageService.h"
#include "foundation/RealtimeTransport.h"
#include "meet/MeetController.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetCaptionsRail.h"
#include "meet/views/MeetPeopleRail.h"
#include "notify/UserChatClient.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "shell/AppearancePreferences.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WebSessionHost.h"

using namespace pemmo;

namespace {

class QuietChannel final : public RealtimeTransport {
public:
    bool isOpen() const override { return false; }
    void connect() override {}
    void stop() override {}
    void send(const JSONValue&) override {}
};

QByteArray bigState(int speaker) {
    QByteArray people, captions;
    for (int i = 0; i < 50; ++i) {
        if (i) people += ',';
        people += QStringLiteral(R"({"user_id": "u%1", "name": "Person %1", "muted": %2, "video": true, "speaking": %3})")
                      .arg(i)
                      .arg(i % 3 == 0 ? QStringLiteral("true") : QStringLiteral("false"))
                      .arg(i == speaker ? QStringLiteral("true") : QStringLiteral("false"))
                      .toUtf8();
    }
    for (int i = 0; i < 200; ++i) {
        if (i) captions += ',';
        captions += QStringLiteral(R"({"id": "c%1", "text": "We should look at the renewal numbers for line %1 before Friday.",
                                       "speaker_user_id": "u%2", "speaker_name": "Person %2"})")
                        .arg(i)
                        .arg(i % 50)
                        .toUtf8();
    }
    return QByteArray(R"({"type": "meet_state", "state": "in_call", "title": "All hands", "me": "u0",
        "started_at": "2026-01-05T09:00:00Z", "participants": [)") + people + R"(], "captions": [)" + captions +
           R"(], "reactions": [{"id": "r1", "emoji": "👍", "name": "Person 3"}], "waiting": [{"guest_id": "g1"}]})";
}

void BM_ApplyLargeState(benchmark::State& state) {
    UserDefaults defaults(QDir::temp().filePath(QStringLiteral("pemmo-bench-meet.ini")));
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                            QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    MemorySecureStore store;
    ViewEnvironment view;
    AuthService auth(environment, store);
    AppearancePreferences appearance(defaults, view);
    ReadingPreferences reading(defaults);
    WebSessionHost host(auth, environment, appearance, reading, view);
    LanguageService languages(nullptr, defaults);
    QuietChannel channel;
    UserChatClient chat(channel, auth.api(), Clock::system());
    MeetController controller(host, auth, languages, chat, defaults);
    controller.engine().makeView = [] { return new QWidget(); };
    MeetCallView call(controller);
    call.resize(1120, 720);
    const QByteArray reports[] = {bigState(4), bigState(17)};
    MeetState last;
    int i = 0;
    for (auto _ : state) {
        const MeetState next = MeetState::parse(parseJSON(reports[i++ % 2]).value());
        if (!(next == last)) {
            call.apply(next);
            last = next;
        }
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_ApplyLargeState)->Unit(benchmark::kMillisecond);

// The reading alone, to tell the view's share from the JSON's.
void BM_ParseLargeState(benchmark::State& state) {
    const QByteArray reports[] = {bigState(4), bigState(17)};
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MeetState::parse(parseJSON(reports[i++ % 2]).value()));
}
BENCHMARK(BM_ParseLargeState)->Unit(benchmark::kMillisecond);

// The captions rail holding 500 lines takes the next partial line of the talk: the apply, the
// layout pass that follows, the measuring and the scroll that keeps it at the end.
void BM_CaptionsRailNewPartialLine(benchmark::State& state) {
    QList<MeetCaption> lines;
    for (int i = 0; i < 500; ++i) {
        MeetCaption c;
        c.id = QStringLiteral("c%1").arg(i);
        c.text = QStringLiteral("We should look at the renewal numbers for line %1 before Friday.").arg(i);
        c.speakerUserId = QStringLiteral("u%1").arg(i % 7);
        c.speakerName = QStringLiteral("Person %1").arg(i % 7);
        lines << c;
    }
    MeetState s;
    s.me = QStringLiteral("u0");
    s.notes = MeetNotes{};
    s.notes->enabled = true;
    s.notes->liveStatus = QStringLiteral("live");
    s.notes->inputLevel = 0.4;
    s.captions = lines;
    MeetCaptionsRail rail(s, [] {});
    rail.setAttribute(Qt::WA_DontShowOnScreen);
    rail.resize(300, 600);
    rail.show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    int n = 500;
    for (auto _ : state) {
        MeetCaption partial;
        partial.id = QStringLiteral("c%1").arg(n++);
        partial.text = QStringLiteral("and the next words arrive");
        partial.partial = true;
        s.captions.removeFirst();
        s.captions << partial;
        rail.apply(s);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (!rail.scroll().atBottom) state.SkipWithError("the rail stopped following");
}
BENCHMARK(BM_CaptionsRailNewPartialLine)->Unit(benchmark::kMillisecond);

// The people rail of a 100-person Meet redraws a new state (one speaker changes).
void BM_PeopleRailHundred(benchmark::State& state) {
    UserDefaults defaults(QDir::temp().filePath(QStringLiteral("pemmo-bench-meet-people.ini")));
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                            QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    MemorySecureStore store;
    ViewEnvironment view;
    AuthService auth(environment, store);
    AppearancePreferences appearance(defaults, view);
    ReadingPreferences reading(defaults);
    WebSessionHost host(auth, environment, appearance, reading, view);
    LanguageService languages(nullptr, defaults);
    QuietChannel channel;
    UserChatClient chat(channel, auth.api(), Clock::system());
    MeetController controller(host, auth, languages, chat, defaults);
    MeetState states[2];
    for (int k = 0; k < 2; ++k) {
        states[k].me = QStringLiteral("u0");
        states[k].isHost = true;
        for (int i = 0; i < 100; ++i) {
            MeetParticipant p;
            p.userId = QStringLiteral("u%1").arg(i);
            p.name = QStringLiteral("Person %1").arg(i);
            p.muted = i % 3 == 0;
            p.speaking = i == (k ? 17 : 4);
            states[k].participants << p;
        }
    }
    MeetPeopleRail rail(controller, [] {}, [] {});
    rail.setAttribute(Qt::WA_DontShowOnScreen);
    rail.resize(300, 700);
    rail.show();
    int i = 0;
    for (auto _ : state) {
        rail.apply(states[i++ % 2]);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}
BENCHMARK(BM_PeopleRailHundred)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
