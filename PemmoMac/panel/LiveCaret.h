#pragma once
// The typing caret after a line still being recognised: a 2-pixel rounded bar of the given tint
// and height that fades between 95 % and 20 % (ease-in-out, 0.55 s each way) while shown, and
// stays lit under Reduce Motion. Decoration only: it takes no focus and no clicks.
#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

namespace pemmo {

class BeatTimer;

class LiveCaret final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kWidth = 2;
    static constexpr qreal kLitOpacity = 0.95;
    static constexpr qreal kDimOpacity = 0.2;

    LiveCaret(QColor tint, qreal height, QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    void setCaretHeight(qreal height);
    QColor tint() const { return tint_; }
    qreal caretHeight() const { return height_; }
    // The opacity drawn now (kLitOpacity at rest).
    qreal opacity() const { return opacity_; }
    // The opacity `ms` into the blink: kLitOpacity to kDimOpacity and back, 0.55 s each way.
    static qreal blinkOpacity(qint64 ms);
    bool isBlinking() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshBlink();
    void blinkStep();

    QColor tint_;
    qreal height_;
    qreal opacity_ = kLitOpacity;
    BeatTimer* blink_;
    QElapsedTimer blinkStart_;
};

} // namespace pemmo
