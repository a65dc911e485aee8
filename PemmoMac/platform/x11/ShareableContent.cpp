#include "platform/x11/ShareableContent.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "platform/UserText.h"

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

// Properties are written by other programs, which may store anything under any name: an empty
// value, a string without its NUL, megabytes, or another type than the convention's. Every
// property is therefore asked for with a bound on its size and read by the length the reply
// gives, never as a C string, and only when its type and format are the expected ones.
constexpr uint32_t kShareableTextWords = 1024;  // titles and classes: at most 4 KiB are read
constexpr uint32_t kShareableListWords = 16384; // window lists

struct ShareableProperty {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    QByteArray bytes; // exactly the bytes the reply holds
};

xcb_get_property_cookie_t shareableAsk(ShareableConnection& c, xcb_window_t window, xcb_atom_t property,
                                       uint32_t words = kShareableTextWords) {
    return xcb_get_property(c.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
}

// The reply of a property request; absent when the window or the property does not exist.
std::optional<ShareableProperty> shareableTake(ShareableConnection& c, xcb_get_property_cookie_t cookie) {
    ShareableReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c.get(), cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    ShareableProperty property;
    property.type = reply->type;
    property.format = reply->format;
    // The value's length as the reply states it, and never beyond the data the reply carries.
    const qint64 stated = xcb_get_property_value_length(reply.get());
    const qint64 carried = qint64(reply->length) * 4;
    const qint64 length = std::clamp<qint64>(stated, 0, carried);
    if (length > 0) property.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    return property;
}

// 32-bit values of the given type (CARDINAL, WINDOW, ATOM); empty for any other type or format.
std::vector<uint32_t> shareableWords(const std::optional<ShareableProperty>& property, xcb_atom_t type) {
    std::vector<uint32_t> words;
    if (!property || property->type != type || property->format != 32) return words;
    words.resize(std::size_t(property->bytes.size() / 4));
    if (!words.empty()) std::memcpy(words.data(), property->bytes.constData(), words.size() * 4);
    return words;
}

std::optional<uint32_t> shareableCardinal(const std::optional<ShareableProperty>& property) {
    const std::vector<uint32_t> words = shareableWords(property, XCB_ATOM_CARDINAL);
    if (words.empty()) return std::nullopt;
    return words.front();
}

// 8-bit text of one of the given types, without the trailing NULs some programs store.
std::optional<QByteArray> shareableText(const std::optional<ShareableProperty>& property,
                                        std::initializer_list<xcb_atom_t> types) {
    if (!property || property->format != 8) return std::nullopt;
    if (std::find(types.begin(), types.end(), property->type) == types.end()) return std::nullopt;
    QByteArray text = property->bytes;
    while (text.endsWith('\0')) text.chop(1);
    return text;
}

// The EWMH window manager's client list, bottom to top; absent when none runs (a property left
// behind by a window manager that has gone does not count).
std::optional<std::vector<xcb_window_t>> shareableClientList(ShareableConnection& c) {
    auto* ewmh = c.ewmh();
    const std::vector<uint32_t> check =
        shareableWords(shareableTake(c, shareableAsk(c, c.root(), ewmh->_NET_SUPPORTING_WM_CHECK)), XCB_ATOM_WINDOW);
    if (check.empty()) return std::nullopt;
    const std::vector<uint32_t> self =
        shareableWords(shareableTake(c, shareableAsk(c, check.front(), ewmh->_NET_SUPPORTING_WM_CHECK)), XCB_ATOM_WINDOW);
    if (self.empty() || self.front() != check.front()) return std::nullopt;
    const auto list = shareableTake(c, shareableAsk(c, c.root(), ewmh->_NET_CLIENT_LIST_STACKING, kShareableListWords));
    if (!list) return std::nullopt;
    const std::vector<uint32_t> windows = shareableWords(list, XCB_ATOM_WINDOW);
    return std::vector<xcb_window_t>(windows.begin(), windows.end());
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

bool shareableHasAtom(const std::optional<ShareableProperty>& atoms, xcb_atom_t atom) {
    const std::vector<uint32_t> list = shareableWords(atoms, XCB_ATOM_ATOM);
    return std::find(list.begin(), list.end(), atom) != list.end();
}

std::optional<QString> shareableTitle(ShareableConnection& c, const ShareableWindowCookies& cookies) {
    std::optional<QString> title;
    const auto netName = shareableTake(c, cookies.netName);
    const auto wmName = shareableTake(c, cookies.wmName);
    if (const auto utf8 = shareableText(netName, {c.ewmh()->UTF8_STRING})) title = QString::fromUtf8(*utf8);
    if (!title && wmName) {
        // STRING is Latin-1; programs that write anything else write UTF-8 in practice.
        if (const auto latin1 = shareableText(wmName, {XCB_ATOM_STRING})) title = QString::fromLatin1(*latin1);
        else if (const auto other = shareableText(wmName, {wmName->type})) title = QString::fromUtf8(*other);
    }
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
    const std::optional<uint32_t> netPid = shareableCardinal(shareableTake(c, cookies.pid));
    if (!pid && netPid && *netPid > 0) pid = qint64(*netPid);
    return pid;
}

// WM_CLASS holds the instance and the class name, each normally ended by a NUL; either may be
// missing or unterminated.
std::optional<QString> shareableBundleForClass(ShareableConnection& c, const ShareableWindowCookies& cookies) {
    const auto value = shareableText(shareableTake(c, cookies.wmClass), {XCB_ATOM_STRING, c.ewmh()->UTF8_STRING});
    if (!value) return std::nullopt;
    const qsizetype split = value->indexOf('\0');
    const QString instance = QString::fromUtf8(split < 0 ? *value : value->left(split));
    QByteArray rest = split < 0 ? QByteArray() : value->mid(split + 1);
    if (const qsizetype end = rest.indexOf('\0'); end >= 0) rest.truncate(end);
    const QString className = QString::fromUtf8(rest);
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
    k.netName = shareableAsk(c, windowId, c.ewmh()->_NET_WM_NAME);
    k.wmName = shareableAsk(c, windowId, XCB_ATOM_WM_NAME);
    k.state = shareableAsk(c, windowId, c.ewmh()->_NET_WM_STATE);
    ShareableReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c.get(), k.attributes, nullptr));
    std::optional<QString> title = shareableTitle(c, k);
    const bool hidden = shareableHasAtom(shareableTake(c, k.state), c.ewmh()->_NET_WM_STATE_HIDDEN);
    if (!attributes) return std::nullopt;
    return ShareableWindowState{title.value_or(QString()), attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden};
}

