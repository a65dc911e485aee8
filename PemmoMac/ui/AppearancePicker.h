#pragma once
// The appearance picker as a section of a menu: "Appearance" with "System", "Light" and "Dark",
// one of them checked, bound to the mode the host keeps (the shell binds its appearance
// preferences). Choosing a row writes the binding; the checks are read again each time the menu
// opens, so a mode changed elsewhere shows.
#include "ui/Binding.h"

class QMenu;

namespace pemmo {

// In the order of the appearance preferences' modes.
enum class AppearanceChoice { system, light, dark };

void addAppearancePicker(QMenu& menu, Binding<AppearanceChoice> mode);

} // namespace pemmo
