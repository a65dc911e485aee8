// The Wayland screen through the ScreenCast portal and PipeWire: a stand-in portal on the test's
// bus hands over a real PipeWire stream of moving colour bars. First the stream itself (the pick,
// the kept choice, a cancelled dialog, the ways a stream ends); then, on a Wayland session
// (scripts/wayland-session), the application's own wiring: the permission granted by a pick, and
// the meeting video and screen context fed from the stream without asking again.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>

#include "ScreenCastDesk.h"
#include "capture/ScreenContextCapture.h"
#include "capture/VideoCaptureController.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/ScreenFrames.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "platform/screencast/ScreenCast.h"
#include "platform/screencast/ScreenCastPortal.h"
#include "platform/x11/ShareableContent.h"
#include "shell/Permissions.h"
#include "support/ManualClock.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "video/VideoProbe.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

// Set up before anything connects to the session bus; on a desktop of its own (PEMMO_TEST_DESKTOP)
// the program talks to that desktop's bus, where its portal answers.
[[maybe_unused]] const auto* const screenCastBus =
    qEnvironmentVariableIsEmpty("PEMMO_TEST_DESKTOP")
        ? ::testing::AddGlobalTestEnvironment(new test::PrivateSessionBusEnvironment(/*onlyWithDisplay=*/false))
        : nullptr;

// What one reader of the stream saw, from the stream's thread.
struct Seen {
    std::mutex lock;
    int images = 0;
    int width = 0;
    int height = 0;
    quint32 firstPixel = 0;
    int ends = 0;

    ScreenCast::ImageHandler images_() {
        return [this](const PipeWireStream::Image& image) {
            std::lock_guard guard(lock);
            ++images;
            width = image.width;
            height = image.height;
            firstPixel = *reinterpret_cast<const quint32*>(image.pixels);
        };
    }
    ScreenCast::EndHandler ends_() {
        return [this](const PlatformError&) {
            std::lock_guard guard(lock);
            ++ends;
        };
    }
    int imageCount() {
        std::lock_guard guard(lock);
        return images;
    }
    int endCount() {
        std::lock_guard guard(lock);
        return ends;
    }
};

std::shared_ptr<ScreenCast::Lease> lease(ScreenCast& cast, Seen& seen) {
    return test::runTask(cast.acquire(seen.images_(), seen.ends_()));
}

int castErrorCode(ScreenCast& cast, Seen& seen) {
    try {
        lease(cast, seen);
    } catch (const PlatformError& error) {
        return error.code();
    }
    return 0;
}

// A meeting filmed through the desktop's own backend from the shared screen: the capture core
// writing 640 × 360 into capture.mp4, the window capture with the statuses it reported, and the
// recording's audio (the video's clock) a chunk every 150 ms, as the mixer hands it.
struct MeetingFilm {
    using WindowStatus = VideoRecorder::WindowCapture::Status;
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("capture.mp4"));
    std::shared_ptr<VideoRecorder::Core> core;
    std::shared_ptr<VideoRecorder::WindowCapture> window;
    std::vector<WindowStatus> statuses;
    SerialQueue audio{QStringLiteral("app.pemmo.mac.mixer")};
    std::atomic<int> chunks{0};
    std::optional<SerialQueue::TimerId> timer;

    // Empty once the window capture films, else why not.
    std::string start() {
        const VideoCaptureController::Backend backend = VideoCaptureController::desktopBackend();
        const VideoFileWriter::Settings settings{640, 360, 12, 800000, 32000, 10.0};
        auto made = backend.makeCore(path, settings);
        if (!made) return made.error().toStdString();
        core = *made;
        window = backend.makeWindow(MeetingLink::Platform::zoom, 640, 360, core);
        if (!window) return "no window capture";
        window->onStatus = [this](WindowStatus status) { statuses.push_back(status); };
        window->start();
        if (!test::waitUntil([&] { return !statuses.empty() && statuses.back() != WindowStatus::searching; })) return "still searching";
        if (statuses.back() != WindowStatus::capturing) return "the stream did not open";
        timer = audio.every(150ms, [this] {
            core->appendAudio(test::toneChunk(chunks));
            ++chunks;
        });
        return {};
    }
    VideoRecorder::FinishResult finish() {
        audio.sync([&] { audio.cancel(*timer); });
        const VideoRecorder::FinishResult result = test::runTask(core->finish());
        test::runTask(window->stop());
        return result;
    }
    // The file as ffprobe and a full decode read it: H.264 at 640 × 360 beside AAC, more than
    // `frames` frames.
    void expectFilmed(int frames) const {
        const auto probed = test::probeVideoFile(path);
        ASSERT_TRUE(probed);
        const auto video = probed->stream(QStringLiteral("h264"));
        ASSERT_TRUE(video);
        EXPECT_EQ(video->width, 640);
        EXPECT_EQ(video->height, 360);
        EXPECT_TRUE(probed->stream(QStringLiteral("aac")));
        int decoded = 0;
        EXPECT_TRUE(test::decodesCleanly(path, &decoded));
        EXPECT_GT(decoded, frames);
    }
};

