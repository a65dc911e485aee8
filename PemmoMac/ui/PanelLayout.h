#pragma once
// Sizes of the two floating panels whose size the user chooses (the meeting panel, "hud", and the
// assistant panel, "oru"): fixed sizes, presets, the rule that keeps a frame on screen, and the
// stored preferences under "pemmo.layout.hud" and "pemmo.layout.oru" ("{440, 340}").
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace pemmo {

class UserDefaults;

namespace PanelLayout {

enum class Surface { Hud, Oru };
enum class Preset { Standard, Spacious, Custom };

QSizeF standardSize(Surface surface);
QSizeF spaciousSize(Surface surface);
QSizeF minimumSize(Surface surface);
QSizeF maximumSize(Surface surface);
// "pemmo.layout.hud" or "pemmo.layout.oru".
QString defaultsKey(Surface surface);

// Each component raised to the minimum, then lowered to the maximum.
QSizeF clampSize(Surface surface, const QSizeF& size);
// Standard or spacious when both components are within 1 point of it; else Custom.
Preset preset(Surface surface, const QSizeF& size);
// `frame` fitted inside `visibleFrame` inset by `margin`: no wider or taller than that area (which
// counts as at least 1 × 1), moved inside it; a frame larger than the area lines up its far edge.
QRectF clampFrame(const QRectF& frame, const QRectF& visibleFrame, qreal margin);

// "{440, 340}" and back. A text that does not parse reads as 0 × 0.
QString sizeToString(const QSizeF& size);
QSizeF sizeFromString(const QString& text);

} // namespace PanelLayout

class PanelLayoutPreferences final : public QObject {
    Q_OBJECT

public:
    explicit PanelLayoutPreferences(UserDefaults& defaults, QObject* parent = nullptr);
    static PanelLayoutPreferences& shared();

    QSizeF hud() const { return hud_; }
    QSizeF oru() const { return oru_; }
    QSizeF size(PanelLayout::Surface surface) const;

    // The stored size of `surface`, or its standard size when none (or not positive) is stored.
    static QSizeF loadSize(PanelLayout::Surface surface, const UserDefaults& defaults);
    // Non-finite components become the standard ones; the size is clamped, published (even when
    // unchanged) and stored.
    void setSize(PanelLayout::Surface surface, const QSizeF& size);
    // Standard → spacious; anything more than 1 point above standard → standard.
    void toggleSize(PanelLayout::Surface surface);

Q_SIGNALS:
    void changed();

private:
    UserDefaults& defaults_;
    QSizeF hud_;
    QSizeF oru_;
};

} // namespace pemmo
