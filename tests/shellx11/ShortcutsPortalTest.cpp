// Global shortcuts through the desktop portal, as a Wayland desktop with a backend offers them: a
// stand-in portal on a bus of the test's own answers the calls as the portal does (a Request
// object's Response signal for each) and reports presses.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

#include "foundation/L10n.h"
#include "platform/ShortcutsPortal.h"
#include "platform/x11/GlobalHotKeys.h"
#include "shell/HotKeys.h"
#include "support/ManualClock.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

namespace pemmo {

struct StandInShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace pemmo

Q_DECLARE_METATYPE(pemmo::StandInShortcut)

namespace pemmo {

QDBusArgument& operator<<(QDBusArgument& argument, const StandInShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StandInShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kStandInPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kStandInInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal's side: sessions and their bound shortcuts, every answer a Response signal on the
// request path the caller's token names, sent after the call's reply.
class StandInShortcutsPortal final : public QDBusVirtualObject {
public:
    explicit StandInShortcutsPortal(QDBusConnection bus) : bus_(std::move(bus)) {
        qDBusRegisterMetaType<StandInShortcut>();
        qDBusRegisterMetaType<QList<StandInShortcut>>();
    }

    QString session;
    QList<StandInShortcut> bound;
    int binds = 0;

    void press(const QString& id, const QString& inSession) {
        QDBusMessage signal = QDBusMessage::createSignal(kStandInPath, kStandInInterface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(inSession)) << id << qulonglong(0) << QVariantMap();
        bus_.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() != kStandInInterface) return false;
        const QString sender = message.service().mid(1).replace(u'.', u'_');
        const auto tokenOf = [](const QVariant& options) {
            return qdbus_cast<QVariantMap>(options).value(QStringLiteral("handle_token")).toString();
        };
        if (message.member() == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            const QString created = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                        .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            answer(message, sender, tokenOf(message.arguments().value(0)), {{QStringLiteral("session_handle"), created}});
            session = created;
            return true;
        }
        if (message.member() == QLatin1String("BindShortcuts")) {
            ++binds;
            bound = qdbus_cast<QList<StandInShortcut>>(message.arguments().value(1));
            answer(message, sender, tokenOf(message.arguments().value(3)), {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
            return true;
        }
        return false;
    }

private:
    void answer(const QDBusMessage& call, const QString& sender, const QString& token, QVariantMap results) {
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        bus_.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusConnection bus = bus_;
        QTimer::singleShot(0, [bus, request, results]() mutable {
            QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            response << uint(0) << results;
            bus.send(response);
        });
    }

    QDBusConnection bus_;
};

QVariantMap standInShortcut(const StandInShortcutsPortal& portal, const QString& id) {
    for (const StandInShortcut& s : portal.bound)
        if (s.id == id) return s.properties;
    return {};
}

TEST(ShortcutsPortal, TheBarAndCaptureKeysAreBoundThroughThePortalAndItsPressesArrive) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("stand-in-portal"));
    StandInShortcutsPortal standIn(portalBus);
    ASSERT_TRUE(portalBus.registerVirtualObject(kStandInPath, &standIn));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-client"));

    L10n::setLanguage(QStringLiteral("en"));
    GlobalHotKeys keys(std::make_unique<ShortcutsPortal>(clientBus));
    test::TempDefaults defaults;
    test::ManualClock clock;
    CompanionShortcut oru(keys, *defaults, clock);
    CaptureHotKeys capture(keys, *defaults, clock);
    int opened = 0, paused = 0, bookmarked = 0;
    oru.onOpen = [&] { ++opened; };
    capture.onPause = [&] { ++paused; };
    capture.onBookmark = [&] { ++bookmarked; };
    ASSERT_TRUE(test::waitUntil([&] { return oru.isRegistered() && capture.isPauseRegistered() && capture.isBookmarkRegistered(); }));
    EXPECT_TRUE(keys.isAvailable());
    EXPECT_TRUE(oru.error().isEmpty());
    EXPECT_TRUE(capture.error().isEmpty());
    EXPECT_EQ(standIn.binds, 1) << "one session binds all of the program's shortcuts";
    const QVariantMap bar = standInShortcut(standIn, QStringLiteral("pemmo-1"));
    EXPECT_EQ(bar.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+ALT+v"));
    EXPECT_EQ(bar.value(QStringLiteral("description")).toString(), QStringLiteral("Open the Oru bar"));
    EXPECT_EQ(standInShortcut(standIn, QStringLiteral("pemmo-2")).value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("CTRL+ALT+p"));

    standIn.press(QStringLiteral("pemmo-1"), standIn.session);
    standIn.press(QStringLiteral("pemmo-3"), standIn.session);
    ASSERT_TRUE(test::waitUntil([&] { return opened == 1 && bookmarked == 1; }));
    EXPECT_EQ(paused, 0);

    // Another choice binds the new set in a new session; the old session's presses count no more.
    const QString before = standIn.session;
    oru.setChoice(QStringLiteral("optionSpace"));
    ASSERT_TRUE(test::waitUntil([&] { return standIn.binds == 2 && oru.isRegistered(); }));
    EXPECT_NE(standIn.session, before);
    EXPECT_EQ(standInShortcut(standIn, QStringLiteral("pemmo-1")).value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("ALT+space"));
    standIn.press(QStringLiteral("pemmo-2"), before);
    standIn.press(QStringLiteral("pemmo-2"), standIn.session);
    ASSERT_TRUE(test::waitUntil([&] { return paused == 1; }));
    // The stale press came first on the bus: had it counted, paused would have reached 2 by now.
    EXPECT_EQ(paused, 1);
}

TEST(ShortcutsPortal, WithoutABackendNothingIsBoundAndTheSettingsSayWhy) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-client-alone"));
    L10n::setLanguage(QStringLiteral("en"));
    auto owned = std::make_unique<ShortcutsPortal>(clientBus);
    ShortcutsPortal* portal = owned.get();
    GlobalHotKeys keys(std::move(owned));
    test::TempDefaults defaults;
    test::ManualClock clock;
    CompanionShortcut oru(keys, *defaults, clock);
    ASSERT_TRUE(test::waitUntil([&] { return portal->probed(); }));
    EXPECT_FALSE(keys.isAvailable());
    EXPECT_FALSE(oru.isRegistered());
    EXPECT_EQ(oru.error(), hotKeysNeedX11Text());
}

} // namespace
} // namespace pemmo
