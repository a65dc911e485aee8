#include "platform/audio/PulseContext.h"
#include "platform/audio/PulseInputBatching.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/Async.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

PulseProperties toProperties(const pa_proplist* list) {
    PulseProperties out;
    if (!list) return out;
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(const_cast<pa_proplist*>(list), &state)) {
        if (const char* value = pa_proplist_gets(list, key)) out.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    return out;
}

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

template <typename T>
void upsert(std::vector<T>& list, T item) {
    auto it = std::lower_bound(list.begin(), list.end(), item.index,
                               [](const T& a, quint32 index) { return a.index < index; });
    if (it != list.end() && it->index == item.index) *it = std::move(item);
    else list.insert(it, std::move(item));
}

template <typename T>
void eraseIndex(std::vector<T>& list, quint32 index) {
    std::erase_if(list, [index](const T& a) { return a.index == index; });
}

// One waitUntilSynced in progress. Its event is touched only on the waiting thread.
struct PulseSyncWait {
    QThread* thread = nullptr;
    AsyncEvent event;
    std::atomic<bool> contextGone{false};
};

// Wakes a wait from any thread through a posted call on the waiting thread; a wait that has ended
// meanwhile is left alone.
void pulseWakeLater(const std::weak_ptr<PulseSyncWait>& weak) {
    auto w = weak.lock();
    if (!w) return;
    QObject* home = QAbstractEventDispatcher::instance(w->thread);
    if (!home) home = QCoreApplication::instance();
    if (!home) return;
    QMetaObject::invokeMethod(home, [weak] {
        if (auto again = weak.lock()) again->event.set();
    }, Qt::QueuedConnection);
}

// Wakes a wait at once when called on the waiting thread (nothing is left pending for an event
// loop that may never run again), else as pulseWakeLater.
void pulseWakeNow(const std::weak_ptr<PulseSyncWait>& weak) {
    auto w = weak.lock();
    if (!w) return;
    if (QThread::currentThread() == w->thread) w->event.set();
    else pulseWakeLater(weak);
}

template <typename T>
const T* findIndex(const std::vector<T>& list, quint32 index) {
    auto it = std::lower_bound(list.begin(), list.end(), index, [](const T& a, quint32 i) { return a.index < i; });
    return (it != list.end() && it->index == index) ? &*it : nullptr;
}

} // namespace

const PulseSource* PulseServerState::source(quint32 index) const { return findIndex(sources, index); }
const PulseSink* PulseServerState::sink(quint32 index) const { return findIndex(sinks, index); }
const PulseSinkInput* PulseServerState::sinkInput(quint32 index) const { return findIndex(sinkInputs, index); }
const PulseClient* PulseServerState::client(quint32 index) const { return findIndex(clients, index); }

const PulseSource* PulseServerState::sourceNamed(const QString& name) const {
    for (const auto& s : sources)
        if (s.name == name) return &s;
    return nullptr;
}

const PulseSink* PulseServerState::sinkNamed(const QString& name) const {
    for (const auto& s : sinks)
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<qint64> pulseProcessId(const PulseProperties& properties) {
    bool ok = false;
    const qint64 pid = properties.value(QStringLiteral(PA_PROP_APPLICATION_PROCESS_ID)).toLongLong(&ok);
    if (!ok || pid <= 0) return std::nullopt;
    return pid;
}

std::chrono::milliseconds PulseContext::reconnectDelay(int failedAttempts) {
    const std::chrono::milliseconds longest = std::chrono::minutes(1);
    if (failedAttempts >= 6) return longest;
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (1 << std::max(failedAttempts, 0)), longest);
}

QByteArray PulseContext::socketPath(const QByteArray& server) {
    QByteArray address = server.isEmpty() ? qgetenv("PULSE_SERVER") : server;
    if (address.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        return runtime.isEmpty() ? QByteArray() : runtime + "/pulse/native";
    }
    // The first local socket of the list; an entry may be bound to a machine ("{id}unix:/path").
    for (QByteArray entry : address.split(' ')) {
        if (entry.startsWith('{') && entry.contains('}')) entry = entry.mid(entry.indexOf('}') + 1);
        if (entry.startsWith("unix:")) return entry.mid(5);
        if (entry.startsWith('/')) return entry;
    }
    return {};
}

PulseError::PulseError(int code, const QString& what)
    : PlatformError(QStringLiteral("PemmoMac.Pulse"), code,
                    what + QStringLiteral(": ") + QString::fromUtf8(pa_strerror(code))) {}

