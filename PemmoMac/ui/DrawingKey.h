#pragma once
// Everything a view's drawing may read from its view environment, as one value: a view that skips
// rebuilding for inputs it already shows still rebuilds when this differs from the value it last
// built with.
#include <tuple>

#include "ui/ViewEnvironment.h"

namespace pemmo {

using DrawingKey = std::tuple<int, double, ReadingDensity, bool, bool>;

inline DrawingKey drawingKey(const ViewEnvironment& environment) {
    return {environment.inkLook(), environment.readingScale(), environment.readingDensity(), environment.reduceMotion(),
            environment.reduceTransparency()};
}

} // namespace pemmo
