#include "platform/audio/SoundPlayer.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <pulse/pulseaudio.h>
#include <vector>

#include "platform/Log.h"
#include "platform/audio/PulseContext.h"

namespace pemmo {

std::optional<WavePcm> readWave(const QByteArray& wave) {
    const auto* bytes = reinterpret_cast<const uchar*>(wave.constData());
    const qsizetype size = wave.size();
    if (size < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE") return std::nullopt;
    std::optional<WavePcm> pcm;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= size) {
        const QByteArray id = wave.mid(at, 4);
        const quint32 length = qFromLittleEndian<quint32>(bytes + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (length < 16 || body + 16 > size) return std::nullopt;
            const quint16 format = qFromLittleEndian<quint16>(bytes + body);
            const quint16 channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(bytes + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(bytes + body + 14);
            if (format != 1 || bits != 16 || channels < 1 || channels > 2 || rate == 0 || rate > PA_RATE_MAX)
                return std::nullopt;
            pcm = WavePcm{rate, quint8(channels), {}};
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return std::nullopt;
            const qsizetype available = std::min<qsizetype>(qsizetype(length), size - body);
            const qsizetype frameBytes = 2 * pcm->channels;
            pcm->samples = wave.mid(body, available - available % frameBytes);
            return pcm;
        }
        // Chunks are padded to an even length.
        at = body + qsizetype(length) + (length & 1);
    }
    return std::nullopt;
}

namespace {

// One sound on its stream. Touched on the server thread or under the loop lock.
struct SoundPlayerSound {
    QByteArray samples;
    qsizetype written = 0;
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;
    std::atomic<bool> finished{false};

    static void onWrite(pa_stream* s, size_t nbytes, void* userdata) {
        auto* self = static_cast<SoundPlayerSound*>(userdata);
        const qsizetype left = self->samples.size() - self->written;
        const qsizetype n = std::min<qsizetype>(left, qsizetype(nbytes));
        if (n > 0) {
            pa_stream_write(s, self->samples.constData() + self->written, size_t(n), nullptr, 0, PA_SEEK_RELATIVE);
            self->written += n;
        }
        if (self->written >= self->samples.size() && !self->drain) {
            // All handed over: a short sound may not fill the start-up buffer, and the drain
            // starts it as well as telling when it has been heard.
            pa_stream_set_write_callback(s, nullptr, nullptr);
            self->drain = pa_stream_drain(s, &SoundPlayerSound::onDrained, self);
        }
    }

    static void onDrained(pa_stream*, int, void* userdata) {
        auto* self = static_cast<SoundPlayerSound*>(userdata);
        if (self->drain) {
            pa_operation_unref(self->drain);
            self->drain = nullptr;
        }
        self->finished = true;
    }

    static void onState(pa_stream* s, void* userdata) {
        auto* self = static_cast<SoundPlayerSound*>(userdata);
        const auto state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) self->finished = true;
    }

    // Under the loop lock: no callback runs for this sound after it returns.
    void detach() {
        const bool playing = stream != nullptr;
        releasePlayback(stream, drain);
        if (playing) finished = true;
    }
};

} // namespace

struct SoundPlayer::Impl {
    explicit Impl(PulseContext& c) : context(c) {}
    PulseContext& context;
    std::vector<std::unique_ptr<SoundPlayerSound>> sounds; // under the loop lock
};

SoundPlayer::SoundPlayer(PulseContext& context) : impl_(std::make_unique<Impl>(context)) {}

SoundPlayer::~SoundPlayer() {
    PulseContext::Lock lock(impl_->context);
    for (auto& sound : impl_->sounds) sound->detach();
    impl_->sounds.clear();
}

bool SoundPlayer::play(const QByteArray& wave, const QString& streamName) {
    std::optional<WavePcm> pcm = readWave(wave);
    if (!pcm || pcm->samples.isEmpty()) return false;
    PulseContext::Lock lock(impl_->context);
    auto& sounds = impl_->sounds;
    for (auto& sound : sounds)
        if (sound->finished) sound->detach();
    std::erase_if(sounds, [](const auto& sound) { return !sound->stream; });

    pa_context* c = impl_->context.context();
    if (!c || pa_context_get_state(c) != PA_CONTEXT_READY) return false;
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, pcm->rate, pcm->channels};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pemmo");
    pa_stream* stream = pa_stream_new_with_proplist(c, streamName.toUtf8().constData(), &sampleFormat, nullptr, props);
    pa_proplist_free(props);
    if (!stream) {
        pemmoInfo(logApp) << "sound stream refused:" << Public(pa_strerror(pa_context_errno(c)));
        return false;
    }
    auto sound = std::make_unique<SoundPlayerSound>();
    sound->samples = std::move(pcm->samples);
    sound->stream = stream;
    pa_stream_set_state_callback(stream, &SoundPlayerSound::onState, sound.get());
    pa_stream_set_write_callback(stream, &SoundPlayerSound::onWrite, sound.get());
    // A short alert should be heard at once: ask for a small buffer instead of the server's
    // default of about two seconds (which would also hold the stream open that long).
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(80 * 1000, &sampleFormat));
    attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        pemmoInfo(logApp) << "sound stream could not start:" << Public(pa_strerror(pa_context_errno(c)));
        sound->detach();
        return false;
    }
    sounds.push_back(std::move(sound));
    return true;
}

int SoundPlayer::listedCount() const {
    PulseContext::Lock lock(impl_->context);
    return int(impl_->sounds.size());
}

int SoundPlayer::playingCount() const {
    PulseContext::Lock lock(impl_->context);
    return int(std::count_if(impl_->sounds.begin(), impl_->sounds.end(), [](const auto& s) { return !s->finished; }));
}

} // namespace pemmo
