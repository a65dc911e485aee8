#pragma once
// Reading window pixels from the X server: one System V shared-memory segment attached to an X
// connection (MIT-SHM), grown when a larger image is wanted, so the server writes pixels straight
// into it and spares a copy through the socket; and a reader that uses it, falling back to a plain
// GetImage. Internal to the X11 layer; used from the thread that owns the connection.
#include <QtGlobal>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace pemmo {

class X11ShmSegment {
public:
    X11ShmSegment() = default;
    ~X11ShmSegment() { release(); }
    X11ShmSegment(const X11ShmSegment&) = delete;
    X11ShmSegment& operator=(const X11ShmSegment&) = delete;

    // At least `size` bytes attached to `connection`; false when the server or the system refuses.
    bool ensure(xcb_connection_t* connection, size_t size);
    // Detaches and frees the segment.
    void release();

    xcb_shm_seg_t id() const { return seg_; }
    const void* address() const { return address_; }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_shm_seg_t seg_ = 0;
    void* address_ = nullptr;
    size_t size_ = 0;
};

// Whether the server offers `extension` (from the connection's cached extension data).
bool x11HasExtension(xcb_connection_t* connection, xcb_extension_t* extension);
// Whether the server offers Composite; when it does, the version window pixmaps need (0.4) is
// agreed on.
bool x11CompositeReady(xcb_connection_t* connection);

// Reads a drawable's pixels as 32-bit Z-pixmap rows of width × 4 bytes: through the shared segment
// when the server offers MIT-SHM, else (and for good once a shared read failed where a plain one
// worked, e.g. a server in another IPC namespace) with a plain GetImage.
class X11PixelReader {
public:
    // Decides from the connection's extensions whether shared memory is tried.
    void reset(xcb_connection_t* connection);
    // Lets go of the segment and of the last read.
    void release();
    // The pixels, valid until the next read or release; null when the drawable cannot be read.
    const uchar* read(xcb_connection_t* connection, xcb_drawable_t drawable, int width, int height);

private:
    struct FreeReply {
        void operator()(void* p) const { std::free(p); }
    };
    bool useShm_ = false;
    X11ShmSegment shm_;
    // The reply of the last plain GetImage, whose data the pixels point into.
    std::unique_ptr<xcb_get_image_reply_t, FreeReply> plain_;
};

} // namespace pemmo