std::expected<ShareableContent, PlatformError> ShareableContent::current(bool onScreenWindowsOnly) {
    if (isWaylandSession())
        return std::unexpected(shareableFailure(1, userText("Windows of other programs cannot be listed on Wayland.")));
    ShareableConnectionLock lock;
    if (!lock.get()) return std::unexpected(shareableFailure(2, userText("No X display to list windows from.")));
    ShareableConnection& c = *lock.get();

    auto* ewmh = c.ewmh();
    const auto currentDesktopCookie = shareableAsk(c, c.root(), ewmh->_NET_CURRENT_DESKTOP);
    const auto clients = shareableClientList(c);
    std::vector<xcb_window_t> ids = clients ? *clients : shareableRootChildren(c);
    // Listed bottom to top; callers want the topmost first.
    std::reverse(ids.begin(), ids.end());
    const std::optional<uint32_t> currentDesktop = shareableCardinal(shareableTake(c, currentDesktopCookie));

    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c.get(), &xcb_res_id);
    const bool hasRes = res && res->present;

    std::vector<ShareableWindowCookies> cookies;
    cookies.reserve(ids.size());
    for (xcb_window_t w : ids) {
        ShareableWindowCookies k{};
        k.attributes = xcb_get_window_attributes(c.get(), w);
        k.geometry = xcb_get_geometry(c.get(), w);
        k.position = xcb_translate_coordinates(c.get(), w, c.root(), 0, 0);
        k.netName = shareableAsk(c, w, ewmh->_NET_WM_NAME);
        k.wmName = shareableAsk(c, w, XCB_ATOM_WM_NAME);
        k.state = shareableAsk(c, w, ewmh->_NET_WM_STATE);
        k.desktop = shareableAsk(c, w, ewmh->_NET_WM_DESKTOP);
        k.type = shareableAsk(c, w, ewmh->_NET_WM_WINDOW_TYPE);
        k.wmClass = shareableAsk(c, w, XCB_ATOM_WM_CLASS);
        k.pid = shareableAsk(c, w, ewmh->_NET_WM_PID);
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

        const bool hidden = shareableHasAtom(shareableTake(c, k.state), ewmh->_NET_WM_STATE_HIDDEN);
        const auto type = shareableTake(c, k.type);
        const bool desktopOrDock = shareableHasAtom(type, ewmh->_NET_WM_WINDOW_TYPE_DESKTOP) ||
                                   shareableHasAtom(type, ewmh->_NET_WM_WINDOW_TYPE_DOCK);
        const std::optional<uint32_t> desktop = shareableCardinal(shareableTake(c, k.desktop));
        const std::optional<qint64> pid = shareableOwnerPid(c, k);
        const std::optional<QString> classBundle = shareableBundleForClass(c, k);

        if (!attributes || !geometry || !position || desktopOrDock) continue;
        // Without a window manager, menus and tooltips (override-redirect) are no program windows.
        if (!clients && attributes->override_redirect) continue;
        const bool onCurrentDesktop = !currentDesktop || !desktop || *desktop == 0xFFFFFFFFu || *desktop == *currentDesktop;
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
