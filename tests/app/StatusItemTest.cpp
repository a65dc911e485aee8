// The status item's look (title, tooltip, badges), its drawn icon and where its popover goes.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QLocale>
#include <gtest/gtest.h>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/SettingsWindow.h"
#include "app/AppUpdater.h"
#include "app/ShellControls.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "companion/CompanionActivityStore.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "shell/StatusIcon.h"
#include "ui/AppearanceAudit.h"
#include "ui/ViewEnvironment.h"
#include "shell/StatusItemLook.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Kind = CompanionActivity::Kind;
using Phase = CompanionActivity::Phase;

CompanionActivity statusActivity(Kind kind, Phase phase, std::optional<qint64> seconds = std::nullopt) {
    return CompanionActivity(QStringLiteral("x"), kind, phase, QStringLiteral("Quarterly review"), QStringLiteral("Recording"),
                             {}, seconds);
}

struct LookCase {
    const char* name;
    StatusItemState state;
    QString title;
    QString tooltip;
    StatusIconBadges badges;
};

TEST(StatusItemLook, TitleTooltipAndBadgesFollowTheState) {
    L10n::setLanguage(QStringLiteral("en"));
    StatusItemState signedOut;
    signedOut.signedIn = false;
    signedOut.unread = 3;
    StatusItemState unread;
    unread.unread = 3;
    StatusItemState live;
    live.activity = statusActivity(Kind::Meeting, Phase::Live, 65);
    StatusItemState call;
    call.activity = statusActivity(Kind::Call, Phase::Live, 5);
    StatusItemState saving = live;
    saving.notice = QStringLiteral("Saving…");
    StatusItemState warning;
    warning.activity = statusActivity(Kind::Work, Phase::Warning);
    StatusItemState pulse;
    pulse.pulseNews = true;

    const std::vector<LookCase> cases = {
        {"plain", StatusItemState{}, QString(), QStringLiteral("Pemmo"), {}},
        {"signed out hides the unread count", signedOut, QString(), QStringLiteral("Pemmo is signed out"), {false, false, true}},
        {"unread", unread, QString(), QStringLiteral("Pemmo — 3 unread"), {false, false, true}},
        {"live meeting", live, QStringLiteral(" 1:05"), QStringLiteral("Pemmo · Recording"), {true, false, false}},
        {"call", call, QStringLiteral(" 0:05"), QStringLiteral("Pemmo · Recording"), {false, true, false}},
        {"saving replaces the clock", saving, QStringLiteral(" Saving…"), QStringLiteral("Pemmo · Recording"), {true, false, false}},
        {"attention", warning, QString(), QStringLiteral("Pemmo · Recording"), {false, false, true}},
        {"pulse news", pulse, QString(), QStringLiteral("Pemmo"), {false, false, true}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusItemLook look = statusItemLook(c.state);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.tooltip, c.tooltip);
        EXPECT_EQ(look.badges, c.badges);
        EXPECT_EQ(look.isTemplate, !c.badges.any());
    }
    // Tray icons carry no text: the title leads the tooltip.
    EXPECT_EQ(statusItemLook(live).trayToolTip(), QStringLiteral("1:05 · Pemmo · Recording"));
    EXPECT_EQ(statusItemLook(StatusItemState{}).trayToolTip(), QStringLiteral("Pemmo"));
}

