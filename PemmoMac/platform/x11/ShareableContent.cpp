#include "platform/x11/ShareableContent.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace pemmo {

namespace {

const QString kShareableDomain = QStringLiteral("PemmoMac.ShareableContent");

PlatformError shareableFailure(int code, const QString& description) {
    return PlatformError(kShareableDomain, code, description);
}

// One connection to the X server with the EWMH atoms interned; closed with the object.
class ShareableConnection {
public:
    ShareableConnection() {
        connection_ = xcb_connect(nullptr, &screenNumber_);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        auto it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return;
        root_ = it.data->root;
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
        ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
    }
    ~ShareableConnection() {
        if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
        if (connection_) xcb_disconnect(connection_);
    }
    ShareableConnection(const ShareableConnection&) = delete;
    ShareableConnection& operator=(const ShareableConnection&) = delete;

    bool isUsable() const { return connection_ && !xcb_connection_has_error(connection_) && root_ && ewmhReady_; }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    int screenNumber() const { return screenNumber_; }

private:
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t root_ = 0;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
};

// The connection the window list is read on: kept between reads (a new connection and its atoms
// cost more than the whole list), and made again when it broke or the display changed.
std::mutex shareableConnectionMutex;
std::unique_ptr<ShareableConnection> shareableCached;
QByteArray shareableCachedDisplay;

// Locks the shared connection for one read; null when there is no usable display.
class ShareableConnectionLock {
public:
    ShareableConnectionLock() : lock_(shareableConnectionMutex) {
        const QByteArray display = qgetenv("DISPLAY");
        if (!shareableCached || !shareableCached->isUsable() || display != shareableCachedDisplay) {
            shareableCached = std::make_unique<ShareableConnection>();
            shareableCachedDisplay = display;
        }
    }
    // Errors of requests about windows that went away meanwhile land in the event queue: they are
    // dropped here so that the kept connection does not collect them.
    ~ShareableConnectionLock() {
        if (!shareableCached->get()) return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(shareableCached->get())) std::free(event);
    }
    ShareableConnectionLock(const ShareableConnectionLock&) = delete;
    ShareableConnectionLock& operator=(const ShareableConnectionLock&) = delete;
    ShareableConnection* get() const { return shareableCached->isUsable() ? shareableCached.get() : nullptr; }

private:
    std::lock_guard<std::mutex> lock_;
};

template <typename T>
struct ShareableFreeReply {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using ShareableReply = std::unique_ptr<T, ShareableFreeReply<T>>;

// The EWMH window manager's client list, bottom to top; absent when none runs (a property left
// behind by a window manager that has gone does not count).
std::optional<std::vector<xcb_window_t>> shareableClientList(ShareableConnection& c) {
    xcb_window_t check = 0;
    if (!xcb_ewmh_get_supporting_wm_check_reply(c.ewmh(), xcb_ewmh_get_supporting_wm_check(c.ewmh(), c.root()), &check,
                                                nullptr))
        return std::nullopt;
    xcb_window_t self = 0;
    if (!xcb_ewmh_get_supporting_wm_check_reply(c.ewmh(), xcb_ewmh_get_supporting_wm_check(c.ewmh(), check), &self,
                                                nullptr) ||
        self != check)
        return std::nullopt;
    xcb_ewmh_get_windows_reply_t list{};
    if (!xcb_ewmh_get_client_list_stacking_reply(c.ewmh(), xcb_ewmh_get_client_list_stacking(c.ewmh(), c.screenNumber()),
                                                 &list, nullptr))
        return std::nullopt;
    std::vector<xcb_window_t> out(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    return out;
}

// The root's children, bottom to top (without a window manager these are the programs' windows).
std::vector<xcb_window_t> shareableRootChildren(ShareableConnection& c) {
    ShareableReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// The requests for one window, all sent before any reply is read.
struct ShareableWindowCookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t wmName;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t desktop;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t pid;
    std::optional<xcb_res_query_client_ids_cookie_t> clientIds;
};

bool shareableHasAtom(const xcb_ewmh_get_atoms_reply_t& atoms, xcb_atom_t atom) {
    return std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, atom) != atoms.atoms + atoms.atoms_len;
}

std::optional<QString> shareableTitle(ShareableConnection& c, const ShareableWindowCookies& cookies) {
    std::optional<QString> title;
    xcb_ewmh_get_utf8_strings_reply_t utf8{};
    if (xcb_ewmh_get_wm_name_reply(c.ewmh(), cookies.netName, &utf8, nullptr)) {
        title = QString::fromUtf8(utf8.strings, int(utf8.strings_len));
        xcb_ewmh_get_utf8_strings_reply_wipe(&utf8);
    }
    xcb_icccm_get_text_property_reply_t text{};
    if (xcb_icccm_get_wm_name_reply(c.get(), cookies.wmName, &text, nullptr)) {
        if (!title) {
            // STRING is Latin-1; programs that write anything else write UTF-8 in practice.
            title = text.encoding == XCB_ATOM_STRING ? QString::fromLatin1(text.name, int(text.name_len))
                                                     : QString::fromUtf8(text.name, int(text.name_len));
        }
        xcb_icccm_get_text_property_reply_wipe(&text);
    }
    // A property may carry a trailing NUL.
    if (title && title->endsWith(QChar(0))) title->chop(1);
    return title;
}

std::optional<qint64> shareableOwnerPid(ShareableConnection& c, const ShareableWindowCookies& cookies) {
    std::optional<qint64> pid;
    if (cookies.clientIds) {
        ShareableReply<xcb_res_query_client_ids_reply_t> ids(
            xcb_res_query_client_ids_reply(c.get(), *cookies.clientIds, nullptr));
        if (ids) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    pid = qint64(*xcb_res_client_id_value_value(it.data));
                    break;
                }
            }
        }
    }
    uint32_t netPid = 0;
    const bool hasNetPid = xcb_ewmh_get_wm_pid_reply(c.ewmh(), cookies.pid, &netPid, nullptr) != 0;
    if (!pid && hasNetPid && netPid > 0) pid = qint64(netPid);
    return pid;
}

