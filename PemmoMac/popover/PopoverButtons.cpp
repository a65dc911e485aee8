#include "popover/PopoverButtons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

constexpr qreal kSymbolSize = 11;
constexpr qreal kSymbolGap = 6;
constexpr qreal kSmallestScale = 0.85;

// A symbol and a title drawn centred in the button's font and text colour (which the button's
// soft style sets on it). A title that does not fit shrinks down to 85 % and only then elides.
class SymbolTitleLabel final : public QWidget {
public:
    SymbolTitleLabel(QString symbol, QString title) : symbol_(std::move(symbol)), title_(std::move(title)) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        return QSize(int(std::ceil(kSymbolSize + kSymbolGap + fm.horizontalAdvance(title_))),
                     int(std::ceil(std::max(fm.height(), kSymbolSize))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        const qreal room = width() - kSymbolSize - kSymbolGap;
        const qreal natural = QFontMetricsF(f).horizontalAdvance(title_);
        if (natural > room && natural > 0) {
            const qreal scale = std::clamp(room / natural, kSmallestScale, 1.0);
            if (f.pixelSize() > 0)
                f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale))));
            else
                f.setPointSizeF(f.pointSizeF() * scale);
        }
        const QFontMetricsF fm(f);
        const QString shown = fm.elidedText(title_, Qt::ElideRight, std::max<qreal>(0, room));
        const qreal total = kSymbolSize + kSymbolGap + fm.horizontalAdvance(shown);
        qreal x = std::max<qreal>(0, (width() - total) / 2);
        const qreal cy = height() / 2.0;
        const QColor colour = palette().color(QPalette::ButtonText);
        Symbols::paint(p, QRectF(x, cy - kSymbolSize / 2, kSymbolSize, kSymbolSize), symbol_, FontWeight::Semibold,
                       colour);
        x += kSymbolSize + kSymbolGap;
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), shown);
    }

private:
    QString symbol_;
    QString title_;
};

} // namespace

PemmoButton* popoverSoftButton(const QString& symbol, const QString& title, const QString& help,
                               std::function<void()> action, QWidget* parent) {
    auto* button = new PemmoButton(std::move(action), new SymbolTitleLabel(symbol, title), parent);
    PemmoSoftButtonStyle style;
    style.compact = true;
    style.expands = true;
    style.minHeight = 36;
    button->setButtonStyle(style);
    button->setText(title);
    KitAccessibility::setName(button, title);
    if (!help.isEmpty()) button->setToolTip(help);
    return button;
}

} // namespace pemmo
