#include "glance/views/GlanceCard.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "foundation/L10n.h"
#include "ui/CompanionCard.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

GlanceCard::GlanceCard(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
    setAttribute(Qt::WA_Hover);
    if (onClick_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void GlanceCard::activate() {
    if (onClick_ && isEnabled()) onClick_();
}

void GlanceCard::paintEvent(QPaintEvent*) {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The companion's card surface; room below the plate for its shadows.
    const QRectF plate = QRectF(rect()).adjusted(3, 2, -3, -5);
    paintCompanionCard(painter, plate, 16, environment);
    if (onClick_ && hovered_) {
        QPainterPath shape;
        shape.addRoundedRect(plate, 16, 16);
        QColor wash = Color::themeAccent().resolve(environment);
        wash.setAlphaF(0.06);
        painter.fillPath(shape, wash);
    }
}

void GlanceCard::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void GlanceCard::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void GlanceCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
    QWidget::mouseReleaseEvent(event);
}

void GlanceCard::keyPressEvent(QKeyEvent* event) {
    if (onClick_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

GlanceText::GlanceText(const QString& text, qreal size, FontWeight weight, Role role, QWidget* parent)
    : QLabel(text, parent), size_(size), weight_(weight), role_(role) {
    // Text from the service: never read as markup.
    setTextFormat(Qt::PlainText);
    applyEnvironment();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { applyEnvironment(); });
}

void GlanceText::setRole(Role role) {
    role_ = role;
    applyEnvironment();
}

void GlanceText::applyEnvironment() {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    setFont(readingFont(this, size_, weight_));
    QColor color;
    switch (role_) {
    case Role::Primary: color = Color::labelPrimary().resolve(environment); break;
    case Role::Secondary: color = Color::labelSecondary().resolve(environment); break;
    case Role::Accent: color = Color::themeAccent().resolve(environment); break;
    case Role::Warning: color = Color::warning().resolve(environment); break;
    case Role::Success: color = Color::success().resolve(environment); break;
    }
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QString glanceCloseLabel(int days) {
    const QLocale locale(L10n::language());
    if (days < 0) return L10n::format(L10n::string(QStringLiteral("%lld days overdue")), {locale.toString(-days)});
    if (days == 0) return L10n::string(QStringLiteral("Closes today"));
    if (days == 1) return L10n::string(QStringLiteral("Closes tomorrow"));
    return L10n::format(L10n::string(QStringLiteral("Closes in %lld days")), {locale.toString(days)});
}

QString glanceCountLabel(int count, const char* one, const char* many) {
    const QLocale locale(L10n::language());
    return L10n::format(L10n::string(QString::fromUtf8(count == 1 ? one : many)), {locale.toString(count)});
}

} // namespace pemmo
