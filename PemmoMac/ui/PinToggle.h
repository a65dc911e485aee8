#pragma once
// A round pin button showing an on/off state: upright filled pin on an accent disc when on, an
// outline pin turned 45° when off. The owner flips its own state in `action` and sets it back
// with setOn(). For assistive technology it is a checkable button, checked while on, described
// "On" or "Off".
#include <QString>
#include <functional>

#include "ui/PemmoButton.h"

namespace pemmo {

class PinToggle final : public PemmoButton {
    Q_OBJECT

public:
    PinToggle(bool isOn, qreal size, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);

    QString symbol() const;
    // The icon's turn in degrees now: 45 when off, 0 when on (eased between).
    qreal iconRotation() const;
    QColor iconColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibleState();

    bool on_;
    qreal size_;
    AnimatedValue* onValue_;
};

} // namespace pemmo
