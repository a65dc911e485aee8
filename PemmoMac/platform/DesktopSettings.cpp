#include "platform/DesktopSettings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "platform/Log.h"

namespace pemmo {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeA11yNamespace = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kGnomeInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kKdeGlobalsNamespace = QStringLiteral("org.kde.kdeglobals.KDE");

std::optional<QVariant> desktopSettingValue(const QMap<QString, QVariantMap>& namespaces, const QString& ns,
                                            const QString& key) {
    const auto found = namespaces.constFind(ns);
    if (found == namespaces.constEnd()) return std::nullopt;
    const auto value = found->constFind(key);
    if (value == found->constEnd()) return std::nullopt;
    return DesktopSettings::unwrap(*value);
}

std::optional<bool> desktopSettingIsOne(const std::optional<QVariant>& value) {
    if (!value) return std::nullopt;
    bool ok = false;
    const uint n = value->toUInt(&ok);
    if (!ok) return std::nullopt;
    return n == 1;
}

std::optional<bool> desktopSettingBool(const std::optional<QVariant>& value) {
    if (!value) return std::nullopt;
    if (value->typeId() == QMetaType::Bool) return value->toBool();
    const QString text = value->toString().trimmed().toLower();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

// Reads a{sa{sv}} from a D-Bus argument.
QMap<QString, QVariantMap> desktopSettingsFromArgument(const QDBusArgument& argument) {
    QMap<QString, QVariantMap> result;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString ns;
        QVariantMap values;
        argument.beginMapEntry();
        argument >> ns >> values;
        argument.endMapEntry();
        result.insert(ns, values);
    }
    argument.endMap();
    return result;
}

} // namespace

DesktopPreferences DesktopPreferences::fromNamespaces(const QMap<QString, QVariantMap>& namespaces) {
    DesktopPreferences prefs;
    const std::optional<QVariant> scheme = desktopSettingValue(namespaces, kAppearanceNamespace, QStringLiteral("color-scheme"));
    prefs.dark = desktopSettingIsOne(scheme).value_or(false);
    if (scheme) {
        bool ok = false;
        const uint n = scheme->toUInt(&ok);
        prefs.schemeChosen = ok && (n == 1 || n == 2);
    }

    if (auto contrast = desktopSettingIsOne(desktopSettingValue(namespaces, kAppearanceNamespace, QStringLiteral("contrast"))))
        prefs.increaseContrast = *contrast;
    else
        prefs.increaseContrast =
            desktopSettingBool(desktopSettingValue(namespaces, kGnomeA11yNamespace, QStringLiteral("high-contrast")))
                .value_or(false);

    if (auto motion = desktopSettingIsOne(desktopSettingValue(namespaces, kAppearanceNamespace, QStringLiteral("reduced-motion")))) {
        prefs.reduceMotion = *motion;
    } else if (auto animations = desktopSettingBool(
                   desktopSettingValue(namespaces, kGnomeInterfaceNamespace, QStringLiteral("enable-animations")))) {
        prefs.reduceMotion = !*animations;
    } else if (auto factor = desktopSettingValue(namespaces, kKdeGlobalsNamespace, QStringLiteral("AnimationDurationFactor"))) {
        bool ok = false;
        const double f = factor->toDouble(&ok);
        prefs.reduceMotion = ok && f == 0.0;
    }
    prefs.reduceTransparency = false;
    return prefs;
}

DesktopSettings::DesktopSettings(QObject* parent, int answerLimitMs) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        settled_ = true;
        QMetaObject::invokeMethod(this, &DesktopSettings::changed, Qt::QueuedConnection);
        return;
    }
    if (!bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QDBusMessage))))
        pemmoWarning(logApp).noquote() << "cannot follow the settings portal:" << Public(bus.lastError().message());
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("ReadAll"));
    call << namespaces();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) { onReadAll(w); });
}

DesktopSettings::~DesktopSettings() = default;

QStringList DesktopSettings::namespaces() {
    return {kAppearanceNamespace, kGnomeA11yNamespace, kGnomeInterfaceNamespace, kKdeGlobalsNamespace};
}

QVariant DesktopSettings::unwrap(const QVariant& value) {
    QVariant v = value;
    // A Read answer is a variant inside a variant; values inside ReadAll are single variants.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

void DesktopSettings::onReadAll(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QVariant first = reply.arguments().constFirst();
        if (first.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto read = desktopSettingsFromArgument(qvariant_cast<QDBusArgument>(first));
            // Changes that arrived before the answer are newer than it.
            for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
                QVariantMap merged = it.value();
                const QVariantMap newer = values_.value(it.key());
                for (auto n = newer.constBegin(); n != newer.constEnd(); ++n) merged.insert(n.key(), n.value());
                values_.insert(it.key(), merged);
            }
            hasPortal_ = true;
        }
    } else {
        pemmoInfo(logApp).noquote() << "no settings portal; the desktop counts as light:" << Public(reply.errorName())
                                   << Reason(reply.errorMessage());
    }
    settled_ = true;
    publish();
    Q_EMIT changed();
}

void DesktopSettings::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 3) return;
    const QString ns = args.at(0).toString();
    const QString key = args.at(1).toString();
    if (!namespaces().contains(ns)) return;
    values_[ns].insert(key, unwrap(args.at(2)));
    hasPortal_ = true;
    const DesktopPreferences before = preferences_;
    publish();
    if (settled_ && before != preferences_) Q_EMIT changed();
}

void DesktopSettings::publish() {
    preferences_ = DesktopPreferences::fromNamespaces(values_);
}

} // namespace pemmo
