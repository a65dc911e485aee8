#include "platform/audio/PulseInputBatching.h"

#include <algorithm>
#include <pulse/timeval.h>
#include <sys/ioctl.h>

namespace {

// Bytes wait in the descriptor (a socket or a pipe); false for descriptors that cannot tell.
bool hasUnreadInput(int fd) {
    int bytes = 0;
    return ::ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
}

} // namespace

namespace pemmo {

// One descriptor watch: the loop's own event, and what its owner asked for.
struct PulseInputBatching::Io {
    PulseInputBatching* owner = nullptr;
    pa_io_event* event = nullptr; // the loop's
    int fd = -1;
    pa_io_event_flags_t wanted = PA_IO_EVENT_NULL;
    pa_io_event_cb_t cb = nullptr;
    void* userdata = nullptr;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool held = false;
    bool freed = false;
    bool draining = false; // let through until the descriptor has nothing more to read
};

// A timer or a piece of deferred work: the loop's own event, shown to its owner as this one.
struct PulseInputBatching::Timer {
    PulseInputBatching* owner;
    pa_time_event* event;
    pa_time_event_cb_t cb;
    void* userdata;
    pa_time_event_destroy_cb_t destroy;
};
struct PulseInputBatching::Deferred {
    PulseInputBatching* owner;
    pa_defer_event* event;
    pa_defer_event_cb_t cb;
    void* userdata;
    pa_defer_event_destroy_cb_t destroy;
};

PulseInputBatching::PulseInputBatching(pa_mainloop_api* loop, std::chrono::milliseconds interval)
    : api_(*loop), loop_(loop), interval_(interval) {
    api_.userdata = this;
    api_.io_new = &ioNew;
    api_.io_enable = &ioEnable;
    api_.io_free = &ioFree;
    api_.io_set_destroy = &ioSetDestroy;
    // Timers and deferred work are the loop's own, but their owners are told of them through this
    // interface (libpulse checks that it is the one it was given).
    api_.time_new = &timeNew;
    api_.time_restart = [](pa_time_event* e, const struct timeval* tv) {
        auto* t = reinterpret_cast<Timer*>(e);
        t->owner->loop_->time_restart(t->event, tv);
    };
    api_.time_free = [](pa_time_event* e) {
        auto* t = reinterpret_cast<Timer*>(e);
        t->owner->loop_->time_free(t->event); // onTimerDestroyed deletes `t`
    };
    api_.time_set_destroy = [](pa_time_event* e, pa_time_event_destroy_cb_t cb) { reinterpret_cast<Timer*>(e)->destroy = cb; };
    api_.defer_new = &deferNew;
    api_.defer_enable = [](pa_defer_event* e, int b) {
        auto* d = reinterpret_cast<Deferred*>(e);
        d->owner->loop_->defer_enable(d->event, b);
    };
    api_.defer_free = [](pa_defer_event* e) {
        auto* d = reinterpret_cast<Deferred*>(e);
        d->owner->loop_->defer_free(d->event); // onDeferredDestroyed deletes `d`
    };
    api_.defer_set_destroy = [](pa_defer_event* e, pa_defer_event_destroy_cb_t cb) {
        reinterpret_cast<Deferred*>(e)->destroy = cb;
    };
    api_.quit = [](pa_mainloop_api* a, int retval) {
        pa_mainloop_api* loop = static_cast<PulseInputBatching*>(a->userdata)->loop_;
        loop->quit(loop, retval);
    };
}

pa_time_event* PulseInputBatching::timeNew(pa_mainloop_api* a, const struct timeval* tv, pa_time_event_cb_t cb,
                                           void* userdata) {
    auto* self = static_cast<PulseInputBatching*>(a->userdata);
    auto* t = new Timer{self, nullptr, cb, userdata, nullptr};
    t->event = self->loop_->time_new(
        self->loop_, tv,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval* when, void* u) {
            auto* t = static_cast<Timer*>(u);
            t->cb(&t->owner->api_, reinterpret_cast<pa_time_event*>(t), when, t->userdata);
        },
        t);
    self->loop_->time_set_destroy(t->event, [](pa_mainloop_api*, pa_time_event*, void* u) {
        auto* t = static_cast<Timer*>(u);
        if (t->destroy) t->destroy(&t->owner->api_, reinterpret_cast<pa_time_event*>(t), t->userdata);
        delete t;
    });
    return reinterpret_cast<pa_time_event*>(t);
}

pa_defer_event* PulseInputBatching::deferNew(pa_mainloop_api* a, pa_defer_event_cb_t cb, void* userdata) {
    auto* self = static_cast<PulseInputBatching*>(a->userdata);
    auto* d = new Deferred{self, nullptr, cb, userdata, nullptr};
    d->event = self->loop_->defer_new(
        self->loop_,
        [](pa_mainloop_api*, pa_defer_event*, void* u) {
            auto* d = static_cast<Deferred*>(u);
            d->cb(&d->owner->api_, reinterpret_cast<pa_defer_event*>(d), d->userdata);
        },
        d);
    self->loop_->defer_set_destroy(d->event, [](pa_mainloop_api*, pa_defer_event*, void* u) {
        auto* d = static_cast<Deferred*>(u);
        if (d->destroy) d->destroy(&d->owner->api_, reinterpret_cast<pa_defer_event*>(d), d->userdata);
        delete d;
    });
    return reinterpret_cast<pa_defer_event*>(d);
}

