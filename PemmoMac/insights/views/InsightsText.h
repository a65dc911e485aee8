#pragma once
// A one-line text of the insights views drawn in the reading font, with an optional dot in front;
// its colour is resolved against the view's appearance and contrast on every paint.
#include <QColor>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

#include "ui/AdaptiveColor.h"
#include "ui/Tokens.h"

namespace pemmo {

class InsightsText final : public QWidget {
    Q_OBJECT

public:
    // `size` returns the point size at paint time (it may follow a preference).
    InsightsText(const QString& text, std::function<qreal()> size, FontWeight weight,
                 std::function<QColor(const QWidget*)> color, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // A dot of `diameter` in front, `gap` before the text.
    void setDot(std::function<QColor(const QWidget*)> color, qreal diameter, qreal gap);

    QSize sizeHint() const override;
    // Narrower than its text when space is short: the text then ends in an ellipsis.
    QSize minimumSizeHint() const override { return QSize(std::min(sizeHint().width(), 24), sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString text_;
    std::function<qreal()> size_;
    FontWeight weight_;
    std::function<QColor(const QWidget*)> color_;
    std::function<QColor(const QWidget*)> dotColor_;
    qreal dotDiameter_ = 0;
    qreal dotGap_ = 0;
};

// Ink at `regular` opacity, or `contrast` while Increase Contrast is on, for `widget`.
QColor insightsInk(const QWidget* widget, qreal contrast, qreal regular);

} // namespace pemmo
