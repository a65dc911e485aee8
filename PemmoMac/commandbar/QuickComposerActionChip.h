#pragma once
// A capsule button of the composer: a symbol and a title (shown as given, already localized) that
// put a command into the composer or run an action. The capsule's ink rises from 6 % to 11 % and
// the text and symbol take the accent while the pointer is over it; the title never truncates.
#include <QWidget>
#include <functional>

namespace pemmo {

class QuickComposerActionChip final : public QWidget {
    Q_OBJECT

public:
    QuickComposerActionChip(const QString& title, const QString& symbol, std::function<void()> action,
                            QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    bool hover() const { return hover_; }
    void click();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    QString symbol_;
    std::function<void()> action_;
    bool hover_ = false;
};

} // namespace pemmo
