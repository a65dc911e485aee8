#pragma once
// Screen context of a meeting: what the meeting window shows.
//
// While a recording runs, the capture finds the meeting application's window, reads it once a
// second on the "app.pemmo.mac.screen" queue, samples the newest frame every 4 s, and uploads a
// JPEG snapshot with a thumbnail whenever the window's content has changed and then settled (two
// samples in a row within 3 bits of each other, at least 5 s after the last accepted one). On a
// Wayland session the screen or window the person shared through the portal stands for the
// meeting window; when that stream ends the capture fails rather than asking again. With
// smart blur the moving cells (faces) are left out of the comparison and pixelated in the images,
// and nothing is uploaded while the window shows only people.
//
// One instance serves one recording of one event; the coordinator creates it, starts it, stops it
// to pause and at the end. A main-thread object; only frame reads run on the queue.
//
// findMeetingWindow needs no capture and serves the meeting detector as well, which reads the
// window's title.
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QRegularExpression>
#include <QUuid>
#include <QCoroTask>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "capture/ActivityMask.h"
#include "capture/DifferenceHash.h"
#include "records/MeetingLink.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

class APIClient;
class Clock;
class ScreenCast;
class SerialQueue;
struct ScreenWindowStream;

// Reads one window's pixels; called on the screen queue only.
using ScreenWindowReader = std::function<std::expected<QImage, PlatformError>()>;

// What the capture is given besides its collaborators; tests replace the parts that reach the
// machine.
struct ScreenContextCaptureOptions {
    Clock* clock = nullptr; // the system clock when absent
    // The screen-recording permission; the display server's answer when absent.
    std::function<bool()> screenRecordingGranted;
    // The shareable on-screen windows; ShareableContent::current when absent. Runs on the queue.
    std::function<std::expected<ShareableContent, PlatformError>()> shareableContent;
    // Opens a reader of one window; the window's own pixmap (WindowPixels) when absent. Runs on
    // the queue. A read failing with code WindowGone ends the stream.
    std::function<std::expected<ScreenWindowReader, PlatformError>(const ShareableWindow&)> openWindow;
    // The shared screen stream read instead of a window: on a Wayland session (no window can be
    // read there) ScreenCast::shared() when absent; unused on X11 unless given.
    ScreenCast* screenCast = nullptr;
    std::chrono::milliseconds frameInterval{1000};
    std::chrono::milliseconds searchRetry{10000};
};

class ScreenContextCapture final : public QObject {
    Q_OBJECT
public:
    class Status {
    public:
        enum class Kind { off, searching, watching, pausedPeopleOnly, capped, disabled, failed };
        Status() = default;
        static Status of(Kind kind) { return Status(kind); }
        static Status failed(QString message) {
            Status s(Kind::failed);
            s.message_ = std::move(message);
            return s;
        }
        Kind kind() const { return kind_; }
        const QString& message() const { return message_; }
        // "off", "searching", ... (logs and test output).
        QString name() const;
        bool operator==(const Status&) const = default;

    private:
        explicit Status(Kind kind) : kind_(kind) {}
        Kind kind_ = Kind::off;
        QString message_;
    };

    enum class BlurMode { smart, full };
    static std::optional<BlurMode> blurModeFromRaw(const QString& raw);
    static QString rawValue(BlurMode mode);

    static constexpr int kFrameCap = 150;
    static constexpr std::chrono::milliseconds kSampleInterval{4000};
    static constexpr std::chrono::milliseconds kFirstSampleDelay{1200};
    static constexpr int kMaxStreamWidth = 1280;
    static constexpr int kThumbWidth = 320;

    using Options = ScreenContextCaptureOptions;

    ScreenContextCapture(APIClient& api, QString eventId, std::optional<QString> liveSessionId,
                         std::optional<MeetingLink::Platform> platform, BlurMode blur, Options options = {},
                         QObject* parent = nullptr);
    ~ScreenContextCapture() override;