// The loop is gone by now and has freed every event, the resume timer among them.
PulseInputBatching::~PulseInputBatching() = default;

pa_io_event* PulseInputBatching::ioNew(pa_mainloop_api* a, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb,
                                       void* userdata) {
    auto* self = static_cast<PulseInputBatching*>(a->userdata);
    auto* io = new Io{self, nullptr, fd, events, cb, userdata};
    io->event = self->loop_->io_new(self->loop_, fd, events, &onIo, io);
    self->loop_->io_set_destroy(io->event, &onIoDestroyed);
    return reinterpret_cast<pa_io_event*>(io);
}

void PulseInputBatching::ioEnable(pa_io_event* e, pa_io_event_flags_t events) {
    auto* io = reinterpret_cast<Io*>(e);
    io->wanted = events;
    io->owner->loop_->io_enable(io->event,
                                io->held ? pa_io_event_flags_t(events & ~PA_IO_EVENT_INPUT) : events);
}

void PulseInputBatching::ioFree(pa_io_event* e) {
    auto* io = reinterpret_cast<Io*>(e);
    PulseInputBatching* self = io->owner;
    std::erase(self->held_, io);
    io->held = false;
    io->freed = true;
    // The loop frees its event later and then calls onIoDestroyed, which deletes `io`.
    self->loop_->io_free(io->event);
}

void PulseInputBatching::ioSetDestroy(pa_io_event* e, pa_io_event_destroy_cb_t cb) {
    reinterpret_cast<Io*>(e)->destroy = cb;
}

void PulseInputBatching::onIoDestroyed(pa_mainloop_api*, pa_io_event*, void* userdata) {
    auto* io = static_cast<Io*>(userdata);
    if (io->destroy) io->destroy(&io->owner->api_, reinterpret_cast<pa_io_event*>(io), io->userdata);
    std::erase(io->owner->held_, io);
    delete io;
}

void PulseInputBatching::onIo(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t flags, void* userdata) {
    auto* io = static_cast<Io*>(userdata);
    PulseInputBatching* self = io->owner;
    if (io->freed) return;
    const bool input = flags & PA_IO_EVENT_INPUT;
    if (input && !io->draining && self->holding_) {
        const auto now = std::chrono::steady_clock::now();
        const bool trouble = flags & (PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR);
        if (!trouble && now < self->nextInput_) {
            self->hold(io);
            flags = pa_io_event_flags_t(flags & ~PA_IO_EVENT_INPUT);
            if (flags == PA_IO_EVENT_NULL) return;
        } else {
            self->nextInput_ = now + self->interval_;
        }
    }
    io->cb(&self->api_, reinterpret_cast<pa_io_event*>(io), fd, flags, io->userdata);
    // Input let through is taken to the end: a connection that reads its socket one piece per
    // wake-up (the server sends the audio inline, with no shared ring) would otherwise get one
    // piece per interval and fall ever further behind. A shared ring's signal is an eventfd,
    // which has no byte count: the owner has read the ring whole by now.
    if (!(flags & PA_IO_EVENT_INPUT) || io->freed) return;
    io->draining = hasUnreadInput(fd);
    // Taken whole: what comes next waits for the interval's end. Held now rather than when it
    // arrives, which would wake the thread once more only to hold it.
    if (!io->draining && self->holding_) self->hold(io);
}

void PulseInputBatching::hold(Io* io) {
    if (!io->held) {
        io->held = true;
        held_.push_back(io);
        loop_->io_enable(io->event, pa_io_event_flags_t(io->wanted & ~PA_IO_EVENT_INPUT));
    }
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(nextInput_ - std::chrono::steady_clock::now());
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::max<long long>(wait.count(), 0)));
    if (resume_) loop_->time_restart(resume_, &when);
    else resume_ = loop_->time_new(loop_, &when, &onResume, this);
}

void PulseInputBatching::onResume(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* self = static_cast<PulseInputBatching*>(userdata);
    const auto held = std::exchange(self->held_, {});
    for (Io* io : held) self->release(io);
    // The timer stays allocated, disarmed, for the next hold.
    self->loop_->time_restart(self->resume_, nullptr);
}

void PulseInputBatching::setHolding(bool on) {
    holding_ = on;
    if (on || held_.empty()) return;
    for (Io* io : std::exchange(held_, {})) release(io);
    loop_->time_restart(resume_, nullptr);
}

void PulseInputBatching::release(Io* io) {
    io->held = false;
    loop_->io_enable(io->event, io->wanted);
}

} // namespace pemmo
