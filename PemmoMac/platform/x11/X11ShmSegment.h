#pragma once
// One System V shared-memory segment attached to an X connection (MIT-SHM), grown when a larger
// image is wanted: the server writes window pixels straight into it, sparing a copy through the
// socket. Internal to the X11 layer; used from the thread that owns the connection.
#include <cstddef>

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

} // namespace pemmo
