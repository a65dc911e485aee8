#include "platform/audio/PulseCapture.h"

#include <QHash>
#include <QStringList>
#include <QMetaObject>
#include <QAbstractEventDispatcher>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <pulse/pulseaudio.h>

#include "platform/Async.h"
#include "platform/Log.h"

namespace pemmo {

QString PulseCaptureTarget::key() const {
    if (sinkInput == PA_INVALID_INDEX) return QStringLiteral("src:") + source;
    return QStringLiteral("si:%1@%2").arg(sinkInput).arg(sink);
}

namespace {
constexpr int kMaxFailuresPerTarget = 3;
constexpr std::chrono::seconds kStartTimeout{5};
// A stream's latest block tells where the mix's time line is for this long after it came.
constexpr std::chrono::milliseconds kFreshBlock{500};
} // namespace

struct PulseCapture::Impl : std::enable_shared_from_this<PulseCapture::Impl> {
    struct Slot {
        Impl* owner = nullptr;
        PulseCaptureTarget target;
        pa_stream* stream = nullptr;
        // With separateConnections: the slot's own connection (on the capture connection's loop),
        // on which `stream` is made once it is ready.
        pa_context* connection = nullptr;
        bool initial = false; // opened by start(), which waits for it
        bool ready = false;
        // The ring, guarded by Impl::dataMutex.
        std::vector<float> ring;
        std::size_t head = 0;  // in samples
        std::size_t count = 0; // in samples
        bool live = false;     // has delivered at least once
        bool idle = false;     // went quiet while others played
        bool ended = false;    // its playing stream ended: no stream, the ring is read out first
        bool quiet = false;    // its playing stream is paused (corked) in the watching mirror
        std::chrono::steady_clock::time_point lastWrite{}; // when its latest block came
    };

    // Start waiting: filled on the server thread (under the loop lock), read by start() after the
    // wake-up.
    struct StartWait : std::enable_shared_from_this<StartWait> {
        QThread* thread = QThread::currentThread();
        AsyncEvent event; // the waiting thread only
        std::atomic<bool> done{false};
        int pending = 0;
        int error = 0;
        bool cancelled = false;
        // Marks the wait done, once. With `now` on the waiting thread the start resumes inside
        // this call (nothing is left for an event loop that may not run again); otherwise the
        // wake-up is a posted call, which finds nothing to do when the start has ended meanwhile.
        void wake(bool now = false) {
            if (done.exchange(true)) return;
            if (now && QThread::currentThread() == thread) {
                event.set();
                return;
            }
            QObject* home = QAbstractEventDispatcher::instance(thread);
            if (!home) return;
            std::weak_ptr<StartWait> weak = weak_from_this();
            QMetaObject::invokeMethod(home, [weak] {
                if (auto w = weak.lock()) w->event.set();
            }, Qt::QueuedConnection);
        }
    };

    PulseContext& context;
    // Follow mode: the connection whose mirror decides what is recorded (see watcher()); the
    // streams themselves are on `context`. Set by start().
    PulseContext* watch = nullptr;
    Options options;
    Resolver resolver;
    // Every record stream on a connection of its own (a following capture on PipeWire's server;
    // see the top of the header), to the server the capture connection is on. Set by start().
    bool separateConnections = false;
    QByteArray server;
    bool open = false;   // between start() and close()
    bool lost = false;   // onLost was reported for this start
    quint64 generation = 0; // bumped by close(), so a start overtaken by it gives up
    CancellationToken closing; // cancelled (and replaced) by close(): ends a start's wait for the server
    quint64 listener = 0;
    quint64 watchListener = 0; // on `watch`, when that is another connection
    std::vector<std::unique_ptr<Slot>> slots; // touched under the loop lock (and dataMutex for rings)
    // paceOutputs: the peak stream on each output's monitor, by monitor source name (loop lock).
    std::vector<std::pair<QString, pa_stream*>> pacers;
    QHash<QString, int> failures;
    std::shared_ptr<StartWait> startWait;

    mutable std::mutex dataMutex;
    std::atomic<bool> signalled{false};
    std::atomic<bool> recordedAny{false};
    std::function<void()> onData;
    std::function<void(int)> onLost;
    std::function<void()> onSuspended;

    explicit Impl(PulseContext& c) : context(c), watch(&c) {}

