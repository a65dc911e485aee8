#include "platform/x11/X11ShmSegment.h"

#include <cstdint>
#include <cstdlib>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>

namespace pemmo {

void X11ShmSegment::release() {
    if (!address_) return;
    if (connection_) xcb_shm_detach(connection_, seg_);
    shmdt(address_);
    address_ = nullptr;
    size_ = 0;
}

bool X11ShmSegment::ensure(xcb_connection_t* connection, size_t size) {
    if (address_ && connection_ == connection && size_ >= size) return true;
    release();
    connection_ = connection;
    const int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId < 0) return false;
    address_ = shmat(shmId, nullptr, 0);
    if (address_ == reinterpret_cast<void*>(-1)) {
        address_ = nullptr;
        shmctl(shmId, IPC_RMID, nullptr);
        return false;
    }
    seg_ = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_checked(connection, seg_, uint32_t(shmId), 0));
    // Marked for removal at once: the segment goes when both sides have detached.
    shmctl(shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address_);
        address_ = nullptr;
        return false;
    }
    size_ = size;
    return true;
}

bool x11HasExtension(xcb_connection_t* connection, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

bool x11CompositeReady(xcb_connection_t* connection) {
    if (!x11HasExtension(connection, &xcb_composite_id)) return false;
    std::free(xcb_composite_query_version_reply(connection, xcb_composite_query_version(connection, 0, 4), nullptr));
    return true;
}

void X11PixelReader::reset(xcb_connection_t* connection) {
    release();
    useShm_ = x11HasExtension(connection, &xcb_shm_id);
}

void X11PixelReader::release() {
    shm_.release();
    plain_.reset();
}

const uchar* X11PixelReader::read(xcb_connection_t* c, xcb_drawable_t drawable, int width, int height) {
    plain_.reset();
    const size_t bytes = size_t(width) * size_t(height) * 4;
    bool shmFailed = false;
    if (useShm_ && shm_.ensure(c, bytes)) {
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, drawable, 0, 0, quint16(width), quint16(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_.id(), 0),
            nullptr);
        if (reply) {
            std::free(reply);
            return static_cast<const uchar*>(shm_.address());
        }
        shmFailed = true;
    }
    plain_.reset(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, quint16(width), quint16(height), ~0u), nullptr));
    if (!plain_ || size_t(xcb_get_image_data_length(plain_.get())) < bytes) {
        // Neither way worked: the drawable is the trouble (a window gone meanwhile), not the memory.
        plain_.reset();
        return nullptr;
    }
    // The server reads the drawable but not our segment: it cannot share memory with us.
    if (shmFailed) useShm_ = false;
    return xcb_get_image_data(plain_.get());
}

} // namespace pemmo
