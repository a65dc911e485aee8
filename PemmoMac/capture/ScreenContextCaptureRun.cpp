// The running capture: search and attach, the window stream, samples and uploads.
#include <algorithm>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QUuid>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "capture/FrameImage.h"
#include "capture/ScreenCastVideoWindow.h"
#include "capture/ScreenContextCapture.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/JSONValue.h"
#include "foundation/Multipart.h"
#include "foundation/PathSegment.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "platform/screencast/ScreenCast.h"
#include "platform/x11/WindowPixels.h"

namespace pemmo {

// One window stream: the reader and its repeating read live on the screen queue.
struct ScreenWindowStream {
    SerialQueue* queue = nullptr;
    ScreenWindowReader reader;      // queue only
    SerialQueue::TimerId timer = 0; // queue only
    bool ended = false;             // queue only
    // Read from the shared screen stream: its end is the end of the capture, not a new search.
    bool screenCast = false;
};

namespace {

// A window reader opened on the queue, or why it could not be.
struct ScreenWindowOpening {
    ScreenWindowReader reader;
    std::optional<PlatformError> error;
};

const QString kScreenCaptureDomain = QStringLiteral("PemmoMac.ScreenContext");

// Runs `fn` on the screen queue and resumes the caller on its own thread with its result (held
// by pointer: g++ 12 cannot await a task of an expected holding a function).
template <typename T>
QCoro::Task<std::shared_ptr<T>> screenQueueResult(SerialQueue& queue, std::function<T()> fn) {
    struct State {
        AsyncEvent done;
        std::shared_ptr<T> result;
    };
    auto state = std::make_shared<State>();
    queue.async([state, fn = std::move(fn), back = postBackHere()] {
        auto value = std::make_shared<T>(fn());
        back([state, value] {
            state->result = value;
            state->done.set();
        });
    });
    co_await state->done;
    co_return state->result;
}

// The stream's frame: never wider than 1280 pixels (aspect kept, never enlarged).
QImage screenStreamFrame(const QImage& image) {
    if (image.width() <= ScreenContextCapture::kMaxStreamWidth) return image;
    const int width = ScreenContextCapture::kMaxStreamWidth;
    const int height = std::max(1, int(qint64(image.height()) * width / image.width()));
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void screenStreamRead(const std::shared_ptr<ScreenWindowStream>& stream, QObject* capture,
                      std::function<void(QImage)> onFrame, std::function<void(PlatformError)> onEnd) {
    if (stream->ended || !stream->reader) return;
    auto frame = stream->reader();
    if (frame) {
        postTo(capture, [onFrame, image = screenStreamFrame(*frame)] { onFrame(image); });
        return;
    }
    if (frame.error().code() != WindowPixels::WindowGone) return; // a frame lost, not the stream
    stream->ended = true;
    stream->queue->cancel(stream->timer);
    stream->reader = {};
    postTo(capture, [onEnd, error = frame.error()] { onEnd(error); });
}

QByteArray screenFrameFilePart(const QString& boundary, const char* name, const QString& filename, const QByteArray& jpeg) {
    QByteArray part;
    part += "--" + boundary.toUtf8() + "\r\n";
    part += "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"; filename=\"" + filename.toUtf8() + "\"\r\n";
    part += "Content-Type: image/jpeg\r\n\r\n";
    part += jpeg;
    part += "\r\n";
    return part;
}

} // namespace

void ScreenContextCapture::start() {
    using K = Status::Kind;
    if (status_.kind() != K::off && status_.kind() != K::searching) return;
    generation_ = QUuid::createUuid();
    startedAt_ = clock_.monotonic();
    forceNext_ = true;
    runToken_.cancel();
    runToken_ = CancellationToken();
    setStatus(Status::of(K::searching));
    spawn(this, attach(generation_, runToken_), "screen context attach");
    spawn(this, sampleLoop(generation_, runToken_), "screen context samples");
    spawn(this, firstSample(runToken_), "screen context first sample");
}

void ScreenContextCapture::stop() {
    generation_ = QUuid::createUuid();
    runToken_.cancel();
    stopStream(std::exchange(stream_, nullptr));
    latestImage_.reset();
    windowTitle_.reset();
    lastThumbnail_.reset();
    status_ = Status::of(Status::Kind::off);
    Q_EMIT changed();
}

void ScreenContextCapture::stopStream(std::shared_ptr<ScreenWindowStream> stream) {
    if (!stream) return;
    queue_->async([stream] {
        stream->ended = true;
        if (stream->timer) stream->queue->cancel(stream->timer);
        stream->reader = {};
    });
}

qint64 ScreenContextCapture::sampleClock() const {
    return (clock_.monotonic() - startedAt_).count();
}

QCoro::Task<void> ScreenContextCapture::attach(QUuid generation, CancellationToken token) {
    auto guard = guardOf(this);
    ScreenCast* cast = options_.screenCast;
    if (!cast && !options_.shareableContent && !options_.openWindow && ShareableContent::isWaylandSession())
        cast = &ScreenCast::shared();
    if (cast) {
        co_await attachScreenCast(generation, token, cast);
        co_return;
    }
    auto granted = options_.screenRecordingGranted;
    auto listWindows = options_.shareableContent;
    for (;;) {
        std::function<std::expected<ShareableContent, PlatformError>()> read = [granted, listWindows] {
            const bool permitted = granted ? granted() : ShareableContent::screenRecordingGranted();
            if (!permitted)
                return std::expected<ShareableContent, PlatformError>(std::unexpected(PlatformError(
                    kScreenCaptureDomain, 1,
                    QStringLiteral("Screen recording is not permitted: windows of other programs cannot be read on this desktop."))));
            auto content = listWindows ? listWindows() : ShareableContent::current(true);
            // Our own windows (the meeting panel is titled after the meeting) are never the meeting.
            if (content) {
                const qint64 self = QCoreApplication::applicationPid();
                std::erase_if(content->windows, [self](const ShareableWindow& w) {
                    return w.owningApplication && w.owningApplication->pid == self;
                });
            }
            return content;
        };
        const auto contentResult = co_await screenQueueResult(*queue_, std::move(read));
        if (!guard) co_return;
        const auto& content = *contentResult;
        if (!content) {
            if (isCurrent(generation, token)) {
                setStatus(Status::failed(content.error().localizedDescription()));
                pemmoWarning(logScreen) << "screen context attach failed:" << Public(content.error().localizedDescription());
            }
            co_return;
        }
        if (!isCurrent(generation, token)) co_return;
        const auto window = findMeetingWindow(*content, platform_);
        if (!window) {
            if (windowTitle_) {
                windowTitle_.reset();
                Q_EMIT changed();
            }
            co_await clock_.sleep(options_.searchRetry, token);
            if (!guard || !isCurrent(generation, token) || status_.kind() != Status::Kind::searching) co_return;
            continue;
        }
        windowTitle_ = window->title;
        Q_EMIT changed();

        auto open = options_.openWindow;
        std::function<ScreenWindowOpening()> opening = [open, window = *window] {
            ScreenWindowOpening result;
            if (open) {
                auto reader = open(window);
                if (reader) result.reader = std::move(*reader);
                else result.error = reader.error();
                return result;
            }
            auto pixels = WindowPixels::open(window.windowID);
            if (!pixels) {
                result.error = pixels.error();
                return result;
            }
            std::shared_ptr<WindowPixels> shared(std::move(*pixels));
            result.reader = [shared] { return shared->read(); };
            return result;
        };
        const auto opened = co_await screenQueueResult(*queue_, std::move(opening));
        if (!guard) co_return;
        if (opened->error) {
            if (isCurrent(generation, token)) {
                setStatus(Status::failed(opened->error->localizedDescription()));
                pemmoWarning(logScreen) << "screen context attach failed:" << Public(opened->error->localizedDescription());
            }
            co_return;
        }
        auto stream = std::make_shared<ScreenWindowStream>();
        stream->queue = queue_.get();
        stream->reader = opened->reader;
        if (!isCurrent(generation, token)) {
            stopStream(stream);
            co_return;
        }
        runStream(stream, /*readAtOnce=*/true);
        // The title names the meeting: private.
        pemmoInfo(logScreen) << "Watching window:" << window->title.value_or(QStringLiteral("untitled"));
        co_return;
    }
}

namespace {

// The newest picture of the shared screen, kept for the once-a-second read on the screen queue.
struct ScreenCastLatest {
    std::mutex lock;
    QImage image;
    std::chrono::steady_clock::time_point taken;
    std::optional<PlatformError> ended;
};

} // namespace

QCoro::Task<void> ScreenContextCapture::attachScreenCast(QUuid generation, CancellationToken token, ScreenCast* cast) {
    auto guard = guardOf(this);
    const bool permitted = options_.screenRecordingGranted ? options_.screenRecordingGranted() : screenCaptureGranted();
    if (!permitted) {
        setStatus(Status::failed(QStringLiteral("Screen recording is not permitted: no screen was shared through the desktop portal yet.")));
        co_return;
    }
    auto latest = std::make_shared<ScreenCastLatest>();
    // Copied at most twice a second: the reader takes one a second.
    ScreenCast::ImageHandler onImage = [latest](const PipeWireStream::Image& image) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(latest->lock);
        if (!latest->image.isNull() && now - latest->taken < std::chrono::milliseconds(500)) return;
        latest->image = QImage(image.pixels, image.width, image.height, image.stride, QImage::Format_RGB32).copy();
        latest->taken = now;
    };
    ScreenCast::EndHandler onEnded = [latest](const PlatformError& error) {
        std::lock_guard lock(latest->lock);
        latest->ended = error;
    };
    std::shared_ptr<ScreenCast::Lease> lease;
    std::optional<QString> failure;
    try {
        lease = co_await cast->acquire(std::move(onImage), std::move(onEnded));
    } catch (const PlatformError& error) {
        failure = error.localizedDescription();
    }
    if (!guard || !isCurrent(generation, token)) co_return;
    if (failure) {
        setStatus(Status::failed(*failure));
        pemmoWarning(logScreen) << "screen context attach failed:" << Public(*failure);
        co_return;
    }
    auto stream = std::make_shared<ScreenWindowStream>();
    stream->queue = queue_.get();
    stream->screenCast = true;
    // The reader holds the lease: the stream runs until the reader is let go on the queue.
    stream->reader = [latest, lease]() -> std::expected<QImage, PlatformError> {
        std::lock_guard lock(latest->lock);
        if (latest->ended)
            return std::unexpected(PlatformError(latest->ended->domain(), WindowPixels::WindowGone,
                                                 latest->ended->localizedDescription()));
        if (latest->image.isNull())
            return std::unexpected(PlatformError(kScreenCaptureDomain, 2, QStringLiteral("no picture yet")));
        return latest->image;
    };
    lease.reset();
    runStream(stream, /*readAtOnce=*/false);
    pemmoInfo(logScreen) << "Watching the shared screen";
}

// Reads the stream on the screen queue every frame interval until it ends or is stopped; a window
// is read once at once (its first picture is already there), a shared screen only from its first
// tick (its first frame arrives on its own).
void ScreenContextCapture::runStream(std::shared_ptr<ScreenWindowStream> stream, bool readAtOnce) {
    stream_ = stream;
    QPointer<ScreenContextCapture> self(this);
    std::weak_ptr<ScreenWindowStream> weak = stream;
    auto onFrame = [self, weak](QImage image) {
        if (auto s = weak.lock(); s && self) self->ingest(s, image);
    };
    auto onEnd = [self, weak](PlatformError error) {
        if (auto s = weak.lock(); s && self) self->streamEnded(s, error);
    };
    const auto interval = options_.frameInterval;
    queue_->async([stream, capture = static_cast<QObject*>(this), onFrame, onEnd, interval, readAtOnce] {
        if (readAtOnce) {
            screenStreamRead(stream, capture, onFrame, onEnd);
            if (stream->ended) return;
        }
        stream->timer = stream->queue->every(interval, [weak = std::weak_ptr(stream), capture, onFrame, onEnd] {
            if (auto s = weak.lock()) screenStreamRead(s, capture, onFrame, onEnd);
        });
    });
    if (status_.kind() == Status::Kind::searching) setStatus(Status::of(Status::Kind::watching));
}

void ScreenContextCapture::ingest(const std::shared_ptr<ScreenWindowStream>& stream, const QImage& image) {
    if (stream != stream_ || status_.kind() == Status::Kind::off) return;
    latestImage_ = image;
    if (blur_ != BlurMode::smart) return;
    const auto now = clock_.monotonic();
    if (lastTick_ && now - *lastTick_ < std::chrono::milliseconds(1000)) return;
    lastTick_ = now;
    mask_.update(image, clock_.now());
}

void ScreenContextCapture::streamEnded(const std::shared_ptr<ScreenWindowStream>& stream, const PlatformError& error) {
    if (stream != stream_ || status_.kind() == Status::Kind::off) return;
    stream_.reset();
    if (stream->screenCast) {
        // The person stopped sharing (or the portal closed): asking again mid-meeting would put
        // the portal's dialog in front of the meeting.
        pemmoInfo(logScreen) << "shared screen ended (" << Public(error.localizedDescription()) << ")";
        setStatus(Status::failed(error.localizedDescription()));
        return;
    }
    pemmoInfo(logScreen) << "window stream ended (" << Public(error.localizedDescription()) << "); re-searching";
    setStatus(Status::of(Status::Kind::searching));
    spawn(this, attach(generation_, runToken_), "screen context attach");
}

QCoro::Task<void> ScreenContextCapture::sampleLoop(QUuid generation, CancellationToken token) {
    auto guard = guardOf(this);
    // Ticks on fixed deadlines (start + n × 4 s). Slept from one wake to the next, every late wake
    // on a loaded machine pushed all later ticks back, and a change that needs a second tick to
    // settle could lose it to the end of the meeting; a late tick now leaves the next one in place.
    const std::chrono::milliseconds origin = clock_.monotonic();
    for (qint64 n = 1;; ++n) {
        const std::chrono::milliseconds due = origin + kSampleInterval * n;
        const std::chrono::milliseconds now = clock_.monotonic();
        if (due > now) co_await clock_.sleep(due - now, token);
        else n = std::max<qint64>(n, (now - origin) / kSampleInterval); // more than a tick behind: tick now
        if (!guard || !isCurrent(generation, token)) co_return;
        // While an upload is in flight a tick does nothing.
        if (!uploading_) sample();
    }
}

QCoro::Task<void> ScreenContextCapture::firstSample(CancellationToken token) {
    auto guard = guardOf(this);
    try {
        co_await clock_.sleep(kFirstSampleDelay, token);
    } catch (const Cancelled&) {
    }
    if (!guard || token.isCancelled()) co_return;
    sample();
}

void ScreenContextCapture::sample() {
    using K = Status::Kind;
    if (status_.kind() != K::watching && status_.kind() != K::pausedPeopleOnly) return;
    if (!latestImage_ || uploading_) return;
    if (blur_ == BlurMode::smart && mask_.isPaused()) {
        setStatus(Status::of(K::pausedPeopleOnly));
        return;
    }
    if (status_.kind() == K::pausedPeopleOnly) setStatus(Status::of(K::watching));

    std::optional<ActivityMask> mask;
    if (blur_ == BlurMode::smart) mask = mask_;
    const QImage image = *latestImage_;
    QImage toHash = image;
    if (mask && mask->isWarmedUp(clock_.now()) && !mask->activeCells().empty()) {
        // Moving cells (faces) painted out, so that only the still content counts as change.
        if (auto grey = FrameImage::hashImage(image, *mask)) toHash = *grey;
    }
    const auto hash = DHash::compute(toHash);
    if (!hash || hash->isDegenerate()) return;
    const qint64 clockMs = sampleClock();
    if (clockMs < 1500) return;
    if (!forceNext_) {
        if (lastKept_ && lastKept_->distance(*hash) <= 12) {
            candidate_.reset();
            return;
        }
        if (!candidate_ || candidate_->distance(*hash) > 3) {
            candidate_ = *hash;
            return;
        }
        if (clockMs - lastUploadMs_ <= 4999) return;
    }
    spawn(this, upload(image, *hash, clockMs, std::move(mask)), "screen frame upload");
}

QCoro::Task<void> ScreenContextCapture::upload(QImage image, DHash hash, qint64 clockMs, std::optional<ActivityMask> mask) {
    auto guard = guardOf(this);
    const QUuid generation = generation_;
    if (framesUploaded_ >= kFrameCap) {
        setStatus(Status::of(Status::Kind::capped));
        co_return;
    }
    const QDateTime now = clock_.now();
    const ActivityMask* maskPtr = mask ? &*mask : nullptr;
    const auto main = FrameImage::jpeg(image, kMaxStreamWidth, maskPtr, 0.8, now);
    if (!main) co_return;
    const auto thumb = FrameImage::jpeg(image, kThumbWidth, maskPtr, 0.7, now);
    if (!thumb) co_return;
    uploading_ = true;

    const QString capturedAt = QString::number(now.toMSecsSinceEpoch());
    const QString boundary =
        QStringLiteral("----PemmoMac") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QByteArray body;
    body += screenFrameFilePart(boundary, "file", QStringLiteral("screen-") + capturedAt + QStringLiteral(".jpg"), main->jpeg);
    body += screenFrameFilePart(boundary, "thumb", QStringLiteral("screen-") + capturedAt + QStringLiteral(".thumb.jpg"),
                                thumb->jpeg);
    // A field value that would break the body's structure (a line break in a session identifier)
    // is sent empty rather than spliced in.
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("captured_at_ms"), capturedAt},
        {QStringLiteral("phash"), hash.hex()},
        {QStringLiteral("live_session_id"), liveSessionId_.value_or(QString())},
        {QStringLiteral("source"), QStringLiteral("mac")},
        {QStringLiteral("blur"), rawValue(blur_)},
        {QStringLiteral("width"), QString::number(main->width)},
        {QStringLiteral("height"), QString::number(main->height)},
    };
    for (const auto& [name, value] : fields)
        if (!appendMultipartField(body, boundary, name, value)) (void)appendMultipartField(body, boundary, name, QString());
    body += "--" + boundary.toUtf8() + "--\r\n";

    APIClient::Request request(QStringLiteral("POST"),
                               QStringLiteral("/calendar/events/") + pathSegment(eventId_) + QStringLiteral("/screen-frames"));
    request.withBody(body, QStringLiteral("multipart/form-data; boundary=") + boundary);
    request.timeout = std::chrono::seconds(20);

    std::optional<APIError> httpError;
    std::optional<QString> otherError;
    bool accepted = false;
    try {
        co_await api_.send(std::move(request), true);
        accepted = true;
    } catch (const APIError& error) {
        if (error.kind() == APIError::Kind::Http) httpError = error;
        else otherError = error.localizedDescription();
    } catch (const Cancelled&) {
    } catch (const Failure& error) {
        otherError = error.localizedDescription();
    }
    if (!guard) co_return;
    uploading_ = false;
    const bool current = generation == generation_;
    if (accepted) {
        if (current) {
            markKept(hash, clockMs, thumb->jpeg);
            ++framesUploaded_;
            Q_EMIT changed();
        }
        co_return;
    }
    if (otherError) {
        pemmoWarning(logScreen) << "frame upload failed:" << Public(*otherError);
        co_return;
    }
    if (!httpError || !current) co_return;
    const auto json = parseJSON(httpError->body());
    const JSONValue detail = json ? (*json)[QStringLiteral("detail")] : JSONValue();
    const auto reason = detail.isObject() ? detail[QStringLiteral("reason")].stringValue() : detail.stringValue();
    switch (httpError->status()) {
    case 403:
        if (reason == QStringLiteral("disabled_by_admin")) {
            stop();
            setStatus(Status::of(Status::Kind::disabled));
            co_return;
        }
        break;
    case 409:
        markKept(hash, clockMs, thumb->jpeg);
        Q_EMIT changed();
        co_return;
    case 429:
        setStatus(Status::of(Status::Kind::capped));
        co_return;
    default:
        break;
    }
    pemmoWarning(logScreen) << "frame upload" << httpError->status();
}

void ScreenContextCapture::markKept(const DHash& hash, qint64 clockMs, const QByteArray& thumbnail) {
    lastKept_ = hash;
    candidate_.reset();
    forceNext_ = false;
    lastUploadMs_ = clockMs;
    lastUploadAt_ = clock_.now();
    QImage thumb;
    if (thumb.loadFromData(thumbnail, "JPEG")) lastThumbnail_ = thumb;
}

} // namespace pemmo
