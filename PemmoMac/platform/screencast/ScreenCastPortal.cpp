#include "platform/screencast/ScreenCastPortal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <qcorodbuspendingcall.h>

#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/PortalRequests.h"

namespace pemmo {

namespace {

const QString kCastService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kCastPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kCastSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kCastDomain = QStringLiteral("PemmoMac.ScreenCast");

// The portal's source types, cursor modes and persist modes.
constexpr uint kCastMonitor = 1;
constexpr uint kCastWindow = 2;
constexpr uint kCastCursorHidden = 1;
constexpr uint kCastPersistUntilRevoked = 2;
// Response codes: 0 success, 1 the person cancelled, anything else the interaction ended.
constexpr uint kCastCancelledByPerson = 1;

PlatformError castError(ScreenCastPortal::Code code, const QString& what) { return PlatformError(kCastDomain, code, what); }

// The source types to ask for, of those the portal's AvailableSourceTypes answer offers.
uint castSourceTypes(const QDBusMessage& reply) {
    constexpr uint wanted = kCastMonitor | kCastWindow;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return wanted;
    const QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
    bool ok = false;
    const uint offered = value.toUInt(&ok) & wanted;
    pemmoInfo(logScreen) << "screen-cast portal offers source types" << Public(value.toUInt());
    return ok && offered != 0 ? offered : wanted;
}

// The first entry of Start's "streams" (a(ua{sv})): its node and, when given, its size.
bool castFirstStream(const QVariant& streams, quint32* node, QSize* size) {
    if (!streams.canConvert<QDBusArgument>()) return false;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    bool found = false;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint id = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> id >> properties;
        argument.endStructure();
        if (found) continue;
        found = true;
        *node = id;
        const QVariant sizeValue = properties.value(QStringLiteral("size"));
        if (sizeValue.canConvert<QDBusArgument>()) {
            const QDBusArgument pair = sizeValue.value<QDBusArgument>();
            int width = 0, height = 0;
            pair.beginStructure();
            pair >> width >> height;
            pair.endStructure();
            *size = QSize(width, height);
        }
    }
    argument.endArray();
    return found;
}

} // namespace

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), requests_(new PortalRequests(bus_, kCastInterface, this)) {
    auto* watcher = new QDBusServiceWatcher(kCastService, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &ScreenCastPortal::onPortalGone);
    watcher_ = watcher;
}

ScreenCastPortal::~ScreenCastPortal() {
    close();
    endWaits();
}

void ScreenCastPortal::endWaits() { requests_->abandonAll(); }

QString ScreenCastPortal::nextToken() {
    return QStringLiteral("pemmo_cast%1_%2").arg(QCoreApplication::applicationPid()).arg(++tokens_);
}

void ScreenCastPortal::watchSession(const QString& session, bool on) {
    if (on)
        bus_.connect(kCastService, session, kCastSessionInterface, QStringLiteral("Closed"), this, SLOT(onClosed()));
    else
        bus_.disconnect(kCastService, session, kCastSessionInterface, QStringLiteral("Closed"), this, SLOT(onClosed()));
}

void ScreenCastPortal::onClosed() {
    if (!calledFromDBus() || message().path() != session_) return;
    watchSession(session_, false);
    session_.clear();
    pemmoInfo(logScreen) << "the portal closed the screen-cast session";
    Q_EMIT closed();
}

void ScreenCastPortal::onPortalGone() {
    endWaits();
    if (session_.isEmpty()) return;
    watchSession(session_, false);
    session_.clear();
    pemmoInfo(logScreen) << "the portal left the bus during a screen cast";
    Q_EMIT closed();
}

void ScreenCastPortal::close() {
    if (session_.isEmpty()) return;
    watchSession(session_, false);
    QDBusMessage call = QDBusMessage::createMethodCall(kCastService, session_, kCastSessionInterface, QStringLiteral("Close"));
    bus_.asyncCall(call);
    session_.clear();
}

QCoro::Task<QVariantMap> ScreenCastPortal::request(QString method, QList<QVariant> arguments, QString token) {
    auto guard = guardOf(this);
    const PortalRequests::Reply reply = co_await requests_->call(method, std::move(arguments), token, 25000);
    guard.check();
    using Kind = PortalRequests::Reply::Kind;
    if (reply.kind == Kind::refused) {
        pemmoWarning(logScreen) << "screen-cast portal refused" << Public(method) << Public(reply.errorName)
                     << Reason(reply.errorMessage);
        const bool missing = reply.errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                             reply.errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
                             reply.errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
        throw castError(missing ? Unavailable : Refused, reply.errorMessage.isEmpty() ? reply.errorName : reply.errorMessage);
    }
    if (reply.kind == Kind::abandoned) throw castError(Closed, QStringLiteral("The desktop portal went away."));
    if (reply.code != 0) pemmoInfo(logScreen) << "screen-cast portal answered" << Public(method) << "with" << Public(int(reply.code));
    if (reply.code == kCastCancelledByPerson) throw castError(Cancelled, QStringLiteral("Screen sharing was cancelled."));
    if (reply.code != 0) throw castError(Refused, QStringLiteral("The desktop did not share the screen."));
    co_return reply.results;
}

