// The workspace window's decisions as tables: where navigations and new windows go, who may
// capture media, "Open in browser", zoom steps, restored frames and
// paths, the glass, and the renderer back-off.
#include <gtest/gtest.h>

#include "workspace/WorkspaceGlass.h"
#include "workspace/WorkspacePolicies.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;

const QUrl kApp(QStringLiteral("http://localhost:5173"));

QUrl u(const char* text) {
    return QUrl(QString::fromUtf8(text));
}

TEST(WorkspacePolicies, NavigationKeepsOutsideContentOut) {
    using K = NavigationKind;
    struct Row {
        const char* url;
        K kind;
        bool mainFrame;
        bool allow;
        bool handedOff;
    };
    const Row rows[] = {
        {"http://localhost:5173/tasks", K::linkClicked, true, true, false},
        {"http://localhost:5173/sso/complete?code=x", K::typed, true, true, false},
        {"https://example.com/a", K::linkClicked, true, false, true},
        // Redirects, forms and scripts to another origin leave too, not only clicks.
        {"http://127.0.0.1:5173/calendar", K::redirect, true, false, true},
        {"https://example.com/post", K::formSubmitted, true, false, true},
        {"http://localhost:8000/calendar", K::other, true, false, true}, // another port is another origin
        {"tel:+15551234", K::other, true, false, true},
        {"mailto:a@b.c", K::linkClicked, false, false, true},
        {"MAILTO:a@b.c", K::linkClicked, true, false, true},
        {"file:///etc/passwd", K::linkClicked, true, false, false},
        {"zoommtg://join?x=1", K::other, true, false, false},
        {"httpx://example.com", K::linkClicked, true, false, false},
        // A main frame never shows a document of no origin; frames may.
        {"about:blank", K::other, true, false, false},
        {"about:blank", K::typed, true, false, false},
        {"blob:http://localhost:5173/1234", K::other, true, false, false},
        {"data:text/html,hi", K::other, true, false, false},
        {"about:blank", K::other, false, true, false},
        {"data:text/html,hi", K::other, false, true, false},
        // Credentials in the address make it another site's page, not the application's.
        {"http://user:pw@localhost:5173/tasks", K::typed, true, false, true},
        // Frames inside the page may show other sites; a click in one still goes to the browser.
        {"https://maps.example.com/embed", K::other, false, true, false},
        {"https://example.com/x", K::linkClicked, false, false, true},
    };
    for (const Row& row : rows) {
        const NavigationDecision decision = decideNavigation(u(row.url), row.kind, row.mainFrame, kApp);
        EXPECT_EQ(decision.allow, row.allow) << row.url;
        EXPECT_EQ(decision.handOff.has_value(), row.handedOff) << row.url;
        if (row.handedOff) { EXPECT_EQ(*decision.handOff, u(row.url)); }
    }
    EXPECT_TRUE(decideNavigation(QUrl(), K::other, true, kApp).allow);
}

TEST(WorkspacePolicies, NewWindowsNeverOpenAndOnlyKnownSchemesLeave) {
    using Kind = NewWindowDecision::Kind;
    struct Row {
        const char* url;
        bool modifierClick;
        Kind kind;
    };
    const Row rows[] = {
        {"http://localhost:5173/tasks?id=7", false, Kind::openSecondary},
        {"http://localhost:5173/tasks?id=7", true, Kind::openSecondary},
        // A page of the application without a workspace route: a modifier click is a plain click.
        {"http://localhost:5173/unknown-place", true, Kind::openInPlace},
        {"http://localhost:5173/unknown-place", false, Kind::handOff},
        {"https://example.com/", false, Kind::handOff},
        {"http://localhost:8000/tasks", false, Kind::handOff},
        {"mailto:a@b.c", false, Kind::handOff},
        {"tel:123", true, Kind::handOff},
        {"about:blank", false, Kind::nothing},
        {"blob:http://localhost:5173/1234", false, Kind::nothing},
        {"data:text/html,x", false, Kind::nothing},
        {"javascript:alert(1)", false, Kind::nothing},
        {"file:///tmp/x", false, Kind::nothing},
        {"httpfoo://example.com", false, Kind::nothing},
        {"ms-teams://x", false, Kind::nothing},
        {"", false, Kind::nothing},
    };
    for (const Row& row : rows) EXPECT_EQ(decideNewWindow(u(row.url), row.modifierClick, kApp).kind, row.kind) << row.url;
    const NewWindowDecision secondary = decideNewWindow(u("http://localhost:5173/tasks?id=7"), false, kApp);
    ASSERT_TRUE(secondary.destination);
    EXPECT_EQ(secondary.destination->path, QStringLiteral("/tasks"));
    EXPECT_EQ(secondary.destination->query.value(QStringLiteral("id")), QStringLiteral("7"));
}

