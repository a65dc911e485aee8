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

const QList<WorkspaceGlass::Preset>& WorkspaceGlass::presets() {
    static const QList<Preset> list{
        {QStringLiteral("Solid"), 1.0},
        {QStringLiteral("Frosted"), 0.85},
        {QStringLiteral("See-through"), 0.7},
    };
    return list;
}

std::optional<WorkspaceGlass::Preset> WorkspaceGlass::preset(double opacity) {
    const double clamped = clampOpacity(opacity);
    for (const Preset& p : presets()) {
        if (std::abs(p.opacity - clamped) < 0.005) return p;
    }
    return std::nullopt;
}

WorkspaceGlass::Look WorkspaceGlass::look(double opacity, bool blurAvailable, bool reduceTransparency) {
    const double c = clampOpacity(opacity);
    if (!blurAvailable || reduceTransparency || c >= 0.995) return {};
    return {false, c, c, 30};
}

} // namespace pemmo