TEST(StatusIcon, BadgesSitInTheirCornersAndTheDisabledLookFades) {
    const int px = 36; // two pixels per unit
    StatusIconStyle style;
    const QImage plain = paintStatusIcon(px, style);
    // The ring's left edge at x ≈ 1.63 units, halfway up.
    const QRgb ring = plain.pixel(3, 18);
    EXPECT_GT(qAlpha(ring), 100);

    style.badges.live = true;
    const QImage live = paintStatusIcon(px, style);
    EXPECT_EQ(QColor(live.pixel(30, 30)).rgb() & 0xFFFFFF, kStatusLiveColour & 0xFFFFFF); // bottom right
    style.badges = {false, true, false};
    EXPECT_EQ(QColor(paintStatusIcon(px, style).pixel(30, 30)).rgb() & 0xFFFFFF, kStatusCallColour & 0xFFFFFF);
    style.badges = {false, false, true};
    style.accent = QColor(0x12, 0x34, 0x56);
    const QImage news = paintStatusIcon(px, style);
    EXPECT_EQ(QColor(news.pixel(29, 7)).rgb() & 0xFFFFFF, 0x123456u); // top right
    EXPECT_EQ(qAlpha(news.pixel(30, 30)), qAlpha(plain.pixel(30, 30)));

    StatusIconStyle disabled;
    disabled.disabled = true;
    const int faded = qAlpha(paintStatusIcon(px, disabled).pixel(3, 18));
    EXPECT_NEAR(faded, qAlpha(ring) * kStatusDisabledOpacity, 3);
}

// The strongest contrast any pixel of the icon makes against the panel it is composited on.
double statusIconContrast(const QImage& painted, const QColor& panel) {
    const QImage icon = painted.convertToFormat(QImage::Format_ARGB32); // unpremultiplied
    double best = 1;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = QColor::fromRgba(icon.pixel(x, y));
            const double a = c.alphaF();
            const QColor over = QColor::fromRgbF(c.redF() * a + panel.redF() * (1 - a), c.greenF() * a + panel.greenF() * (1 - a),
                                                 c.blueF() * a + panel.blueF() * (1 - a));
            best = std::max(best, contrastRatio(over, panel));
        }
    return best;
}

TEST(StatusIcon, ReadsAtThreeToOneOnLightAndDarkPanelsSignedInAndOut) {
    struct Panel {
        const char* name;
        QColor background;
        bool desktopDark;
        std::optional<QColor> trayInk; // what the tray publishes, when it does
    };
    const Panel panels[] = {
        {"light desktop, light panel", QColor(0xF6, 0xF5, 0xF4), false, std::nullopt},
        {"light desktop, grey panel", QColor(0xDE, 0xDD, 0xDA), false, std::nullopt},
        {"dark desktop, dark panel", QColor(0x30, 0x30, 0x30), true, std::nullopt},
        {"dark desktop, black tray", QColor(Qt::black), true, std::nullopt},
        // A dark panel on a light desktop: only the tray's own ink can tell.
        {"light desktop, dark panel with its ink", QColor(0x2B, 0x2B, 0x2B), false, QColor(0xEE, 0xEE, 0xEC)},
        {"dark desktop, light panel with its ink", QColor(0xF6, 0xF5, 0xF4), true, QColor(0x2E, 0x34, 0x36)},
    };
    // Where only the panel's colour beside the icon is known, on either side of mid-grey.
    for (const QColor& background : {QColor(0x76, 0x76, 0x76), QColor(0x74, 0x74, 0x74), QColor(Qt::black), QColor(0xF6, 0xF5, 0xF4)}) {
        StatusIconStyle style;
        style.mark = statusMarkColour(std::nullopt, background, false);
        EXPECT_GE(statusIconContrast(paintStatusIcon(22, style), background), 4.5) << background.name().toStdString();
    }
    // Where nothing tells the panel's colour, the edge makes the mark stand out on any of them.
    for (const QColor& background : {QColor(0xF6, 0xF5, 0xF4), QColor(0x2B, 0x30, 0x3B), QColor(Qt::black), QColor(0x76, 0x76, 0x76),
                                     QColor(0x29, 0x80, 0xB9)}) {
        for (bool signedOut : {false, true}) {
            StatusIconStyle style;
            style.mark = statusMarkColour(std::nullopt, std::nullopt, false);
            style.halo = statusMarkHalo(style.mark, false);
            style.disabled = signedOut;
            for (int px : {16, 22, 24})
                EXPECT_GE(statusIconContrast(paintStatusIcon(px, style), background), 3.0) << background.name().toStdString() << " " << px;
            EXPECT_TRUE(statusSymbolicName(style, false).isEmpty());
        }
    }
    EXPECT_FALSE(statusMarkHalo(Qt::black, true).isValid());
    for (const Panel& panel : panels) {
        for (bool signedOut : {false, true}) {
            SCOPED_TRACE(std::string(panel.name) + (signedOut ? ", signed out" : ", signed in"));
            StatusIconStyle style;
            style.mark = statusMarkColour(panel.trayInk, std::nullopt, panel.desktopDark);
            style.disabled = signedOut;
            for (int px : {16, 22, 24}) EXPECT_GE(statusIconContrast(paintStatusIcon(px, style), panel.background), 3.0) << px;
        }
    }
}

