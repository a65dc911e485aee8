#pragma once
// A compact capsule button that needs two clicks: the first arms it (red, showing its armed
// title, announced to screen readers), a second within `timeout` seconds runs the action, and
// without one it disarms itself. Hiding it disarms it and leaves nothing pending.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "platform/Async.h"
#include "ui/PemmoButton.h"

namespace pemmo {

class Clock;

class ArmedButton final : public PemmoButton {
    Q_OBJECT

public:
    // `clock` times the disarm (the system clock when null).
    ArmedButton(const QString& title, const QString& armedTitle, std::optional<QString> symbol, const QString& help,
                double timeout, std::function<void()> action, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~ArmedButton() override;

    bool isArmed() const { return armed_; }
    // The label shown now: the armed title while armed.
    QString currentTitle() const { return armed_ ? armedTitle_ : title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void handleClick() override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setArmed(bool armed);
    void cancelDisarm();
    QCoro::Task<void> disarmLater(CancellationToken token);
    QFont titleFont() const;

    QString title_;
    QString armedTitle_;
    std::optional<QString> symbol_;
    double timeout_;
    Clock* clock_;
    bool armed_ = false;
    std::optional<CancellationToken> disarm_;
    AnimatedValue* armedValue_;
};

} // namespace pemmo