    PulseContext::State watchState() const { return watch->state(); }

    // The streams' own connection, when another one decides what is recorded: only its loss
    // matters here.
    void watchConnection(const PulseServerState& state) {
        if (open && !state.connected) reportLost(PA_ERR_CONNECTIONTERMINATED);
    }

    std::size_t ringCapacity() const {
        // Four seconds of audio: the consumer normally drains within one wake-up, but some sources
        // hand over two seconds at once, and a busy machine may keep the consumer from running
        // while the next block arrives.
        return std::size_t(options.format.rate) * options.format.channels * 4;
    }

    // Under the loop lock. With separate connections the slot's stream is made once its own
    // connection is ready; a failure of either comes to failed(), as a stream's failure does.
    Slot* openSlot(const PulseCaptureTarget& target, bool initial, int* error) {
        pa_context* c = context.context();
        if (!c || pa_context_get_state(c) != PA_CONTEXT_READY) {
            *error = PA_ERR_CONNECTIONREFUSED;
            return nullptr;
        }
        auto slot = std::make_unique<Slot>();
        slot->owner = this;
        slot->target = target;
        slot->initial = initial;
        slot->ring.assign(ringCapacity(), 0.0f);
        if (separateConnections) {
            pa_proplist* props = pa_proplist_new();
            pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pemmo");
            pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "app.pemmo.mac");
            slot->connection = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(context.mainloop()), "Pemmo", props);
            pa_proplist_free(props);
            if (!slot->connection) {
                *error = PA_ERR_INTERNAL;
                return nullptr;
            }
            pa_context_set_state_callback(slot->connection, &Impl::onConnectionState, slot.get());
            if (pa_context_connect(slot->connection, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                                   nullptr) < 0) {
                *error = pa_context_errno(slot->connection);
                detach(*slot);
                return nullptr;
            }
        } else if (!connectStream(*slot, c, error)) {
            detach(*slot);
            return nullptr;
        }
        Slot* raw = slot.get();
        {
            std::lock_guard lock(dataMutex);
            slots.push_back(std::move(slot));
        }
        return raw;
    }

    // Under the loop lock: the slot's record stream on `c`.
    bool connectStream(Slot& slot, pa_context* c, int* error) {
        pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, options.format.rate, options.format.channels};
        pa_stream* s = pa_stream_new(c, options.streamName.toUtf8().constData(), &sampleFormat, nullptr);
        if (!s) {
            *error = pa_context_errno(c);
            return false;
        }
        slot.stream = s;
        if (slot.target.sinkInput != PA_INVALID_INDEX) pa_stream_set_monitor_stream(s, slot.target.sinkInput);
        pa_stream_set_state_callback(s, &Impl::onState, &slot);
        pa_stream_set_read_callback(s, &Impl::onRead, &slot);
        pa_stream_set_suspended_callback(s, &Impl::onSuspend, &slot);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(pa_usec_t(options.fragment.count()) * 1000, &sampleFormat));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED |
                                                    (options.dontMove ? PA_STREAM_DONT_MOVE : 0));
        const QByteArray dev = slot.target.source.toUtf8();
        if (pa_stream_connect_record(s, dev.isEmpty() ? nullptr : dev.constData(), &attr, flags) < 0) {
            *error = pa_context_errno(c);
            return false;
        }
        return true;
    }

    // A slot's own connection (server thread): once ready its stream is made; a connection that
    // fails first fails the slot as its stream would have.
    static void onConnectionState(pa_context* c, void* u) {
        auto* slot = static_cast<Slot*>(u);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            if (slot->stream) return;
            int error = 0;
            if (!slot->owner->connectStream(*slot, c, &error)) slot->owner->failed(slot, error ? error : PA_ERR_UNKNOWN);
            return;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Reported here, once: the stream, which fails with its connection, is told nothing.
            if (slot->stream) {
                pa_stream_set_state_callback(slot->stream, nullptr, nullptr);
                pa_stream_set_read_callback(slot->stream, nullptr, nullptr);
            }
            slot->owner->failed(slot, pa_context_errno(c) ? pa_context_errno(c) : PA_ERR_CONNECTIONTERMINATED);
            return;
        default:
            return;
        }
    }

    // Under the loop lock: silence the stream's callbacks and let it go.
    static void detach(Slot& slot) {
        if (slot.stream) {
            pa_stream_set_state_callback(slot.stream, nullptr, nullptr);
            pa_stream_set_read_callback(slot.stream, nullptr, nullptr);
            pa_stream_set_suspended_callback(slot.stream, nullptr, nullptr);
            const auto st = pa_stream_get_state(slot.stream);
            if (st == PA_STREAM_READY || st == PA_STREAM_CREATING) pa_stream_disconnect(slot.stream);
            pa_stream_unref(slot.stream);
            slot.stream = nullptr;
        }
        if (slot.connection) {
            pa_context_set_state_callback(slot.connection, nullptr, nullptr);
            pa_context_disconnect(slot.connection);
            pa_context_unref(slot.connection);
            slot.connection = nullptr;
        }
    }

    // Under the loop lock: the stream goes, what its ring holds is still read.
    void endSlot(Slot* slot) {
        detach(*slot);
        std::lock_guard lock(dataMutex);
        slot->ended = true;
    }

    void removeSlot(Slot* slot) {
        detach(*slot);
        std::lock_guard lock(dataMutex);
        std::erase_if(slots, [slot](const auto& p) { return p.get() == slot; });
    }

    // Under the loop lock: a peak stream on `monitor`, 25 readings a second, whose readings are
    // dropped. Its one-reading fragments ask the output for a latency of a few tens of
    // milliseconds, so the output renders new streams in small steps. Best effort: an output
    // without one only loses the start of new streams, as before.
    void openPacer(const QString& monitor) {
        pa_context* c = context.context();
        if (!c || pa_context_get_state(c) != PA_CONTEXT_READY) return;
        const pa_sample_spec peaks{PA_SAMPLE_FLOAT32LE, 25, 1};
        pa_stream* s = pa_stream_new(c, options.streamName.toUtf8().constData(), &peaks, nullptr);
        if (!s) return;
        pa_stream_set_read_callback(s, &Impl::onPacerRead, nullptr);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = sizeof(float);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY |
                                                          PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if (pa_stream_connect_record(s, monitor.toUtf8().constData(), &attr, flags) < 0) {
            pa_stream_set_read_callback(s, nullptr, nullptr);
            pa_stream_unref(s);
            return;
        }
        pacers.emplace_back(monitor, s);
    }

    static void closePacer(pa_stream* s) {
        pa_stream_set_read_callback(s, nullptr, nullptr);
        const auto st = pa_stream_get_state(s);
        if (st == PA_STREAM_READY || st == PA_STREAM_CREATING) pa_stream_disconnect(s);
        pa_stream_unref(s);
    }

    static void onPacerRead(pa_stream* s, size_t, void*) {
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) pa_stream_drop(s);
    }

    // Under the loop lock: one pacer on every output's monitor, none on outputs that are gone.
    void pace(const PulseServerState& state) {
        if (!options.paceOutputs || options.mode != Mode::follow) return;
        QStringList monitors;
        // PipeWire renders every output on its graph's fixed clock, so a new stream is never
        // rendered in one long block there; and a peak stream of 25 readings a second upsets its
        // graph: the per-stream monitors then stall for seconds and come back in bursts.
        if (!state.servedByPipeWire())
            for (const PulseSink& sink : state.sinks)
                if (!sink.monitorSourceName.isEmpty()) monitors.append(sink.monitorSourceName);
        std::erase_if(pacers, [&](const std::pair<QString, pa_stream*>& p) {
            const bool gone = !monitors.contains(p.first) || pa_stream_get_state(p.second) == PA_STREAM_FAILED ||
                              pa_stream_get_state(p.second) == PA_STREAM_TERMINATED;
            if (gone) closePacer(p.second);
            return gone;
        });
        for (const QString& monitor : monitors)
            if (std::none_of(pacers.begin(), pacers.end(), [&](const auto& p) { return p.first == monitor; }))
                openPacer(monitor);
    }

    void closeAll() {
        for (auto& [monitor, stream] : pacers) closePacer(stream);
        pacers.clear();
        for (auto& s : slots) detach(*s);
        std::lock_guard lock(dataMutex);
        slots.clear();
    }

    void reportLost(int error) {
        if (lost || !open) return;
        lost = true;
        auto keep = shared_from_this(); // the handler may drop the last owner
        if (onLost) onLost(error);
    }

    // Follow mode: bring the streams in line with the resolver's answer. Server thread.
    void reconcile(const PulseServerState& state) {
        if (!open || lost) return; // a lost session is being closed (PulseLane)
        if (!state.connected) {
            reportLost(PA_ERR_CONNECTIONTERMINATED);
            return;
        }
        if (options.mode != Mode::follow || !state.synced) return;
        pace(state);
        const auto targets = resolver(state);
        // What the watching mirror knows may be ahead of what this connection has read: a stream
        // that ended there still has its last sound on the way here, which comes before the
        // news of its end on this connection's own mirror.
        const auto here = context.state();
        const auto plays = [](const PulseServerState& st, quint32 input) {
            return std::any_of(st.sinkInputs.begin(), st.sinkInputs.end(), [&](const PulseSinkInput& i) { return i.index == input; });
        };
        std::vector<Slot*> gone, ended;
        for (auto& s : slots) {
            if (s->ended) {
                std::lock_guard lock(dataMutex);
                if (s->count == 0) gone.push_back(s.get());
                continue;
            }
            const bool wanted = std::any_of(targets.begin(), targets.end(),
                                            [&](const PulseCaptureTarget& t) { return t.key() == s->target.key(); });
            if (wanted) continue;
            const bool endedThere = s->target.sinkInput != PA_INVALID_INDEX && !plays(state, s->target.sinkInput);
            if (!endedThere) gone.push_back(s.get());
            else if (!plays(*here, s->target.sinkInput)) ended.push_back(s.get());
        }
        for (auto* s : ended) endSlot(s);
        for (auto* s : gone) removeSlot(s);
        {
            // A paused stream sends nothing: the mix does not wait for it.
            std::lock_guard lock(dataMutex);
            for (auto& s : slots) {
                if (s->target.sinkInput == PA_INVALID_INDEX) continue;
                const PulseSinkInput* input = state.sinkInput(s->target.sinkInput);
                s->quiet = input && input->corked;
            }
        }
        for (const auto& t : targets) {
            const QString key = t.key();
            const bool have = std::any_of(slots.begin(), slots.end(),
                                          [&](const auto& s) { return !s->ended && s->target.key() == key; });
            if (have || failures.value(key) >= kMaxFailuresPerTarget) continue;
            int error = 0;
            if (!openSlot(t, false, &error)) {
                failures[key] += 1;
                pemmoInfo(logCapture) << "capture stream could not open:" << Public(pa_strerror(error));
                if (options.onTargetRefused) options.onTargetRefused(t, error);
            }
        }
    }

    static void onState(pa_stream* s, void* u) {
        auto* slot = static_cast<Slot*>(u);
        Impl* self = slot->owner;
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            slot->ready = true;
            self->recordedAny = true;
            if (slot->initial && self->startWait && --self->startWait->pending == 0) self->startWait->wake();
            break;
        case PA_STREAM_FAILED:
            self->failed(slot, pa_context_errno(pa_stream_get_context(s)));
            break;
        default:
            break;
        }
    }

    // Server thread: the slot's stream (or its own connection) failed with `error`.
    void failed(Slot* slot, int error) {
        if (slot->initial && !slot->ready && startWait && options.mode == Mode::follow && error == PA_ERR_NOENTITY) {
            // A stream that ended between the listing and its recording is left out, as it
            // would be later on; the others start.
            const PulseCaptureTarget target = slot->target;
            removeSlot(slot);
            failures[target.key()] += 1;
            if (--startWait->pending == 0) startWait->wake();
            return;
        }
        if (slot->initial && !slot->ready && startWait) {
            startWait->error = error ? error : PA_ERR_UNKNOWN;
            startWait->wake();
            return;
        }
        const PulseCaptureTarget target = slot->target;
        if (options.mode == Mode::follow && error == PA_ERR_KILLED) {
            // Its playing stream ended (the server ends the monitor after its last sound).
            endSlot(slot);
            return;
        }
        removeSlot(slot); // `slot` is gone from here on
        if (options.mode == Mode::fixed) {
            reportLost(error);
        } else {
            failures[target.key()] += 1;
            if (options.onTargetRefused) {
                options.onTargetRefused(target, error);
                reconcile(*watchState());
            }
        }
    }

    static void onSuspend(pa_stream* s, void* u) {
        auto* slot = static_cast<Slot*>(u);
        if (pa_stream_is_suspended(s) == 1 && slot->owner->onSuspended) slot->owner->onSuspended();
    }

    static void onRead(pa_stream* s, size_t readable, void* u) {
        auto* slot = static_cast<Slot*>(u);
        Impl* self = slot->owner;
        std::size_t waiting = 0;
        // Every libpulse call checks for a fork with a system call, and the server sends each of
        // its blocks (often 10 ms) as a packet of its own: the loop takes what the callback says
        // is readable without a last call to find the queue empty.
        while (readable > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
            waiting = self->write(*slot, static_cast<const float*>(data), bytes / sizeof(float));
            pa_stream_drop(s);
            readable -= std::min(readable, bytes);
        }
        // The consumer is woken once a fragment is waiting, not for every piece the server sends:
        // each wake-up costs two thread switches downstream.
        if (waiting >= self->notifyFrames() && !self->signalled.exchange(true) && self->onData) self->onData();
    }

    std::size_t notifyFrames() const {
        const auto every = options.wakeEvery.count() > 0 ? options.wakeEvery : options.fragment;
        return std::size_t(options.format.rate) * std::size_t(every.count()) / 1000;
    }

    // `data` null is a hole in the stream: it counts as silence. Oldest samples give way when full.
    // Returns the frames now waiting in the slot.
    std::size_t write(Slot& slot, const float* data, std::size_t samples) {
        std::lock_guard lock(dataMutex);
        const auto now = std::chrono::steady_clock::now();
        if (!slot.live) {
            // A stream's first block: placed where its sound falls in the others' time line.
            const std::size_t lead = leadOfOthers(slot, now);
            const std::size_t frames = samples / options.format.channels;
            if (lead > frames) append(slot, nullptr, std::min((lead - frames) * options.format.channels, slot.ring.size() / 2));
        }
        append(slot, data, samples);
        slot.lastWrite = now;
        slot.live = true;
        slot.idle = false;
        return slot.count / options.format.channels;
    }

    // Under dataMutex: how many frames past the mix's read position the sound of `now` lies, as
    // the stream that delivered last tells (all streams' rings start at the read position, and a
    // block ends with the sound of the moment it came). 0 when no other stream is delivering.
    std::size_t leadOfOthers(const Slot& self, std::chrono::steady_clock::time_point now) const {
        const Slot* latest = nullptr;
        for (const auto& s : slots)
            if (s.get() != &self && s->live && !s->ended && !s->idle && !s->quiet && (!latest || s->lastWrite > latest->lastWrite))
                latest = s.get();
        if (!latest || now - latest->lastWrite > kFreshBlock) return 0;
        const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - latest->lastWrite).count();
        return latest->count / options.format.channels + std::size_t(since) * options.format.rate / 1000000;
    }

    // Under dataMutex: `samples` into the ring (`data` null: silence).
    void append(Slot& slot, const float* data, std::size_t samples) {
        const std::size_t cap = slot.ring.size();
        if (samples > cap) {
            if (data) data += samples - cap;
            samples = cap;
        }
        std::size_t tail = (slot.head + slot.count) % cap;
        std::size_t left = samples;
        while (left > 0) {
            const std::size_t run = std::min(left, cap - tail);
            if (data) {
                std::memcpy(slot.ring.data() + tail, data, run * sizeof(float));
                data += run;
            } else {
                std::fill_n(slot.ring.data() + tail, run, 0.0f);
            }
            tail = (tail + run) % cap;
            left -= run;
        }
        const std::size_t total = slot.count + samples;
        if (total > cap) slot.head = (slot.head + (total - cap)) % cap;
        slot.count = std::min(total, cap);
    }

    // Whether the mix waits for this slot's next block: every stream that plays, unless it has
    // nothing waiting and is known not to be sending (ended, paused, or given up as quiet).
    static bool waitedFor(const Slot& s, std::size_t frames) { return frames > 0 || !(s.idle || s.quiet || s.ended); }

    std::size_t read(float* out, std::size_t maxFrames) {
        std::lock_guard lock(dataMutex);
        const std::size_t ch = options.format.channels;
        std::size_t ready = SIZE_MAX, maxAvail = 0;
        bool late = false, any = false;
        for (auto& s : slots) {
            if (!s->live || (s->ended && s->count == 0)) continue;
            const std::size_t frames = s->count / ch;
            maxAvail = std::max(maxAvail, frames);
            if (!waitedFor(*s, frames)) continue;
            any = true;
            if (frames == 0) late = true;
            else ready = std::min(ready, frames);
        }
        if (!any || maxAvail == 0) return 0;
        if (late) {
            // A stream's block is late: wait for it while the others are less than the late limit
            // ahead; past it, it is taken for quiet and the others go on (its next block is mixed
            // from where the others are then: late sound comes late, it never stands in for theirs).
            const std::size_t lateFrames = std::size_t(options.format.rate) * std::size_t(options.lateLimit.count()) / 1000;
            if (maxAvail < lateFrames) return 0;
            ready = SIZE_MAX;
            for (auto& s : slots) {
                if (!s->live || (s->ended && s->count == 0)) continue;
                if (s->count == 0) {
                    s->idle = true;
                    continue;
                }
                ready = std::min(ready, s->count / ch);
            }
        }
        const std::size_t n = std::min(ready, maxFrames);
        if (n == 0 || n == SIZE_MAX) return 0;
        const std::size_t want = n * ch;
        bool first = true;
        for (auto& s : slots) {
            if (!s->live || s->count == 0) continue;
            const std::size_t take = std::min(s->count, want);
            const std::size_t cap = s->ring.size();
            std::size_t pos = s->head;
            if (first) {
                for (std::size_t i = 0; i < take; ++i) {
                    out[i] = s->ring[pos];
                    if (++pos == cap) pos = 0;
                }
                std::fill(out + take, out + want, 0.0f);
                first = false;
            } else {
                for (std::size_t i = 0; i < take; ++i) {
                    out[i] += s->ring[pos];
                    if (++pos == cap) pos = 0;
                }
            }
            s->head = pos;
            s->count -= take;
        }
        if (first) std::fill(out, out + want, 0.0f);
        return n;
    }
};

