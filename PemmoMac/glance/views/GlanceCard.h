#pragma once
// The pieces the glance cards share: the card surface (the companion card of ui/, with a light
// accent wash on hover, pressable as a whole when given an action) and a label that
// keeps its reading size and colour role through appearance changes.
#include <QLabel>
#include <QWidget>
#include <functional>

#include "ui/Tokens.h"

namespace pemmo {

class GlanceCard : public QWidget {
    Q_OBJECT

public:
    // With `onClick` the whole card is one button.
    explicit GlanceCard(std::function<void()> onClick = {}, QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    // Presses the card as a click would (keyboard activation and tests).
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> onClick_;
    bool hovered_ = false;
};

class GlanceText final : public QLabel {
    Q_OBJECT

public:
    enum class Role { Primary, Secondary, Accent, Warning, Success };
    GlanceText(const QString& text, qreal size, FontWeight weight, Role role = Role::Primary, QWidget* parent = nullptr);
    void setRole(Role role);
    Role role() const { return role_; }

private:
    void applyEnvironment();
    qreal size_;
    FontWeight weight_;
    Role role_;
};

// "Closes today", "Closes tomorrow", "Closes in %lld days", "%lld days overdue" (localised).
QString glanceCloseLabel(int daysUntilClose);
// "1 signal" / "%lld signals", and likewise for due steps.
QString glanceCountLabel(int count, const char* one, const char* many);

} // namespace pemmo
