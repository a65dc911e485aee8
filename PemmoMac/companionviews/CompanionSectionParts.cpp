#include "companionviews/CompanionSectionParts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionNotice.h"
#include "companionviews/CompanionStatus.h"
#include "companionviews/FocusEndCard.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "ui/IconButton.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

QWidget* makeCompanionStatus(WorkspaceCompanion& service, const QStringList& keys, QWidget* parent) {
    auto* status = new CompanionStatus(service, keys, parent);
    status->setObjectName(QStringLiteral("companionStatus"));
    return status;
}

QWidget* makeCompanionNotice(const QString& text, const QString& symbol, std::function<void()> undo,
                             std::function<void()> dismiss, QWidget* parent) {
    auto* notice = new CompanionNotice(text, symbol, std::move(undo), std::move(dismiss), parent);
    notice->setObjectName(QStringLiteral("companionNotice"));
    notice->textLabel()->setObjectName(QStringLiteral("noticeText"));
    if (notice->undoButton()) notice->undoButton()->setObjectName(QStringLiteral("noticeUndo"));
    if (notice->dismissButton()) notice->dismissButton()->setObjectName(QStringLiteral("noticeDismiss"));
    return notice;
}

QWidget* makeFocusEndCard(const DayService::FocusSession& session, std::function<void()> again,
                          std::function<void()> dismiss, QWidget* parent) {
    auto* card = new FocusEndCard(session, std::move(again), std::move(dismiss), parent);
    card->setObjectName(QStringLiteral("focusEndCard"));
    card->againButton()->setObjectName(QStringLiteral("focusAgain"));
    card->dismissButton()->setObjectName(QStringLiteral("focusDismiss"));
    return card;
}

SectionText::SectionText(const QString& text, qreal size, FontWeight weight, AdaptiveColor color, QWidget* parent)
    : QLabel(text, parent), size_(size), weight_(weight), color_(std::move(color)) {
    setTextFormat(Qt::PlainText);
    apply();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
}

void SectionText::setColor(AdaptiveColor color) {
    color_ = std::move(color);
    apply();
}

void SectionText::setHeading(bool heading) {
    heading_ = heading;
    if (heading) setText(text().toUpper());
    apply();
}

bool SectionText::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    // A label made before it had a parent, or moved, reads its colours again where it now lives.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) apply();
    return handled;
}

void SectionText::apply() {
    QFont font = readingFont(this, size_, weight_);
    if (heading_) font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    setFont(font);
    // Inside a button a label draws with the button's text role: set every text role.
    const QColor color = color_.resolve(this);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QWidget* makeSymbolLabel(const QString& symbol, const QString& text, qreal size, FontWeight weight, AdaptiveColor color,
                         QWidget* parent, bool wrap) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, size, weight, box);
    icon->setForeground(color);
    row->addWidget(icon, 0, wrap ? Qt::AlignTop : Qt::AlignVCenter);
    auto* label = new SectionText(text, size, weight, color, box);
    label->setObjectName(QStringLiteral("symbolLabelText"));
    label->setWordWrap(wrap);
    row->addWidget(label, 1);
    return box;
}

AdaptiveColor mutedInk(const QWidget* widget) {
    return Color::ink().opacity(ViewEnvironment::of(widget).increaseContrast() ? 0.9 : 0.76);
}

} // namespace pemmo
