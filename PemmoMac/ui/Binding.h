#pragma once
// A value a control reads and writes but does not own: the caller's getter and setter.
#include <functional>
#include <memory>
#include <utility>

namespace pemmo {

template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    // A binding over a value the binding itself keeps (sample data, tests).
    static Binding stored(T initial) {
        auto value = std::make_shared<T>(std::move(initial));
        return Binding{[value] { return *value; }, [value](const T& v) { *value = v; }};
    }
};

} // namespace pemmo