TEST(ScreenCast, ThePickIsAskedOnceAndTheKeptChoiceOpensLaterStreamsWithoutADialog) {
    test::ScreenCastDesk desk;
    ASSERT_TRUE(desk.isRunning()) << desk.failure().toStdString();
    test::TempDefaults defaults;
    ScreenCast cast(QDBusConnection::sessionBus(), *defaults);
    EXPECT_FALSE(cast.isGranted());

    // Two readers at once (meeting video and screen context) share one session and one dialog.
    Seen video, context;
    std::shared_ptr<ScreenCast::Lease> first, second;
    auto both = [&]() -> QCoro::Task<void> {
        auto a = cast.acquire(video.images_(), video.ends_());
        auto b = cast.acquire(context.images_(), context.ends_());
        first = co_await std::move(a);
        second = co_await std::move(b);
    };
    test::runTask(both());
    ASSERT_TRUE(test::waitUntil([&] { return video.imageCount() >= 3 && context.imageCount() >= 3; }));
    EXPECT_EQ(desk.portal().sessionsCreated, 1);
    EXPECT_EQ(desk.portal().dialogsShown, 1);
    {
        std::lock_guard guard(video.lock);
        EXPECT_EQ(video.width, 640);
        EXPECT_EQ(video.height, 360);
        // BGRX, as the source drew it: one of its bars, never an empty or torn buffer.
        const quint32 bars[] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00, 0xff00ff, 0xff0000, 0x0000ff, 0x000000};
        EXPECT_NE(std::find(std::begin(bars), std::end(bars), video.firstPixel & 0xffffff), std::end(bars))
            << std::hex << video.firstPixel;
    }
    // What was asked: one window or screen, no cursor, the choice kept until revoked.
    const QVariantMap& asked = desk.portal().lastSelect;
    EXPECT_EQ(asked.value(QStringLiteral("types")).toUInt(), 3u);
    EXPECT_EQ(asked.value(QStringLiteral("cursor_mode")).toUInt(), 1u);
    EXPECT_EQ(asked.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    EXPECT_FALSE(asked.contains(QStringLiteral("restore_token")));
    EXPECT_TRUE(cast.isGranted());
    EXPECT_EQ(defaults->string(ScreenCast::kRestoreTokenKey), desk.portal().lastIssuedToken);

    // A reader that comes while the stream runs joins it, and the others keep theirs.
    Seen joining;
    auto third = lease(cast, joining);
    const int before = video.imageCount();
    ASSERT_TRUE(test::waitUntil([&] { return joining.imageCount() >= 2 && video.imageCount() >= before + 2; }));
    EXPECT_EQ(desk.portal().sessionsCreated, 1);
    third.reset();

    // The last reader let go: the session is closed.
    first.reset();
    test::flushPosted();
    EXPECT_EQ(desk.portal().sessionsClosed, 0) << "a reader still holds it";
    second.reset();
    ASSERT_TRUE(test::waitUntil([&] { return desk.portal().sessionsClosed == 1; }));

    // A later meeting offers the kept token: no dialog, and the portal's new token is kept.
    const QString kept = desk.portal().lastIssuedToken;
    Seen later;
    auto again = lease(cast, later);
    ASSERT_TRUE(test::waitUntil([&] { return later.imageCount() >= 2; }));
    EXPECT_EQ(desk.portal().lastSelect.value(QStringLiteral("restore_token")).toString(), kept);
    EXPECT_EQ(desk.portal().dialogsShown, 1);
    EXPECT_EQ(desk.portal().sessionsCreated, 2);
    EXPECT_NE(desk.portal().lastIssuedToken, kept);
    EXPECT_EQ(defaults->string(ScreenCast::kRestoreTokenKey), desk.portal().lastIssuedToken);
}