std::optional<QString> shareableBundleForClass(ShareableConnection& c, const ShareableWindowCookies& cookies) {
    xcb_icccm_get_wm_class_reply_t wmClass{};
    if (!xcb_icccm_get_wm_class_reply(c.get(), cookies.wmClass, &wmClass, nullptr)) return std::nullopt;
    const QString instance = QString::fromUtf8(wmClass.instance_name ? wmClass.instance_name : "");
    const QString className = QString::fromUtf8(wmClass.class_name ? wmClass.class_name : "");
    xcb_icccm_get_wm_class_reply_wipe(&wmClass);
    for (const AppIdentity& identity : AppIdentity::all()) {
        if (!identity.hasLinuxClient) continue;
        if ((!className.isEmpty() && identity.windowClasses.contains(className)) ||
            (!instance.isEmpty() && identity.windowClasses.contains(instance)))
            return identity.bundleIdentifier;
    }
    return std::nullopt;
}

} // namespace

bool ShareableContent::isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool ShareableContent::screenRecordingGranted() {
    if (isWaylandSession()) return false;
    ShareableConnectionLock lock;
    ShareableConnection* c = lock.get();
    if (!c) return false;
    ShareableReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c->get(), xcb_query_tree(c->get(), c->root()), nullptr));
    return tree != nullptr;
}

std::optional<ShareableWindowState> ShareableContent::windowState(quint32 windowId) {
    ShareableConnectionLock lock;
    if (!lock.get()) return std::nullopt;
    ShareableConnection& c = *lock.get();
    ShareableWindowCookies k{};
    k.attributes = xcb_get_window_attributes(c.get(), windowId);
    k.netName = xcb_ewmh_get_wm_name(c.ewmh(), windowId);
    k.wmName = xcb_icccm_get_wm_name(c.get(), windowId);
    k.state = xcb_ewmh_get_wm_state(c.ewmh(), windowId);
    ShareableReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c.get(), k.attributes, nullptr));
    std::optional<QString> title = shareableTitle(c, k);
    bool hidden = false;
    xcb_ewmh_get_atoms_reply_t atoms{};
    if (xcb_ewmh_get_wm_state_reply(c.ewmh(), k.state, &atoms, nullptr)) {
        hidden = shareableHasAtom(atoms, c.ewmh()->_NET_WM_STATE_HIDDEN);
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    if (!attributes) return std::nullopt;
    return ShareableWindowState{title.value_or(QString()), attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden};
}

