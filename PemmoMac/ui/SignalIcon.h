#pragma once
// The assistant's activity icon: three vertical bars that bob like a level meter while the
// assistant works, or the assistant's strands mark in the form of what it is doing. The bars run
// a 1.5 s ripple at up to 60 frames a second, only while shown, active and with Reduce Motion off.
#include <QColor>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "assistantcore/OruActivityForm.h"

class QPainter;

namespace pemmo {

class OruStrandsMark;

class SignalIcon final : public QWidget {
    Q_OBJECT

public:
    SignalIcon(qreal size, bool active, bool strands, std::optional<OruActivityForm> activity = std::nullopt,
               QWidget* parent = nullptr);

    void setActive(bool active);
    void setActivity(std::optional<OruActivityForm> activity);
    bool active() const { return active_; }
    bool strands() const { return strands_; }
    // The bar colour; by default the kit's ink.
    void setForeground(const QColor& color);
    QColor foreground() const;
    // Seconds the bars and the strands mark move by (the frame clock by default); icons on one
    // source move in step.
    void setTimeSource(std::function<double()> now);

    // Whether the bars move now (shown, active, no strands, Reduce Motion off).
    bool barsMoving() const;
    // The strands mark when `strands` is set.
    OruStrandsMark* mark() const { return mark_; }

    // The vertical scale of bar k (0…2) at t seconds: each bar runs the same 1.5 s cycle,
    // 0.11 s behind the one before it, dipping to 0.68, overshooting to 1.06 and settling at 1.
    static double barScale(int k, double t);
    // The three bars in the square `rect`, each scaled by barScale(k, t), or still when t is absent.
    static void paintBars(QPainter& painter, const QRectF& rect, const QColor& color, std::optional<double> t);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void configureMark();
    void updateTimer();

    qreal size_;
    bool active_;
    bool strands_;
    std::optional<OruActivityForm> activity_;
    std::optional<QColor> foreground_;
    std::function<double()> now_;
    OruStrandsMark* mark_ = nullptr;
    QTimer timer_;
};

} // namespace pemmo
