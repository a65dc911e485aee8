#pragma once
// The call views' card: its content padded and stretched to the full width, leading-aligned, on
// a rounded rectangle (radius 18); a raised card has the stronger fill.
#include <QWidget>

namespace pemmo {

class PhoneCard final : public QWidget {
    Q_OBJECT

public:
    // Takes over `content`.
    PhoneCard(qreal padding, bool raised, QWidget* content, QWidget* parent = nullptr);

    bool raised() const { return raised_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool raised_;
    QWidget* content_;
};

} // namespace pemmo
