#pragma once
// The kit's small indeterminate progress indicator as a widget: the spinner in an ink of the
// text roles, turning while shown and still while the frame clock is fixed (a gallery picture).
#include <QWidget>

#include "ui/InkText.h"

class QTimer;

namespace pemmo {

class ProgressSpinner : public QWidget {
public:
    // `side`: the widget's square; the spinner keeps its standard size inside it (smaller only
    // when the square is).
    ProgressSpinner(qreal side, inktext::Ink ink, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal side_;
    inktext::Ink ink_;
    QTimer* timer_;
};

} // namespace pemmo
