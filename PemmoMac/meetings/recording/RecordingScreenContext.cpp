// The screen-context capture of a Mac recording: when it runs, and what the live session hears.
#include <memory>

#include "capture/ScreenContextCapture.h"
#include "foundation/JSONValue.h"
#include "live/LiveSessionClient.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/UserDefaults.h"

namespace pemmo {

void RecordingCoordinator::setScreenContextEnabled(bool enabled) {
    if (enabled != screenContextEnabled_) {
        screenContextEnabled_ = enabled;
        Q_EMIT changed();
    }
    defaults_.set(kScreenEnabledKey, enabled);
    applyScreenContext();
}

void RecordingCoordinator::applyScreenContext() {
    if (method_ != CaptureMethod::mac || phase_.kind() != Phase::Kind::live || !event_) return;
    const auto& readiness = calendar_.readiness();
    const bool allowed = !readiness || readiness->screenContextAvailable.value_or(true);
    if (!screenContextEnabled_ || !allowed || isPaused() || changingCapture_) {
        dropScreenContext();
        sendScreenContextState();
        return;
    }
    if (!screen_) {
        // Anything but "full" blurs what moves (faces) only.
        const QString raw = defaults_.string(kScreenBlurKey).value_or(QString());
        const auto blur = ScreenContextCapture::blurModeFromRaw(raw) == ScreenContextCapture::BlurMode::full
                              ? ScreenContextCapture::BlurMode::full
                              : ScreenContextCapture::BlurMode::smart;
        ScreenContextCaptureOptions options = options_.screenCapture ? *options_.screenCapture : ScreenContextCaptureOptions{};
        if (!options.clock) options.clock = &clock_;
        screen_ = std::make_unique<ScreenContextCapture>(api_, event_->eventId, live_->sessionId(), platform_, blur,
                                                         std::move(options));
        connect(screen_.get(), &ScreenContextCapture::changed, this, &RecordingCoordinator::screenContextChanged,
                Qt::QueuedConnection);
        screen_->start();
        Q_EMIT changed();
    }
    sendScreenContextState();
}

void RecordingCoordinator::pauseScreenAndVideo() {
    dropScreenContext();
    pauseVideo();
}

void RecordingCoordinator::dropScreenContext() {
    if (!screen_) return;
    screen_->disconnect(this);
    screen_->stop();
    screen_.reset();
    Q_EMIT changed();
}

void RecordingCoordinator::screenContextChanged() {
    Q_EMIT changed();
    sendScreenContextState();
}

void RecordingCoordinator::sendScreenContextState() {
    const bool watching = screen_ && screen_->status().kind() == ScreenContextCapture::Status::Kind::watching;
    live_->send(JSONValue::object({{QStringLiteral("type"), JSONValue(QStringLiteral("screen_context_state"))},
                                   {QStringLiteral("watching"), JSONValue(watching)}}));
}

} // namespace pemmo
