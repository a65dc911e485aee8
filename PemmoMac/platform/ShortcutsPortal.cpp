#include "platform/ShortcutsPortal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>
#include <vector>

#include <qcorodbuspendingcall.h>

#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/PortalRequests.h"

namespace pemmo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One shortcut on the bus: its identifier and its properties (a(sa{sv}) as a list).
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};

} // namespace

} // namespace pemmo

Q_DECLARE_METATYPE(pemmo::PortalShortcutEntry)

namespace pemmo {

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

void portalRegisterTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        return true;
    }();
    (void)done;
}

QList<PortalShortcutEntry> portalEntriesOf(const QVariant& value) {
    QList<PortalShortcutEntry> entries;
    if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> entries;
    else entries = value.value<QList<PortalShortcutEntry>>();
    return entries;
}

} // namespace

ShortcutsPortal::ShortcutsPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), requests_(new PortalRequests(bus_, kShortcutsInterface, this)) {
    portalRegisterTypes();
    // Taken as messages: their arguments are read by hand.
    bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(onActivated(QDBusMessage)));
    bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Deactivated"), this,
                 SLOT(onDeactivated(QDBusMessage)));
    bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                 SLOT(onShortcutsChanged(QDBusMessage)));
}

ShortcutsPortal::~ShortcutsPortal() {
    // Waits for answers end with the request object (a child): they resume, find their owner gone
    // and return.
    if (probedEvent_ && !probedEvent_->isSet()) probedEvent_->set();
}

QString ShortcutsPortal::nextToken() {
    return QStringLiteral("pemmo%1_%2").arg(QCoreApplication::applicationPid()).arg(++tokens_);
}

QCoro::Task<void> ShortcutsPortal::probe() {
    auto guard = guardOf(this);
    if (probed_ || probing_) {
        co_await whenProbed();
        co_return;
    }
    probing_ = true;
    if (!probedEvent_) probedEvent_ = std::make_shared<AsyncEvent>();
    auto event = probedEvent_;
    bool answered = false;
    if (bus_.isConnected()) {
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QString get = QStringLiteral("Get");
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, properties, get);
        call << kShortcutsInterface << QStringLiteral("version");
        const QDBusMessage reply = co_await bus_.asyncCall(call, 5000);
        if (!guard) co_return;
        answered = reply.type() == QDBusMessage::ReplyMessage;
    }
    probing_ = false;
    probed_ = true;
    available_ = answered;
    pemmoInfo(logApp) << "global shortcuts portal" << Public(available_ ? "answers" : "does not answer");
    event->set();
    Q_EMIT changed();
}

QCoro::Task<void> ShortcutsPortal::whenProbed() {
    if (probed_) co_return;
    if (!probedEvent_) probedEvent_ = std::make_shared<AsyncEvent>();
    auto event = probedEvent_;
    co_await *event;
}

void ShortcutsPortal::setShortcuts(QList<Shortcut> shortcuts) {
    wanted_ = std::move(shortcuts);
    // Until the portal answers for the new set, nothing counts as left out of it.
    settled_ = false;
    const quint64 generation = ++generation_;
    QPointer<ShortcutsPortal> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self && generation == self->generation_) spawn(self.data(), self->bindLater(generation), "shortcuts portal bind");
    });
}

QCoro::Task<std::optional<QVariantMap>> ShortcutsPortal::request(QString method, QList<QVariant> arguments, QString token) {
    auto guard = guardOf(this);
    const PortalRequests::Reply reply = co_await requests_->call(method, std::move(arguments), token, 10000);
    if (!guard) co_return std::nullopt;
    using Kind = PortalRequests::Reply::Kind;
    if (reply.kind == Kind::refused) {
        pemmoWarning(logApp) << "global shortcuts portal refused" << Public(method) << Public(reply.errorName)
                     << Reason(reply.errorMessage);
        co_return std::nullopt;
    }
    if (reply.kind == Kind::abandoned) co_return std::nullopt;
    if (reply.code != 0) {
        pemmoInfo(logApp) << "global shortcuts portal answered" << Public(method) << "with" << Public(int(reply.code));
        co_return std::nullopt;
    }
    co_return reply.results;
}

