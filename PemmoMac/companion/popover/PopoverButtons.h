#pragma once
// Controls the popover's cards share: the soft button of a secondary action (a symbol and a title
// that shrinks to 85 % before it elides, in the compact soft style, expanding, at least 36 high)
// and the small progress indicator of a step that cannot be acted on.
#include <QString>
#include <QWidget>
#include <functional>

namespace pemmo {

class PemmoButton;

// `title` is also the button's accessible name; `help` its tooltip (none when empty).
PemmoButton* popoverSoftButton(const QString& symbol, const QString& title, const QString& help,
                               std::function<void()> action, QWidget* parent = nullptr);

// The kit's small spinner in the primary text colour, turning while shown (still while the frame
// clock is fixed).
class PopoverSpinner final : public QWidget {
    Q_OBJECT

public:
    explicit PopoverSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class QTimer* timer_;
};

} // namespace pemmo