PulseCapture::PulseCapture(PulseContext& context) : impl_(std::make_shared<Impl>(context)) {}

PulseCapture::~PulseCapture() { close(); }

QCoro::Task<void> PulseCapture::start(Resolver resolver, Options options) {
    auto impl = impl_; // the capture may be destroyed while this waits
    quint64 generation = 0;
    CancellationToken closing;
    {
        PulseContext::Lock lock(impl->context);
        generation = impl->generation;
        closing = impl->closing;
    }
    if (!co_await impl->context.waitUntilSynced(std::chrono::seconds(5), closing)) {
        if (closing.isCancelled()) throw Cancelled();
        throw PulseError(PA_ERR_CONNECTIONREFUSED, QStringLiteral("sound server"));
    }
    // A following capture decides on a connection that batches nothing: on the batching one, the
    // news of a stream that has begun to play, and the answer about it, would each wait up to a
    // batch, while the stream plays unrecorded.
    PulseContext* watch = options.mode == Mode::follow ? &impl->context.watcher() : &impl->context;
    if (watch != &impl->context && !co_await watch->waitUntilSynced(std::chrono::seconds(5), closing)) {
        if (closing.isCancelled()) throw Cancelled();
        throw PulseError(PA_ERR_CONNECTIONREFUSED, QStringLiteral("sound server"));
    }

    auto wait = std::make_shared<Impl::StartWait>();
    {
        PulseContext::Lock lock(impl->context);
        if (impl->generation != generation) throw Cancelled();
        if (impl->open) co_return; // already running
        impl->options = std::move(options);
        impl->resolver = std::move(resolver);
        impl->onData = onData;
        impl->onLost = onLost;
        impl->onSuspended = onSuspended;
        impl->lost = false;
        impl->failures.clear();
        impl->signalled = false;
        impl->recordedAny = false;
        impl->watch = watch;
        impl->separateConnections = impl->options.mode == Mode::follow && impl->context.state()->servedByPipeWire();
        const char* server = impl->context.context() ? pa_context_get_server(impl->context.context()) : nullptr;
        impl->server = server ? QByteArray(server) : QByteArray();
        const auto state = watch->state();
        const auto targets = impl->resolver(*state);
        if (impl->options.mode == Mode::fixed && targets.empty())
            throw PulseError(PA_ERR_NOENTITY, QStringLiteral("capture target"));
        impl->open = true;
        impl->startWait = wait;
        impl->pace(*state);
        for (const auto& t : targets) {
            int error = 0;
            if (!impl->openSlot(t, true, &error)) {
                impl->closeAll();
                impl->open = false;
                impl->startWait.reset();
                throw PulseError(error, QStringLiteral("record stream"));
            }
            ++wait->pending;
        }
        if (wait->pending == 0) wait->done = true;
    }
    if (!wait->done) {
        // The frame's own timer: its wake-up is posted, so the frame never ends inside its signal.
        QTimer timer;
        timer.setSingleShot(true);
        std::weak_ptr<Impl::StartWait> weak = wait;
        QObject::connect(&timer, &QTimer::timeout, [weak, impl] {
            auto w = weak.lock();
            if (!w) return;
            {
                PulseContext::Lock lock(impl->context);
                if (!w->done) w->error = PA_ERR_TIMEOUT;
            }
            w->wake();
        });
        timer.start(kStartTimeout);
        co_await wait->event;
    }
    {
        PulseContext::Lock lock(impl->context);
        impl->startWait.reset();
        if (wait->cancelled) throw Cancelled();
        if (wait->error != 0) {
            impl->closeAll();
            impl->open = false;
            throw PulseError(wait->error, QStringLiteral("record stream"));
        }
    }
    // Watch the server: a lost connection ends the capture, and in follow mode the set of streams
    // follows what plays.
    std::weak_ptr<Impl> weak = impl;
    const bool apart = watch != &impl->context;
    const quint64 id = impl->context.addListener([weak, apart](const PulseContext::State& s) {
        auto self = weak.lock();
        if (!self) return;
        if (!apart) {
            self->reconcile(*s);
            return;
        }
        // This connection has caught up: streams that ended may now be let go.
        self->watchConnection(*s);
        self->reconcile(*self->watchState());
    });
    // On the watching connection's thread: the streams are touched under their own loop's lock.
    const quint64 watchId = apart ? watch->addListener([weak](const PulseContext::State& s) {
        auto self = weak.lock();
        if (!self) return;
        PulseContext::Lock streams(self->context);
        self->reconcile(*s);
    }) : 0;
    bool keep = false;
    {
        PulseContext::Lock lock(impl->context);
        keep = impl->open;
        if (keep) {
            impl->listener = id;
            impl->watchListener = watchId;
        }
    }
    if (!keep) {
        impl->context.removeListener(id);
        if (watchId) watch->removeListener(watchId);
    }
}

