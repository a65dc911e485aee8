#pragma once
// Brings newly arrived content in once: over 0.62 s on an ease-out curve the content fades in,
// sharpens from a blur, grows from 98 % (anchored at its top-left corner) and rises 14 points into
// place. The reveal starts when the content first comes on screen and never runs again for it.
// Content that is not new, and any content under Reduce Motion, is shown at once as it is.
//
// It is the content widget's graphics effect (a widget has only one); once settled it draws the
// live content directly.
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <optional>

class QTimer;
class QWidget;

namespace pemmo {

class OruReveal final : public QGraphicsEffect {
    Q_OBJECT

public:
    static constexpr double kDurationSeconds = 0.62;
    static constexpr qreal kOffset = 14;
    static constexpr qreal kScale = 0.98;
    static constexpr qreal kBlurRadius = 10;

    // Applies the reveal to `content` (replacing any effect it had) and returns it.
    static OruReveal* apply(QWidget* content, bool isNew);

    bool isNew() const { return isNew_; }
    // Whether the reveal has started (it is then never undone).
    bool isShown() const { return start_.has_value(); }
    // Whether the content shows as it is: not new, Reduce Motion, or the reveal has finished.
    bool isSettled() const;
    // 0 (hidden) to 1 (in place) on the timing curve.
    double progress() const;
    // Starts the reveal as if the content had come on screen at `seconds` on the frame clock;
    // ignored when it has started already or the content is not new.
    void startAt(double seconds);

    // The eased fraction of the reveal at `elapsed` seconds.
    static double easedAt(double elapsed);

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OruReveal(QWidget* content, bool isNew);
    bool reduceMotion() const;

    QWidget* content_;
    bool isNew_;
    std::optional<double> start_;
    QTimer* timer_;
};

} // namespace pemmo