TEST(WorkspacePolicies, MediaOnlyForTheApplicationsOwnPages) {
    struct Row {
        const char* origin;
        const char* page;
        const char* currentPath;
        bool inMeet;
        bool grant;
    };
    const Row rows[] = {
        {"http://localhost:5173", "http://localhost:5173/meet/abc", "/", false, true},
        {"http://localhost:5173", "http://localhost:5173/chat/7", "/", false, true},
        {"http://localhost:5173", "http://localhost:5173/mac/dialer", "/", false, true},
        {"http://localhost:5173", "http://localhost:5173/meeting/1", "/", false, false},
        {"http://localhost:5173", "http://localhost:5173/settings", "/", false, false},
        {"http://localhost:5173", "http://localhost:5173/settings", "/", true, true},
        {"http://localhost:5173", "", "/meet/x", false, true},
        {"http://localhost:5173", "", "/calendar", false, false},
        // A frame of another origin asks: the engine names its origin, never the app's.
        {"https://example.com", "http://localhost:5173/meet/abc", "/", true, false},
        {"http://localhost:8000", "http://localhost:5173/meet/abc", "/", true, false},
        {"http://localhost:5173", "https://example.com/meet/abc", "/", true, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decideMediaCapture(u(row.origin), u(row.page), QString::fromUtf8(row.currentPath), row.inMeet, kApp), row.grant)
            << row.origin << " " << row.page << " " << row.inMeet;
    EXPECT_FALSE(decideMediaCapture(u("http://localhost:5173"), u("http://localhost:5173/meet/a"), QStringLiteral("/"), true, QUrl()));
}

TEST(WorkspacePolicies, OpenInBrowserDropsTheHandOverItems) {
    struct Row {
        const char* page;
        const char* opened;
    };
    const Row rows[] = {
        {"http://localhost:5173/tasks?embedded=mac&id=7&code=abc&return_to=%2Fx#notes", "http://localhost:5173/tasks?id=7#notes"},
        {"http://localhost:5173/calendar?embedded=mac", "http://localhost:5173/calendar"},
        {"http://localhost:5173/a%20b?q=x%26y", "http://localhost:5173/a%20b?q=x%26y"},
        {"https://example.com/page?embedded=mac", "http://localhost:5173"},
        {"", "http://localhost:5173"},
    };
    for (const Row& row : rows) EXPECT_EQ(openInBrowserURL(u(row.page), kApp).toString(QUrl::FullyEncoded), QString::fromUtf8(row.opened)) << row.page;
}

TEST(WorkspacePolicies, ZoomStepsRoundAndClamp) {
    struct Row {
        double from, step, to;
    };
    const Row rows[] = {{1.0, 0.1, 1.1}, {1.95, 0.1, 2.0}, {2.0, 0.1, 2.0}, {0.55, -0.1, 0.5}, {0.5, -0.1, 0.5},
                        {1.25, -0.1, 1.2}, {0.7, 0.1, 0.8}};
    for (const Row& row : rows) EXPECT_DOUBLE_EQ(steppedZoom(row.from, row.step), row.to) << row.from << " " << row.step;
}

TEST(WorkspacePolicies, RestoredFramesOf1240Widen) {
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(fitFrame(QRect(100, 50, 1240, 800), screen), QRect(70, 50, 1300, 800));
    EXPECT_EQ(fitFrame(QRect(100, 50, 1241, 800), screen), QRect(100, 50, 1241, 800));
    // Kept inside the visible area on the right, and the left limit wins on a narrow screen.
    EXPECT_EQ(fitFrame(QRect(700, 0, 1240, 800), screen), QRect(620, 0, 1300, 800));
    EXPECT_EQ(fitFrame(QRect(10, 0, 1240, 800), QRect(0, 0, 1280, 800)), QRect(0, 0, 1280, 800));
    EXPECT_EQ(fitFrame(QRect(10, 0, 1240, 800), std::nullopt), QRect(-20, 0, 1300, 800));
}

TEST(WorkspacePolicies, StoredPathsBecomePages) {
    const auto twice = pageDestination(QStringLiteral("/tasks?id=1&id=2&flag"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->path, QStringLiteral("/tasks"));
    EXPECT_EQ(twice->query.value(QStringLiteral("id")), QStringLiteral("2"));
    EXPECT_TRUE(twice->query.contains(QStringLiteral("flag")));
    EXPECT_EQ(twice->query.value(QStringLiteral("flag")), QString());
    EXPECT_FALSE(pageDestination(QStringLiteral("tasks")));
    EXPECT_FALSE(pageDestination(QStringLiteral("https://example.com/tasks")));
    EXPECT_FALSE(pageDestination(QStringLiteral("/a b%zz")));
}

TEST(WorkspaceGlassLook, SolidFrom0995AndWithoutBlur) {
    EXPECT_EQ(WorkspaceGlass::look(0.995, true, false), WorkspaceGlass::Look{});
    EXPECT_EQ(WorkspaceGlass::look(0.994, true, false), (WorkspaceGlass::Look{false, 0.994, 0.994, 30}));
    EXPECT_EQ(WorkspaceGlass::look(0.5, true, false), (WorkspaceGlass::Look{false, 0.7, 0.7, 30}));
    EXPECT_TRUE(WorkspaceGlass::look(0.85, false, false).solid);
    EXPECT_TRUE(WorkspaceGlass::look(0.85, true, true).solid);
    EXPECT_TRUE(WorkspaceGlass::look(std::nan(""), true, false).solid);
}

TEST(WorkspaceGlassLook, Presets) {
    struct Row {
        double opacity;
        const char* preset;
    };
    const Row rows[] = {{1.0, "Solid"}, {0.85, "Frosted"}, {0.8533, "Frosted"}, {0.5, "See-through"},
                        {0.8333, ""},   {1.4, "Solid"},    {std::nan(""), "Solid"}};
    for (const Row& row : rows) {
        const auto preset = WorkspaceGlass::preset(row.opacity);
        EXPECT_EQ(preset ? preset->title : QString(), QString::fromUtf8(row.preset)) << row.opacity;
    }
    EXPECT_EQ(WorkspaceGlass::pageScript(0.85, false).count(QStringLiteral("var alpha = 0.850;")), 1);
    EXPECT_EQ(WorkspaceGlass::pageScript(1, true).count(QStringLiteral("var alpha = null;")), 1);
}

TEST(RendererEndBackoff, ThirdEndWithinAMinuteGivesUp) {
    RendererEndBackoff backoff;
    EXPECT_EQ(backoff.ended(0ms), (RendererEndBackoff::Answer{true, 0ms}));
    EXPECT_EQ(backoff.ended(10000ms), (RendererEndBackoff::Answer{true, RendererEndBackoff::kSecondDelay}));
    EXPECT_FALSE(backoff.ended(20000ms).reload);
    // Ends spread over more than a minute are each a fresh start.
    RendererEndBackoff spread;
    EXPECT_TRUE(spread.ended(0ms).reload);
    EXPECT_TRUE(spread.ended(61000ms).reload);
    EXPECT_TRUE(spread.ended(122000ms).reload);
}

} // namespace
} // namespace pemmo::test
