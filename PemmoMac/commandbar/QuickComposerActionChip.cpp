#include "commandbar/QuickComposerActionChip.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
constexpr qreal kChipSymbol = 12;
constexpr qreal kChipGap = 5;
} // namespace

QuickComposerActionChip::QuickComposerActionChip(const QString& title, const QString& symbol,
                                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent), title_(title), symbol_(symbol), action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    KitAccessibility::setName(this, title);
    setObjectName(QStringLiteral("actionChip"));
}

void QuickComposerActionChip::click() {
    if (action_) action_();
}

QSize QuickComposerActionChip::sizeHint() const {
    const QFont font = readingFont(this, 12, FontWeight::Medium);
    const qreal text = QFontMetricsF(font).horizontalAdvance(title_);
    return QSize(int(std::ceil(10 + kChipSymbol + kChipGap + text + 10)), 30);
}

void QuickComposerActionChip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_ = true;
    update();
}

void QuickComposerActionChip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_ = false;
    update();
}

void QuickComposerActionChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void QuickComposerActionChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QColor capsule = Color::ink().resolve(env);
    capsule.setAlphaF(capsule.alphaF() * (hover_ ? 0.11 : 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(capsule);
    const QRectF r(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor fore = hover_ ? Color::themeAccent().resolve(env) : Color::ink().resolve(env);
    if (!hover_) fore.setAlphaF(fore.alphaF() * (env.increaseContrast() ? 0.9 : 0.76));
    const QImage icon = Symbols::image(symbol_, kChipSymbol, FontWeight::Medium, fore, devicePixelRatioF());
    p.drawImage(QRectF(10, (height() - kChipSymbol) / 2, kChipSymbol, kChipSymbol), icon);
    p.setFont(readingFont(this, 12, FontWeight::Medium));
    p.setPen(fore);
    p.drawText(QRectF(10 + kChipSymbol + kChipGap, 0, width() - 20 - kChipSymbol - kChipGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter, title_);
}

} // namespace pemmo