struct PulseContext::Impl {
    QByteArray server;
    std::mutex watcherMutex;
    std::unique_ptr<PulseContext> watcher; // see watcher(); guarded by watcherMutex
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    std::unique_ptr<PulseInputBatching> batching; // the connection's interface when input is batched
    std::chrono::milliseconds batchingInterval{0}; // as asked for
    std::atomic<bool> batchingOn{false};            // held back now (not on every server)
    pa_context* ctx = nullptr;
    pa_defer_event* publishEvent = nullptr;
    pa_time_event* reconnectEvent = nullptr;
    bool stopping = false;
    // Without a server the connection is tried again after 1 s, then 2, 4, ... up to a minute
    // (reconnectDelay); the log says so once per outage, not once per attempt.
    bool outageLogged = false;
    int failedAttempts = 0;
    std::optional<std::chrono::milliseconds> retryDelayForTesting;
    // The folder of the server's socket is watched: when the socket (re)appears, the connection is
    // tried at once and then every 100 ms for a few seconds (a server that has just made its socket
    // may take a moment to answer), not at the next back-off step.
    int watchFd = -1;
    pa_io_event* watchEvent = nullptr;
    QByteArray socketName;
    int quickRetries = 0;
    static constexpr int kQuickRetries = 50;
    static constexpr std::chrono::milliseconds kQuickRetry{100};

    // Server thread only (or under the loop lock).
    PulseServerState work;
    int pendingListings = 0;
    quint64 nextListener = 1;
    std::vector<std::pair<quint64, std::shared_ptr<Listener>>> listeners;

    std::mutex waitsMutex;
    std::vector<std::weak_ptr<PulseSyncWait>> waits;

    mutable std::mutex stateMutex;
    State published = std::make_shared<PulseServerState>();

    void schedulePublish() {
        if (publishEvent) api->defer_enable(publishEvent, 1);
    }

    void publish() {
        auto snapshot = std::make_shared<const PulseServerState>(work);
        {
            std::lock_guard lock(stateMutex);
            published = snapshot;
        }
        auto copy = listeners;
        for (auto& [id, fn] : copy) {
            const bool stillThere = std::any_of(listeners.begin(), listeners.end(),
                                                [id = id](const auto& p) { return p.first == id; });
            if (stillThere) (*fn)(snapshot);
        }
    }

    void connect() {
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pemmo");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "app.pemmo.mac");
        ctx = pa_context_new_with_proplist(batching ? batching->api() : api, "Pemmo", props);
        pa_proplist_free(props);
        pa_context_set_state_callback(ctx, &Impl::onContextState, this);
        pa_context_set_subscribe_callback(ctx, &Impl::onSubscription, this);
        if (pa_context_connect(ctx, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            if (!std::exchange(outageLogged, true))
                pemmoWarning(logCapture) << "sound server connection failed:" << Public(pa_strerror(pa_context_errno(ctx)))
                                         << "(trying again, less often while it stays away)";
            dropContext();
            scheduleReconnect();
        }
    }

    void dropContext() {
        if (!ctx) return;
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        ctx = nullptr;
    }

    void watchSocket() {
        if (watchFd >= 0) return;
        const QByteArray path = PulseContext::socketPath(server);
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0) return;
        const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
        if (::access(folder.constData(), X_OK) != 0) return; // no folder yet: the back-off alone
        watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watchFd < 0) return;
        if (inotify_add_watch(watchFd, folder.constData(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB) < 0) {
            ::close(watchFd);
            watchFd = -1;
            return;
        }
        socketName = path.mid(slash + 1);
        watchEvent = api->io_new(api, watchFd, PA_IO_EVENT_INPUT, &Impl::onSocketEvent, this);
    }

    void unwatchSocket() {
        if (watchEvent) api->io_free(watchEvent);
        watchEvent = nullptr;
        if (watchFd >= 0) ::close(watchFd);
        watchFd = -1;
    }

