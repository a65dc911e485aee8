#pragma once
// One screen-cast session of the desktop portal (org.freedesktop.portal.ScreenCast), the only way
// a Wayland desktop lets a program see a window or a screen: CreateSession, SelectSources (one
// window or monitor, of the kinds the portal offers (AvailableSourceTypes), the cursor hidden, the
// choice kept until revoked when the portal allows it),
// Start (the person picks in the portal's own dialog, unless a restore token of an earlier choice
// still holds), then OpenPipeWireRemote for the connection the picked stream is read over.
//
// Every call is answered by a Request object's Response signal, subscribed to at the path the
// portal will use (from our handle_token) before the call goes out. An answer never comes when the
// portal goes away: its name leaving the bus ends every wait as closed. A session the portal
// closes later (the person stopped sharing) is reported once by closed().
//
// Threads: main thread only. Destroying the object closes its session and ends its waits (their
// coroutines resume, find the owner gone and throw Cancelled).
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>

#include <QCoroTask>

namespace pemmo {

class PortalRequests;

class ScreenCastPortal final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    // Error codes of domain "PemmoMac.ScreenCast".
    enum Code { Unavailable = 1, Refused = 2, Cancelled = 3, Closed = 4 };

    // What Start gave: the connection to read the stream over, its node, its size when the portal
    // said it, and the token that brings the same choice back without a dialog (empty when the
    // portal keeps none).
    struct Stream {
        QDBusUnixFileDescriptor remote;
        quint32 node = 0;
        QSize size;
        QString restoreToken;
    };

    explicit ScreenCastPortal(QDBusConnection bus, QObject* parent = nullptr);
    ~ScreenCastPortal() override;

    // Opens a session and starts one stream, offering `restoreToken` (may be empty). Throws
    // PlatformError: Unavailable (no portal or no ScreenCast), Refused (a call failed, or the desktop
    // answered that it did not share: response 2, as a portal without DMA-BUF gives), Cancelled
    // (the person closed the dialog), Closed (the portal went away or closed the session).
    QCoro::Task<Stream> open(QString restoreToken);
    // Closes the session (nothing when none is open).
    void close();
    bool isOpen() const { return !session_.isEmpty(); }

Q_SIGNALS:
    // The portal closed the open session.
    void closed();

private Q_SLOTS:
    void onClosed();
    void onPortalGone();

private:
    QCoro::Task<QVariantMap> request(QString method, QList<QVariant> arguments, QString token);
    QString nextToken();
    void watchSession(const QString& session, bool on);
    void endWaits();

    QDBusConnection bus_;
    QString session_;
    quint64 tokens_ = 0;
    PortalRequests* requests_;
    QObject* watcher_ = nullptr;
};

} // namespace pemmo