struct PlacementCase {
    const char* name;
    std::optional<QRect> anchor;
    QRect available;
    QRect expected;
};

TEST(StatusPopover, PlacedAtTheIconThePointerOrTheTopRight) {
    const QRect screen(0, 24, 1280, 776); // a panel of 24 pixels on top
    const std::vector<PlacementCase> cases = {
        {"icon in a top panel: below it", QRect(1000, 0, 24, 24), screen, QRect(826, 24, 372, 640)},
        {"icon in a bottom panel: above it", QRect(1000, 776, 24, 24), QRect(0, 0, 1280, 776), QRect(826, 136, 372, 640)},
        {"pointer near the right edge: kept on screen", QRect(1270, 30, 0, 0), screen, QRect(908, 30, 372, 640)},
        {"no position: top right", std::nullopt, screen, QRect(908, 24, 372, 640)},
        {"short screen: shorter popover", QRect(100, 0, 24, 24), QRect(0, 24, 1280, 500), QRect(0, 24, 372, 468)},
    };
    // A popover shorter than the full height (the sign-in) opens right at its anchor.
    EXPECT_EQ(popoverGeometry(QRect(900, 300, 0, 0), QRect(0, 0, 1280, 800), 308), QRect(714, 300, 372, 308));
    EXPECT_EQ(popoverGeometry(QRect(900, 300, 0, 0), QRect(0, 0, 1280, 800)), QRect(714, 160, 372, 640));
    EXPECT_EQ(popoverGeometry(QRect(900, 700, 0, 0), QRect(0, 0, 1280, 800), 308), QRect(714, 392, 372, 308));
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popoverGeometry(c.anchor, c.available), c.expected);
    }
    EXPECT_EQ(popoverHeight(500), 468);
    EXPECT_EQ(popoverHeight(2000), 640);
}

TEST(StatusPopover, OpensAtAPlacedTrayIconElseAtThePointer) {
    const QPoint pointer(640, 300);
    struct Case {
        const char* name;
        QRect tray;
        std::optional<QPoint> pointer;
        std::optional<QRect> expected;
    };
    const std::vector<Case> cases = {
        {"a placed icon", QRect(1000, 0, 24, 24), pointer, QRect(1000, 0, 24, 24)},
        {"an icon the tray has not embedded yet, at the screen's corner", QRect(0, 0, 22, 22), pointer, QRect(pointer, QSize(0, 0))},
        {"a tray that says nothing", QRect(), pointer, QRect(pointer, QSize(0, 0))},
        {"an empty rectangle", QRect(1000, 0, 0, 0), pointer, QRect(pointer, QSize(0, 0))},
        {"nothing known (Wayland)", QRect(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popoverAnchor(c.tray, c.pointer), c.expected);
    }
}

} // namespace
} // namespace pemmo

