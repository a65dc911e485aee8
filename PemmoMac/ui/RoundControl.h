#pragma once
// The round icon control of the call and Meet views (mute, keypad, hold, hang up...). Its look
// follows its flags, first match wins: danger (red disc, white symbol), off (soft red with a red
// edge), warn (amber), on (the brand lime), else a faint ink disc with the accent wash as edge.
// It grows a little on hover, dims to 40 % and ignores clicks while disabled, and shows its keys
// after the help text in its tooltip.
#include <QColor>
#include <QString>
#include <functional>

#include "ui/PemmoButton.h"

namespace pemmo {

class RoundControl final : public PemmoButton {
    Q_OBJECT

public:
    struct Flags {
        bool on = false;
        bool warn = false;
        bool off = false;
        bool danger = false;
        bool disabled = false;
        bool operator==(const Flags&) const = default;
    };
    enum class Look { plain, on, off, warn, danger };

    RoundControl(const QString& symbol, const QString& help, Flags flags, qreal size, const QString& keys,
                 std::function<void()> action, QWidget* parent = nullptr);

    void setFlags(Flags flags);
    const Flags& flags() const { return flags_; }
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    // The look the flags pick.
    static Look lookFor(const Flags& flags);
    // "help (keys)", or the help alone without keys.
    static QString tooltipFor(const QString& help, const QString& keys);
    qreal currentScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void handleClick() override;

private:
    QString symbol_;
    QString help_;
    Flags flags_;
    qreal size_;
};

} // namespace pemmo
