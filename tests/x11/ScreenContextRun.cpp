// Runs the screen-context capture against a test window on the current display:
//
//   screen-context-run --title T --seconds N [--switch-at S1,S2,...] [--cover] [--tiles] [--out DIR]
//
// opens a 1600 × 900 test window titled T showing slide A, switches between slides B and A at
// each S (seconds after the start), runs a capture against its own development service, and
// prints one line per accepted frame, "upload <ms> <width>x<height> <thumbWidth> <phash>", then
// "status <status>" after N seconds. --cover puts a red window over the meeting window, --tiles
// shows moving video tiles instead of slide A, --out writes each accepted JPEG into DIR. Without
// a display (or under Wayland) nothing is uploaded and the status is "failed".
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "X11TestSupport.h"
#include "capture/ScreenContextCapture.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/ScreenFrames.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "platform/x11/ShareableContent.h"

int main(int argc, char** argv) {
    using namespace pemmo;
    // Offscreen: the driver itself shows nothing, and must run where no display is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("title"), QStringLiteral("window title"), QStringLiteral("T"), QStringLiteral("Zoom Meeting")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("run time"), QStringLiteral("N"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("switch-at"), QStringLiteral("slide switches"), QStringLiteral("S1,S2")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("folder for the accepted JPEGs"), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("cover"), QStringLiteral("a red window over the meeting window")});
    parser.addOption({QStringLiteral("tiles"), QStringLiteral("moving video tiles instead of slide A")});
    parser.process(app);
    L10n::setLanguage(QStringLiteral("en"));

    const bool display = !ShareableContent::isWaylandSession() && !qEnvironmentVariableIsEmpty("DISPLAY");
    std::unique_ptr<test::TestWindows> windows;
    std::unique_ptr<test::TestWindows> cover;
    if (display) {
        windows = std::make_unique<test::TestWindows>(
            QStringLiteral("pemmo-meeting-window"), QList<test::TestWindow>{{parser.value(QStringLiteral("title")), 1600, 900}});
        if (!windows->isReady()) {
            std::fprintf(stderr, "the test window did not open\n");
            return 1;
        }
        windows->showScene(0, parser.isSet(QStringLiteral("tiles")) ? "tiles" : "slide-a");
        if (parser.isSet(QStringLiteral("cover"))) {
            cover = std::make_unique<test::TestWindows>(QStringLiteral("pemmo-cover-window"),
                                                        QList<test::TestWindow>{{QStringLiteral("Cover"), 1000, 600}});
            if (cover->isReady()) cover->showScene(0, "red");
        }
    }

    dev::DevServiceTestHarness dev;
    const QString token = dev::AuthModule::of(dev.service())->issueAccessToken();
    Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
    APIClient api(environment, HTTPSession::forService(),
                  [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                  []() -> QCoro::Task<bool> { co_return false; });
    auto* frames = dev::ScreenFrames::of(dev.service());

    ScreenContextCapture capture(api, QStringLiteral("evt-run"), QStringLiteral("live-run"), std::nullopt,
                                 ScreenContextCapture::BlurMode::smart);
    QElapsedTimer clock;
    clock.start();
    const QString outDir = parser.value(QStringLiteral("out"));
    if (!outDir.isEmpty()) QDir().mkpath(outDir);
    int printed = 0;
    QObject::connect(&capture, &ScreenContextCapture::changed, &app, [&] {
        while (printed < capture.framesUploaded() && printed < frames->frames().size()) {
            const auto& frame = frames->frames().at(printed++);
            std::printf("upload %lld %dx%d %d %s\n", static_cast<long long>(clock.elapsed()), frame.size.width(),
                        frame.size.height(), frame.thumbSize.width(), qPrintable(frame.fields.value(QStringLiteral("phash"))));
            std::fflush(stdout);
            if (!outDir.isEmpty()) {
                QFile file(QStringLiteral("%1/frame-%2.jpg").arg(outDir).arg(printed));
                if (file.open(QIODevice::WriteOnly)) file.write(frame.jpeg);
            }
        }
    });
    capture.start();

    bool slideB = false;
    for (const QString& at : parser.value(QStringLiteral("switch-at")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QTimer::singleShot(int(at.toDouble() * 1000), &app, [&] {
            slideB = !slideB;
            if (windows) windows->showScene(0, slideB ? "slide-b" : "slide-a");
        });
    }
    QTimer::singleShot(int(parser.value(QStringLiteral("seconds")).toDouble() * 1000), &app, [&] {
        std::printf("status %s\n", qPrintable(capture.status().name()));
        std::fflush(stdout);
        capture.stop();
        app.quit();
    });
    const int code = app.exec();
    if (cover) cover->close();
    if (windows) windows->close();
    return code;
}
