#pragma once
// What a workspace window shows in place of a page that did not load: on the window's canvas
// colour, centred, a wifi symbol on a faint disc, "This page did not load", the reason (wrapped,
// as many lines as it needs; at most 460 wide with its padding) and "Try again", which Return
// presses too. The window puts it over the page area below the toolbar band and removes it when
// something loads.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace pemmo {

class AccentButton;

class PageLoadErrorView final : public QWidget {
    Q_OBJECT

public:
    PageLoadErrorView(const QString& detail, std::function<void()> retry, QWidget* parent = nullptr);

    QString title() const;
    QString detail() const;
    AccentButton* retryButton() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retry();

    std::function<void()> retry_;
    QWidget* stack_;
    QLabel* title_;
    QLabel* detail_;
    AccentButton* button_;
};

} // namespace pemmo
