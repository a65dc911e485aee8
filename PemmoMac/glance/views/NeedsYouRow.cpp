#include "glance/views/NeedsYouRow.h"

#include <QHBoxLayout>

#include "foundation/L10n.h"
#include "glance/GlanceService.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

NeedsYouRow::NeedsYouRow(GlanceService& glance, std::function<void()> open, QWidget* parent)
    : GlanceCard(std::move(open), parent), glance_(&glance) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(17, 11, 17, 14);
    row->setSpacing(8);
    auto* icon = new SymbolIcon(QStringLiteral("tray"), 14, FontWeight::Medium, this);
    row->addWidget(icon);
    row->addWidget(new GlanceText(L10n::string(QStringLiteral("Needs you")), 13, FontWeight::Medium, GlanceText::Role::Primary, this));
    row->addStretch(1);
    signals_ = new GlanceText(QString(), 12, FontWeight::Semibold, GlanceText::Role::Accent, this);
    steps_ = new GlanceText(QString(), 12, FontWeight::Semibold, GlanceText::Role::Accent, this);
    row->addWidget(signals_);
    row->addWidget(steps_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    connect(&glance, &GlanceService::changed, this, &NeedsYouRow::applyCounts);
    applyCounts();
}

void NeedsYouRow::applyCounts() {
    if (!glance_) return;
    const int signalCount = glance_->signalCount();
    const int due = glance_->stepsDue();
    signals_->setText(glanceCountLabel(signalCount, "%lld signal", "%lld signals"));
    steps_->setText(glanceCountLabel(due, "%lld step due", "%lld steps due"));
    signals_->setVisible(signalCount > 0);
    steps_->setVisible(due > 0);
    hasCounts_ = signalCount > 0 || due > 0;
    // Hidden at nothing to show; shown again only when this row hid itself (a row without a
    // parent is shown by its owner, never as a window of its own).
    if (!hasCounts_ && !isHidden()) {
        hiddenByCounts_ = true;
        hide();
    } else if (hasCounts_ && hiddenByCounts_) {
        hiddenByCounts_ = false;
        show();
    }
    update();
}

} // namespace pemmo
