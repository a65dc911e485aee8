#include "panel/HUDRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/WrappedLabel.h"

namespace pemmo {

HUDSymbolLine::HUDSymbolLine(const QString& symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label_ = HUDRows::plainLabel("hudSymbolLineText", this);
    layout->addWidget(label_, 1);
    rebuildIcon();
}

QString HUDSymbolLine::text() const {
    return label_->text();
}

void HUDSymbolLine::setText(const QString& text) {
    HUDRows::setText(label_, text);
}

void HUDSymbolLine::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    rebuildIcon();
}

void HUDSymbolLine::setTextSize(int points, FontWeight weight) {
    HUDRows::setReadingFont(label_, points, weight);
    if (points == points_) return;
    points_ = points;
    rebuildIcon();
}

void HUDSymbolLine::setColors(const QColor& symbol, const QColor& text) {
    HUDRows::setInk(label_, text);
    if (symbol == symbolColor_) return;
    symbolColor_ = symbol;
    icon_->setForeground(symbol);
}

void HUDSymbolLine::setWrapping(bool wraps) {
    label_->setWordWrap(wraps);
}

void HUDSymbolLine::rebuildIcon() {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    if (icon_) {
        layout->removeWidget(icon_);
        icon_->hide();
        icon_->deleteLater();
    }
    icon_ = new SymbolIcon(symbol_.isEmpty() ? QStringLiteral("circle") : symbol_, points_, FontWeight::Medium, this);
    if (symbolColor_.isValid()) icon_->setForeground(symbolColor_);
    icon_->setVisible(!symbol_.isEmpty());
    layout->insertWidget(0, icon_, 0, Qt::AlignTop);
}

namespace {

// A wrapping label that keeps at least the height its text needs at its width, so that the
// panel's stacks give a sentence all its lines.
class HUDWrapLabel final : public QLabel {
public:
    explicit HUDWrapLabel(QWidget* parent) : QLabel(parent) {}
    void fitHeight() {
        // Only once laid out: before that its width is not the one it will have.
        if (!isVisible()) return;
        fitWrappedHeight(*this, maximumHeight());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fitHeight();
    }
};

void fitLabel(QWidget* widget) {
    if (auto* label = dynamic_cast<HUDWrapLabel*>(widget)) label->fitHeight();
}

} // namespace

namespace HUDRows {

QLabel* plainLabel(const char* objectName, QWidget* parent) {
    auto* label = new HUDWrapLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void setText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    fitLabel(label);
}

void setInk(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::ButtonText) == color) return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setReadingFont(QWidget* widget, int points, FontWeight weight) {
    const QFont font = readingFont(widget, points, weight);
    if (widget->font() == font) return;
    widget->setFont(font);
    fitLabel(widget);
}

void setShown(QWidget* widget, bool shown) {
    if (widget->isHidden() == !shown) return;
    widget->setVisible(shown);
}

} // namespace HUDRows

} // namespace pemmo