void PulseCapture::close() {
    quint64 listener = 0, watchListener = 0;
    PulseContext* watch = nullptr;
    CancellationToken closing;
    std::shared_ptr<Impl::StartWait> wait;
    {
        PulseContext::Lock lock(impl_->context);
        closing = std::exchange(impl_->closing, CancellationToken());
        if (impl_->startWait) {
            impl_->startWait->cancelled = true;
            wait = impl_->startWait;
        }
        impl_->open = false;
        ++impl_->generation;
        impl_->closeAll();
        listener = std::exchange(impl_->listener, 0);
        watchListener = std::exchange(impl_->watchListener, 0);
        watch = impl_->watch;
    }
    if (listener) impl_->context.removeListener(listener);
    // Outside the streams' lock, which the watching connection's listener takes under its own.
    if (watchListener) watch->removeListener(watchListener);
    {
        std::lock_guard lock(impl_->dataMutex);
        impl_->signalled = false;
    }
    // Outside the loop lock: a start waiting on this thread resumes inside this call.
    closing.cancel();
    if (wait) wait->wake(true);
}

std::size_t PulseCapture::read(float* out, std::size_t maxFrames) { return impl_->read(out, maxFrames); }

void PulseCapture::rearm() { impl_->signalled.store(false); }

PulseSampleFormat PulseCapture::format() const {
    PulseContext::Lock lock(impl_->context);
    return impl_->options.format;
}

bool PulseCapture::hasRecordedAnyStream() const { return impl_->recordedAny.load(); }

int PulseCapture::streamCount() const {
    std::lock_guard lock(impl_->dataMutex);
    return static_cast<int>(std::count_if(impl_->slots.begin(), impl_->slots.end(), [](const auto& s) { return !s->ended; }));
}

} // namespace pemmo
