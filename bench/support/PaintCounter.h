#pragma once
// Counts the paint events of a window's widgets, split by what they repaint: a paint whose region
// lies inside the widgets that are meant to change (a clock, two meters) is "expected"; any other
// is "other". In a see-through window the widgets under a changing one get paint events for its
// region too (they draw what shows through it), so counting events per widget would blame them
// for the one that changed; the region tells whether anything else was drawn. Main thread.
#include <QEvent>
#include <QList>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace pemmo::bench {

class PaintCounter final : public QObject {
public:
    // Watches `root` and every widget inside it (made before or after); `expected` may change.
    explicit PaintCounter(QWidget* root, QList<QWidget*> expected = {}) : root_(root), expected_(std::move(expected)) {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    void setExpected(QList<QWidget*> expected) { expected_ = std::move(expected); }
    void reset() { expectedPaints = otherPaints = resizes = 0; }

    int expectedPaints = 0;
    int otherPaints = 0;
    int resizes = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!root_ || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != root_ && !root_->isAncestorOf(widget)) return false;
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) resizes += 1;
        if (event->type() != QEvent::Paint) return false;
        const QRegion painted = static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(root_, QPoint()));
        QRegion allowed;
        for (QWidget* w : expected_)
            if (w && w->isVisible()) allowed += QRect(w->mapTo(root_, QPoint()), w->size());
        if ((painted - allowed).isEmpty()) expectedPaints += 1;
        else otherPaints += 1;
        return false;
    }

private:
    QPointer<QWidget> root_;
    QList<QWidget*> expected_;
};

} // namespace pemmo::bench
