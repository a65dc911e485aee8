#pragma once
// A main loop interface for a sound-server connection that handles what the server sends at most
// once per interval. A recording stream arrives as one packet per block the server renders (often
// 10 ms), and every packet would otherwise wake the loop's thread on its own: a hundred wake-ups a
// second per stream, which cost more than the audio itself. Handed to pa_context_new in place of
// the loop's own interface, it holds a descriptor's input once input was handled less than an
// interval ago and lets it through when the interval is over, so that the thread wakes once per
// interval and takes everything that came meanwhile (the socket and the server's queues hold it):
// input once let through stays let through until its descriptor has nothing left to read, as a
// connection without a shared ring reads its socket one piece per wake-up.
// The first input after a quiet interval is handled at once; output, hang-ups and errors are never
// held, nor are timers and deferred work (passed on to the loop, as every call is).
//
// Threads: everything runs on the loop's thread or under its lock, as the loop's own interface.
#include <chrono>
#include <pulse/mainloop-api.h>
#include <vector>

namespace pemmo {

class PulseInputBatching {
public:
    PulseInputBatching(pa_mainloop_api* loop, std::chrono::milliseconds interval);
    ~PulseInputBatching(); // after the loop has been freed (which frees every event made through it)
    PulseInputBatching(const PulseInputBatching&) = delete;
    PulseInputBatching& operator=(const PulseInputBatching&) = delete;

    pa_mainloop_api* api() { return &api_; }
    // Off: input is never held (what is held now is let through). On by default.
    void setHolding(bool on);

private:
    struct Io;
    struct Timer;
    struct Deferred;
    static pa_time_event* timeNew(pa_mainloop_api* a, const struct timeval* tv, pa_time_event_cb_t cb, void* userdata);
    static pa_defer_event* deferNew(pa_mainloop_api* a, pa_defer_event_cb_t cb, void* userdata);
    static pa_io_event* ioNew(pa_mainloop_api* a, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb, void* userdata);
    static void ioEnable(pa_io_event* e, pa_io_event_flags_t events);
    static void ioFree(pa_io_event* e);
    static void ioSetDestroy(pa_io_event* e, pa_io_event_destroy_cb_t cb);
    static void onIo(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t flags, void* userdata);
    static void onIoDestroyed(pa_mainloop_api*, pa_io_event*, void* userdata);
    static void onResume(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata);
    void hold(Io* io);
    void release(Io* io);

    pa_mainloop_api api_{};
    pa_mainloop_api* loop_;
    std::chrono::milliseconds interval_;
    bool holding_ = true;
    std::chrono::steady_clock::time_point nextInput_{};
    std::vector<Io*> held_;
    pa_time_event* resume_ = nullptr;
};

} // namespace pemmo
