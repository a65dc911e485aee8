#include "platform/audio/LidState.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QObject>
#include <optional>

namespace pemmo::LidState {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Follows UPower's lid property. Lives on the main thread for the life of the process.
class UPowerLid : public QObject {
    Q_OBJECT
public:
    UPowerLid() {
        auto bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return;
        bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(onPropertiesChanged(QString,QVariantMap,QStringList)));
        auto msg = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
        msg << kService;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 2000), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<QVariantMap> reply = *w;
            if (!reply.isError()) apply(reply.value());
            w->deleteLater();
        });
    }

    std::optional<bool> closed() const { return present_ ? closed_ : std::nullopt; }

private Q_SLOTS:
    void onPropertiesChanged(const QString& iface, const QVariantMap& changed, const QStringList&) {
        if (iface == kService) apply(changed);
    }

private:
    void apply(const QVariantMap& props) {
        if (props.contains(QStringLiteral("LidIsPresent")))
            present_ = props.value(QStringLiteral("LidIsPresent")).toBool();
        if (props.contains(QStringLiteral("LidIsClosed"))) closed_ = props.value(QStringLiteral("LidIsClosed")).toBool();
    }

    bool present_ = false;
    std::optional<bool> closed_;
};

} // namespace

bool acpiLidClosed(const QString& root) {
    const auto entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        QFile f(root + QLatin1Char('/') + e + QStringLiteral("/state"));
        if (!f.open(QIODevice::ReadOnly)) continue;
        if (QString::fromLatin1(f.readAll()).contains(QStringLiteral("closed"))) return true;
    }
    return false;
}

bool isClosed() {
    static UPowerLid* upower = new UPowerLid;
    if (auto closed = upower->closed()) return *closed;
    return acpiLidClosed();
}

} // namespace pemmo::LidState

#include "LidState.moc"