    static void onSocketEvent(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        alignas(inotify_event) char buffer[4096];
        bool socketChanged = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && self->socketName == event->name) socketChanged = true;
                p += sizeof(inotify_event) + event->len;
            }
        }
        if (!socketChanged || self->stopping || self->ctx) return;
        if (self->reconnectEvent) {
            self->api->time_free(self->reconnectEvent);
            self->reconnectEvent = nullptr;
        }
        self->failedAttempts = 0;
        self->quickRetries = kQuickRetries;
        self->connect();
    }

    void scheduleReconnect() {
        if (stopping || reconnectEvent) return;
        watchSocket();
        timeval tv;
        pa_gettimeofday(&tv);
        std::chrono::milliseconds delay = retryDelayForTesting.value_or(PulseContext::reconnectDelay(failedAttempts++));
        if (quickRetries > 0) {
            --quickRetries;
            delay = kQuickRetry;
        }
        pa_timeval_add(&tv, pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()));
        reconnectEvent = api->time_new(api, &tv, [](pa_mainloop_api* a, pa_time_event* e, const timeval*, void* userdata) {
            auto* self = static_cast<Impl*>(userdata);
            a->time_free(e);
            self->reconnectEvent = nullptr;
            if (!self->stopping && !self->ctx) self->connect();
        }, this);
    }

    static void onContextState(pa_context* c, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            self->outageLogged = false;
            self->failedAttempts = 0;
            self->quickRetries = 0;
            self->work = PulseServerState();
            self->work.connected = true;
            self->work.ownClient = pa_context_get_index(c);
            pa_operation_unref(pa_context_subscribe(
                c,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                    PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_CLIENT |
                                                    PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr));
            self->pendingListings = 5;
            pa_operation_unref(pa_context_get_server_info(c, &Impl::onServerInfo, self));
            pa_operation_unref(pa_context_get_sink_info_list(c, &Impl::onSinkListing, self));
            pa_operation_unref(pa_context_get_source_info_list(c, &Impl::onSourceListing, self));
            pa_operation_unref(pa_context_get_sink_input_info_list(c, &Impl::onSinkInputListing, self));
            pa_operation_unref(pa_context_get_client_info_list(c, &Impl::onClientListing, self));
            self->schedulePublish();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (self->work.connected || (!self->stopping && !std::exchange(self->outageLogged, true)))
                pemmoInfo(logCapture) << "sound server connection lost:" << Public(pa_strerror(pa_context_errno(c)));
            self->work = PulseServerState();
            self->dropContext();
            self->schedulePublish();
            self->scheduleReconnect();
            break;
        default:
            break;
        }
    }

    void listingDone() {
        if (pendingListings > 0 && --pendingListings == 0) {
            work.synced = true;
            schedulePublish();
        }
    }

    static void onServerInfo(pa_context*, const pa_server_info* i, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (i) {
            self->work.serverName = text(i->server_name);
            self->work.defaultSink = text(i->default_sink_name);
            self->work.defaultSource = text(i->default_source_name);
            self->followServerKind();
            self->schedulePublish();
        }
        self->listingDone();
    }

    // PipeWire's PulseAudio server sends a recording in pieces of the fragment asked for (a few a
    // second), so holding its input back gains nothing; and it starves there: with the socket
    // left unread for an interval, its server stops sending and overruns its own buffer. Input is
    // batched only on other servers. Known before any stream opens (the listing comes first).
    void followServerKind() {
        if (!batching) return;
        const bool pipeWire = work.servedByPipeWire();
        batching->setHolding(!pipeWire);
        batchingOn = !pipeWire;
    }

    static PulseSink sinkOf(const pa_sink_info* i) {
        PulseSink s;
        s.index = i->index;
        s.name = text(i->name);
        s.description = text(i->description);
        s.monitorSourceName = text(i->monitor_source_name);
        s.channels = i->sample_spec.channels;
        s.rate = i->sample_spec.rate;
        return s;
    }
    static PulseSource sourceOf(const pa_source_info* i) {
        PulseSource s;
        s.index = i->index;
        s.name = text(i->name);
        s.description = text(i->description);
        s.monitorOfSink = i->monitor_of_sink;
        s.channels = i->sample_spec.channels;
        s.rate = i->sample_spec.rate;
        s.driver = text(i->driver);
        s.properties = toProperties(i->proplist);
        return s;
    }
    static PulseSinkInput sinkInputOf(const pa_sink_input_info* i) {
        PulseSinkInput s;
        s.index = i->index;
        s.sink = i->sink;
        s.client = i->client;
        s.name = text(i->name);
        s.corked = i->corked != 0;
        s.ownerModule = i->owner_module;
        s.properties = toProperties(i->proplist);
        return s;
    }
    static PulseClient clientOf(const pa_client_info* i) {
        PulseClient c;
        c.index = i->index;
        c.name = text(i->name);
        c.properties = toProperties(i->proplist);
        return c;
    }

    // Listing callbacks count down the first full listing; by-index callbacks only upsert.
    static void onSinkListing(pa_context*, const pa_sink_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol) return self->listingDone();
        upsert(self->work.sinks, sinkOf(i));
    }
    static void onSourceListing(pa_context*, const pa_source_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol) return self->listingDone();
        upsert(self->work.sources, sourceOf(i));
    }
    static void onSinkInputListing(pa_context*, const pa_sink_input_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol) return self->listingDone();
        upsert(self->work.sinkInputs, sinkInputOf(i));
    }
    static void onClientListing(pa_context*, const pa_client_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol) return self->listingDone();
        upsert(self->work.clients, clientOf(i));
    }
    static void onSink(pa_context*, const pa_sink_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol || !i) return;
        upsert(self->work.sinks, sinkOf(i));
        self->schedulePublish();
    }
    static void onSource(pa_context*, const pa_source_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol || !i) return;
        upsert(self->work.sources, sourceOf(i));
        self->schedulePublish();
    }
    static void onSinkInput(pa_context*, const pa_sink_input_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol || !i) return;
        upsert(self->work.sinkInputs, sinkInputOf(i));
        self->schedulePublish();
    }
    static void onClient(pa_context*, const pa_client_info* i, int eol, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (eol || !i) return;
        upsert(self->work.clients, clientOf(i));
        self->schedulePublish();
    }
    static void onServerChange(pa_context*, const pa_server_info* i, void* u) {
        auto* self = static_cast<Impl*>(u);
        if (!i) return;
        self->work.serverName = text(i->server_name);
        self->work.defaultSink = text(i->default_sink_name);
        self->work.defaultSource = text(i->default_source_name);
        self->followServerKind();
        self->schedulePublish();
    }

    static void onSubscription(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* u) {
        auto* self = static_cast<Impl*>(u);
        const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const bool removed = (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        switch (facility) {
        case PA_SUBSCRIPTION_EVENT_SINK:
            if (removed) eraseIndex(self->work.sinks, index), self->schedulePublish();
            else pa_operation_unref(pa_context_get_sink_info_by_index(c, index, &Impl::onSink, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            if (removed) eraseIndex(self->work.sources, index), self->schedulePublish();
            else pa_operation_unref(pa_context_get_source_info_by_index(c, index, &Impl::onSource, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
            if (removed) eraseIndex(self->work.sinkInputs, index), self->schedulePublish();
            else pa_operation_unref(pa_context_get_sink_input_info(c, index, &Impl::onSinkInput, self));
            break;
        case PA_SUBSCRIPTION_EVENT_CLIENT:
            if (removed) eraseIndex(self->work.clients, index), self->schedulePublish();
            else pa_operation_unref(pa_context_get_client_info(c, index, &Impl::onClient, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SERVER:
            pa_operation_unref(pa_context_get_server_info(c, &Impl::onServerChange, self));
            break;
        default:
            break;
        }
    }
};

PulseContext& PulseContext::shared() {
    // Never destroyed: the server sees the client go when the process ends, and nothing that outlives
    // main() can find it half torn down.
    static PulseContext* instance = new PulseContext();
    return *instance;
}

PulseContext& PulseContext::capture() {
    static PulseContext* instance = new PulseContext({}, kCaptureBatching); // as shared()
    return *instance;
}

PulseContext::PulseContext(const QString& server, std::chrono::milliseconds inputBatching)
    : impl_(std::make_unique<Impl>()) {
    impl_->server = server.toUtf8();
    impl_->loop = pa_threaded_mainloop_new();
    // The system keeps 15 bytes of a name.
    pa_threaded_mainloop_set_name(impl_->loop, inputBatching.count() > 0 ? "pulse-capture" : "pulse");
    impl_->api = pa_threaded_mainloop_get_api(impl_->loop);
    if (inputBatching.count() > 0) impl_->batching = std::make_unique<PulseInputBatching>(impl_->api, inputBatching);
    impl_->batchingInterval = std::max(inputBatching, std::chrono::milliseconds(0));
    impl_->batchingOn = impl_->batching != nullptr;
    impl_->publishEvent = impl_->api->defer_new(impl_->api, [](pa_mainloop_api* a, pa_defer_event* e, void* u) {
        a->defer_enable(e, 0);
        static_cast<Impl*>(u)->publish();
    }, impl_.get());
    impl_->api->defer_enable(impl_->publishEvent, 0);
    pa_threaded_mainloop_lock(impl_->loop);
    impl_->watchSocket();
    impl_->connect();
    pa_threaded_mainloop_unlock(impl_->loop);
    pa_threaded_mainloop_start(impl_->loop);
}

PulseContext::~PulseContext() {
    // Every wait ends first, while the context is still whole.
    std::vector<std::shared_ptr<PulseSyncWait>> waits;
    {
        std::lock_guard lock(impl_->waitsMutex);
        for (const auto& weak : impl_->waits)
            if (auto w = weak.lock()) waits.push_back(std::move(w));
        impl_->waits.clear();
    }
    for (const auto& w : waits) {
        w->contextGone = true;
        pulseWakeNow(w);
    }
    pa_threaded_mainloop_lock(impl_->loop);
    impl_->stopping = true;
    impl_->listeners.clear();
    impl_->dropContext();
    if (impl_->reconnectEvent) impl_->api->time_free(impl_->reconnectEvent);
    impl_->unwatchSocket();
    impl_->api->defer_free(impl_->publishEvent);
    pa_threaded_mainloop_unlock(impl_->loop);
    pa_threaded_mainloop_stop(impl_->loop);
    pa_threaded_mainloop_free(impl_->loop); // frees the events made through the batching interface
    impl_->batching.reset();
}

std::chrono::milliseconds PulseContext::inputBatching() const {
    return impl_->batchingOn ? impl_->batchingInterval : std::chrono::milliseconds(0);
}

PulseContext& PulseContext::watcher() {
    if (!impl_->batching) return *this;
    if (this == &capture()) return shared();
    std::lock_guard lock(impl_->watcherMutex);
    if (!impl_->watcher) impl_->watcher = std::make_unique<PulseContext>(QString::fromUtf8(impl_->server));
    return *impl_->watcher;
}

PulseContext::State PulseContext::state() const {
    std::lock_guard lock(impl_->stateMutex);
    return impl_->published;
}

quint64 PulseContext::addListener(Listener fn) {
    Lock lock(*this);
    const quint64 id = impl_->nextListener++;
    auto shared = std::make_shared<Listener>(std::move(fn));
    impl_->listeners.emplace_back(id, shared);
    (*shared)(state());
    return id;
}

void PulseContext::removeListener(quint64 id) {
    Lock lock(*this);
    std::erase_if(impl_->listeners, [id](const auto& p) { return p.first == id; });
}

void PulseContext::setReconnectDelayForTesting(std::chrono::milliseconds delay) {
    Lock lock(*this);
    impl_->retryDelayForTesting = delay;
}

QCoro::Task<bool> PulseContext::waitUntilSynced(std::chrono::milliseconds timeout, CancellationToken token) {
    return waitFor([](const State& s) { return s->synced; }, timeout, std::move(token));
}

QCoro::Task<bool> PulseContext::waitForChange(std::chrono::milliseconds timeout, CancellationToken token) {
    const State before = state();
    return waitFor([before](const State& s) { return s != before; }, timeout, std::move(token));
}

QCoro::Task<bool> PulseContext::waitFor(std::function<bool(const State&)> done, std::chrono::milliseconds timeout,
                                        CancellationToken token) {
    if (done(state())) co_return true;
    if (token.isCancelled()) co_return false;
    auto wait = std::make_shared<PulseSyncWait>();
    wait->thread = QThread::currentThread();
    const std::weak_ptr<PulseSyncWait> weak = wait;
    {
        std::lock_guard lock(impl_->waitsMutex);
        std::erase_if(impl_->waits, [](const auto& w) { return w.expired(); });
        impl_->waits.push_back(weak);
    }
    const quint64 id = addListener([weak, done](const State& s) {
        if (done(s)) pulseWakeLater(weak);
    });
    // The timer is the frame's own: it never outlives the wait, and its wake-up is posted, so the
    // frame is never destroyed inside the timer's own signal.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [weak] { pulseWakeLater(weak); });
    timer.start(timeout);
    CancelRegistration cancel(token, [weak] { pulseWakeNow(weak); });
    co_await wait->event;
    // A destroyed context is not touched again; it cleared its listeners itself.
    if (wait->contextGone) co_return false;
    removeListener(id);
    co_return done(state());
}

PulseContext::Lock::Lock(PulseContext& context)
    : loop_(context.impl_->loop), locked_(!pa_threaded_mainloop_in_thread(loop_)) {
    if (locked_) pa_threaded_mainloop_lock(loop_);
}

PulseContext::Lock::~Lock() {
    if (locked_) pa_threaded_mainloop_unlock(loop_);
}

pa_context* PulseContext::context() const { return impl_->ctx; }
pa_threaded_mainloop* PulseContext::mainloop() const { return impl_->loop; }
bool PulseContext::onServerThread() const { return pa_threaded_mainloop_in_thread(impl_->loop); }

void releasePlayback(pa_stream*& stream, pa_operation*& drain) {
    if (drain) {
        pa_operation_cancel(drain);
        pa_operation_unref(drain);
        drain = nullptr;
    }
    if (!stream) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    const auto state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY || state == PA_STREAM_CREATING) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

} // namespace pemmo
