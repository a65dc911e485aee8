#include "capture/VideoCaptureController.h"

#include <QDir>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <utility>

#include "capture/APIVideoTransport.h"
#include "capture/ScreenCastVideoWindow.h"
#include "capture/VideoManifest.h"
#include "capture/VideoSpool.h"
#include "foundation/APIClient.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

namespace {

bool videoControllerEnds(const VideoRecorder::State& state) {
    using Kind = VideoRecorder::State::Kind;
    switch (state.kind()) {
    case Kind::off:
    case Kind::stopped:
    case Kind::saved:
    case Kind::uploaded:
    case Kind::failed: return true;
    default: return false;
    }
}

} // namespace

VideoCaptureController::VideoCaptureController(APIClient& api, Options options, QObject* parent)
    : QObject(parent), api_(api), options_(std::move(options)) {
    backend_ = options_.backend ? *options_.backend : desktopBackend();
    root_ = options_.root.isEmpty() ? VideoSpool::defaultRoot() : options_.root;
    if (options_.tuning) {
        tuning_ = *options_.tuning;
        if (!tuning_.prepare) tuning_.prepare = backend_.prepare;
    } else {
        tuning_ = VideoUploadJob::Tuning::standard(backend_.prepare);
    }
}

VideoCaptureController::VideoCaptureController(APIClient& api, QObject* parent)
    : VideoCaptureController(api, Options(), parent) {}

VideoCaptureController::~VideoCaptureController() {
    cancelPlan();
    // As at a quit: uploads cancelled, spools kept for the next start; nothing reports any more.
    if (current_) {
        current_->onState = {};
        current_->shutdown();
    }
    for (auto& [key, recorder] : finishing_) {
        recorder->onState = {};
        recorder->shutdown();
    }
}

QString VideoCaptureController::decisionName(VideoCaptureDecision decision) {
    switch (decision) {
    case VideoCaptureDecision::unavailable: return QStringLiteral("unavailable");
    case VideoCaptureDecision::switchedOff: return QStringLiteral("switchedOff");
    case VideoCaptureDecision::notetakerRecording: return QStringLiteral("notetakerRecording");
    case VideoCaptureDecision::needsScreenRecording: return QStringLiteral("needsScreenRecording");
    case VideoCaptureDecision::formatNotAccepted: return QStringLiteral("formatNotAccepted");
    case VideoCaptureDecision::ready: return QStringLiteral("ready");
    }
    return {};
}

VideoCaptureDecision VideoCaptureController::decide(const std::optional<VideoCaptureConfig>& config,
                                                    bool capturedHere,
                                                    const std::function<bool()>& screenRecordingGranted) {
    if (!config || !config->available) return VideoCaptureDecision::unavailable;
    if (!config->enabled) return VideoCaptureDecision::switchedOff;
    if (!config->preference) return VideoCaptureDecision::switchedOff;
    if (!capturedHere) return VideoCaptureDecision::notetakerRecording;
    if (!config->acceptsMP4()) return VideoCaptureDecision::formatNotAccepted;
    // Asked last: on X11 it is a round trip to the display.
    if (!screenRecordingGranted || !screenRecordingGranted()) return VideoCaptureDecision::needsScreenRecording;
    return VideoCaptureDecision::ready;
}

VideoCaptureDecision VideoCaptureController::decide(const std::optional<VideoCaptureConfig>& config,
                                                    bool capturedHere) const {
    if (options_.screenRecordingGranted) return decide(config, capturedHere, options_.screenRecordingGranted);
    return decide(config, capturedHere, [] { return screenCaptureGranted(); });
}

VideoCaptureController::Size VideoCaptureController::planSize(double width, double height, double pixelsPerUnit) {
    if (!(width >= 1) || !(height >= 1)) return kDefaultSize;
    const double w = std::max(pixelsPerUnit * width, 2.0);
    const double h = std::max(pixelsPerUnit * height, 2.0);
    const double scale = std::min({720.0 / h, 1280.0 / w, 1.0});
    const auto side = [](double value) {
        qint64 pixels = qint64(std::floor(value));
        if (pixels < 3) pixels = 2;
        return int(pixels - pixels % 2);
    };
    return {side(w * scale), side(h * scale)};
}

std::optional<VideoRecorder::State> VideoCaptureController::savedState(const QString& key) const {
    const auto it = savedStates_.find(key);
    if (it == savedStates_.end()) return std::nullopt;
    return it->second;
}

void VideoCaptureController::setLiveState(VideoRecorder::State state) {
    if (state == liveState_) return;
    liveState_ = state;
    Q_EMIT changed();
}

void VideoCaptureController::setLiveWithoutShare(bool without) {
    if (liveWithoutShare_ == without) return;
    liveWithoutShare_ = without;
    Q_EMIT changed();
}

void VideoCaptureController::cancelPlan() {
    if (planTask_) planTask_->cancel();
    planTask_.reset();
}

QDateTime VideoCaptureController::now() const {
    return options_.clock ? options_.clock->now() : QDateTime::currentDateTimeUtc();
}

