#pragma once
// The desktop's appearance and accessibility preferences, read from the settings portal
// (org.freedesktop.portal.Settings on the session bus) and followed as they change.
//
// Interface version 1 of the portal (Debian 12) has no ReadOne; ReadAll answers every key of the
// namespaces we ask for in one call, and SettingChanged reports each change. Without a portal the
// desktop counts as light with every accessibility preference off.
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QDBusPendingCallWatcher;

namespace pemmo {

struct DesktopPreferences {
    bool dark = false;
    bool increaseContrast = false;
    bool reduceMotion = false;
    // No Linux desktop publishes such a preference: always off.
    bool reduceTransparency = false;
    // The desktop chose a scheme, light or dark ("color-scheme" 1 or 2); 0, none or no portal say
    // nothing (a plain sway desktop, GNOME's default with its dark top bar).
    bool schemeChosen = false;

    bool operator==(const DesktopPreferences&) const = default;

    // The preferences that the portal's namespaces say (namespace → key → value), by these rules:
    // dark: "org.freedesktop.appearance" "color-scheme" is 1;
    // contrast: that namespace's "contrast" is 1 where it is offered, else
    //   "org.gnome.desktop.a11y.interface" "high-contrast";
    // motion: that namespace's "reduced-motion" is 1 where offered, else
    //   "org.gnome.desktop.interface" "enable-animations" false, else
    //   "org.kde.kdeglobals.KDE" "AnimationDurationFactor" 0.
    static DesktopPreferences fromNamespaces(const QMap<QString, QVariantMap>& namespaces);
};

class DesktopSettings final : public QObject {
    Q_OBJECT

public:
    // Reads from the session bus's portal at once (asynchronously); changed() follows the answer.
    // The answer is waited for `answerLimitMs` at most (-1: the bus's own limit, 25 s); without an
    // answer by then the desktop counts as light until the portal reports a change.
    explicit DesktopSettings(QObject* parent = nullptr, int answerLimitMs = 5000);
    ~DesktopSettings() override;

    const DesktopPreferences& preferences() const { return preferences_; }
    // True once the portal answered or could not be reached.
    bool isSettled() const { return settled_; }
    // True when a portal answered.
    bool hasPortal() const { return hasPortal_; }

    // The namespaces this class asks the portal for.
    static QStringList namespaces();
    // A portal value as a plain variant: D-Bus variants (a Read answer nests one in another) are
    // unwrapped.
    static QVariant unwrap(const QVariant& value);

Q_SIGNALS:
    // After the preferences changed, and once when the first reading settled.
    void changed();

private Q_SLOTS:
    // SettingChanged (namespace, key, value).
    void onSettingChanged(const QDBusMessage& message);

private:
    void onReadAll(QDBusPendingCallWatcher* watcher);
    void publish();

    QMap<QString, QVariantMap> values_;
    DesktopPreferences preferences_;
    bool settled_ = false;
    bool hasPortal_ = false;
};

} // namespace pemmo
