#pragma once
// Small pieces the onboarding cards of the popover share (welcome, sign-in, permissions, focus,
// today list, meeting rows): numbers in the interface language, a symbol that follows its ink, a
// plain text link, a compact soft button and the clearing of a rebuilt section. Main thread.
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/InkText.h"
#include "ui/Tokens.h"

class QLayout;
class QLabel;
class QVariantAnimation;

namespace pemmo {

class PemmoButton;

namespace onboarding {

// `n` written with the locale of the interface language.
QString number(qint64 n);
// A plain-text label that wraps onto as many lines as it needs (restyled by inktext::restyle).
QLabel* wrappedLabel(const QString& text, qreal size, FontWeight weight, inktext::Ink ink, QWidget* parent,
                     const char* name = nullptr);
// The localized text of `key` with its placeholders filled by `arguments`.
QString filled(const char* key, const QStringList& arguments);

// A symbol drawn in an ink of the kit, re-resolved for the appearance at every paint.
class InkSymbol final : public QWidget {
public:
    InkSymbol(QString symbol, qreal size, FontWeight weight, inktext::Ink ink, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    inktext::Ink ink() const { return ink_; }
    void setInk(inktext::Ink ink);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    FontWeight weight_;
    inktext::Ink ink_;
};

// A small indeterminate progress arc in the secondary ink, turning while shown (still under
// Reduce Motion).
class SmallSpinner final : public QWidget {
public:
    explicit SmallSpinner(QWidget* parent = nullptr);
    bool isTurning() const;
    QSize sizeHint() const override { return QSize(14, 14); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* turn_;
    qreal angle_ = 0;
};

// A symbol and a text side by side (spacing 4 unless given), the text wrapping when `wraps`.
QWidget* symbolLabel(const QString& symbol, const QString& text, qreal size, FontWeight weight, inktext::Ink ink,
                     bool wraps, QWidget* parent, int spacing = 4);
// The text of the label made by symbolLabel (for checks).
QLabel* symbolLabelText(QWidget* symbolLabel);
// A plain text button drawn in `ink` (links: the theme accent).
PemmoButton* textLink(const QString& text, qreal size, FontWeight weight, inktext::Ink ink, std::function<void()> action,
                      QWidget* parent);
// A compact soft button.
PemmoButton* softButton(const QString& title, std::function<void()> action, QWidget* parent);
// Takes every item out of `layout` and retires its widgets: hidden and out of the tree at once,
// deleted when control returns to the event loop (a button may be clearing its own section).
void clearSection(QLayout* layout);

} // namespace onboarding
} // namespace pemmo
