#pragma once
// A small upper-case capsule naming the kind of an item, in the tint on a 16 % wash of it. Its
// size follows the panel's text scale (hudTextScale); a tint equal to the workspace's flat primary
// colour draws in the palette's adaptive accent, as the section label does.
#include <QColor>
#include <QString>
#include <QWidget>

namespace pemmo {

class HUDKindBadge final : public QWidget {
    Q_OBJECT

public:
    HUDKindBadge(const QString& text, QColor tint, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // max(round(10 × scale), 10), halves away from zero.
    static int textSize(double textScale);
    // The text colour after the accent substitution; the wash is always the given tint.
    QColor drawnColor() const;
    QColor washColor() const;

    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kWashOpacity = 0.16;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;

    QString text_;
    QColor tint_;
};

} // namespace pemmo
