#pragma once
// The plain button every kit control is built on: no bezel and no pressed highlight of its own,
// a click runs `action`, and the pointer's hover is kept as an eased amount (0 → 1) that the
// controls draw with. Its content is either a text or a caller's label widget.
//
// PemmoSoftButtonStyle is the lightly tinted capsule for secondary actions; a button given that
// style draws it, its pressed state being isDown().
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "ui/AdaptiveColor.h"

class QEnterEvent;

namespace pemmo {

class AnimatedValue;

struct PemmoSoftButtonStyle {
    bool compact = false;
    // Text colour and base of the fill; textPrimary and ink when absent.
    std::optional<AdaptiveColor> tint;
    bool expands = false;
    std::optional<qreal> minHeight;

    // The minimum height the button keeps: minHeight when given, else 36 (28 when compact).
    qreal resolvedMinHeight() const { return minHeight.value_or(compact ? 28 : 36); }
    // The fill's opacity over its base colour.
    static qreal fillOpacity(bool pressed, bool hovered) { return pressed ? 0.16 : hovered ? 0.11 : 0.07; }
};

class PemmoButton : public QAbstractButton {
    Q_OBJECT

public:
    // A button whose content is `label` (taken over; mouse events pass through it to the button).
    PemmoButton(std::function<void()> action, QWidget* label, QWidget* parent = nullptr);
    // A button whose content is `text`, one line.
    PemmoButton(std::function<void()> action, const QString& text, QWidget* parent = nullptr);
    ~PemmoButton() override;

    std::function<void()> action;

    // The text as written: an "&" in it is shown and binds no key (the kit has no mnemonics;
    // QAbstractButton would bind Alt+<the next letter> to a click).
    void setText(const QString& text);

    QWidget* label() const { return label_; }
    void setButtonStyle(std::optional<PemmoSoftButtonStyle> style);
    const std::optional<PemmoSoftButtonStyle>& buttonStyle() const { return style_; }

    bool isHovered() const { return hover_; }
    // The eased hover amount the look is drawn with.
    qreal hoverAmount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    explicit PemmoButton(QWidget* parent);
    // Runs `action`; controls that ignore some clicks (a loading button) override it.
    virtual void handleClick();
    // Called after the hover flag changed; the default eases the hover amount with the quick curve.
    virtual void hoverChanged();

    bool reduceMotion() const;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

    AnimatedValue* hoverValue_;

private:
    void setup();
    void applyStyleToLabel();
    QFont softFont() const;
    QMargins softPadding() const;

    QWidget* label_ = nullptr;
    std::optional<PemmoSoftButtonStyle> style_;
    bool hover_ = false;
};

} // namespace pemmo
