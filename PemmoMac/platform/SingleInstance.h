#pragma once
// One running pemmo per user. The first process listens on a local socket in the user's runtime
// folder; a later one (typically started by the browser with a "pemmo:" URL) hands its URLs to
// the running instance over that socket and exits. Only a peer of the same user is heard, in
// both directions, and only bounded "pemmo:" and "tel:" URLs are passed on. A start that hands
// over nothing is a reopen.
//
// A burst of starts (a browser opening many links at once) must lose none: a secondary whose
// primary does not confirm in time claims anew and tries again for a few seconds
// (claimAndHandOff). Each hand-off carries a random identifier, so a primary that took a
// hand-off whose confirmation came too late answers the retry without acting on it twice.
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace pemmo {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role { Primary, Secondary };

    // The longest URL handed over; longer ones are dropped.
    static constexpr int kMaxURLLength = 8192;
    // The most URLs one connection may hand over.
    static constexpr int kMaxURLsPerConnection = 16;

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // "$XDG_RUNTIME_DIR/app.pemmo.mac.handoff" (Qt's runtime folder, private to the user), or the
    // same name in a private "handoff" folder under the user's cache folder when the runtime folder
    // is missing or not private (see socketPathIn).
    static QString defaultSocketPath();
    // The socket's path for these folders: in `runtimeDir` when it is a folder of this user that
    // nobody else may enter; else in `cacheDir`/Pemmo/handoff, created 0700, when that one is;
    // else empty (claim() then fails). Never a fixed name in a shared folder, which another user
    // could bind first and so turn every start into a new instance.
    static QString socketPathIn(const QString& runtimeDir, const QString& cacheDir);

    // Becomes the primary instance (and listens) unless one of the same user is already running,
    // in which case this one is secondary and stays connected to it for handOff(). The error says
    // why neither worked.
    std::expected<Role, QString> claim();
    Role role() const { return role_; }
    const QString& socketPath() const { return socketPath_; }

    // Secondary only: hands the acceptable ones among `urls` to the primary and waits until it
    // confirms. Blocks (a secondary runs no event loop of its own yet). False when the primary
    // did not confirm in time.
    bool handOff(const QStringList& urls, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Secondary only: hands over a desktop-entry action by name (see isAcceptableMenuCommand).
    bool handOffMenuCommand(const QString& name, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // A start's whole hand-shake: claim(), and as a secondary `handOver` (one of the two above,
    // given the timeout of one try). While the primary does not confirm, or the socket is busy,
    // it waits a moment and claims again, until `patience` has passed; a primary that went
    // meanwhile leaves this process the primary. Answers the last role: Secondary only after a
    // confirmed hand-off; the error of the last claim when none succeeded. `onRetry` (optional)
    // hears every new try.
    static constexpr std::chrono::milliseconds kHandOffPatience{10000};
    static constexpr std::chrono::milliseconds kHandOffTry{2000};
    std::expected<Role, QString> claimAndHandOff(const std::function<bool(std::chrono::milliseconds timeout)>& handOver,
                                                 std::chrono::milliseconds patience = kHandOffPatience,
                                                 std::chrono::milliseconds tryTimeout = kHandOffTry,
                                                 const std::function<void()>& onRetry = {});

    // A URL received by the primary, on the main thread, in the order sent.
    std::function<void(const QString& url)> onURL;
    // A desktop-entry action handed over by name, on the main thread.
    std::function<void(const QString& name)> onMenuCommand;
    // A later start that handed over nothing: no URL and no menu command.
    std::function<void()> onReopen;

    // A "pemmo:" or "tel:" URL (scheme in any case) of at most kMaxURLLength characters, without
    // control characters, that parses as a URL.
    static bool isAcceptableURL(const QString& url);
    // A menu command name: 1 to 32 lower-case letters and hyphens. Which names do something is the
    // receiver's decision.
    static bool isAcceptableMenuCommand(const QString& name);

    // Tests only: the user id a peer must have (default: this process's effective user).
    void setExpectedPeerUidForTesting(uint uid);

Q_SIGNALS:
    // A connection was refused (not the same user) or ended for misbehaving; for tests and logs.
    void peerRejected();

private:
    void acceptConnections();
    void serve(QLocalSocket* socket);
    bool peerAllowed(QLocalSocket& socket) const;
    bool send(QByteArray payload, std::chrono::milliseconds timeout);

    QString socketPath_;
    // This start's hand-off identifier (the same on every try) and the ones the primary heard.
    QByteArray handOffId_;
    QList<QByteArray> heardIds_;
    Role role_ = Role::Primary;
    uint expectedUid_;
    std::unique_ptr<QLocalServer> server_;
    std::unique_ptr<QLocalSocket> primary_; // secondary: the connection to the primary
};

// The user id of the process at the other end of a connected local socket, or absent.
std::optional<uint> localPeerUid(qintptr socketDescriptor);

} // namespace pemmo
