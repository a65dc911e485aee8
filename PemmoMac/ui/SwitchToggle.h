#pragma once
// A labelled switch: the title on the left and a small painted track with its knob on the right,
// tinted when on. It is a checkable button, so a click (or Space) flips it and `toggled` reports
// the new value; setChecked from the owner changes it without a click.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <optional>

namespace pemmo {

class SwitchToggle final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(const QString& title, std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

    void setTint(std::optional<QColor> tint);
    // The title's font (the switch keeps its size).
    void setTitleFont(const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> tint_;
};

} // namespace pemmo