TEST(ScreenCast, ACancelledDialogKeepsNothingAndTheNextAskShowsItAgain) {
    test::ScreenCastDesk desk;
    ASSERT_TRUE(desk.isRunning()) << desk.failure().toStdString();
    test::TempDefaults defaults;
    ScreenCast cast(QDBusConnection::sessionBus(), *defaults);
    desk.portal().cancelNextDialog = true;
    Seen seen;
    EXPECT_EQ(castErrorCode(cast, seen), ScreenCastPortal::Cancelled);
    EXPECT_FALSE(cast.isGranted());
    EXPECT_FALSE(defaults->contains(ScreenCast::kRestoreTokenKey));
    ASSERT_TRUE(test::waitUntil([&] { return desk.portal().openSession.isEmpty(); })) << "the cancelled session is closed";

    EXPECT_FALSE(test::runTask(cast.requestGrant()).has_value());
    EXPECT_EQ(desk.portal().dialogsShown, 2);
    EXPECT_TRUE(cast.isGranted());
    // The grant's own stream is let go at once.
    ASSERT_TRUE(test::waitUntil([&] { return desk.portal().openSession.isEmpty(); }));
    EXPECT_EQ(seen.imageCount(), 0);
}

// A desktop that cannot share (xdg-desktop-portal-wlr without DMA-BUF answers Start with 2) is
// told apart from a person who cancelled; only the kinds of source the portal offers are asked for,
// and the next ask shows the dialog again.
TEST(ScreenCast, ARefusedShareIsSaidAndOnlyTheOfferedSourceTypesAreAskedFor) {
    test::ScreenCastDesk desk;
    ASSERT_TRUE(desk.isRunning()) << desk.failure().toStdString();
    test::TempDefaults defaults;
    ScreenCast cast(QDBusConnection::sessionBus(), *defaults);
    desk.portal().availableSourceTypes = 1u; // screens only
    desk.portal().failNextStart = 2u;
    const std::optional<PlatformError> refused = test::runTask(cast.requestGrant());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), ScreenCastPortal::Refused);
    EXPECT_EQ(desk.portal().lastSelect.value(QStringLiteral("types")).toUInt(), 1u);
    EXPECT_FALSE(cast.isGranted());
    ASSERT_TRUE(test::waitUntil([&] { return desk.portal().openSession.isEmpty(); })) << "the refused session is closed";

    // An offer of more kinds than Pemmo films is narrowed to windows and screens.
    desk.portal().availableSourceTypes = 7u;
    EXPECT_FALSE(test::runTask(cast.requestGrant()).has_value());
    EXPECT_EQ(desk.portal().dialogsShown, 2);
    EXPECT_EQ(desk.portal().lastSelect.value(QStringLiteral("types")).toUInt(), 3u);
    EXPECT_TRUE(cast.isGranted());
}

// A stream that ends mid-meeting is reported to its reader once, and no image follows; a portal
// that goes away during the dialog ends the wait instead of leaving it hanging.
TEST(ScreenCast, EveryWayAStreamEndsIsReportedOnce) {
    enum class End { sourceGone, sessionClosed, portalGone };
    for (End end : {End::sourceGone, End::sessionClosed, End::portalGone}) {
        SCOPED_TRACE(int(end));
        test::ScreenCastDesk desk;
        ASSERT_TRUE(desk.isRunning()) << desk.failure().toStdString();
        test::TempDefaults defaults;
        ScreenCast cast(QDBusConnection::sessionBus(), *defaults);
        Seen seen;
        if (end == End::portalGone) {
            desk.portal().holdStart = true;
            bool failed = false;
            int code = 0;
            auto ask = [&]() -> QCoro::Task<void> {
                try {
                    co_await cast.acquire(seen.images_(), seen.ends_());
                } catch (const PlatformError& error) {
                    code = error.code();
                }
                failed = true;
            };
            spawn(&cast, ask(), "test ask");
            ASSERT_TRUE(test::waitUntil([&] { return desk.portal().dialogsShown == 1; }));
            desk.dropPortal();
            ASSERT_TRUE(test::waitUntil([&] { return failed; }));
            EXPECT_EQ(code, ScreenCastPortal::Closed);
            EXPECT_FALSE(cast.isGranted());
            continue;
        }
        auto held = lease(cast, seen);
        ASSERT_TRUE(test::waitUntil([&] { return seen.imageCount() >= 2; }));
        if (end == End::sourceGone) desk.stopSource();
        else desk.portal().closeSession();
        ASSERT_TRUE(test::waitUntil([&] { return seen.endCount() == 1; }));
        const int images = seen.imageCount();
        // A new stream opens with the kept choice: the old one is gone for good.
        Seen next;
        if (end == End::sessionClosed) {
            auto reopened = lease(cast, next);
            ASSERT_TRUE(test::waitUntil([&] { return next.imageCount() >= 2; }));
            EXPECT_EQ(desk.portal().dialogsShown, 1);
        } else {
            test::flushPosted();
        }
        EXPECT_EQ(seen.imageCount(), images);
        EXPECT_EQ(seen.endCount(), 1);
    }
}

