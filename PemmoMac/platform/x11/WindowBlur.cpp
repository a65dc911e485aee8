#include "platform/x11/WindowBlur.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/Log.h"
#include "platform/x11/X11Connection.h"

namespace pemmo {

namespace {

constexpr const char kBlurAtomName[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";
constexpr const char kCompositorAtomName[] = "_NET_WM_CM_S0";

bool blurHasCompositor(xcb_connection_t* connection) {
    const xcb_atom_t atom = x11Atom(connection, kCompositorAtomName);
    if (atom == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    if (!reply) return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// The compositor announces its blur by carrying the property on the root window.
bool blurAnnounced(xcb_connection_t* connection, xcb_atom_t blurAtom) {
    const xcb_window_t root = x11RootWindow(connection);
    if (root == XCB_WINDOW_NONE) return false;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, blurAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    if (!reply) return false;
    const bool present = reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return present;
}

} // namespace

bool setWindowBackgroundBlur(QWindow* window, int radius) {
    if (!window || !window->handle()) return false;
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection) return false;
    if (!blurHasCompositor(connection)) return false;
    const xcb_atom_t blurAtom = x11Atom(connection, kBlurAtomName);
    if (blurAtom == XCB_ATOM_NONE || !blurAnnounced(connection, blurAtom)) return false;

    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_void_cookie_t cookie =
        radius >= 1 ? xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id, blurAtom, XCB_ATOM_CARDINAL,
                                                  32, 0, nullptr)
                    : xcb_delete_property_checked(connection, id, blurAtom);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        pemmoWarning(logApp) << "window blur refused, X error" << int(error->error_code);
        std::free(error);
        return false;
    }
    return true;
}

bool setWindowBackgroundBlur(QWidget* widget, int radius) {
    if (!widget) return false;
    QWidget* top = widget->window();
    if (!top->testAttribute(Qt::WA_WState_Created)) return false;
    return setWindowBackgroundBlur(top->windowHandle(), radius);
}

bool isCompositing() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
    xcb_connection_t* connection = x11ApplicationConnection();
    return connection && blurHasCompositor(connection);
}

} // namespace pemmo
