#pragma once
// What the wrap-up pane's source files share: the outcome values it treats apart. Private to the
// phone views library.

namespace pemmo::wrapup {

inline constexpr auto kDoNotCall = "do_not_call";
inline constexpr auto kCallback = "callback";

} // namespace pemmo::wrapup
