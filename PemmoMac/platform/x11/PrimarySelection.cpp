#include "platform/x11/PrimarySelection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace pemmo {

namespace {

struct SelectionConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using SelectionConnection = std::unique_ptr<xcb_connection_t, SelectionConnectionCloser>;

xcb_atom_t selectionAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// The next event within the time left; null when the time is up or the connection broke.
xcb_generic_event_t* selectionNextEvent(xcb_connection_t* c, const QElapsedTimer& clock, qint64 deadlineMs) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) return event;
        if (xcb_connection_has_error(c)) return nullptr;
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0) return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) < 0) return nullptr;
    }
}

struct SelectionChunk {
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray bytes;
};

// Reads and deletes the property (deleting tells an INCR owner to send the next chunk).
std::optional<SelectionChunk> selectionTake(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                            qsizetype maxBytes) {
    const auto words = static_cast<uint32_t>((maxBytes + 3) / 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr);
    if (!reply) return std::nullopt;
    SelectionChunk chunk;
    chunk.type = reply->type;
    const int length = xcb_get_property_value_length(reply);
    chunk.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    free(reply);
    xcb_flush(c);
    return chunk;
}

} // namespace

bool primarySelectionReadable() {
    return x11ApplicationConnection() != nullptr;
}

std::optional<QString> readPrimarySelection(std::chrono::milliseconds deadline, qsizetype maxBytes) {
    if (!primarySelectionReadable()) return std::nullopt;
    SelectionConnection owned(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = owned.get();
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadlineMs = deadline.count();

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    xcb_get_selection_owner_reply_t* ownerReply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY), nullptr);
    if (!ownerReply) return std::nullopt;
    const xcb_window_t owner = ownerReply->owner;
    free(ownerReply);
    if (owner == XCB_WINDOW_NONE) return std::nullopt;

    const xcb_atom_t utf8 = selectionAtom(c, "UTF8_STRING");
    const xcb_atom_t incr = selectionAtom(c, "INCR");
    const xcb_atom_t property = selectionAtom(c, "PEMMO_SELECTION");
    if (utf8 == XCB_ATOM_NONE || incr == XCB_ATOM_NONE || property == XCB_ATOM_NONE) return std::nullopt;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    // UTF-8 first; owners that only know the old Latin-1 STRING refuse it, then get asked for that.
    for (const xcb_atom_t target : {utf8, static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
        xcb_convert_selection(c, window, XCB_ATOM_PRIMARY, target, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        std::optional<bool> converted;
        while (!converted) {
            xcb_generic_event_t* event = selectionNextEvent(c, clock, deadlineMs);
            if (!event) return std::nullopt;
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->requestor == window) converted = notify->property != XCB_ATOM_NONE;
            }
            free(event);
        }
        if (!*converted) continue;

        const auto decode = [&](const QByteArray& bytes) {
            return target == utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
        };
        std::optional<SelectionChunk> first = selectionTake(c, window, property, maxBytes);
        if (!first) return std::nullopt;
        if (first->type != incr) return decode(first->bytes);

        // In chunks: each new value of the property is the next one, an empty one ends the text.
        QByteArray bytes;
        for (;;) {
            xcb_generic_event_t* event = selectionNextEvent(c, clock, deadlineMs);
            if (!event) return bytes.isEmpty() ? std::nullopt : std::optional<QString>(decode(bytes));
            const bool chunkReady = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                               reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == property &&
                               reinterpret_cast<xcb_property_notify_event_t*>(event)->state ==
                                   XCB_PROPERTY_NEW_VALUE;
            free(event);
            if (!chunkReady) continue;
            std::optional<SelectionChunk> chunk = selectionTake(c, window, property, maxBytes - bytes.size());
            if (!chunk) return std::nullopt;
            if (chunk->bytes.isEmpty()) return decode(bytes);
            bytes += chunk->bytes;
            if (bytes.size() >= maxBytes) return decode(bytes);
        }
    }
    return std::nullopt;
}

} // namespace pemmo
