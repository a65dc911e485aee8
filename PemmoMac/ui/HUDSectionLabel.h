#pragma once
// The small upper-case heading of a meeting-panel card or section, with a symbol in front (the
// assistant's still signal bars when it has none). Its size follows the panel's text scale: the
// nearest value set on the label or one of its ancestors (setHUDTextScale), 1 when none is set.
// A tint equal to the workspace's flat primary colour draws in the palette's adaptive accent, so
// callers that pass the brand colour stay legible in both appearances.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace pemmo {

// The panel text scale of `widget`: the nearest value set on it or an ancestor, else 1.
double hudTextScale(const QWidget* widget);
// Sets the panel text scale for `widget` and its subtree.
void setHUDTextScale(QWidget* widget, double scale);

class HUDSectionLabel final : public QWidget {
    Q_OBJECT

public:
    HUDSectionLabel(const QString& title, std::optional<QString> symbol, QColor tint, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const std::optional<QString>& symbol() const { return symbol_; }
    // The point size of the title for a text scale: max(round(11 × scale), 10), halves away from zero.
    static int labelSize(double textScale);
    // The colour drawn now (after the accent substitution).
    QColor drawnColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont titleFont() const;

    QString title_;
    std::optional<QString> symbol_;
    QColor tint_;
};

} // namespace pemmo
