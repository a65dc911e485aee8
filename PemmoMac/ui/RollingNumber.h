#pragma once
// A number that rolls when it changes: each character drawn in the kit's fixed digit cells, and
// the characters that differ from the old text slide up into place (the old ones leaving upward)
// over the quick curve. Under Reduce Motion the new text simply replaces the old.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/AdaptiveColor.h"

class QPainter;
class QTimer;

namespace pemmo {

class RollingNumber final : public QWidget {
    Q_OBJECT

public:
    RollingNumber(QString text, QFont font, AdaptiveColor color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // Shows `text`; changed characters roll in unless Reduce Motion is on or nothing changed.
    void setText(const QString& text);
    // Starts the current roll as if it had begun at `seconds` on the frame clock.
    void setRollStart(double seconds);

    // Which characters of `to` roll when the text changes from `from`: characters are matched
    // from the right (numbers grow and shrink on the left), and a position rolls when its
    // characters differ or one side has none.
    static std::vector<bool> changedPositions(const QString& from, const QString& to);
    // 0 → 1 on the quick curve; 1 when no roll is running.
    double rollProgress() const;
    bool isRolling() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLine(QPainter& painter, const QString& text, const std::vector<bool>& rolling, bool incoming,
                   double progress, qreal baseline);

    QString text_;
    QString previous_;
    QFont font_;
    AdaptiveColor color_;
    std::optional<double> rollStart_;
    QTimer* timer_;
};

} // namespace pemmo
