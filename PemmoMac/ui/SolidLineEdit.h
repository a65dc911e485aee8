#pragma once
// A borderless line edit that sits on a solid fill (a field's rounded box) and paints that fill
// itself. While the fill is opaque the edit counts as opaque too, so its caret's blink redraws the
// caret's few pixels only: a see-through edit makes every widget under it (the window's
// background, the cards, the box) paint that rectangle again twice a second. The pixels are the
// same as a see-through edit over the box, as long as the edit lies inside the box's plain
// interior (clear of its rounded corners and its edge).
#include <QColor>
#include <QLineEdit>
#include <functional>

namespace pemmo {

class SolidLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    using Fill = std::function<QColor(const QWidget*)>;

    // `fill` is asked at every paint (it may follow the appearance or the theme); a translucent
    // fill leaves the edit see-through, painting nothing behind its text.
    explicit SolidLineEdit(Fill fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Counts the edit as opaque exactly while its fill is.
    void syncOpacity();

    Fill fill_;
};

} // namespace pemmo
