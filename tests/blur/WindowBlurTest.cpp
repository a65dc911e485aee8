// Blur behind windows on a real X server (Xvfb), and translucent windows cut to what they paint
// while no compositor runs. The test plays the compositor itself: it owns _NET_WM_CM_S0 and
// announces blur on the root window, and reads the window's property back over its own connection.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>

#include "platform/x11/WindowBlur.h"
#include "ui/Glass.h"

namespace pemmo {
namespace {

xcb_atom_t blurTestAtom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct BlurProperty {
    xcb_atom_t type;
    uint32_t length;
};

// The window's blur property as the server holds it; absent when the window has none.
std::optional<BlurProperty> blurPropertyOf(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t atom = blurTestAtom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (!reply) return std::nullopt;
    std::optional<BlurProperty> out;
    if (reply->type != XCB_ATOM_NONE) out = BlurProperty{reply->type, static_cast<uint32_t>(xcb_get_property_value_length(reply))};
    std::free(reply);
    return out;
}

class WindowBlurX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
        conn = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn), 0);
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    }

    void TearDown() override {
        if (!conn) return;
        stopCompositor();
        xcb_disconnect(conn);
    }

    // Takes the compositor selection, and with `announceBlur` puts the blur property on the root.
    void startCompositor(bool announceBlur) {
        owner = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, owner, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(conn, owner, blurTestAtom(conn, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        if (announceBlur) {
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, blurTestAtom(conn, "_KDE_NET_WM_BLUR_BEHIND_REGION"),
                                XCB_ATOM_CARDINAL, 32, 0, nullptr);
        }
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); // round trip
        // The application learns of the new owner from the server's event.
        EXPECT_TRUE(QTest::qWaitFor([] { return isCompositing(); }, 60000));
    }

    void stopCompositor() {
        xcb_delete_property(conn, root, blurTestAtom(conn, "_KDE_NET_WM_BLUR_BEHIND_REGION"));
        if (owner != XCB_WINDOW_NONE) xcb_destroy_window(conn, owner); // gives the selection up
        owner = XCB_WINDOW_NONE;
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        EXPECT_TRUE(QTest::qWaitFor([] { return !isCompositing(); }, 60000));
    }

    QWidget* shownPanel() {
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.resize(200, 120);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        return &panel;
    }

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t owner = XCB_WINDOW_NONE;
    QWidget panel;
};

TEST_F(WindowBlurX11, WithoutACompositorNothingIsSet) {
    QWidget* w = shownPanel();
    EXPECT_FALSE(isCompositing());
    EXPECT_FALSE(setWindowBackgroundBlur(w, 30));
    EXPECT_FALSE(blurPropertyOf(conn, static_cast<xcb_window_t>(w->winId())).has_value());
}

TEST_F(WindowBlurX11, PresenceFollowsTheSelectionOwnerWithoutAsking) {
    CompositorPresence* presence = CompositorPresence::shared();
    ASSERT_NE(presence, nullptr);
    EXPECT_FALSE(presence->present());
    QSignalSpy changes(presence, &CompositorPresence::changed);
    startCompositor(false);
    EXPECT_EQ(changes.count(), 1);
    stopCompositor();
    EXPECT_EQ(changes.count(), 2);
    // A second owner taking over from the first stays one presence.
    startCompositor(false);
    const xcb_window_t first = owner;
    startCompositor(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(presence->present());
    EXPECT_EQ(changes.count(), 3);
    xcb_destroy_window(conn, first);
}

TEST_F(WindowBlurX11, ACompositorWithoutBlurGivesFalse) {
    startCompositor(false);
    QWidget* w = shownPanel();
    EXPECT_TRUE(isCompositing());
    EXPECT_FALSE(setWindowBackgroundBlur(w, 30));
    EXPECT_FALSE(blurPropertyOf(conn, static_cast<xcb_window_t>(w->winId())).has_value());
}

TEST_F(WindowBlurX11, BlurIsAskedForAndWithdrawn) {
    startCompositor(true);
    QWidget* w = shownPanel();
    const auto id = static_cast<xcb_window_t>(w->winId());

    ASSERT_TRUE(setWindowBackgroundBlur(w, 30));
    const std::optional<BlurProperty> set = blurPropertyOf(conn, id);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->type, XCB_ATOM_CARDINAL);
    EXPECT_EQ(set->length, 0u); // the whole window

    EXPECT_TRUE(setWindowBackgroundBlur(w->windowHandle(), 0));
    EXPECT_FALSE(blurPropertyOf(conn, id).has_value());

    EXPECT_TRUE(setWindowBackgroundBlur(w, 18));
    EXPECT_TRUE(blurPropertyOf(conn, id).has_value());
    EXPECT_TRUE(setWindowBackgroundBlur(w, -5));
    EXPECT_FALSE(blurPropertyOf(conn, id).has_value());
}

TEST_F(WindowBlurX11, AWindowNeverShownGivesFalse) {
    startCompositor(true);
    QWidget hidden;
    EXPECT_FALSE(setWindowBackgroundBlur(&hidden, 30));
    EXPECT_FALSE(hidden.testAttribute(Qt::WA_WState_Created)); // asking did not create it
    QWindow window;
    EXPECT_FALSE(setWindowBackgroundBlur(&window, 30));
    EXPECT_FALSE(setWindowBackgroundBlur(static_cast<QWindow*>(nullptr), 30));
}

// A card with rounded corners on a translucent window; with `hole`, a part inside it that paints
// nothing yet (a meter over a kept picture not made yet).
class RoundedCard final : public QWidget {
public:
    bool hole = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        if (hole) {
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillRect(QRect(width() / 2 - 20, height() / 2 - 10, 40, 20), Qt::transparent);
        }
    }
};

// Without a compositor the X server would show the window's clear corners black: the window is
// cut to its card, at each size; with a compositor it is whole, and cut again when that goes.
TEST_F(WindowBlurX11, WithoutACompositorATranslucentWindowIsCutToWhatItPaints) {
    RoundedCard card;
    card.setWindowFlag(Qt::FramelessWindowHint);
    card.setAttribute(Qt::WA_TranslucentBackground);
    cutToPaintedShapeWithoutCompositor(&card);
    card.resize(200, 120);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    const auto expectCut = [&](int width, int height) {
        const QRegion shape = card.mask();
        EXPECT_TRUE(shape.contains(QPoint(width / 2, height / 2)));
        EXPECT_TRUE(shape.contains(QPoint(width / 2, 0))); // a straight edge
        for (const QPoint corner : {QPoint(1, 1), QPoint(width - 2, 1), QPoint(1, height - 2), QPoint(width - 2, height - 2)})
            EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    };
    expectCut(200, 120);
    card.resize(300, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.mask().contains(QPoint(290, 75)); }, 60000));
    expectCut(300, 150);

    // A part inside that paints nothing at the moment of the cut is no hole in the window (the
    // desktop would show through it, and what it paints later would stay unseen).
    card.hole = true;
    card.resize(310, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.mask().contains(QPoint(300, 75)); }, 60000));
    EXPECT_TRUE(card.mask().contains(QPoint(155, 75)));
    expectCut(310, 150);
    card.hole = false;

    startCompositor(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.mask().isEmpty(); }, 60000));
    stopCompositor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.mask().isEmpty(); }, 60000));
    expectCut(310, 150);
}

TEST(WindowBlurElsewhere, OtherPlatformsDrawSolid) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "runs without an X display";
    QWidget w;
    w.show();
    EXPECT_FALSE(setWindowBackgroundBlur(&w, 30));
    EXPECT_EQ(isCompositing(), QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
}

} // namespace
} // namespace pemmo
