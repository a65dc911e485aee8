#include "platform/screencast/ScreenCast.h"

#include <QPointer>
#include <map>
#include <mutex>
#include <optional>

#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/screencast/ScreenCastPortal.h"

namespace pemmo {

// One open stream and the leases reading it.
struct ScreenCastRun : std::enable_shared_from_this<ScreenCastRun> {
    struct Reader {
        ScreenCast::ImageHandler onImage;
        ScreenCast::EndHandler onEnded;
    };

    QPointer<ScreenCast> owner;
    std::unique_ptr<ScreenCastPortal> portal; // main thread
    std::unique_ptr<PipeWireStream> stream;   // main thread
    // Guards readers and ended; recursive so that a reader may let go of its lease from its own
    // callback.
    std::recursive_mutex lock;
    std::map<quint64, Reader> readers;
    quint64 nextId = 0;
    bool ended = false;

    ~ScreenCastRun() {
        // The loop thread is joined first: no callback runs into the readers after this.
        stream.reset();
        if (portal) portal->close();
    }

    // From the stream's thread or the main thread: every reader told once, then the run dropped
    // on the main thread.
    void end(const PlatformError& error) {
        {
            std::lock_guard guard(lock);
            if (ended) return;
            ended = true;
            for (auto& [id, reader] : readers)
                if (reader.onEnded) reader.onEnded(error);
        }
        std::weak_ptr<ScreenCastRun> weak = weak_from_this();
        postToMain([weak] {
            if (auto run = weak.lock(); run && run->owner) run->owner->ended(run);
        });
    }

