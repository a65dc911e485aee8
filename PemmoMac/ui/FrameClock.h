#pragma once
// The time views animate by. Normally the monotonic clock; tests and the gallery fix it so that a
// picture of an animated view is always the same frame.
#include <optional>

namespace pemmo {

class FrameClock {
public:
    // Seconds since an arbitrary origin (the fixed value while fixed).
    static double now();
    static void fix(double seconds);
    static void release();
    static bool isFixed();
};

} // namespace pemmo
