#pragma once
// The one connection to the sound server (PulseAudio, or PipeWire serving its protocol). It runs a
// threaded main loop of its own and keeps a mirror of the server's state (sources, sinks, sink
// inputs, clients, defaults) up to date through the server's subscription, so that readers on any
// thread get the current picture without a round trip. The main thread never waits for the server:
// it reads the mirror, and awaits readiness through waitUntilSynced().
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Async.h"
#include "platform/Failure.h"

struct pa_context;
struct pa_threaded_mainloop;
struct pa_proplist;
struct pa_stream;
struct pa_operation;

namespace pemmo {

// Property lists as the mirror keeps them: only the keys the program looks at.
using PulseProperties = QHash<QString, QString>;

struct PulseSource {
    quint32 index = 0;
    QString name;
    QString description;
    quint32 monitorOfSink = 0xffffffffu; // the owning sink's index for a monitor source
    quint8 channels = 0;
    quint32 rate = 0;
    QString driver;
    PulseProperties properties;
    bool isMonitor() const { return monitorOfSink != 0xffffffffu; }
};

struct PulseSink {
    quint32 index = 0;
    QString name;
    QString description;
    QString monitorSourceName;
    quint8 channels = 0;
    quint32 rate = 0;
};

struct PulseSinkInput {
    quint32 index = 0;
    quint32 sink = 0xffffffffu;
    quint32 client = 0xffffffffu;
    QString name;
    bool corked = false;
    quint32 ownerModule = 0xffffffffu; // the server module that plays it (a loopback, a filter), if any
    PulseProperties properties; // includes the owning client's application.* properties
};

struct PulseClient {
    quint32 index = 0;
    QString name;
    PulseProperties properties;
};

// One consistent picture of the server. Lists are ordered by index (the server's listing order).
struct PulseServerState {
    bool connected = false; // the connection is up
    bool synced = false;    // the first full listing has arrived since connecting
    quint32 ownClient = 0xffffffffu;
    QString serverName; // as the server names itself ("pulseaudio", "PulseAudio (on PipeWire 0.3.65)")
    QString defaultSink;
    QString defaultSource;
    std::vector<PulseSource> sources;
    std::vector<PulseSink> sinks;
    std::vector<PulseSinkInput> sinkInputs;
    std::vector<PulseClient> clients;

    const PulseSource* source(quint32 index) const;
    const PulseSource* sourceNamed(const QString& name) const;
    const PulseSink* sink(quint32 index) const;
    const PulseSink* sinkNamed(const QString& name) const;
    const PulseSinkInput* sinkInput(quint32 index) const;
    const PulseClient* client(quint32 index) const;
    // PipeWire serving the protocol: it renders on a fixed graph clock and sends each recording
    // in the fragments asked for.
    bool servedByPipeWire() const { return serverName.contains(QStringLiteral("PipeWire")); }
};

// The process identifier a sink input or client reports ("application.process.id"), if any.
std::optional<qint64> pulseProcessId(const PulseProperties& properties);

// A failure of the sound-server layer. `code` is the server's error number (PA_ERR_*).
class PulseError : public PlatformError {
public:
    PulseError(int code, const QString& what);
};

class PulseContext {
public:
    using State = std::shared_ptr<const PulseServerState>;
    using Listener = std::function<void(const State&)>;

    // The process-wide connection to the default server (PULSE_SERVER, XDG_RUNTIME_DIR honoured),
    // created and connecting on first use.
    static PulseContext& shared();

    // The process-wide connection for recording: as shared(), but what the server sends is handled
    // at most every kCaptureBatching, so that recording streams, which arrive in packets of a few
    // milliseconds, wake the process a few times a second rather than a hundred. Playback and
    // everything that must answer the server promptly stays on shared().
    static PulseContext& capture();
    // Shorter than the mixer's 150 ms chunk on purpose: the server's blocks fall anywhere in a
    // hand-over, so a hand-over as long as a chunk often falls a few milliseconds short of
    // completing one, and the chunk (with the other lane's sound) then waits a whole further
    // hand-over: sound then leaves the mixer 300 ms after it came instead of 150. At 125 ms the
    // usual wait is 125 ms and the longer one 250, for about one wake-up more per lane a second.
    static constexpr std::chrono::milliseconds kCaptureBatching{125};
    // A connection to `server` (empty: the default server). With `inputBatching` above zero, what
    // the server sends is handled at most that often (see PulseInputBatching).
    explicit PulseContext(const QString& server = {}, std::chrono::milliseconds inputBatching = {});
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // How long what the server sends may wait before it is handled (zero: not batched, which is
    // also the case on a server that sends recordings in large pieces of its own).
    std::chrono::milliseconds inputBatching() const;
    // A connection to the same server whose mirror follows it without waiting for a batch, for
    // what must be decided as soon as the server changes (recording a stream that has just begun
    // to play): this one when it batches nothing; shared() for capture(); for another batching
    // connection, one of its own, made on first use and ended with it.
    PulseContext& watcher();

    // The current mirror; cheap, from any thread.
    State state() const;

    // How long to wait before the next connection attempt after `failedAttempts` attempts in a row
    // found no server: 1 s, doubling to a minute, so that a machine without a sound server is not
    // woken every second. Where the server listens on a local socket, its folder is watched as
    // well: a server that comes back (its socket appears) is connected at once.
    static std::chrono::milliseconds reconnectDelay(int failedAttempts);
    // The local socket of a server address (empty: the default server), empty when it has none.
    static QByteArray socketPath(const QByteArray& server);
    // Every back-off step takes `delay` (tests: a step longer than the test, so that only the
    // socket's return can bring the connection back).
    void setReconnectDelayForTesting(std::chrono::milliseconds delay);

    // Runs `fn` on the server thread, with the loop lock held, after every change of the mirror
    // (and once at once with the current one). Returns an id for removeListener().
    quint64 addListener(Listener fn);
    // After this returns the listener does not run any more (call it off the server thread).
    void removeListener(quint64 id);

    // Completes with true once the mirror is synced, false when `timeout` passes first, `token` is
    // cancelled or the context is destroyed. Main thread (or any thread with an event loop). A
    // cancellation or destruction on the waiting thread ends the wait at once, inside that call, so
    // that no wait outlives its owner.
    QCoro::Task<bool> waitUntilSynced(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                      CancellationToken token = CancellationToken::none());
    // Completes with true at the next change of the mirror (a device, a stream, a client, the
    // connection), false as waitUntilSynced does.
    QCoro::Task<bool> waitForChange(std::chrono::milliseconds timeout, CancellationToken token = CancellationToken::none());

    // Holds the loop lock for raw API calls; a no-op on the server thread, where it is held already.
    class Lock {
    public:
        explicit Lock(PulseContext& context);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
        bool locked_;
    };

    // Raw handles for the stream layer; use under Lock. context() is null while reconnecting.
    pa_context* context() const;
    pa_threaded_mainloop* mainloop() const;
    bool onServerThread() const;

private:
    QCoro::Task<bool> waitFor(std::function<bool(const State&)> done, std::chrono::milliseconds timeout,
                              CancellationToken token);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Lets go of one of this program's playback streams: cancels its drain, clears its callbacks and
// disconnects it if it is still connected; both pointers end null. Call under the loop lock: no
// callback of the stream runs after it returns.
void releasePlayback(pa_stream*& stream, pa_operation*& drain);

} // namespace pemmo
