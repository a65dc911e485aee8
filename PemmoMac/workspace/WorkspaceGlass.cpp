#include "workspace/WorkspaceGlass.h"

namespace pemmo {

QString WorkspaceGlass::pageScript(double opacity, bool none) {
    const QString value = none ? QStringLiteral("null") : QString::number(opacity, 'f', 3);
    return QStringLiteral("(function () {\n  var root = document.documentElement; if (!root) return;\n  var alpha = ") + value +
           QStringLiteral(";\n  if (alpha === null) { root.removeAttribute('data-mac-glass'); root.style.removeProperty('--mac-canvas-alpha'); }\n"
                          "  else { root.setAttribute('data-mac-glass', ''); root.style.setProperty('--mac-canvas-alpha', String(alpha)); }\n})();");
}

} // namespace pemmo