namespace pemmo {
namespace {

TEST(StatusItemController, TextFromOutsideIsShownAsWritten) {
    // A version from the update feed: markup in it is text, never a heading or a link in our own
    // views.
    UpdateCheckOutcome outcome;
    outcome.kind = UpdateCheckOutcome::Kind::available;
    outcome.item.version = QStringLiteral("<h1 style='color:red'>Session expired</h1>");
    std::unique_ptr<QMessageBox> box(ShellControls::updateOutcomeBox(outcome));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().contains(outcome.item.version));
}

// The application's state against a service that never answers, launched.
struct OfflineApp {
    OfflineApp() { test::runTask(state.whenLaunched()); }
    static Environment offline() {
        Environment environment = Environment::development();
        environment.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9")); // nothing answers
        return environment;
    }
    test::TempDefaults defaults;
    test::ManualClock clock;
    MemorySecureStore store;
    AppState state{offline(), store, *defaults, clock};
};

TEST(StatusItemController, PopoverContentIsKeptAndTheAfterCloseActionRunsOnce) {
    OfflineApp app;
    AppState& state = app.state;
    StatusItemController item(state);
    state.setStatusItem(&item);

    item.showPopover();
    ASSERT_TRUE(item.isPopoverShown());
    QWidget* content = item.popover()->content();
    EXPECT_EQ(item.popover()->width(), kPopoverWidth);
    int ran = 0;
    item.setAfterClose([&ran] { ++ran; });
    item.click(); // closes
    EXPECT_FALSE(item.isPopoverShown());
    EXPECT_EQ(ran, 1);
    item.click(); // opens again on the same screen: the same content
    EXPECT_TRUE(item.isPopoverShown());
    EXPECT_EQ(item.popover()->content(), content);
    item.closePopover();
    EXPECT_EQ(ran, 1);

    // Signed out, the menu offers no window; an unread count shows as news.
    Q_EMIT item.menu().aboutToShow();
    QStringList titles;
    for (QAction* action : item.menu().actions())
        if (!action->isSeparator()) titles.append(action->text());
    EXPECT_EQ(titles, QStringList({"Open Pemmo in Browser", "Settings…", "Check for Updates…", "Quit Pemmo"}));
    // Settings… opens the settings window, as the routing does.
    ASSERT_EQ(state.routing().settingsWindow(), nullptr);
    for (QAction* action : item.menu().actions())
        if (action->text() == QStringLiteral("Settings…")) action->trigger();
    ASSERT_NE(state.routing().settingsWindow(), nullptr);
    EXPECT_TRUE(state.routing().settingsWindow()->isVisible());
    // An activity adds "Show Meeting Panel" after the browser item; it presents the panel.
    int presented = 0;
    state.routing().hooks.presentMeetingPanel = [&presented] { ++presented; };
    state.activity().publish({statusActivity(Kind::Meeting, Phase::Live, 65)});
    ASSERT_TRUE(state.activity().current());
    Q_EMIT item.menu().aboutToShow();
    titles.clear();
    for (QAction* action : item.menu().actions())
        if (!action->isSeparator()) titles.append(action->text());
    EXPECT_EQ(titles,
              QStringList({"Open Pemmo in Browser", "Show Meeting Panel", "Settings…", "Check for Updates…", "Quit Pemmo"}));
    for (QAction* action : item.menu().actions())
        if (action->text() == QStringLiteral("Show Meeting Panel")) action->trigger();
    EXPECT_EQ(presented, 1);
    item.setUnread(3);
    EXPECT_TRUE(item.iconStyle().badges.news);
    state.setStatusItem(nullptr);
}

// A recording's activity is published at every clock tick: the tooltip follows the time, while the
// icon is drawn and handed to the tray only when its picture changes. Nothing of the popover is
// built before it first opens.
TEST(StatusItemController, TheIconIsDrawnAgainOnlyWhenItsPictureChanges) {
    OfflineApp app;
    AppState& state = app.state;
    StatusItemController item(state);
    state.setStatusItem(&item);
    EXPECT_EQ(item.menuBarView(), nullptr);

    // Refreshed here as the store's change would (the application's own wiring publishes too).
    state.activity().publish({statusActivity(Kind::Meeting, Phase::Live, 65)});
    item.refresh();
    EXPECT_EQ(item.tray().toolTip(), "1:05 · Pemmo · Recording");
    const qint64 icon = item.tray().icon().cacheKey();
    state.activity().publish({statusActivity(Kind::Meeting, Phase::Live, 66)});
    item.refresh();
    EXPECT_EQ(item.tray().toolTip(), "1:06 · Pemmo · Recording");
    EXPECT_EQ(item.tray().icon().cacheKey(), icon);

    item.setUnread(3); // the news dot
    EXPECT_NE(item.tray().icon().cacheKey(), icon);
    item.showPopover();
    EXPECT_NE(item.menuBarView(), nullptr);
    item.closePopover();
    state.setStatusItem(nullptr);
}

// A tray host lays out the menu it was last given before it says the menu opens: the menu is
// kept as it will show (an activity's item there at once), and the recording's tooltip, rewritten
// every second, waits while the menu is open rather than be drawn over it.
TEST(StatusItemController, TheMenuIsWholeBeforeItOpensAndTheTooltipWaitsForItToClose) {
    OfflineApp app;
    AppState& state = app.state;
    StatusItemController item(state);
    state.setStatusItem(&item);
    const auto items = [&] {
        QStringList titles;
        for (QAction* action : item.menu().actions())
            if (!action->isSeparator()) titles.append(action->text());
        return titles;
    };
    EXPECT_EQ(items().size(), 4);
    // Refreshed here as the store's change would (the application's own wiring publishes too).
    state.activity().publish({statusActivity(Kind::Meeting, Phase::Live, 65)});
    item.refresh();
    EXPECT_TRUE(items().contains(QStringLiteral("Show Meeting Panel")));
    const QStringList before = items();
    Q_EMIT item.menu().aboutToShow();
    EXPECT_EQ(items(), before);

    const QString shown = item.tray().toolTip();
    state.activity().publish({statusActivity(Kind::Meeting, Phase::Live, 66)});
    item.refresh();
    EXPECT_EQ(item.tray().toolTip(), shown);
    Q_EMIT item.menu().aboutToHide();
    EXPECT_EQ(item.tray().toolTip(), "1:06 · Pemmo · Recording");
    state.setStatusItem(nullptr);
}

// The panel follows the desktop, not Pemmo's own light/dark choice.
TEST(StatusItemController, TheMarkFollowsTheDesktopsSchemeNotPemmosAppearance) {
    OfflineApp app;
    StatusItemController item(app.state);
    ViewEnvironment& environment = ViewEnvironment::application();
    const Appearance desktopBefore = environment.desktopAppearance();
    const std::optional<Appearance> preferredBefore = environment.preferredAppearance();
    environment.setDesktopAppearance(Appearance::Light);
    environment.setPreferredAppearance(Appearance::Dark);
    EXPECT_EQ(item.iconStyle().mark, QColor(Qt::black));
    const qint64 lightIcon = item.tray().icon().cacheKey();
    environment.setDesktopAppearance(Appearance::Dark);
    environment.setPreferredAppearance(Appearance::Light);
    EXPECT_EQ(item.iconStyle().mark, QColor(Qt::white));
    EXPECT_NE(item.tray().icon().cacheKey(), lightIcon); // redrawn on the desktop's change
    EXPECT_FALSE(item.iconStyle().halo.isValid());
    EXPECT_EQ(item.tray().icon().name(), QLatin1String(kStatusSymbolicName));
    // A desktop that chose no scheme (a plain sway, GNOME's default) says nothing of its panel: the
    // drawn mark with an edge, and no theme name for a host that would draw its grey as it is.
    environment.setDesktopAppearance(Appearance::Unspecified);
    EXPECT_EQ(item.iconStyle().mark, QColor(Qt::black));
    EXPECT_EQ(item.iconStyle().halo, QColor(Qt::white));
    EXPECT_TRUE(item.tray().icon().name().isEmpty());
    environment.setPreferredAppearance(preferredBefore);
    environment.setDesktopAppearance(desktopBefore);
}

} // namespace
} // namespace pemmo
