#pragma once
// The shared screen stream of a Wayland session: one portal session and one PipeWire stream that
// every reader of the meeting's screen (the meeting video, screen context) takes a lease on. The
// first lease opens it (the portal's dialog, unless the choice kept from an earlier meeting still
// holds); the last lease let go closes it. The portal's restore token is kept in the user defaults
// ("pemmo.screenCastRestoreToken"; it names a choice, it is no secret), so that later meetings do
// not ask again; a kept token is also what makes screen recording read as granted here.
//
// Threads: a main-thread object; acquire(), requestGrant() and leases are made and dropped there
// (a lease dropped elsewhere hands its release to the main thread). A lease's onImage and onEnded
// run on the stream's PipeWire thread, never after the lease is gone; onEnded at most once, when
// the stream ended (the person stopped sharing, the portal closed the session or went away).
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "platform/Failure.h"
#include "platform/screencast/PipeWireStream.h"

namespace pemmo {

class UserDefaults;
struct ScreenCastRun;

class ScreenCast final : public QObject {
    Q_OBJECT

public:
    static inline const QString kRestoreTokenKey = QStringLiteral("pemmo.screenCastRestoreToken");

    using ImageHandler = std::function<void(const PipeWireStream::Image&)>;
    using EndHandler = std::function<void(const PlatformError&)>;

    // Holding one keeps the stream running for its reader.
    class Lease {
    public:
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        friend class ScreenCast;
        Lease() = default;
        std::weak_ptr<ScreenCastRun> run_;
        quint64 id_ = 0;
    };

    // The application's: the session bus and the user's defaults. Made on first use (main thread).
    static ScreenCast& shared();
    ScreenCast(QDBusConnection bus, UserDefaults& defaults, QObject* parent = nullptr);
    ~ScreenCast() override;

    // Whether a stream was allowed here (a choice is kept). Any thread; reads the user's defaults.
    static bool granted();
    bool isGranted() const;

    // A lease on the running stream, opening it first when none runs. Throws PlatformError of
    // ScreenCastPortal's domain (cancelled, closed, unavailable, refused) or PipeWireStream's.
    QCoro::Task<std::shared_ptr<Lease>> acquire(ImageHandler onImage, EndHandler onEnded);
    // Asks for a stream and lets it go (the permission's request): nothing when one was allowed,
    // else why not (ScreenCastPortal's codes: the person cancelled, the desktop refused or ended
    // it, no portal).
    QCoro::Task<std::optional<PlatformError>> requestGrant();

Q_SIGNALS:
    // The grant changed (a choice kept).
    void changed();

private:
    friend struct ScreenCastRun;
    QCoro::Task<std::shared_ptr<ScreenCastRun>> running();
    void ended(const std::shared_ptr<ScreenCastRun>& run);

    QDBusConnection bus_;
    UserDefaults& defaults_;
    std::shared_ptr<ScreenCastRun> run_;
    // Set while a run is being opened: later callers wait for it instead of opening a second one.
    std::shared_ptr<struct ScreenCastOpening> opening_;
};

} // namespace pemmo
