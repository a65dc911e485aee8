#include "workspace/WorkspaceGlass.h"

#include <algorithm>
#include <cmath>

#include "platform/UserDefaults.h"

namespace pemmo {

WorkspaceGlass::WorkspaceGlass(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    opacity_ = clampOpacity(defaults_.number(QString::fromLatin1(kOpacityKey)).value_or(kMaxOpacity));
}

WorkspaceGlass& WorkspaceGlass::shared() {
    static WorkspaceGlass* glass = new WorkspaceGlass(UserDefaults::standard());
    return *glass;
}

double WorkspaceGlass::clampOpacity(double value) {
    if (!std::isfinite(value)) return kMaxOpacity;
    return std::clamp(value, kMinOpacity, kMaxOpacity);
}

QString WorkspaceGlass::percentText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("100%");
    if (value < kMinOpacity) return QStringLiteral("70%");
    return QString::number(static_cast<long long>(std::round(std::min(value, kMaxOpacity) * 100))) + u'%';
}

void WorkspaceGlass::setOpacity(double opacity) {
    opacity_ = clampOpacity(opacity);
    defaults_.set(QString::fromLatin1(kOpacityKey), opacity_);
    Q_EMIT changed();
}

QString WorkspaceGlass::pageScript(double opacity, bool none) {
    const QString value = none ? QStringLiteral("null") : QString::number(opacity, 'f', 3);
    return QStringLiteral("(function () {\n  var root = document.documentElement; if (!root) return;\n  var alpha = ") + value +
           QStringLiteral(";\n  if (alpha === null) { root.removeAttribute('data-mac-glass'); root.style.removeProperty('--mac-canvas-alpha'); }\n"
                          "  else { root.setAttribute('data-mac-glass', ''); root.style.setProperty('--mac-canvas-alpha', String(alpha)); }\n})();");
}

} // namespace pemmo
