#pragma once
// A capsule label with an optional symbol, tinted by a colour (a status, a kind, a count). A chip
// tinted with the workspace's raw primary colour writes in the palette's readable accent instead,
// so its text stays legible in both appearances.
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/AdaptiveColor.h"

namespace pemmo {

class Chip final : public QWidget {
    Q_OBJECT

public:
    Chip(const QString& text, AdaptiveColor tint, std::optional<QString> symbol = std::nullopt,
         QWidget* parent = nullptr);

    // The text and symbol colour drawn now.
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString text_;
    AdaptiveColor tint_;
    std::optional<QString> symbol_;
};

} // namespace pemmo
