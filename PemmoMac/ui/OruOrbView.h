#pragma once
// The assistant's orb: a small disc with the strands mark on it, whose look follows the assistant's
// PulseState (a listening ring, a badge dot for news and attention, the mark's form and motion).
// The orb holds no timer: its motion is the mark's. Its colours follow the light/dark appearance
// of the view environment.
#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

#include "assistantcore/OruActivityForm.h"
#include "foundation/PulseState.h"

class QGraphicsOpacityEffect;

namespace pemmo {

class OruStrandsMark;

class OruOrbView final : public QWidget {
    Q_OBJECT

public:
    // Sizes derived from the orb's side s.
    struct Geometry {
        double disc = 0;        // 0.84 s
        double ringWidth = 0;   // max(0.07 s, 1.5)
        double badge = 0;       // max(0.07 s, 2)
        double halo = 0;        // max(0.024 s, 1), the canvas ring around the badge
        double badgeOffset = 0; // 0.39 s − badge / 2, right and up from the centre
    };
    static Geometry geometry(double size);

    OruOrbView(PulseState state, qreal size, bool still = false, std::optional<OruActivityForm> activity = std::nullopt,
               QWidget* parent = nullptr);

    void setState(PulseState state);
    void setActivity(std::optional<OruActivityForm> activity);
    void setStill(bool still);
    PulseState state() const { return state_; }
    OruStrandsMark* mark() const { return mark_; }

    // The form the mark takes: none while listening or speaking; else the activity, else think
    // while thinking, else none.
    static std::optional<OruActivityForm> markForm(PulseState state, std::optional<OruActivityForm> activity);
    // The whole orb's opacity: 0.82 when quiet, 1 otherwise.
    static double orbOpacity(PulseState state);
    static bool showsBadge(PulseState state);
    // The light/dark colour pair resolved for this view's appearance.
    QColor schemeColor(quint32 light, quint32 dark) const;
    // The five strand colours for this view's appearance.
    QList<QColor> palette() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    PulseState state_;
    qreal size_;
    bool still_;
    std::optional<OruActivityForm> activity_;
    OruStrandsMark* mark_;
    QWidget* badge_;
    QGraphicsOpacityEffect* opacity_;
};

} // namespace pemmo
