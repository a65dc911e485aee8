#include "companionviews/CompanionStatus.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "ui/InkText.h"
#include "ui/KitAccessibility.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

CompanionStatusContent companionStatusContent(const QSet<QString>& busy, const QMap<QString, QString>& errors,
                                              const QStringList& keys) {
    CompanionStatusContent content;
    for (const QString& key : keys) {
        if (busy.contains(key)) {
            content.busy = true;
            break;
        }
    }
    for (const QString& key : keys) {
        const auto found = errors.constFind(key);
        if (found != errors.constEnd()) content.warnings.append(*found);
    }
    return content;
}

CompanionStatus::CompanionStatus(WorkspaceCompanion& service, QStringList keys, QWidget* parent)
    : QWidget(parent), service_(service), keys_(std::move(keys)) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    indicatorHolder_ = new QWidget(this);
    auto* padded = new QHBoxLayout(indicatorHolder_);
    padded->setContentsMargins(4, 4, 4, 4);
    indicator_ = new SignalIcon(14, true, false, std::nullopt, indicatorHolder_);
    indicator_->setObjectName(QStringLiteral("companionStatusIndicator"));
    KitAccessibility::setName(indicator_, L10n::string(QStringLiteral("Oru is thinking…")));
    padded->addWidget(indicator_);
    padded->addStretch(1);
    column->addWidget(indicatorHolder_);

    warnings_ = new QVBoxLayout;
    warnings_->setContentsMargins(0, 0, 0, 0);
    warnings_->setSpacing(6);
    column->addLayout(warnings_);

    connect(&service_, &WorkspaceCompanion::changed, this, &CompanionStatus::refresh);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &CompanionStatus::restyle);
    refresh();
}

void CompanionStatus::refresh() {
    CompanionStatusContent next = companionStatusContent(service_.busy(), service_.errors(), keys_);
    if (built_ && next == content_) return;
    const bool warningsChanged = !built_ || next.warnings != content_.warnings;
    content_ = std::move(next);
    built_ = true;
    indicatorHolder_->setVisible(content_.busy);
    indicator_->setActive(content_.busy);
    if (warningsChanged) {
        inktext::clearLayout(warnings_);
        for (const QString& text : content_.warnings) {
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("companionStatusWarning"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            auto* symbol = new SymbolIcon(QStringLiteral("exclamationmark.circle"), 12, FontWeight::Regular, row);
            line->addWidget(symbol, 0, Qt::AlignTop);
            QLabel* label = inktext::label(text, 12, FontWeight::Regular, inktext::Ink::warning, inktext::Face::reading, row);
            label->setWordWrap(true);
            KitAccessibility::setName(label, text);
            line->addWidget(label, 1);
            warnings_->addWidget(row);
        }
        restyle();
    }
    applyVisibility();
    updateGeometry();
}

void CompanionStatus::applyVisibility() {
    // A parentless widget that shows becomes a window: until it has a parent it only hides.
    if (content_.isEmpty())
        hide();
    else if (parentWidget())
        show();
}

bool CompanionStatus::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) applyVisibility();
    return QWidget::event(event);
}

void CompanionStatus::restyle() {
    indicator_->setForeground(Color::themeAccent().resolve(this));
    const QColor warning = Color::warning().resolve(this);
    for (SymbolIcon* symbol : findChildren<SymbolIcon*>()) symbol->setForeground(warning);
    inktext::restyle(this);
}

} // namespace pemmo
