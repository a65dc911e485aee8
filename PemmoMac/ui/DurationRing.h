#pragma once
// A ring that fills clockwise from the top as a meeting's planned time passes, in the accent
// gradient, or the recording gradient once over time; its centre shows a red live dot, or a pause
// mark while the recording is paused.
#include <QWidget>

namespace pemmo {

class AnimatedValue;

class DurationRing final : public QWidget {
    Q_OBJECT

public:
    // The drawn share of the circle: progress limited to 0.01…1 (a sliver before the start).
    static qreal arcFraction(double progress);

    DurationRing(double progress, bool overtime, bool paused, qreal size, QWidget* parent = nullptr);

    void setProgress(double progress);
    void setOvertime(bool overtime);
    void setPaused(bool paused);
    double progress() const { return progress_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_;
    bool overtime_;
    bool paused_;
    qreal size_;
    AnimatedValue* arc_;
};

} // namespace pemmo
