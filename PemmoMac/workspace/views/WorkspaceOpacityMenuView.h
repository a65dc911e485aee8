#pragma once
// The slider row at the top of a workspace window's opacity menu (shown in the menu through a
// widget action): the title, the opacity in percent, and a slider from 70 % to 100 % between a
// dotted and a filled circle. 252 × 62.
//
// Dragging calls onChange with each value rounded to two decimals (0.8333 → 0.83). update() shows
// an opacity from elsewhere (a preset, the settings window, the stored value) without calling
// onChange, and leaves the slider alone when it already stands there (to two decimals, as a drag
// reports it), so a drag is not pushed back by the echo of its own change.
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

namespace pemmo {

class WorkspaceOpacityMenuView final : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceOpacityMenuView(const QString& title, QWidget* parent = nullptr);

    std::function<void(double opacity)> onChange;

    // Shows `opacity` (kept within 0.7…1).
    void update(double opacity);
    using QWidget::update;

    // The slider's value as an opacity, and the percentage shown.
    double sliderValue() const;
    QString percentText() const;
    QSlider* slider() const { return slider_; }

    QSize sizeHint() const override;

private:
    void changed();

    QSlider* slider_;
    QLabel* title_;
    QLabel* percent_;
};

} // namespace pemmo