std::expected<ShareableContent, PlatformError> ShareableContent::current(bool onScreenWindowsOnly) {
    if (isWaylandSession())
        return std::unexpected(shareableFailure(1, QStringLiteral("Windows of other programs cannot be listed on Wayland.")));
    ShareableConnectionLock lock;
    if (!lock.get()) return std::unexpected(shareableFailure(2, QStringLiteral("No X display to list windows from.")));
    ShareableConnection& c = *lock.get();

    auto* ewmh = c.ewmh();
    const auto currentDesktopCookie = xcb_ewmh_get_current_desktop(ewmh, c.screenNumber());
    const auto clients = shareableClientList(c);
    std::vector<xcb_window_t> ids = clients ? *clients : shareableRootChildren(c);
    // Listed bottom to top; callers want the topmost first.
    std::reverse(ids.begin(), ids.end());
    uint32_t currentDesktop = 0;
    const bool hasDesktops = xcb_ewmh_get_current_desktop_reply(ewmh, currentDesktopCookie, &currentDesktop, nullptr) != 0;

    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c.get(), &xcb_res_id);
    const bool hasRes = res && res->present;

    std::vector<ShareableWindowCookies> cookies;
    cookies.reserve(ids.size());
    for (xcb_window_t w : ids) {
        ShareableWindowCookies k{};
        k.attributes = xcb_get_window_attributes(c.get(), w);
        k.geometry = xcb_get_geometry(c.get(), w);
        k.position = xcb_translate_coordinates(c.get(), w, c.root(), 0, 0);
        k.netName = xcb_ewmh_get_wm_name(ewmh, w);
        k.wmName = xcb_icccm_get_wm_name(c.get(), w);
        k.state = xcb_ewmh_get_wm_state(ewmh, w);
        k.desktop = xcb_ewmh_get_wm_desktop(ewmh, w);
        k.type = xcb_ewmh_get_wm_window_type(ewmh, w);
        k.wmClass = xcb_icccm_get_wm_class(c.get(), w);
        k.pid = xcb_ewmh_get_wm_pid(ewmh, w);
        if (hasRes) {
            xcb_res_client_id_spec_t pidQuery{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            k.clientIds = xcb_res_query_client_ids(c.get(), 1, &pidQuery);
        }
        cookies.push_back(k);
    }

    ShareableContent content;
    // A program usually owns several windows: its process is read once.
    QHash<qint64, std::optional<RunningApplication>> owners;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const ShareableWindowCookies& k = cookies[i];
        // Every reply is collected, also of windows that are dropped, so none is left queued.
        ShareableReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c.get(), k.attributes, nullptr));
        ShareableReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c.get(), k.geometry, nullptr));
        ShareableReply<xcb_translate_coordinates_reply_t> position(
            xcb_translate_coordinates_reply(c.get(), k.position, nullptr));
        std::optional<QString> title = shareableTitle(c, k);

        bool hidden = false;
        xcb_ewmh_get_atoms_reply_t atoms{};
        if (xcb_ewmh_get_wm_state_reply(ewmh, k.state, &atoms, nullptr)) {
            hidden = shareableHasAtom(atoms, ewmh->_NET_WM_STATE_HIDDEN);
            xcb_ewmh_get_atoms_reply_wipe(&atoms);
        }
        bool desktopOrDock = false;
        if (xcb_ewmh_get_wm_window_type_reply(ewmh, k.type, &atoms, nullptr)) {
            desktopOrDock = shareableHasAtom(atoms, ewmh->_NET_WM_WINDOW_TYPE_DESKTOP) ||
                            shareableHasAtom(atoms, ewmh->_NET_WM_WINDOW_TYPE_DOCK);
            xcb_ewmh_get_atoms_reply_wipe(&atoms);
        }
        uint32_t desktop = 0;
        const bool hasDesktop = xcb_ewmh_get_wm_desktop_reply(ewmh, k.desktop, &desktop, nullptr) != 0;
        const std::optional<qint64> pid = shareableOwnerPid(c, k);
        const std::optional<QString> classBundle = shareableBundleForClass(c, k);

        if (!attributes || !geometry || !position || desktopOrDock) continue;
        // Without a window manager, menus and tooltips (override-redirect) are no program windows.
        if (!clients && attributes->override_redirect) continue;
        const bool onCurrentDesktop = !hasDesktops || !hasDesktop || desktop == 0xFFFFFFFFu || desktop == currentDesktop;
        const bool onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden && onCurrentDesktop;
        if (onScreenWindowsOnly && !onScreen) continue;

        ShareableWindow window;
        window.windowID = ids[i];
        window.title = std::move(title);
        window.frame = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        window.isOnScreen = onScreen;
        if (pid) {
            auto owner = owners.find(*pid);
            if (owner == owners.end()) owner = owners.insert(*pid, RunningApplications::forPid(*pid));
            window.owningApplication = *owner;
        }
        if (!window.owningApplication && classBundle) {
            window.owningApplication = RunningApplication{};
            window.owningApplication->pid = 0;
        }
        if (window.owningApplication && !window.owningApplication->bundleIdentifier)
            window.owningApplication->bundleIdentifier = classBundle;
        content.windows.push_back(std::move(window));
    }
    return content;
}

} // namespace pemmo
