#pragma once
// One-line text that ends with an ellipsis when its label is narrower than the text, instead of
// being cut mid-word at the label's edge. The label keeps its whole text (tooltips, accessibility
// and tests read it); only the painting is shortened. Such a label may shrink to nothing, so a
// host of fixed width keeps its width however long the text is. Main thread.
#include <QLabel>

namespace pemmo {

// The name of the Boolean property that says a label shortens its text with an ellipsis.
inline constexpr const char* kElidesProperty = "pemmoElides";

// Paints `label`'s text on one line in its contents rectangle, in its font, alignment and
// foreground role, cut with an ellipsis at the end when it does not fit.
void paintElidedLine(QLabel& label);
// The smallest size of such a label: its one-line height, no width of its own.
QSize elidedLineMinimumSize(const QLabel& label);

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pemmo
