#include "tasks/views/TaskMessage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "foundation/L10n.h"
#include "tasks/views/TaskViewKit.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using taskviews::Ink;

TaskMessage::TaskMessage(const QString& text, const QString& symbol, bool isError, std::optional<QString> retryTitle,
                         std::function<void()> retry, QWidget* parent)
    : QWidget(parent), isError_(isError) {
    setObjectName(QStringLiteral("TaskMessage"));
    const Ink ink = isError ? Ink::warning : Ink::secondary;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(7);
    auto* icon = new SymbolIcon(symbol, 12, FontWeight::Regular, this);
    icon->setForeground(ink);
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = taskviews::text(text, 12, FontWeight::Regular, ink, this);
    text_->setWordWrap(true);
    text_->setObjectName(QStringLiteral("text"));
    row->addWidget(text_, 1, Qt::AlignTop);
    if (retry) {
        const QString title = retryTitle.value_or(L10n::string(QStringLiteral("Retry")));
        retry_ = taskviews::textButton(title, 12, FontWeight::Medium, Ink::accent, std::move(retry), this);
        retry_->setObjectName(QStringLiteral("retry"));
        row->addWidget(retry_, 0, Qt::AlignTop);
    }
    inktext::restyle(this);
}

QString TaskMessage::text() const {
    return text_->text();
}

void TaskMessage::paintEvent(QPaintEvent*) {
    if (!isError_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Kit::withOpacity(Color::warning().resolve(this), 0.07));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

void TaskMessage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) inktext::restyle(this);
}

} // namespace pemmo
