#pragma once
// A running time on see-through glass ("12:34", "1:02:03"): its digits sit in equal cells so they
// do not jitter as they change, and it keeps the size its text needs as a fixed size. A new second
// then changes no size, so it asks nothing of the layouts around it, and it paints over a kept
// picture of the glass under it (ui/KeptBackdrop.h), so that a tick repaints its own pixels and
// none of the panel's layers beneath. Its size changes (and the row is laid out again) only when
// the text needs another width: a digit more, another font.
//
// It stays a QLabel for what reads it: text(), the palette's WindowText as its colour, the
// accessible name and value. Set its text with showTime(), not setText(). Main thread only.
#include <QLabel>

#include "ui/KeptBackdrop.h"

namespace pemmo {

class ClockLabel final : public QLabel {
public:
    explicit ClockLabel(QWidget* parent = nullptr);

    // Shows `text`; hands the layout a new size only when the text needs one.
    void showTime(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fitSize();

    KeptBackdrop backdrop_;
};

} // namespace pemmo
