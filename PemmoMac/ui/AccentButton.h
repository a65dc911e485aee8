#pragma once
// The filled capsule call to action, with a red destructive form and a loading form that shows a
// spinner in place of its content (keeping its size) and ignores clicks.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "ui/PemmoButton.h"
#include "ui/ViewEnvironment.h"

class QTimer;

namespace pemmo {

// Fill and text colours of an accent button, resolved for one appearance.
struct AccentButtonColors {
    QColor restingFill;
    QColor hoverFill;
    QColor text;      // while resting
    QColor hoverText; // while hovered
};
AccentButtonColors accentButtonColors(bool destructive, Appearance appearance);

class AccentButton final : public PemmoButton {
    Q_OBJECT

public:
    AccentButton(const QString& title, std::optional<QString> symbol, bool destructive, bool compact, bool loading,
                 bool expands, std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    bool isDestructive() const { return destructive_; }
    void setDestructive(bool destructive);
    bool isLoading() const { return loading_; }
    void setLoading(bool loading);

    // The fill drawn now: the hover fill only while hovered and not loading.
    QColor currentFill() const;
    QColor currentTextColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void handleClick() override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QFont titleFont() const;
    QMargins padding() const;
    qreal symbolSize() const { return compact_ ? 11 : 13; }
    qreal contentWidth(const QFont& font) const;
    void updateSpinner();

    std::optional<QString> symbol_;
    bool destructive_;
    bool compact_;
    bool loading_;
    bool expands_;
    AnimatedValue* loadingValue_;
    QTimer* spinnerTimer_;
};

} // namespace pemmo
