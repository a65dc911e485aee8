#include "platform/SingleInstance.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"

namespace pemmo {

namespace {

// A connection has this long to say what it came for.
constexpr int kConnectionDeadlineMs = 5000;
constexpr QByteArrayView kAck = "ok\n";
// A line that names a desktop-entry action instead of a link.
constexpr QByteArrayView kMenuCommandPrefix = "menu-command ";
// The first line of a hand-off: its identifier, the same on every try of one start.
constexpr QByteArrayView kHandOffIdPrefix = "hand-off ";
// How many identifiers the primary remembers (a burst's retries come within seconds).
constexpr int kRememberedIds = 256;

} // namespace

std::optional<uint> localPeerUid(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return std::nullopt;
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
        length != sizeof(cred)) {
        return std::nullopt;
    }
    return static_cast<uint>(cred.uid);
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)),
      handOffId_(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)), expectedUid_(::geteuid()) {}

SingleInstance::~SingleInstance() = default;

namespace {

// A folder (not a link to one) of this user that no one else may enter or list.
bool isPrivateFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString SingleInstance::defaultSocketPath() {
    // Qt gives an empty runtime folder when XDG_RUNTIME_DIR is unusable (another user's folder,
    // one it cannot make private); a relative name would then land in the shared temporary folder.
    return socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString SingleInstance::socketPathIn(const QString& runtimeDir, const QString& cacheDir) {
    const QString name = QStringLiteral("app.pemmo.mac.handoff");
    if (isPrivateFolder(runtimeDir)) return QDir(runtimeDir).filePath(name);
    if (cacheDir.isEmpty() || !QDir::isAbsolutePath(cacheDir)) return {};
    const QString fallback = QDir(cacheDir).filePath(QStringLiteral("Pemmo/handoff"));
    if (QDir().mkpath(fallback)) QFile::setPermissions(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!isPrivateFolder(fallback)) return {};
    return QDir(fallback).filePath(name);
}

void SingleInstance::setExpectedPeerUidForTesting(uint uid) {
    expectedUid_ = uid;
}

bool SingleInstance::isAcceptableURL(const QString& url) {
    if (url.size() > kMaxURLLength) return false;
    if (!url.startsWith(QLatin1String("pemmo:"), Qt::CaseInsensitive) &&
        !url.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        return false;
    for (QChar c : url) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) return false;
    }
    return QUrl(url, QUrl::StrictMode).isValid();
}

bool SingleInstance::isAcceptableMenuCommand(const QString& name) {
    if (name.isEmpty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return (c >= u'a' && c <= u'z') || c == u'-'; });
}

bool SingleInstance::peerAllowed(QLocalSocket& socket) const {
    auto uid = localPeerUid(socket.socketDescriptor());
    return uid && *uid == expectedUid_;
}

