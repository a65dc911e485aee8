#include "platform/x11/RawInputReader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include "platform/Log.h"

namespace pemmo {

quint32 rawModifierOfKeysym(quint32 keysym) {
    switch (keysym) {
    case 0xffe1: // Shift_L
    case 0xffe2: // Shift_R
        return RawModifierShift;
    case 0xffe3: // Control_L
    case 0xffe4: // Control_R
        return RawModifierControl;
    case 0xffe7: // Meta_L
    case 0xffe8: // Meta_R
    case 0xffe9: // Alt_L
    case 0xffea: // Alt_R
    case 0xfe03: // ISO_Level3_Shift: right Alt on layouts where it is AltGr
    case 0xff7e: // Mode_switch
        return RawModifierAlt;
    case 0xffeb: // Super_L
    case 0xffec: // Super_R
    case 0xffed: // Hyper_L
    case 0xffee: // Hyper_R
        return RawModifierSuper;
    default:
        return 0;
    }
}

struct RawInputReader::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_key_symbols_t* symbols = nullptr;
    quint8 inputOpcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Connection() {
        notifier.reset();
        if (symbols) xcb_key_symbols_free(symbols);
        if (xcb) xcb_disconnect(xcb);
    }
};

RawInputReader::RawInputReader(QObject* parent) : QObject(parent) {
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->xcb = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection->xcb)) return;

    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection->xcb, &xcb_input_id);
    if (!extension || !extension->present) return;
    connection->inputOpcode = extension->major_opcode;
    // The server answers with the version it speaks up to the one asked; raw events need 2.0.
    auto* version = xcb_input_xi_query_version_reply(connection->xcb,
        xcb_input_xi_query_version(connection->xcb, 2, 2), nullptr);
    if (!version) return;
    const bool speaksTwo = version->major_version >= 2;
    std::free(version);
    if (!speaksTwo) return;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return;
    const xcb_window_t root = screens.data->root;

    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
        | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    xcb_generic_error_t* error = xcb_request_check(connection->xcb,
        xcb_input_xi_select_events_checked(connection->xcb, root, 1, &selection.head));
    if (error) {
        pemmoWarning(logApp) << "Raw input selection refused" << int(error->error_code);
        std::free(error);
        return;
    }
    connection->symbols = xcb_key_symbols_alloc(connection->xcb);
    if (!connection->symbols) return;

    connection->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection->xcb),
        QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, &RawInputReader::readEvents);
    connection_ = std::move(connection);
    // Events that arrived while the setup waited on replies sit in xcb's queue, not on the socket.
    QMetaObject::invokeMethod(this, &RawInputReader::readEvents, Qt::QueuedConnection);
}

RawInputReader::~RawInputReader() = default;

RawInputReader& RawInputReader::shared() {
    static auto* instance = new RawInputReader(QCoreApplication::instance());
    return *instance;
}

bool RawInputReader::available() const {
    return connection_ != nullptr;
}

quint32 RawInputReader::modifiers() const {
    quint32 flags = 0;
    for (quint32 keycode : keysDown_) flags |= modifierOf(keycode);
    return flags;
}

namespace {
// The key's first keysym: the key as is, else with Shift (Alt_R's second one is Meta_R).
quint32 rawPrimaryKeysym(xcb_key_symbols_t* symbols, quint32 keycode) {
    for (int column = 0; column < 2; ++column) {
        const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(keycode), column);
        if (keysym != XCB_NO_SYMBOL) return keysym;
    }
    return XCB_NO_SYMBOL;
}
} // namespace

quint32 RawInputReader::modifierOf(quint32 keycode) const {
    if (!connection_) return 0;
    return rawModifierOfKeysym(rawPrimaryKeysym(connection_->symbols, keycode));
}

bool RawInputReader::isModifierKey(quint32 keycode) const {
    if (!connection_) return false;
    const quint32 keysym = rawPrimaryKeysym(connection_->symbols, keycode);
    if (rawModifierOfKeysym(keysym)) return true;
    // Caps Lock, Shift Lock, Num Lock, and the ISO lock keys.
    return keysym == 0xffe5 || keysym == 0xffe6 || keysym == 0xff7f || (keysym >= 0xfe01 && keysym <= 0xfe0f);
}

std::vector<quint32> RawInputReader::keycodesOf(quint32 keysym) const {
    std::vector<quint32> result;
    if (!connection_) return result;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(connection_->symbols, keysym);
    if (!codes) return result;
    for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) result.push_back(*code);
    std::free(codes);
    return result;
}

void RawInputReader::reloadMapping() {
    // The whole map is fetched again on the next lookup.
    xcb_key_symbols_free(connection_->symbols);
    connection_->symbols = xcb_key_symbols_alloc(connection_->xcb);
}

void RawInputReader::readEvents() {
    if (!connection_) return;
    // A receiver may drop the reader's last user; the reader itself lives on, so members stay valid.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->xcb)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (mapping->request != XCB_MAPPING_POINTER) {
                reloadMapping();
                Q_EMIT mappingChanged();
            }
        } else if (type == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == connection_->inputOpcode) {
                switch (generic->event_type) {
                case XCB_INPUT_RAW_KEY_PRESS: {
                    const quint32 keycode = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event)->detail;
                    // A press of a key that is down already is the server's key repeat.
                    if (!keysDown_.insert(keycode).second) break;
                    Q_EMIT keyPressed(keycode, modifiers());
                    break;
                }
                case XCB_INPUT_RAW_KEY_RELEASE: {
                    const quint32 keycode = reinterpret_cast<xcb_input_raw_key_release_event_t*>(event)->detail;
                    // XTEST may release a key twice; a key seen going down goes up once.
                    if (keysDown_.erase(keycode) == 0) break;
                    Q_EMIT keyReleased(keycode, modifiers());
                    break;
                }
                case XCB_INPUT_RAW_BUTTON_PRESS: {
                    const quint32 button = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail;
                    Q_EMIT buttonPressed(button, modifiers());
                    break;
                }
                default:
                    break;
                }
            }
        }
        std::free(event);
        if (!connection_) return;
    }
    if (xcb_connection_has_error(connection_->xcb)) {
        // The server went away: nothing more will arrive.
        pemmoWarning(logApp) << "Raw input connection lost";
        connection_->notifier->setEnabled(false);
    }
}

} // namespace pemmo
