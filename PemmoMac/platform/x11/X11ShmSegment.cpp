#include "platform/x11/X11ShmSegment.h"

#include <cstdint>
#include <cstdlib>

#include <sys/ipc.h>
#include <sys/shm.h>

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

} // namespace pemmo