QCoro::Task<void> ShortcutsPortal::bindLater(quint64 generation) {
    auto guard = guardOf(this);
    co_await whenProbed();
    if (!guard || generation != generation_ || !available_) co_return;
    // The same set as the session holds (let go and asked for again): nothing to ask the person.
    if (!session_.isEmpty() && wanted_ == sessionSet_) {
        settled_ = true;
        Q_EMIT changed();
        co_return;
    }
    // A session binds once: the set that was bound goes with its session.
    if (!session_.isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                                            QStringLiteral("Close"));
        bus_.asyncCall(close);
        session_.clear();
        sessionSet_.clear();
    }
    if (!bound_.isEmpty() || settled_) {
        bound_.clear();
        triggers_.clear();
        settled_ = false;
        Q_EMIT changed();
    }
    if (wanted_.isEmpty()) co_return;
    // However the asking ends, it is the portal's last word on this set: what is not bound then
    // stays unbound.
    const auto settle = [this] {
        settled_ = true;
        Q_EMIT changed();
    };

    const QVariantMap sessionOptions{{QStringLiteral("handle_token"), nextToken()},
                                     {QStringLiteral("session_handle_token"), nextToken()}};
    const QString sessionToken = sessionOptions.value(QStringLiteral("handle_token")).toString();
    // Named first: g++ 12 mishandles temporaries built inside a co_await expression.
    const QString createMethod = QStringLiteral("CreateSession");
    QList<QVariant> createArguments{sessionOptions};
    const std::optional<QVariantMap> created = co_await request(createMethod, createArguments, sessionToken);
    if (!guard || generation != generation_) co_return;
    const QString session = created ? portalPathOf(created->value(QStringLiteral("session_handle"))) : QString();
    if (session.isEmpty()) {
        settle();
        co_return;
    }
    session_ = session;

    QList<PortalShortcutEntry> entries;
    for (const Shortcut& s : wanted_)
        entries.push_back({s.id, {{QStringLiteral("description"), s.description},
                                  {QStringLiteral("preferred_trigger"), s.preferredTrigger}}});
    const QString bindToken = nextToken();
    const QVariantMap bindOptions{{QStringLiteral("handle_token"), bindToken}};
    const QString bindMethod = QStringLiteral("BindShortcuts");
    QList<QVariant> bindArguments{QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(entries), QString(), bindOptions};
    const std::optional<QVariantMap> bound = co_await request(bindMethod, bindArguments, bindToken);
    if (!guard || generation != generation_) co_return;
    if (!bound) {
        settle();
        co_return;
    }
    // Only what the answer lists is bound: a desktop that knows no application id for the program
    // answers with an empty list (and an identifier it does not know of is not ours to count).
    const QList<PortalShortcutEntry> given = portalEntriesOf(bound->value(QStringLiteral("shortcuts")));
    QStringList asked;
    for (const Shortcut& s : wanted_) asked << s.id;
    for (const PortalShortcutEntry& entry : given) {
        if (!asked.contains(entry.id) || bound_.contains(entry.id)) continue;
        bound_ << entry.id;
        const QString trigger = entry.properties.value(QStringLiteral("trigger_description")).toString();
        if (!trigger.isEmpty()) triggers_.insert(entry.id, trigger);
    }
    sessionSet_ = wanted_;
    pemmoInfo(logApp) << "global shortcuts portal bound" << Public(bound_.size()) << "of" << Public(asked.size()) << "shortcuts";
    settle();
}

bool ShortcutsPortal::ours(const QDBusMessage& signal, QString* id) const {
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() < 2) return false;
    *id = arguments.at(1).toString();
    return portalPathOf(arguments.at(0)) == session_ && bound_.contains(*id);
}

void ShortcutsPortal::onActivated(const QDBusMessage& signal) {
    QString id;
    if (ours(signal, &id)) Q_EMIT activated(id);
}

void ShortcutsPortal::onDeactivated(const QDBusMessage& signal) {
    QString id;
    if (ours(signal, &id)) Q_EMIT deactivated(id);
}

void ShortcutsPortal::onShortcutsChanged(const QDBusMessage& signal) {
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() < 2 || session_.isEmpty() || portalPathOf(arguments.at(0)) != session_) return;
    // The signal lists the session's shortcuts as they are now: one it leaves out, or lists
    // without a description, is named by its preferred keys again.
    QMap<QString, QString> triggers;
    for (const PortalShortcutEntry& entry : portalEntriesOf(arguments.at(1))) {
        const QString trigger = entry.properties.value(QStringLiteral("trigger_description")).toString();
        if (bound_.contains(entry.id) && !trigger.isEmpty()) triggers.insert(entry.id, trigger);
    }
    if (triggers == triggers_) return;
    triggers_ = std::move(triggers);
    Q_EMIT changed();
}

} // namespace pemmo

