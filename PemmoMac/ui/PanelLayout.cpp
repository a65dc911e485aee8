#include "ui/PanelLayout.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "platform/UserDefaults.h"

namespace pemmo {

namespace PanelLayout {

QSizeF standardSize(Surface surface) { return surface == Surface::Hud ? QSizeF(440, 340) : QSizeF(680, 440); }
QSizeF spaciousSize(Surface surface) { return surface == Surface::Hud ? QSizeF(680, 560) : QSizeF(920, 620); }
QSizeF minimumSize(Surface surface) { return surface == Surface::Hud ? QSizeF(440, 240) : QSizeF(600, 240); }
QSizeF maximumSize(Surface) { return QSizeF(1400, 1200); }

QString defaultsKey(Surface surface) {
    return surface == Surface::Hud ? QStringLiteral("pemmo.layout.hud") : QStringLiteral("pemmo.layout.oru");
}

QSizeF clampSize(Surface surface, const QSizeF& size) {
    const QSizeF lo = minimumSize(surface), hi = maximumSize(surface);
    return QSizeF(std::min(std::max(size.width(), lo.width()), hi.width()),
                  std::min(std::max(size.height(), lo.height()), hi.height()));
}

Preset preset(Surface surface, const QSizeF& size) {
    auto near = [&](const QSizeF& target) {
        return std::abs(size.width() - target.width()) <= 1 && std::abs(size.height() - target.height()) <= 1;
    };
    if (near(standardSize(surface))) return Preset::Standard;
    if (near(spaciousSize(surface))) return Preset::Spacious;
    return Preset::Custom;
}

QRectF clampFrame(const QRectF& frame, const QRectF& visibleFrame, qreal margin) {
    const QRectF area = visibleFrame.adjusted(margin, margin, -margin, -margin);
    const qreal w = std::min(frame.width(), std::max(area.width(), 1.0));
    const qreal h = std::min(frame.height(), std::max(area.height(), 1.0));
    const qreal x = std::min(std::max(frame.x(), area.left()), area.left() + area.width() - w);
    const qreal y = std::min(std::max(frame.y(), area.top()), area.top() + area.height() - h);
    return QRectF(x, y, w, h);
}

namespace {
QString panelNumberText(double v) {
    if (std::isinf(v)) return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (std::isnan(v)) return QStringLiteral("nan");
    return QString::number(v, 'g', 17);
}
double panelNumberFrom(const QString& text) {
    const QString t = text.toLower();
    if (t == QLatin1String("inf") || t == QLatin1String("+inf") || t == QLatin1String("infinity")) return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-inf") || t == QLatin1String("-infinity")) return -std::numeric_limits<double>::infinity();
    if (t == QLatin1String("nan")) return std::numeric_limits<double>::quiet_NaN();
    return t.toDouble();
}
} // namespace

QString sizeToString(const QSizeF& size) {
    return u'{' + panelNumberText(size.width()) + QStringLiteral(", ") + panelNumberText(size.height()) + u'}';
}

QSizeF sizeFromString(const QString& text) {
    // The numbers in order, as the stored form "{w, h}" writes them; missing ones read as 0.
    static const QRegularExpression number(
        QStringLiteral(R"([-+]?(?:inf(?:inity)?|nan|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?))"),
        QRegularExpression::CaseInsensitiveOption);
    double parts[2] = {0, 0};
    int n = 0;
    auto it = number.globalMatch(text);
    while (it.hasNext() && n < 2) parts[n++] = panelNumberFrom(it.next().captured(0));
    return QSizeF(parts[0], parts[1]);
}

} // namespace PanelLayout

PanelLayoutPreferences::PanelLayoutPreferences(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults),
      hud_(loadSize(PanelLayout::Surface::Hud, defaults)),
      oru_(loadSize(PanelLayout::Surface::Oru, defaults)) {}

PanelLayoutPreferences& PanelLayoutPreferences::shared() {
    static PanelLayoutPreferences* preferences = new PanelLayoutPreferences(UserDefaults::standard());
    return *preferences;
}

QSizeF PanelLayoutPreferences::size(PanelLayout::Surface surface) const {
    return surface == PanelLayout::Surface::Hud ? hud_ : oru_;
}

QSizeF PanelLayoutPreferences::loadSize(PanelLayout::Surface surface, const UserDefaults& defaults) {
    const QSizeF standard = PanelLayout::standardSize(surface);
    const auto stored = defaults.string(PanelLayout::defaultsKey(surface));
    if (!stored) return standard;
    QSizeF size = PanelLayout::sizeFromString(*stored);
    if (!(size.width() > 0 && size.height() > 0)) return standard;
    if (std::isinf(size.width())) size.setWidth(standard.width());
    if (std::isinf(size.height())) size.setHeight(standard.height());
    return PanelLayout::clampSize(surface, size);
}

void PanelLayoutPreferences::setSize(PanelLayout::Surface surface, const QSizeF& size) {
    const QSizeF standard = PanelLayout::standardSize(surface);
    QSizeF s(std::isfinite(size.width()) ? size.width() : standard.width(),
             std::isfinite(size.height()) ? size.height() : standard.height());
    s = PanelLayout::clampSize(surface, s);
    (surface == PanelLayout::Surface::Hud ? hud_ : oru_) = s;
    Q_EMIT changed();
    defaults_.set(PanelLayout::defaultsKey(surface), PanelLayout::sizeToString(s));
}

void PanelLayoutPreferences::toggleSize(PanelLayout::Surface surface) {
    const QSizeF current = size(surface);
    const QSizeF standard = PanelLayout::standardSize(surface);
    const bool larger = current.width() - standard.width() > 1 || current.height() - standard.height() > 1;
    setSize(surface, larger ? standard : PanelLayout::spaciousSize(surface));
}

} // namespace pemmo
