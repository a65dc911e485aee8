#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QHash>
#include <QByteArray>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>

namespace pemmo {

xcb_connection_t* x11ApplicationConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t x11RootWindow(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name) {
    // Atoms belong to the server a connection talks to: a new connection (a test's second
    // application) starts a new table.
    static xcb_connection_t* knownConnection = nullptr;
    static QHash<QByteArray, xcb_atom_t> known;
    if (connection != knownConnection) {
        known.clear();
        knownConnection = connection;
    }
    const QByteArray key(name);
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;

    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    known.insert(key, atom);
    return atom;
}

} // namespace pemmo
