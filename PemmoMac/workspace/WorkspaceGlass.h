#pragma once
// The workspace windows' glass: for now the text of the page script that tells a hosted page
// whether its canvas is translucent and by how much.
#include <QString>

namespace pemmo {

class WorkspaceGlass {
public:
    // The glass page script (without its marker): with `none` it removes the page's
    // "data-mac-glass" attribute and "--mac-canvas-alpha" property, else it sets them, the
    // opacity written with three decimals ("0.850").
    static QString pageScript(double opacity, bool none);
};

} // namespace pemmo