    // Begins or restarts the search; only from off or searching.
    void start();
    // Ends everything at once; the status becomes off. Safe in any state.
    void stop();

    // ---- Published (changed() after every change).
    const Status& status() const { return status_; }
    int framesUploaded() const { return framesUploaded_; }
    // Whether a frame is on its way to the service (ticks skip sampling meanwhile).
    bool isUploading() const { return uploading_; }
    const std::optional<QImage>& lastThumbnail() const { return lastThumbnail_; }
    const std::optional<QDateTime>& lastUploadAt() const { return lastUploadAt_; }
    const std::optional<QString>& windowTitle() const { return windowTitle_; }

    const std::optional<QString>& liveSessionId() const { return liveSessionId_; }
    // The next upload sends the new value.
    void setLiveSessionId(std::optional<QString> identifier) { liveSessionId_ = std::move(identifier); }
    BlurMode blur() const { return blur_; }
    const QString& eventId() const { return eventId_; }

    // Titles that look like a meeting in any program (browser tabs included), case-insensitive.
    static const QRegularExpression& meetingTitlePattern();

    // The meeting window of `platform` among the on-screen windows at least 320 × 200 in size: a
    // window of one of the platform's meeting applications (not its "share toolbar"), or a window
    // of any other program whose title matches the meeting title pattern (for a platform with
    // applications, the other platforms' meeting applications excepted). Of these the largest by
    // area; the earlier listed on a tie. None when no window counts.
    static std::optional<ShareableWindow> findMeetingWindow(const ShareableContent& content,
                                                            std::optional<MeetingLink::Platform> platform);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> attach(QUuid generation, CancellationToken token);
    // The Wayland form of attach: a lease on the shared screen stream stands for the window.
    QCoro::Task<void> attachScreenCast(QUuid generation, CancellationToken token, ScreenCast* cast);
    QCoro::Task<void> sampleLoop(QUuid generation, CancellationToken token);
    QCoro::Task<void> firstSample(CancellationToken token);
    void sample();
    QCoro::Task<void> upload(QImage image, DHash hash, qint64 clockMs, std::optional<ActivityMask> mask);
    void markKept(const DHash& hash, qint64 clockMs, const QByteArray& thumbnail);
    void ingest(const std::shared_ptr<ScreenWindowStream>& stream, const QImage& image);
    void streamEnded(const std::shared_ptr<ScreenWindowStream>& stream, const PlatformError& error);
    void stopStream(std::shared_ptr<ScreenWindowStream> stream);
    void runStream(std::shared_ptr<ScreenWindowStream> stream, bool readAtOnce);
    void setStatus(Status status);
    qint64 sampleClock() const;
    bool isCurrent(const QUuid& generation, const CancellationToken& token) const {
        return generation == generation_ && !token.isCancelled();
    }

    APIClient& api_;
    QString eventId_;
    std::optional<QString> liveSessionId_;
    std::optional<MeetingLink::Platform> platform_;
    BlurMode blur_;
    Options options_;
    Clock& clock_;
    std::unique_ptr<SerialQueue> queue_;

    Status status_;
    int framesUploaded_ = 0;
    std::optional<QImage> lastThumbnail_;
    std::optional<QDateTime> lastUploadAt_;
    std::optional<QString> windowTitle_;

    std::shared_ptr<ScreenWindowStream> stream_;
    ActivityMask mask_;
    std::optional<QImage> latestImage_;
    std::optional<std::chrono::milliseconds> lastTick_;
    std::chrono::milliseconds startedAt_{0};
    std::optional<DHash> lastKept_;
    std::optional<DHash> candidate_;
    qint64 lastUploadMs_ = 0;
    bool forceNext_ = true;
    bool uploading_ = false;
    QUuid generation_ = QUuid::createUuid();
    // Cancelled by stop and by the next start: attach, sample timer and first sample of one run.
    CancellationToken runToken_;
};

} // namespace pemmo
