#include "insights/DecimalText.h"

#include <QRegularExpression>
#include <cmath>

namespace pemmo {

std::optional<double> readDecimalNumber(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace pemmo
