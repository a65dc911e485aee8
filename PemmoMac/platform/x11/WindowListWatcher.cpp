#include "platform/x11/WindowListWatcher.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

#include "platform/Log.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

namespace {

constexpr const char* kWatcherAtomNames[] = {"_NET_CLIENT_LIST", "_NET_WM_NAME", "_NET_WM_STATE", "_NET_WM_DESKTOP",
                                             "_NET_CURRENT_DESKTOP"};
enum WatcherAtom { clientList, netWmName, netWmState, netWmDesktop, currentDesktop, watcherAtomCount };

} // namespace

struct WindowListWatcher::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t atoms[watcherAtomCount] = {};

    ~Connection() {
        if (c) xcb_disconnect(c);
    }

    // Windows the window manager lists and the root's children. A manager that went away may leave
    // its list behind on the root, naming none of the windows made since: the children still show
    // them (under a running manager they are its frames, whose titles never change).
    std::vector<xcb_window_t> clients() {
        const auto listCookie = xcb_get_property(c, 0, root, atoms[clientList], XCB_ATOM_WINDOW, 0, 16384);
        const auto treeCookie = xcb_query_tree(c, root);
        std::vector<xcb_window_t> out;
        if (xcb_get_property_reply_t* list = xcb_get_property_reply(c, listCookie, nullptr)) {
            if (list->type == XCB_ATOM_WINDOW && list->format == 32) {
                const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
                out.assign(ids, ids + xcb_get_property_value_length(list) / 4);
            }
            std::free(list);
        }
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, treeCookie, nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            out.insert(out.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        return out;
    }
};

std::unique_ptr<WindowListWatcher> WindowListWatcher::start(std::function<void()> onChange) {
    if (ShareableContent::isWaylandSession()) return nullptr;
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection->c)) return nullptr;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    connection->root = screens.data->root;

    xcb_intern_atom_cookie_t cookies[watcherAtomCount];
    for (int i = 0; i < watcherAtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection->c, 0, uint16_t(std::strlen(kWatcherAtomNames[i])), kWatcherAtomNames[i]);
    for (int i = 0; i < watcherAtomCount; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection->c, cookies[i], nullptr);
        if (!reply) return nullptr;
        connection->atoms[i] = reply->atom;
        std::free(reply);
    }
    // Other clients may select the same events on the same windows: these selections are ours alone.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection->c, connection->root, XCB_CW_EVENT_MASK, &rootMask);

    std::unique_ptr<WindowListWatcher> watcher(new WindowListWatcher(std::move(connection), std::move(onChange)));
    watcher->watchClients();
    // Events the set-up's round trips moved into the connection's queue never wake the notifier.
    QMetaObject::invokeMethod(watcher.get(), &WindowListWatcher::readEvents, Qt::QueuedConnection);
    return watcher;
}

WindowListWatcher::WindowListWatcher(std::unique_ptr<Connection> connection, std::function<void()> onChange)
    : connection_(std::move(connection)), onChange_(std::move(onChange)) {
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_->c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WindowListWatcher::readEvents);
}

WindowListWatcher::~WindowListWatcher() = default;

void WindowListWatcher::watchClients() {
    QSet<quint32> now;
    bool added = false;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (xcb_window_t window : connection_->clients()) {
        // The root keeps its own, wider selection: a list naming it must not narrow that.
        if (window == connection_->root) continue;
        now.insert(window);
        // A window gone meanwhile answers with an error event, which readEvents drops.
        if (!watched_.contains(window)) {
            xcb_change_window_attributes(connection_->c, window, XCB_CW_EVENT_MASK, &mask);
            added = true;
        }
    }
    watched_ = std::move(now);
    if (!added) {
        xcb_flush(connection_->c);
        return;
    }
    // Wait until the server has taken the new selections before the change is reported: a busy
    // server may otherwise handle a retitle that the report prompted (from another client) first,
    // and that title change would never be seen. Events that arrive meanwhile stay queued for
    // readEvents.
    std::free(xcb_get_input_focus_reply(connection_->c, xcb_get_input_focus(connection_->c), nullptr));
}

void WindowListWatcher::readEvents() {
    bool changed = false;
    for (;;) {
        bool listChanged = false;
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->c)) {
            any = true;
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                const auto& a = connection_->atoms;
                if (e->window == connection_->root) {
                    if (e->atom == a[clientList]) listChanged = true;
                    else if (e->atom == a[currentDesktop]) changed = true;
                } else if (e->atom == a[netWmName] || e->atom == XCB_ATOM_WM_NAME || e->atom == a[netWmState] ||
                           e->atom == a[netWmDesktop]) {
                    changed = true;
                }
                break;
            }
            case XCB_CREATE_NOTIFY:
            case XCB_DESTROY_NOTIFY:
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_REPARENT_NOTIFY:
                listChanged = true;
                break;
            default:
                // Moves and resizes of top-level windows, and errors about windows that went away.
                break;
            }
            std::free(event);
        }
        if (!any) break;
        if (listChanged) {
            changed = true;
            watchClients();
        }
    }
    if (xcb_connection_has_error(connection_->c)) {
        // The display went away: nothing more will come.
        pemmoWarning(logApp) << "window watcher: the X connection broke";
        notifier_->setEnabled(false);
        changed = true;
    }
    if (changed && onChange_) onChange_();
}

} // namespace pemmo
