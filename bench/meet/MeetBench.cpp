// bench_meet: one stage report of a large Meet parsed, compared and applied to MeetCallView
// offscreen, alternating a speaking flag as a live stage does; the goal is in CMakeLists.txt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/JSONValue.h"
#include "foundation/LanguageService.h"
#include "foundation/RealtimeTransport.h"
#include "meet/MeetController.h"
#include "meet/views/MeetCallView.h"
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
