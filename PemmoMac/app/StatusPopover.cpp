#include "app/StatusPopover.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Glass.h"
#include "ui/HiddenWindows.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
// The gap kept between the popover and the screen's edges.
constexpr int kPopoverScreenMargin = 32;
} // namespace

std::optional<QRect> popoverAnchor(const QRect& trayRect, const std::optional<QPoint>& pointer) {
    const bool placed = trayRect.isValid() && !trayRect.isEmpty() && trayRect.topLeft() != QPoint(0, 0);
    if (placed) return trayRect;
    if (pointer) return QRect(*pointer, QSize(0, 0));
    return std::nullopt;
}

int popoverHeight(int availableHeight) {
    return std::max(0, std::min(availableHeight - kPopoverScreenMargin, kPopoverMaxHeight));
}

QRect popoverGeometry(const std::optional<QRect>& anchor, const QRect& available, std::optional<int> ownHeight) {
    const int height = std::min(ownHeight.value_or(kPopoverMaxHeight), popoverHeight(available.height()));
    const QRect at = anchor ? *anchor : QRect(available.right(), available.top(), 0, 0);
    const int centreX = at.left() + at.width() / 2;
    const bool upperHalf = at.center().y() < available.top() + available.height() / 2;
    QRect geometry(centreX - kPopoverWidth / 2, 0, kPopoverWidth, height);
    if (upperHalf) geometry.moveTop(at.top() + at.height());
    else geometry.moveBottom(at.top() - 1);
    geometry.moveLeft(std::clamp(geometry.left(), available.left(), std::max(available.left(), available.right() + 1 - kPopoverWidth)));
    geometry.moveTop(std::clamp(geometry.top(), available.top(), std::max(available.top(), available.bottom() + 1 - height)));
    return geometry;
}

StatusPopover::StatusPopover(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("StatusPopover"));
    // What a screen reader names the window as it opens.
    setWindowTitle(QStringLiteral("Pemmo"));
    setAttribute(Qt::WA_TranslucentBackground);
    cutToPaintedShapeWithoutCompositor(this);
    setFixedWidth(kPopoverWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    releaseWhenHidden(*this, kPanelReleaseWait);
}

void StatusPopover::setContent(QWidget* content) {
    if (content_) content_->deleteLater();
    content_ = content;
    layout()->addWidget(content_);
}

bool StatusPopover::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible()) hide();
    return QWidget::event(event);
}

void StatusPopover::hideEvent(QHideEvent* event) {
    // A closed popover keeps no picture of its frame (drawn again on the next show).
    frame_.clear();
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

void StatusPopover::keyPressEvent(QKeyEvent* event) {
    // Reached only when the focused control left Esc alone (a field with text to clear keeps it).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isVisible()) {
        event->accept();
        hide();
        Q_EMIT escaped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QColor edge = Color::hairline().resolve(env);
    const QColor fill = Color::surface().resolve(env);
    frame_.draw(p, size(), std::tuple(edge.rgba(), fill.rgba()), [&](QPainter& picture) {
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setPen(QPen(edge, 1));
        picture.setBrush(fill);
        picture.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    });
}

} // namespace pemmo
