#include "voice/WhisperPlayer.h"

#include <QtEndian>
#include <cmath>
#include <pulse/pulseaudio.h>

#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/audio/PulseContext.h"

namespace pemmo {

namespace {
std::optional<AudioOutputDevice> whisperDeviceOf(const PulseSink& sink) {
    if (sink.name.isEmpty() || sink.description.isEmpty()) return std::nullopt;
    return AudioOutputDevice{sink.name, sink.description, sink.index};
}
} // namespace

std::vector<AudioOutputDevice> audioOutputDevices(PulseContext& context) {
    std::vector<AudioOutputDevice> devices;
    const PulseContext::State state = context.state();
    for (const PulseSink& sink : state->sinks)
        if (auto device = whisperDeviceOf(sink)) devices.push_back(std::move(*device));
    return devices;
}

std::vector<AudioOutputDevice> audioOutputDevices() {
    return audioOutputDevices(PulseContext::shared());
}

std::optional<AudioOutputDevice> audioOutputDevice(PulseContext& context, quint32 deviceID) {
    const PulseContext::State state = context.state();
    const PulseSink* sink = state->sink(deviceID);
    return sink ? whisperDeviceOf(*sink) : std::nullopt;
}

std::optional<AudioOutputDevice> audioOutputDevice(PulseContext& context, const QString& uid) {
    if (uid.isEmpty()) return std::nullopt;
    const PulseContext::State state = context.state();
    const PulseSink* sink = state->sinkNamed(uid);
    return sink ? whisperDeviceOf(*sink) : std::nullopt;
}

// One answer on its own stream. The stream fields are touched on the server thread or under the
// loop lock; `done` and `settled` on the main thread only.
struct WhisperPlayer::Playback {
    explicit Playback(PulseContext& c) : context(c) {}
    ~Playback() {
        PulseContext::Lock lock(context);
        detach();
    }

    PulseContext& context;
    std::weak_ptr<Playback> self;
    std::vector<float> samples;
    size_t written = 0;
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;
    bool ended = false; // under the lock: the end has been posted
    AsyncEvent done;

    void settle() {
        if (!done.isSet()) done.set();
    }

    // Under the lock (server thread): tells the main thread once that the answer is over.
    void postEnd() {
        if (ended) return;
        ended = true;
        postToMain([weak = self] {
            if (auto playback = weak.lock()) playback->settle();
        });
    }

    static void onWrite(pa_stream* s, size_t nbytes, void* userdata) {
        auto* self = static_cast<Playback*>(userdata);
        const size_t left = (self->samples.size() - self->written) * sizeof(float);
        const size_t n = std::min(left, nbytes - nbytes % sizeof(float));
        if (n > 0) {
            pa_stream_write(s, self->samples.data() + self->written, n, nullptr, 0, PA_SEEK_RELATIVE);
            self->written += n / sizeof(float);
        }
        if (self->written >= self->samples.size() && !self->drain) {
            // All handed over: the drain starts a short answer and tells when it has been heard.
            pa_stream_set_write_callback(s, nullptr, nullptr);
            self->drain = pa_stream_drain(s, &Playback::onDrained, self);
        }
    }

    static void onDrained(pa_stream*, int, void* userdata) {
        auto* self = static_cast<Playback*>(userdata);
        if (self->drain) {
            pa_operation_unref(self->drain);
            self->drain = nullptr;
        }
        self->postEnd();
    }

    static void onState(pa_stream* s, void* userdata) {
        // A pinned stream whose sink went away is killed by the server: the answer ends there.
        const auto state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) static_cast<Playback*>(userdata)->postEnd();
    }

    bool start(const QString& sinkName, quint32 rate) {
        PulseContext::Lock lock(context);
        pa_context* c = context.context();
        if (!c || pa_context_get_state(c) != PA_CONTEXT_READY) return false;
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, rate, 1};
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pemmo");
        stream = pa_stream_new_with_proplist(c, "Oru answer", &format, nullptr, props);
        pa_proplist_free(props);
        if (!stream) return false;
        pa_stream_set_state_callback(stream, &Playback::onState, this);
        pa_stream_set_write_callback(stream, &Playback::onWrite, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(100 * 1000, &format));
        attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
        const QByteArray sink = sinkName.toUtf8();
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream, sink.constData(), &attr, flags, nullptr, nullptr) < 0) {
            detach();
            return false;
        }
        return true;
    }

    // Under the lock: no callback runs for this answer after it returns.
    void detach() {
        releasePlayback(stream, drain);
    }
};

WhisperPlayer::WhisperPlayer(PulseContext& context) : context_(context) {}

WhisperPlayer::WhisperPlayer() : WhisperPlayer(PulseContext::shared()) {}

WhisperPlayer::~WhisperPlayer() {
    cutShort();
}

std::optional<std::vector<float>> WhisperPlayer::makeBuffer(const QByteArray& pcm16) {
    if (pcm16.size() <= 1) return std::nullopt;
    const qsizetype frames = pcm16.size() / 2;
    if (frames > qsizetype(0xffffffffu)) return std::nullopt;
    std::vector<float> samples(static_cast<size_t>(frames));
    const auto* bytes = reinterpret_cast<const uchar*>(pcm16.constData());
    for (qsizetype i = 0; i < frames; ++i)
        samples[size_t(i)] = float(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32768.0f;
    return samples;
}

void WhisperPlayer::stop(const std::shared_ptr<Playback>& playback) {
    {
        PulseContext::Lock lock(context_);
        playback->detach();
    }
    if (current_ != playback) return;
    current_.reset();
    if (isPlaying_) {
        isPlaying_ = false;
        Q_EMIT changed();
    }
}

void WhisperPlayer::cutShort() {
    if (!current_) return;
    const std::shared_ptr<Playback> playback = current_;
    stop(playback);
    playback->settle();
}

QCoro::Task<void> WhisperPlayer::play(QByteArray pcm16, double sampleRate, std::optional<QString> deviceUID) {
    cutShort();
    if (!deviceUID || deviceUID->isEmpty()) co_return;
    auto guard = guardOf(this);
    if (!context_.state()->synced) {
        co_await context_.waitUntilSynced(std::chrono::seconds(2));
        if (!guard) co_return;
    }
    const std::optional<AudioOutputDevice> device = audioOutputDevice(context_, *deviceUID);
    if (!device) co_return;
    if (!(sampleRate > 0) || sampleRate > PA_RATE_MAX) co_return;
    std::optional<std::vector<float>> samples = makeBuffer(pcm16);
    if (!samples) co_return;

    auto playback = std::make_shared<Playback>(context_);
    playback->self = playback;
    playback->samples = std::move(*samples);
    if (!playback->start(device->id, quint32(std::lround(sampleRate)))) {
        pemmoCritical(logLive) << "Whisper playback could not start:" << Public(device->id);
        co_return;
    }
    // A play that was waiting on the server above may have been overtaken by a newer one.
    cutShort();
    current_ = playback;
    isPlaying_ = true;
    Q_EMIT changed();
    co_await playback->done;
    if (!guard) co_return;
    // Only this play's own stream: a newer play has its own and is left alone.
    stop(playback);
}

} // namespace pemmo
