#pragma once
// What the call screen's two side rails share: the card they sit on (white in the light
// appearance, a dark tint of the accent in the dark one, with a thin tinted edge) and their header
// row (a title and a close button over a tinted divider). Main thread.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace pemmo {

class IconButton;

class MeetRailCard : public QWidget {
    Q_OBJECT

public:
    explicit MeetRailCard(QWidget* parent = nullptr);
    // The card's fill for the current accent: white, or in the dark appearance the accent's hue
    // at 17 % of its tint and lightness 0.12.
    static QColor fill(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MeetRailHeader final : public QWidget {
    Q_OBJECT

public:
    MeetRailHeader(const QString& title, std::function<void()> onClose, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QLabel* title() const { return title_; }
    IconButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    IconButton* close_;
};

} // namespace pemmo