// ---- The application's wiring on a Wayland session.

class ScreenCastOnWayland : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ShareableContent::isWaylandSession()) GTEST_SKIP() << "runs on a Wayland session (tests_screencast_wayland)";
        UserDefaults::standard().remove(ScreenCast::kRestoreTokenKey);
        L10n::setLanguage(QStringLiteral("en"));
    }
};

TEST_F(ScreenCastOnWayland, OnePickGrantsScreenRecordingAndFeedsMeetingVideoAndScreenContext) {
    test::ScreenCastDesk desk;
    ASSERT_TRUE(desk.isRunning()) << desk.failure().toStdString();
    test::TempDefaults permissionDefaults;

    // The permissions card's request: the portal's dialog, then granted.
    Permissions permissions(*permissionDefaults);
    EXPECT_EQ(sessionScreenRecordingStatus(), Permissions::Status::NotDetermined);
    permissions.requestScreenRecording();
    ASSERT_TRUE(test::waitUntil([&] { return permissions.screenRecording() == Permissions::Status::Granted; }));
    EXPECT_EQ(desk.portal().dialogsShown, 1);
    EXPECT_EQ(sessionScreenRecordingStatus(), Permissions::Status::Granted);
    ASSERT_TRUE(test::waitUntil([&] { return desk.portal().openSession.isEmpty(); }));

    // Screen context, as the coordinator makes it: the shared screen reaches the service.
    dev::DevServiceTestHarness dev;
    Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
    const QString accessToken = dev::AuthModule::of(dev.service())->issueAccessToken();
    APIClient api(environment, HTTPSession::forService(),
                  [accessToken]() -> QCoro::Task<std::optional<QString>> { co_return accessToken; },
                  []() -> QCoro::Task<bool> { co_return false; });
    auto* frames = dev::ScreenFrames::of(dev.service());
    test::ManualClock clock;
    ScreenContextCapture::Options options;
    options.clock = &clock;
    options.frameInterval = 20ms;
    ScreenContextCapture context(api, QStringLiteral("evt/1"), QStringLiteral("live-1"), MeetingLink::Platform::zoom,
                                 ScreenContextCapture::BlurMode::full, options);
    context.start();
    ASSERT_TRUE(test::waitUntil([&] { return context.status().kind() != ScreenContextCapture::Status::Kind::searching; }));
    ASSERT_EQ(context.status().kind(), ScreenContextCapture::Status::Kind::watching) << context.status().message().toStdString();

    // The meeting video, through the desktop's own backend.
    MeetingFilm film;
    ASSERT_EQ(film.start(), std::string());
    using WindowStatus = MeetingFilm::WindowStatus;
    const std::atomic<int>& chunks = film.chunks;

    // Screen context samples on its clock; frames keep coming from the stream meanwhile.
    for (int step = 0; step < 30 && frames->frames().isEmpty(); ++step) {
        const int before = chunks;
        ASSERT_TRUE(test::waitUntil([&] { return chunks >= before + 2 && !context.isUploading(); }));
        clock.advance(4000ms);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !frames->frames().isEmpty(); }));
    EXPECT_EQ(frames->frames().front().size, QSize(640, 360));

    ASSERT_TRUE(test::waitUntil([&] { return chunks >= 30; }));
    // The shared window closes mid-meeting: the video says so, the recording goes on.
    desk.stopSource();
    ASSERT_TRUE(test::waitUntil([&] { return film.statuses.back() == WindowStatus::failed; }));
    ASSERT_TRUE(test::waitUntil([&] { return context.status().kind() == ScreenContextCapture::Status::Kind::failed; }));
    const int ended = chunks;
    ASSERT_TRUE(test::waitUntil([&] { return chunks >= ended + 4; }));
    const VideoRecorder::FinishResult result = film.finish();
    context.stop();
    EXPECT_TRUE(result.completed);
    EXPECT_GT(result.frames, 12);
    EXPECT_EQ(desk.portal().dialogsShown, 1) << "the kept choice served both";
    film.expectFilmed(12);
}

