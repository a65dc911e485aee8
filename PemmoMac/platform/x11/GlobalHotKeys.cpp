#include "platform/x11/GlobalHotKeys.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/ShortcutsPortal.h"
#include "platform/x11/ShareableContent.h"
#include "platform/x11/X11Connection.h"

namespace pemmo {

namespace {

// The lock modifiers a grab must not depend on: Caps Lock and Num Lock (Mod2 on every common
// layout).
constexpr quint16 kHotKeyLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr quint16 kHotKeyIgnoredMask = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

quint16 hotKeyServerMask(quint32 modifiers) {
    quint16 mask = 0;
    if (modifiers & HotKeyControl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKeyAlt) mask |= XCB_MOD_MASK_1;
    if (modifiers & HotKeySuper) mask |= XCB_MOD_MASK_4;
    if (modifiers & HotKeyShift) mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

} // namespace

struct GlobalHotKeys::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_key_symbols_t* symbols = nullptr;
    ~Connection() {
        if (symbols) xcb_key_symbols_free(symbols);
    }
};

// The identifier a hot key has at the portal.
static QString hotKeyPortalId(quint32 id) {
    return QStringLiteral("pemmo-%1").arg(id);
}

GlobalHotKeys::GlobalHotKeys(QObject* parent)
    : GlobalHotKeys(ShareableContent::isWaylandSession() ? std::make_unique<ShortcutsPortal>(QDBusConnection::sessionBus())
                                                         : nullptr,
                    parent) {}

GlobalHotKeys::GlobalHotKeys(std::unique_ptr<ShortcutsPortal> portal, QObject* parent) : QObject(parent) {
    if (portal) {
        portal_ = std::move(portal);
        connect(portal_.get(), &ShortcutsPortal::changed, this, [this] {
            if (portal_->available() != portalAvailable_) {
                portalAvailable_ = portal_->available();
                Q_EMIT availabilityChanged();
            }
            Q_EMIT changed();
        });
        connect(portal_.get(), &ShortcutsPortal::activated, this, [this](const QString& portalId) {
            for (const auto& [id, wanted] : portalGrabs_)
                if (hotKeyPortalId(id) == portalId) dispatch(id);
        });
        connect(portal_.get(), &ShortcutsPortal::deactivated, this, [this](const QString& portalId) {
            for (const auto& [id, wanted] : portalGrabs_)
                if (hotKeyPortalId(id) == portalId) Q_EMIT released(id);
        });
        spawn(this, portal_->probe(), "shortcuts portal probe");
        return;
    }
    xcb_connection_t* xcb = x11ApplicationConnection();
    if (!xcb) return;
    auto connection = std::make_unique<Connection>();
    connection->xcb = xcb;
    connection->root = x11RootWindow(xcb);
    if (connection->root == XCB_WINDOW_NONE) return;
    connection->symbols = xcb_key_symbols_alloc(connection->xcb);
    if (!connection->symbols) return;
    connection_ = std::move(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotKeys::~GlobalHotKeys() {
    if (!connection_) return;
    auto* app = QCoreApplication::instance();
    // Going with the application: its X connection closes next, and the grabs with it.
    if (!app) return;
    app->removeNativeEventFilter(this);
    for (const auto& [id, grab] : grabs_) ungrabOnServer(grab);
    xcb_flush(connection_->xcb);
}

GlobalHotKeys& GlobalHotKeys::shared() {
    static auto* instance = new GlobalHotKeys(QCoreApplication::instance());
    return *instance;
}

bool GlobalHotKeys::isAvailable() const {
    if (portal_) return portal_->available();
    return connection_ != nullptr;
}

QString GlobalHotKeys::portalTrigger(HotKeyCombination combination) {
    QStringList parts;
    if (combination.modifiers & HotKeyControl) parts << QStringLiteral("CTRL");
    if (combination.modifiers & HotKeyAlt) parts << QStringLiteral("ALT");
    if (combination.modifiers & HotKeyShift) parts << QStringLiteral("SHIFT");
    if (combination.modifiers & HotKeySuper) parts << QStringLiteral("LOGO");
    // Keysyms of printable Latin-1 keys are their characters; space and the right Alt key are named
    // (as xkbcommon names them).
    if (combination.keysym == 0x20) parts << QStringLiteral("space");
    else if (combination.keysym == 0xffea) parts << QStringLiteral("Alt_R");
    else parts << QString(QChar(char16_t(combination.keysym)));
    return parts.join(u'+');
}

void GlobalHotKeys::portalWanted() {
    QList<ShortcutsPortal::Shortcut> shortcuts;
    for (const auto& [id, wanted] : portalGrabs_)
        shortcuts.push_back({hotKeyPortalId(id), wanted.second, portalTrigger(wanted.first)});
    portal_->setShortcuts(std::move(shortcuts));
}

std::expected<GlobalHotKeys::Grab, HotKeyError> GlobalHotKeys::grabOnServer(HotKeyCombination combination) {
    if (!connection_) return std::unexpected(HotKeyError::Unavailable);
    Grab grab;
    grab.combination = combination;
    grab.mask = hotKeyServerMask(combination.modifiers);
    // A keysym may sit on several keys (a keypad and a main one): each of them is grabbed.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(connection_->symbols, combination.keysym)) {
        for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
            if (std::find(grab.keycodes.begin(), grab.keycodes.end(), *code) == grab.keycodes.end())
                grab.keycodes.push_back(*code);
        }
        free(codes);
    }
    if (grab.keycodes.empty()) return std::unexpected(HotKeyError::UnknownKey);

    std::vector<xcb_void_cookie_t> cookies;
    for (quint8 code : grab.keycodes) {
        for (quint16 lock : kHotKeyLockMasks) {
            cookies.push_back(xcb_grab_key_checked(connection_->xcb, 0, connection_->root, grab.mask | lock, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool taken = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_->xcb, cookie)) {
            taken = true;
            free(error);
        }
    }
    if (taken) {
        // Ungrabbing a variant another client holds does not touch that client's grab.
        ungrabOnServer(grab);
        xcb_flush(connection_->xcb);
        return std::unexpected(HotKeyError::InUse);
    }
    return grab;
}

void GlobalHotKeys::ungrabOnServer(const Grab& grab) {
    if (!connection_) return;
    for (quint8 code : grab.keycodes) {
        for (quint16 lock : kHotKeyLockMasks) xcb_ungrab_key(connection_->xcb, code, connection_->root, grab.mask | lock);
    }
}

std::expected<void, HotKeyError> GlobalHotKeys::grab(quint32 id, HotKeyCombination combination, const QString& description) {
    if (portal_) {
        if (!portal_->available()) return std::unexpected(HotKeyError::Unavailable);
        portalGrabs_[id] = {combination, description};
        portalWanted();
        return {};
    }
    release(id);
    auto grabbed = grabOnServer(combination);
    if (!grabbed) return std::unexpected(grabbed.error());
    grabs_[id] = std::move(*grabbed);
    return {};
}

void GlobalHotKeys::release(quint32 id) {
    if (portal_) {
        if (portalGrabs_.erase(id) > 0) portalWanted();
        return;
    }
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrabOnServer(it->second);
    if (connection_) xcb_flush(connection_->xcb);
    grabs_.erase(it);
}

bool GlobalHotKeys::isGrabbed(quint32 id) const {
    if (portal_) return portalGrabs_.contains(id) && portal_->bound().contains(hotKeyPortalId(id));
    return grabs_.contains(id);
}

QString GlobalHotKeys::assignedTrigger(quint32 id) const {
    if (!portal_ || !isGrabbed(id)) return QString();
    return portal_->trigger(hotKeyPortalId(id));
}

QString GlobalHotKeys::boundLabel(quint32 id, const QString& preferred) const {
    if (!isGrabbed(id)) return QString();
    const QString assigned = assignedTrigger(id);
    return assigned.isEmpty() ? preferred : assigned;
}

bool GlobalHotKeys::refusedByDesktop(quint32 id) const {
    return portal_ && portal_->available() && portal_->settled() && portalGrabs_.contains(id) &&
           !portal_->bound().contains(hotKeyPortalId(id));
}

quint64 GlobalHotKeys::addHandler(Handler handler) {
    const quint64 handle = nextHandler_++;
    handlers_.emplace_back(handle, std::move(handler));
    return handle;
}

void GlobalHotKeys::removeHandler(quint64 handle) {
    std::erase_if(handlers_, [handle](const auto& entry) { return entry.first == handle; });
}

void GlobalHotKeys::regrabAll() {
    // The keys moved: the old keycodes are released and the keysyms looked up again. A
    // combination that cannot be grabbed any more is dropped (its owner re-registers on its next
    // change); it is logged so that the silence is explained.
    for (auto it = grabs_.begin(); it != grabs_.end();) {
        ungrabOnServer(it->second);
        auto again = grabOnServer(it->second.combination);
        if (again) {
            it->second = std::move(*again);
            ++it;
        } else {
            pemmoWarning(logApp) << "hot key" << Public(it->first) << "lost after a keyboard mapping change";
            it = grabs_.erase(it);
        }
    }
    xcb_flush(connection_->xcb);
}

void GlobalHotKeys::dispatch(quint32 id) {
    // A copy: a handler may add or remove handlers.
    const auto handlers = handlers_;
    for (const auto& [handle, handler] : handlers) {
        if (handler && handler(id)) return;
    }
}

bool GlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!connection_ || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
            xcb_refresh_keyboard_mapping(connection_->symbols, mapping);
            regrabAll();
        }
        return false; // Qt refreshes its own keymap from the same event
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != connection_->root) return false;
    const quint16 state = key->state & ~kHotKeyIgnoredMask &
                          (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    std::optional<quint32> matched;
    for (const auto& [id, grab] : grabs_) {
        if (grab.mask != state) continue;
        if (std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) == grab.keycodes.end()) continue;
        matched = id;
        break;
    }
    if (!matched) return false;
    if (type == XCB_KEY_PRESS) dispatch(*matched);
    return true;
}

} // namespace pemmo