QCoro::Task<ScreenCastPortal::Stream> ScreenCastPortal::open(QString restoreToken) {
    auto guard = guardOf(this);
    close();
    const QString sessionToken = nextToken();
    const QVariantMap sessionOptions{{QStringLiteral("handle_token"), sessionToken},
                                     {QStringLiteral("session_handle_token"), nextToken()}};
    // Named first: g++ 12 mishandles temporaries built inside a co_await expression.
    const QString createMethod = QStringLiteral("CreateSession");
    QList<QVariant> createArguments{sessionOptions};
    const QVariantMap created = co_await request(createMethod, createArguments, sessionToken);
    guard.check();
    const QString session = portalPathOf(created.value(QStringLiteral("session_handle")));
    if (session.isEmpty()) throw castError(Refused, QStringLiteral("The desktop portal made no screen-cast session."));
    session_ = session;
    watchSession(session_, true);

    // Only the kinds of source the desktop offers are asked for (a portal may share screens
    // alone); where it does not say, both.
    QDBusMessage typesCall = QDBusMessage::createMethodCall(kCastService, kCastPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                            QStringLiteral("Get"));
    typesCall << kCastInterface << QStringLiteral("AvailableSourceTypes");
    const QDBusMessage typesReply = co_await bus_.asyncCall(typesCall, 25000);
    guard.check();
    const uint types = castSourceTypes(typesReply);

    const QString selectToken = nextToken();
    QVariantMap selectOptions{{QStringLiteral("handle_token"), selectToken},
                              {QStringLiteral("types"), types},
                              {QStringLiteral("multiple"), false},
                              {QStringLiteral("cursor_mode"), kCastCursorHidden},
                              {QStringLiteral("persist_mode"), kCastPersistUntilRevoked}};
    if (!restoreToken.isEmpty()) selectOptions.insert(QStringLiteral("restore_token"), restoreToken);
    const QString selectMethod = QStringLiteral("SelectSources");
    QList<QVariant> selectArguments{QVariant::fromValue(QDBusObjectPath(session)), selectOptions};
    co_await request(selectMethod, selectArguments, selectToken);
    guard.check();
    if (session_ != session) throw castError(Closed, QStringLiteral("The screen-cast session was closed."));

    const QString startToken = nextToken();
    const QVariantMap startOptions{{QStringLiteral("handle_token"), startToken}};
    const QString startMethod = QStringLiteral("Start");
    QList<QVariant> startArguments{QVariant::fromValue(QDBusObjectPath(session)), QString(), startOptions};
    const QVariantMap started = co_await request(startMethod, startArguments, startToken);
    guard.check();
    if (session_ != session) throw castError(Closed, QStringLiteral("The screen-cast session was closed."));
    Stream stream;
    if (!castFirstStream(started.value(QStringLiteral("streams")), &stream.node, &stream.size))
        throw castError(Refused, QStringLiteral("The desktop portal started no stream."));
    stream.restoreToken = started.value(QStringLiteral("restore_token")).toString();

    QDBusMessage remoteCall = QDBusMessage::createMethodCall(kCastService, kCastPath, kCastInterface,
                                                             QStringLiteral("OpenPipeWireRemote"));
    remoteCall << QVariant::fromValue(QDBusObjectPath(session)) << QVariantMap();
    const QDBusMessage remote = co_await bus_.asyncCall(remoteCall, 25000);
    guard.check();
    if (remote.type() != QDBusMessage::ReplyMessage || remote.arguments().isEmpty())
        throw castError(Refused, QStringLiteral("The desktop portal gave no stream connection."));
    stream.remote = remote.arguments().at(0).value<QDBusUnixFileDescriptor>();
    if (!stream.remote.isValid()) throw castError(Refused, QStringLiteral("The desktop portal gave no stream connection."));
    if (session_ != session) throw castError(Closed, QStringLiteral("The screen-cast session was closed."));
    co_return stream;
}

} // namespace pemmo