// ---- GNOME's own portal (scripts/desktop-session gnome): its "Screen Share" dialog answered over the
// accessibility bus as a person would (tests/desktops/share-dialog.py).

class ScreenCastOnGnome : public ::testing::Test {
protected:
    void SetUp() override {
        if (qgetenv("PEMMO_TEST_DESKTOP") != "gnome") GTEST_SKIP() << "runs on GNOME's own portal (tests_screencast_gnome)";
        UserDefaults::standard().remove(ScreenCast::kRestoreTokenKey);
        L10n::setLanguage(QStringLiteral("en"));
    }

    // The person's answer to the next dialog, given while the test waits on the portal.
    void answerDialog(const char* choice) {
        dialog_ = std::make_unique<QProcess>();
        dialog_->setProcessChannelMode(QProcess::ForwardedChannels);
        dialog_->start(QStringLiteral("/usr/bin/python3"),
                       {test::sourceDir() + QStringLiteral("/tests/desktops/share-dialog.py"), QString::fromLatin1(choice),
                        QString::number(test::scaled(std::chrono::milliseconds(60000)).count() / 1000)});
        ASSERT_TRUE(dialog_->waitForStarted());
    }
    void expectAnswered() {
        ASSERT_TRUE(test::waitUntil([&] { return dialog_->state() == QProcess::NotRunning; }));
        EXPECT_EQ(dialog_->exitCode(), 0) << "the dialog was not answered";
    }

    std::unique_ptr<QProcess> dialog_;
};

TEST_F(ScreenCastOnGnome, TheRealDialogIsAnsweredAndItsChoiceFilmsTheMeeting) {
    // What the desktop's portal offers, for the record.
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.portal.ScreenCast") << QStringLiteral("AvailableSourceTypes");
    const QDBusMessage offered = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    ASSERT_EQ(offered.type(), QDBusMessage::ReplyMessage) << offered.errorMessage().toStdString();
    const uint types = offered.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    RecordProperty("AvailableSourceTypes", int(types));
    std::printf("GNOME's ScreenCast portal offers source types %u\n", types);

    // The Privacy tab's Allow: cancelled in the dialog, said, and asked again on the next Allow.
    test::TempDefaults permissionDefaults;
    Permissions permissions(*permissionDefaults);
    answerDialog("cancel");
    permissions.requestScreenRecording();
    ASSERT_TRUE(test::waitUntil([&] { return permissions.screenPickProblem().has_value(); }));
    EXPECT_EQ(*permissions.screenPickProblem(), QStringLiteral("Screen sharing was cancelled. Choose Allow to pick a window or screen."));
    EXPECT_NE(permissions.screenRecording(), Permissions::Status::Granted);
    expectAnswered();
    answerDialog("share");
    permissions.requestScreenRecording();
    ASSERT_TRUE(test::waitUntil([&] { return permissions.screenRecording() == Permissions::Status::Granted; }));
    EXPECT_FALSE(permissions.screenPickProblem().has_value());
    expectAnswered();

    // A meeting window on the screen that changes as a call does: the compositor sends frames of
    // what changed, and a still screen would send none.
    QWidget meeting;
    meeting.setWindowTitle(QStringLiteral("Meeting"));
    meeting.resize(800, 600);
    meeting.setAutoFillBackground(true);
    int tick = 0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &meeting, [&] {
        QPalette palette = meeting.palette();
        palette.setColor(QPalette::Window, QColor::fromHsv((tick++ * 23) % 360, 200, 220));
        meeting.setPalette(palette);
    });
    repaint.start(66);
    meeting.show();

    // Four seconds of the meeting filmed from the kept choice: no dialog.
    MeetingFilm film;
    ASSERT_EQ(film.start(), std::string()) << "the kept choice did not open the stream";
    ASSERT_TRUE(test::waitUntil([&] { return film.chunks >= 27; }));
    const VideoRecorder::FinishResult result = film.finish();
    EXPECT_TRUE(result.completed);
    EXPECT_GT(result.frames, 6);
    film.expectFilmed(6);
}

} // namespace
} // namespace pemmo