std::shared_ptr<VideoUploadTransport> VideoCaptureController::newTransport() const {
    if (options_.makeTransport) return options_.makeTransport();
    return std::make_shared<APIVideoTransport>(api_, APIVideoTransport::makeStorageSession());
}

// ---- Planning.

void VideoCaptureController::plan(const std::optional<VideoCaptureConfig>& config, bool capturedHere,
                                  std::optional<MeetingLink::Platform> platform) {
    cancelPlan();
    plannedSize_.reset();
    if (decide(config, capturedHere) != VideoCaptureDecision::ready || !options_.capturesWindow) return;
    if (!backend_.findWindow) return;
    CancellationToken token;
    planTask_ = token;
    spawn(this, runPlan(QPointer<VideoCaptureController>(this), platform, token), "video plan");
}

QCoro::Task<void> VideoCaptureController::runPlan(QPointer<VideoCaptureController> self,
                                                  std::optional<MeetingLink::Platform> platform,
                                                  CancellationToken token) {
    auto find = self->backend_.findWindow;
    const double pixelsPerUnit = self->backend_.pixelsPerUnit;
    const std::optional<QSizeF> frame = co_await find(platform);
    if (!self || token.isCancelled()) co_return;
    self->planTask_.reset();
    if (!frame) co_return;
    self->plannedSize_ = planSize(frame->width(), frame->height(), pixelsPerUnit);
    pemmoInfo(logCapture) << "video planned:" << Public(self->plannedSize_->width) << "x"
                          << Public(self->plannedSize_->height);
}

// ---- One recording.

std::shared_ptr<VideoRecorder::Core> VideoCaptureController::start(
    const std::optional<VideoCaptureConfig>& config, bool capturedHere, const QString& eventId,
    const std::optional<QString>& streamId, const std::optional<QString>& ownerId,
    const std::optional<QString>& liveSessionId, std::optional<MeetingLink::Platform> platform) {
    cancelPlan();
    if (auto previous = std::exchange(current_, nullptr)) {
        previous->onState = {};
        previous->discard();
    }
    setLiveState(VideoRecorder::State::Kind::off);
    const VideoCaptureDecision decision = decide(config, capturedHere);
    // Switched on, but nothing to film: the person is told while the recording runs.
    setLiveWithoutShare(decision == VideoCaptureDecision::needsScreenRecording);
    if (decision != VideoCaptureDecision::ready) {
        pemmoInfo(logCapture) << "no meeting video:" << Public(decisionName(decision));
        return nullptr;
    }
    const Size size = plannedSize_.value_or(kDefaultSize);

    VideoManifest manifest;
    manifest.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    manifest.ownerId = ownerId;
    manifest.eventId = eventId;
    manifest.streamId = streamId;
    manifest.liveSessionId = liveSessionId;
    manifest.createdAt = now();
    manifest.stage = VideoManifest::Stage::Capturing;
    manifest.width = size.width;
    manifest.height = size.height;
    auto spool = VideoSpool::create(manifest, root_);
    if (!spool) {
        pemmoWarning(logCapture) << "video spool not created:" << Reason(spool.error().localizedDescription());
        return nullptr;
    }
    WriterSettings settings;
    settings.width = size.width;
    settings.height = size.height;
    std::expected<std::shared_ptr<VideoRecorder::Core>, QString> core =
        backend_.makeCore ? backend_.makeCore((*spool)->capturePath(), settings)
                          : std::unexpected(QStringLiteral("no video writer"));
    if (!core || !*core) {
        pemmoWarning(logCapture) << "video writer not created:"
                                 << Reason(core ? QStringLiteral("the backend made no core") : core.error());
        (*spool)->remove();
        return nullptr;
    }
    auto recorder = VideoRecorder::make(*spool, newTransport(), tuning_, backend_.makeWindow);
    recorder->attachCore(*core);
    recorder->setState(VideoRecorder::State::Kind::searching);
    if (options_.capturesWindow) recorder->startWindowCapture(platform, size.width, size.height);
    current_ = recorder;
    setLiveState(recorder->state());
    QPointer<VideoCaptureController> self(this);
    std::weak_ptr<VideoRecorder> weak = recorder;
    recorder->onState = [self, weak](const VideoRecorder::State& state) {
        if (self) self->currentStateChanged(weak, state);
    };
    return recorder->core();
}

void VideoCaptureController::currentStateChanged(const std::weak_ptr<VideoRecorder>& recorder,
                                                 const VideoRecorder::State& state) {
    if (!current_ || current_ != recorder.lock()) return;
    setLiveState(state);
}

void VideoCaptureController::resume() {
    if (!current_ || current_->state().kind() != VideoRecorder::State::Kind::paused) return;
    current_->resume();
}

void VideoCaptureController::setLiveSessionId(const QString& liveSessionId) {
    if (!current_) return;
    current_->spool()->update([&](VideoManifest& m) { m.liveSessionId = liveSessionId; });
}

