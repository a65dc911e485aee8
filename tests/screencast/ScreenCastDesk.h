#pragma once
// What a Wayland desktop offers a program that wants to see the screen, stood in for on the test's
// own bus and PipeWire daemon: a portal (org.freedesktop.portal.ScreenCast, answering every
// request with a Response signal as the real one does, its "dialog" picking the test screen at
// once unless told to cancel or to hold), a PipeWire daemon of the test's own, and a screen source
// on it (pemmo-test-screen-source: moving colour bars, 640 × 360, 15 frames a second).
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace pemmo::test {

class StandInScreenCastPortal final : public QDBusVirtualObject {
public:
    explicit StandInScreenCastPortal(QDBusConnection bus, QString pipeWireSocket, quint32 node);

    // ---- What the test sets.
    bool cancelNextDialog = false;
    // Start is answered only when released (or never, when the portal goes first).
    bool holdStart = false;
    // Set: the portal's AvailableSourceTypes (1 monitor, 2 window, 4 virtual); unset, it has none.
    std::optional<uint> availableSourceTypes;
    // Set: the next dialog's Start is answered with this response code and no stream (2: the
    // desktop could not share, as xdg-desktop-portal-wlr answers without DMA-BUF).
    std::optional<uint> failNextStart;

    // ---- What the test reads.
    int sessionsCreated = 0;
    int dialogsShown = 0;
    int sessionsClosed = 0;
    QVariantMap lastSelect; // SelectSources' options
    QString lastIssuedToken;
    QString openSession;

    // The portal ends the open session (the person stopped sharing).
    void closeSession();

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void answer(const QDBusMessage& call, const QString& token, uint code, QVariantMap results);

    QDBusConnection bus_;
    QString socket_;
    quint32 node_;
    QSet<QString> validTokens_;
};

class ScreenCastDesk {
public:
    // On the bus at `busAddress` (the session bus when empty).
    explicit ScreenCastDesk(QString busAddress = {});
    ~ScreenCastDesk();

    // Whether the daemon, the source and the portal all came up (the reason in failure()).
    bool isRunning() const { return portal_ != nullptr; }
    const QString& failure() const { return failure_; }
    StandInScreenCastPortal& portal() { return *portal_; }
    quint32 node() const { return node_; }

    // The screen's source goes away, as when the shared window closes.
    void stopSource();
    // The portal leaves the bus.
    void dropPortal();

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess source_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    std::unique_ptr<StandInScreenCastPortal> portal_;
    quint32 node_ = 0;
    QString failure_;
};

} // namespace pemmo::test
