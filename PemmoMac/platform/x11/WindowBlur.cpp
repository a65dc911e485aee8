#include "platform/x11/WindowBlur.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <QPointer>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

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
    const CompositorPresence* presence = CompositorPresence::shared();
    return presence && presence->present();
}

CompositorPresence* CompositorPresence::shared() {
    static QPointer<CompositorPresence> instance;
    if (!instance && QCoreApplication::instance()) instance = new CompositorPresence(QCoreApplication::instance());
    return instance;
}

CompositorPresence::CompositorPresence(QObject* parent) : QObject(parent) {
    connection_ = x11ApplicationConnection();
    if (!connection_) return;
    selection_ = x11Atom(connection_, kCompositorAtomName);
    const xcb_window_t root = x11RootWindow(connection_);
    if (selection_ == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) return;
    // Qt's connection has XFixes set up already; the version query is per client and harmless.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        std::free(xcb_xfixes_query_version_reply(
            connection_, xcb_xfixes_query_version(connection_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        selectionNotify_ = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(connection_, root, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        QCoreApplication::instance()->installNativeEventFilter(this);
    } else {
        pemmoWarning(logApp) << "no XFixes: the compositor is looked for once only";
    }
    // Asked after the events are selected: a change from here on arrives as an event.
    present_ = blurHasCompositor(connection_);
}

CompositorPresence::~CompositorPresence() {
    if (selectionNotify_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorPresence::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!selectionNotify_ || eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != selectionNotify_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return false;
    const bool present = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                         notify->owner != XCB_WINDOW_NONE;
    if (present != present_) {
        present_ = present;
        Q_EMIT changed();
    }
    return false; // Qt follows the same selection for itself
}

} // namespace pemmo