std::expected<SingleInstance::Role, QString> SingleInstance::claim() {
    if (socketPath_.isEmpty() || !QDir::isAbsolutePath(socketPath_))
        return std::unexpected(QStringLiteral("no private folder for the instance socket"));
    QDir().mkpath(QFileInfo(socketPath_).absolutePath());
    // The lock keeps two starting processes from both deciding to listen (the later one would
    // unlink the earlier one's socket).
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(3000)) return std::unexpected(QStringLiteral("could not lock the instance socket"));

    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(socketPath_);
    if (socket->waitForConnected(1000)) {
        if (!peerAllowed(*socket)) {
            return std::unexpected(QStringLiteral("the instance socket belongs to another user"));
        }
        primary_ = std::move(socket);
        role_ = Role::Secondary;
        return role_;
    }
    // A primary too busy to take the connection is still there: its socket is not stale.
    const QLocalSocket::LocalSocketError error = socket->error();
    if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) {
        role_ = Role::Secondary;
        return std::unexpected(QStringLiteral("the running instance is busy: ") + socket->errorString());
    }

    // Nobody answers: whatever is left at the path is stale.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A burst of starts connects faster than a busy primary accepts.
    server_->setMaxPendingConnections(128);
    if (!server_->listen(socketPath_)) {
        QString error = server_->errorString();
        server_.reset();
        return std::unexpected(error);
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    role_ = Role::Primary;
    return role_;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        if (!peerAllowed(*socket)) {
            pemmoWarning(logApp) << "refused a hand-off connection from another user";
            socket->abort();
            socket->deleteLater();
            Q_EMIT peerRejected();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    // One connection: URLs one per line, an empty line to finish; answered with "ok".
    auto buffer = std::make_shared<QByteArray>();
    auto received = std::make_shared<int>(0);
    // A retry of a hand-off this primary already heard: answered, not acted on again.
    auto repeat = std::make_shared<bool>(false);
    QPointer<QLocalSocket> guard(socket);
    auto reject = [this, socket] {
        socket->abort();
        socket->deleteLater();
        Q_EMIT peerRejected();
    };
    QTimer::singleShot(kConnectionDeadlineMs, socket, [guard] {
        if (guard) guard->abort();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, received, repeat, reject] {
        buffer->append(socket->readAll());
        qsizetype newline;
        while ((newline = buffer->indexOf('\n')) >= 0) {
            QByteArray line = buffer->left(newline);
            buffer->remove(0, newline + 1);
            if (line.endsWith('\r')) line.chop(1);
            if (line.isEmpty()) {
                socket->write(kAck.data(), kAck.size());
                socket->flush();
                socket->disconnectFromServer();
                if (*received == 0 && !*repeat && onReopen) onReopen();
                return;
            }
            if (line.startsWith(kHandOffIdPrefix) && *received == 0 && !*repeat) {
                const QByteArray id = line.mid(kHandOffIdPrefix.size()).left(64);
                if (heardIds_.contains(id)) *repeat = true;
                heardIds_.append(id);
                while (heardIds_.size() > kRememberedIds) heardIds_.removeFirst();
                continue;
            }
            if (*repeat) {
                if (++*received <= kMaxURLsPerConnection) continue;
                reject();
                return;
            }
            if (++*received > kMaxURLsPerConnection) {
                reject();
                return;
            }
            if (line.startsWith(kMenuCommandPrefix)) {
                const QString name = QString::fromUtf8(line.mid(kMenuCommandPrefix.size()));
                if (!isAcceptableMenuCommand(name)) pemmoWarning(logApp) << "ignored a handed-off menu command that is not a name";
                else if (onMenuCommand) onMenuCommand(name);
                continue;
            }
            const QString url = QString::fromUtf8(line);
            if (!isAcceptableURL(url)) {
                pemmoWarning(logApp) << "ignored a handed-off text that is not a pemmo: or tel: URL";
                continue;
            }
            if (onURL) onURL(url);
        }
        // A line longer than any acceptable URL (UTF-8 takes up to three bytes a character).
        if (buffer->size() > 3 * kMaxURLLength + 2) reject();
    });
}

bool SingleInstance::handOff(const QStringList& urls, std::chrono::milliseconds timeout) {
    QByteArray payload = kHandOffIdPrefix.toByteArray() + handOffId_ + '\n';
    for (const QString& url : urls) {
        if (isAcceptableURL(url)) payload += url.toUtf8() + '\n';
    }
    return send(payload + '\n', timeout);
}

bool SingleInstance::handOffMenuCommand(const QString& name, std::chrono::milliseconds timeout) {
    if (!isAcceptableMenuCommand(name)) return false;
    return send(kHandOffIdPrefix.toByteArray() + handOffId_ + '\n' + kMenuCommandPrefix.toByteArray() + name.toUtf8() + "\n\n",
                timeout);
}

std::expected<SingleInstance::Role, QString> SingleInstance::claimAndHandOff(
    const std::function<bool(std::chrono::milliseconds timeout)>& handOver, std::chrono::milliseconds patience,
    std::chrono::milliseconds tryTimeout, const std::function<void()>& onRetry) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::chrono::milliseconds pause{50};
    for (;;) {
        std::expected<Role, QString> role = claim();
        if (role && *role == Role::Primary) return role;
        if (role) {
            if (handOver(tryTimeout)) return role;
            role = std::unexpected(QStringLiteral("the running instance did not answer"));
        }
        if (std::chrono::steady_clock::now() + pause >= deadline) return role;
        // Nothing runs on this process's event loop yet: a plain pause, growing, before the next try.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(800));
        if (onRetry) onRetry();
    }
}

bool SingleInstance::send(QByteArray payload, std::chrono::milliseconds timeout) {
    if (!primary_ || primary_->state() != QLocalSocket::ConnectedState) return false;
    primary_->write(payload);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<qint64>(0, left.count()));
    };
    while (primary_->bytesToWrite() > 0) {
        if (!primary_->waitForBytesWritten(remaining())) return false;
    }
    QByteArray answer;
    while (answer.size() < kAck.size()) {
        if (primary_->bytesAvailable() == 0 && !primary_->waitForReadyRead(remaining())) break;
        answer += primary_->read(kAck.size() - answer.size());
    }
    primary_->abort();
    return answer == kAck;
}

} // namespace pemmo