void VideoCaptureController::finish(const QString& key, const std::optional<QString>& liveSessionId) {
    setLiveWithoutShare(false);
    std::shared_ptr<VideoRecorder> recorder = std::exchange(current_, nullptr);
    if (!recorder) return;
    setLiveState(VideoRecorder::State::Kind::off);
    using Kind = VideoRecorder::State::Kind;
    const Kind kind = recorder->state().kind();
    if (kind != Kind::searching && kind != Kind::recording && kind != Kind::paused) {
        // Nothing to keep: a capture that failed already removed its spool.
        recorder->onState = {};
        return;
    }
    watchFinishing(key, recorder);
    recorder->stop(liveSessionId);
}

void VideoCaptureController::watchFinishing(const QString& key, const std::shared_ptr<VideoRecorder>& recorder) {
    if (auto replaced = finishing_.find(key); replaced != finishing_.end() && replaced->second != recorder)
        replaced->second->onState = {};
    finishing_[key] = recorder;
    QPointer<VideoCaptureController> self(this);
    std::weak_ptr<VideoRecorder> weak = recorder;
    recorder->onState = [self, key, weak](const VideoRecorder::State& state) {
        if (self) self->finishingStateChanged(key, weak, state);
    };
}

void VideoCaptureController::finishingStateChanged(const QString& key, const std::weak_ptr<VideoRecorder>& recorder,
                                                   const VideoRecorder::State& state) {
    const auto it = finishing_.find(key);
    if (it == finishing_.end() || it->second != recorder.lock()) return;
    if (state.kind() == VideoRecorder::State::Kind::off) savedStates_.erase(key);
    else savedStates_[key] = state;
    if (videoControllerEnds(state)) {
        it->second->onState = {};
        finishing_.erase(it);
    }
    Q_EMIT changed();
}

void VideoCaptureController::recordingSaved(const QString& key, const QString& recordingId) {
    const auto it = finishing_.find(key);
    if (it != finishing_.end()) it->second->recordingSaved(recordingId);
}

void VideoCaptureController::stop() {
    cancelPlan();
    setLiveWithoutShare(false);
    if (auto recorder = std::exchange(current_, nullptr)) {
        recorder->onState = {};
        recorder->discard();
    }
    setLiveState(VideoRecorder::State::Kind::off);
}

void VideoCaptureController::keepStopping(const std::shared_ptr<VideoRecorder>& recorder) {
    if (!recorder->job()) return;
    std::shared_ptr<VideoUploadJob::Handle> handle = recorder->job()->start();
    if (!handle->outcome()) stopping_[recorder->spool()->directory()] = {recorder->spool(), handle};
}

void VideoCaptureController::stopAll() {
    cancelPlan();
    if (auto recorder = std::exchange(current_, nullptr)) {
        recorder->onState = {};
        recorder->shutdown();
    }
    liveState_ = VideoRecorder::State::Kind::off;
    for (auto& [key, recorder] : finishing_) {
        recorder->onState = {};
        recorder->shutdown();
        keepStopping(recorder);
    }
    finishing_.clear();
    savedStates_.clear();
    Q_EMIT changed();
}

void VideoCaptureController::recoverPending(const QString& ownerId) {
    const std::vector<std::shared_ptr<VideoSpool>> spools = VideoSpool::sweep(root_, now());
    std::erase_if(stopping_, [](const auto& entry) { return entry.second.handle->outcome().has_value(); });
    for (std::shared_ptr<VideoSpool> spool : spools) {
        std::shared_ptr<VideoUploadJob::Handle> previous;
        if (const auto it = stopping_.find(spool->directory()); it != stopping_.end()) {
            spool = it->second.spool;
            previous = it->second.handle;
        }
        const VideoManifest manifest = spool->manifest();
        if (!manifest.ownerId || *manifest.ownerId != ownerId) continue;
        const QString key = manifest.streamId.value_or(manifest.id);
        if (finishing_.contains(key)) continue;
        if (current_ && current_->id() == manifest.id) continue;
        auto recorder = VideoRecorder::make(spool, newTransport(), tuning_, backend_.makeWindow);
        recorder->ended_ = true; // no capture follows
        watchFinishing(key, recorder);
        pemmoInfo(logCapture) << "resuming a meeting video from an earlier run, stage"
                              << Public(VideoManifest::stageText(manifest.stage));
        if (!previous) {
            recorder->startUpload();
            continue;
        }
        recorder->setState(VideoRecorder::State::saving(0));
        spawn(this, uploadAfter(QPointer<VideoCaptureController>(this), key, recorder, previous), "video upload resume");
    }
}

QCoro::Task<void> VideoCaptureController::uploadAfter(QPointer<VideoCaptureController> self, QString key,
                                                      std::weak_ptr<VideoRecorder> recorder,
                                                      std::shared_ptr<VideoUploadJob::Handle> previous) {
    co_await previous->result();
    auto resumed = recorder.lock();
    if (!self || !resumed) co_return;
    const auto it = self->finishing_.find(key);
    if (it != self->finishing_.end() && it->second == resumed) resumed->startUpload();
}

} // namespace pemmo
