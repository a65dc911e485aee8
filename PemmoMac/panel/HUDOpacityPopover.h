#pragma once
// The opacity popover of the controls row: "Opacity", a slider from 20 to 100 (the panel opacity
// 0.20 … 1.00 in steps of 0.01) and the percentage. Moving the slider writes the preference at
// once, so the panel's translucency follows as it moves. As a popup it shows above its anchor;
// closing it (a click elsewhere, Esc) tells the owner through onClosed.
//
// Main thread only; the preferences outlive the popover.
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

namespace pemmo {

class HUDPrefs;

class HUDOpacityPopover final : public QWidget {
    Q_OBJECT

public:
    // `popup`: a window of its own that closes on a click elsewhere; otherwise a plain widget
    // (the gallery's picture).
    HUDOpacityPopover(HUDPrefs& prefs, bool popup, QWidget* parent = nullptr);

    std::function<void()> onClosed;

    QSlider* slider() const { return slider_; }
    QString percentText() const;
    // Shows it centred above `anchor`, its bottom edge a few points over the anchor.
    void showAbove(const QWidget* anchor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void restyle();

    HUDPrefs& prefs_;
    QSlider* slider_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* percent_ = nullptr;
};

} // namespace pemmo
