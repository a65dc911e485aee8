#include "panel/HUDGoalsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

HUDGoalsSection::HUDGoalsSection(std::function<void()> onOpenPlan, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hudSection_goals"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(
        new HUDSectionLabel(L10n::string(QStringLiteral("Meeting goals")), QStringLiteral("scope"), PanelStyle::accent()));
    empty_ = HUDRows::plainLabel("hudGoalsEmpty");
    empty_->setText(L10n::string(QStringLiteral("Add goals in Pemmo to keep the conversation focused.")));
    layout->addWidget(empty_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(8);
    layout->addLayout(rowsLayout_);
    // Shown as written: the workspace names its page so.
    auto* planLabel = HUDRows::plainLabel("hudOpenPlanText");
    planLabel->setWordWrap(false);
    planLabel->setText(L10n::string(QStringLiteral("Open meeting plan")));
    plan_ = new PemmoButton(std::move(onOpenPlan), planLabel);
    plan_->setObjectName(QStringLiteral("hudOpenPlan"));
    plan_->setMinimumHeight(28);
    layout->addWidget(plan_, 0, Qt::AlignLeft);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
    apply();
}

void HUDGoalsSection::setState(const State& state) {
    if (applied_ && state == state_) return;
    state_ = state;
    apply();
}

QList<bool> HUDGoalsSection::shownAddressed() const {
    QList<bool> marks;
    for (const Row& row : rows_) marks << row.addressed;
    return marks;
}

QStringList HUDGoalsSection::shownGoals() const {
    QStringList goals;
    for (const Row& row : rows_) goals << row.text->text();
    return goals;
}

void HUDGoalsSection::apply() {
    applied_ = true;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const int body = HUDView::textSize(14, 12, state_.size);
    const QColor primary = PanelStyle::primaryText(environment);
    const QColor secondary = PanelStyle::secondaryText(environment);
    const QColor accent = PanelStyle::accent();

    HUDRows::setShown(empty_, state_.goals.isEmpty());
    HUDRows::setReadingFont(empty_, body, FontWeight::Regular);
    HUDRows::setInk(empty_, primary);

    // A row per goal, made again only when the number of goals or a mark changes.
    while (rows_.size() > state_.goals.size()) {
        QWidget* widget = rows_.takeLast().widget;
        rowsLayout_->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    for (int i = 0; i < state_.goals.size(); ++i) {
        const bool addressed = HUDView::isGoalAddressed(state_.progress, i);
        if (i < rows_.size() && rows_[i].addressed != addressed) {
            QWidget* widget = rows_.takeAt(i).widget;
            rowsLayout_->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
        if (i >= rows_.size() || !rows_[i].widget) {
            Row row;
            row.addressed = addressed;
            row.widget = new QWidget;
            auto* line = new QHBoxLayout(row.widget);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(9);
            row.mark = new SymbolIcon(addressed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                      body, FontWeight::Regular);
            KitAccessibility::setName(row.mark, addressed ? L10n::string(QStringLiteral("Addressed"))
                                                  : L10n::string(QStringLiteral("Not yet addressed")));
            line->addWidget(row.mark, 0, Qt::AlignTop);
            row.text = HUDRows::plainLabel("hudGoalText");
            line->addWidget(row.text, 1);
            rowsLayout_->insertWidget(i, row.widget);
            rows_.insert(i, row);
        }
        Row& row = rows_[i];
        HUDRows::setText(row.text, state_.goals.at(i));
        HUDRows::setReadingFont(row.text, body, FontWeight::Regular);
        HUDRows::setInk(row.text, primary);
        row.mark->setForeground(addressed ? accent : secondary);
    }
    HUDRows::setReadingFont(plan_->label(), body, FontWeight::Medium);
    HUDRows::setInk(plan_->label(), PanelStyle::themeAccent(environment));
}

} // namespace pemmo