    void image(const PipeWireStream::Image& image) {
        std::lock_guard guard(lock);
        if (ended) return;
        for (auto& [id, reader] : readers)
            if (reader.onImage) reader.onImage(image);
    }
};

// A run being opened, and how it went.
struct ScreenCastOpening {
    AsyncEvent done;
    std::shared_ptr<ScreenCastRun> run;
    std::optional<PlatformError> error;
};

ScreenCast::Lease::~Lease() {
    std::shared_ptr<ScreenCastRun> run = run_.lock();
    if (!run) return;
    bool last = false;
    {
        std::lock_guard guard(run->lock);
        run->readers.erase(id_);
        last = run->readers.empty();
    }
    if (!last) return;
    // The last reader gone: the session closes (on the main thread, which owns it).
    std::weak_ptr<ScreenCastRun> weak = run;
    postToMain([weak] {
        auto run = weak.lock();
        if (!run || !run->owner) return;
        {
            std::lock_guard guard(run->lock);
            if (!run->readers.empty()) return;
        }
        run->owner->ended(run);
    });
}

ScreenCast& ScreenCast::shared() {
    static ScreenCast* cast = new ScreenCast(QDBusConnection::sessionBus(), UserDefaults::standard());
    return *cast;
}

ScreenCast::ScreenCast(QDBusConnection bus, UserDefaults& defaults, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), defaults_(defaults) {}

ScreenCast::~ScreenCast() {
    if (opening_) {
        opening_->error = PlatformError(QStringLiteral("PemmoMac.ScreenCast"), ScreenCastPortal::Closed,
                                        QStringLiteral("The screen-cast session was closed."));
        opening_->done.set();
    }
}

bool ScreenCast::granted() { return UserDefaults::standard().contains(kRestoreTokenKey); }

bool ScreenCast::isGranted() const { return defaults_.contains(kRestoreTokenKey); }

void ScreenCast::ended(const std::shared_ptr<ScreenCastRun>& run) {
    if (run_ != run) return;
    {
        // Readers still holding leases learn of it (a last lease let go has none left to tell).
        std::lock_guard guard(run->lock);
        if (!run->ended) {
            run->ended = true;
            const PlatformError error(QStringLiteral("PemmoMac.ScreenCast"), ScreenCastPortal::Closed,
                                      QStringLiteral("The screen-cast session was closed."));
            for (auto& [id, reader] : run->readers)
                if (reader.onEnded) reader.onEnded(error);
        }
    }
    run_.reset();
}

QCoro::Task<std::shared_ptr<ScreenCastRun>> ScreenCast::running() {
    auto guard = guardOf(this);
    if (run_) {
        bool ended = false;
        {
            std::lock_guard lock(run_->lock);
            ended = run_->ended;
        }
        // A stream that just ended (its drop still on its way here) is not handed out again.
        // A copy: QCoro's co_return moves from the member it is given.
        if (!ended) co_return std::shared_ptr<ScreenCastRun>(run_);
        run_.reset();
    }
    if (opening_) {
        auto opening = opening_;
        co_await opening->done;
        if (opening->error) throw *opening->error;
        co_return std::shared_ptr<ScreenCastRun>(opening->run);
    }
    auto opening = std::make_shared<ScreenCastOpening>();
    opening_ = opening;
    auto run = std::make_shared<ScreenCastRun>();
    run->owner = this;
    run->portal = std::make_unique<ScreenCastPortal>(bus_);
    const QString token = defaults_.string(kRestoreTokenKey).value_or(QString());
    std::optional<PlatformError> failure;
    ScreenCastPortal::Stream stream;
    try {
        stream = co_await run->portal->open(token);
    } catch (const PlatformError& error) {
        failure = error;
    }
    if (!guard) throw Cancelled();
    if (!failure) {
        // Kept before anything else can fail: the person allowed this stream.
        defaults_.set(kRestoreTokenKey, stream.restoreToken);
        Q_EMIT changed();
        run->stream = std::make_unique<PipeWireStream>();
        ScreenCastRun* raw = run.get();
        run->stream->onImage = [raw](const PipeWireStream::Image& image) { raw->image(image); };
        run->stream->onEnded = [raw](const PlatformError& error) { raw->end(error); };
        if (auto opened = run->stream->open(stream.remote.fileDescriptor(), stream.node); !opened) failure = opened.error();
    }
    if (failure) {
        pemmoInfo(logScreen) << "screen cast not started:" << Reason(failure->localizedDescription());
        run->portal->close();
        opening->error = failure;
        opening_.reset();
        opening->done.set();
        throw *failure;
    }
    std::weak_ptr<ScreenCastRun> weak = run;
    connect(run->portal.get(), &ScreenCastPortal::closed, this, [weak] {
        if (auto run = weak.lock())
            run->end(PlatformError(QStringLiteral("PemmoMac.ScreenCast"), ScreenCastPortal::Closed,
                                   QStringLiteral("The screen-cast session was closed.")));
    });
    pemmoInfo(logScreen) << "screen cast started on node" << Public(stream.node);
    run_ = run;
    opening->run = run;
    opening_.reset();
    opening->done.set();
    co_return run;
}

QCoro::Task<std::shared_ptr<ScreenCast::Lease>> ScreenCast::acquire(ImageHandler onImage, EndHandler onEnded) {
    auto guard = guardOf(this);
    std::shared_ptr<ScreenCastRun> run = co_await running();
    guard.check();
    std::shared_ptr<Lease> lease(new Lease);
    lease->run_ = run;
    std::lock_guard lock(run->lock);
    if (run->ended)
        throw PlatformError(QStringLiteral("PemmoMac.ScreenCast"), ScreenCastPortal::Closed,
                            QStringLiteral("The screen-cast session was closed."));
    lease->id_ = ++run->nextId;
    run->readers[lease->id_] = ScreenCastRun::Reader{std::move(onImage), std::move(onEnded)};
    co_return lease;
}

QCoro::Task<std::optional<PlatformError>> ScreenCast::requestGrant() {
    auto guard = guardOf(this);
    std::optional<PlatformError> refused;
    try {
        const ImageHandler noImage;
        const EndHandler noEnd;
        std::shared_ptr<Lease> lease = co_await acquire(noImage, noEnd);
    } catch (const PlatformError& error) {
        pemmoInfo(logScreen) << "screen sharing not allowed:" << Reason(error.localizedDescription());
        refused = error;
    }
    co_return refused;
}

} // namespace pemmo
