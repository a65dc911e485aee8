#include "panel/HUDMeetingStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include "foundation/L10n.h"
#include "panel/HUDRows.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

QList<HUDMeetingStrip::Label> HUDMeetingStrip::labels(int goals, int addressed, int bookmarks) {
    const QLocale locale(L10n::language());
    QList<Label> labels;
    if (goals > 0)
        labels.append({QStringLiteral("flag"),
                       L10n::format(L10n::string(QStringLiteral("%lld of %lld goals addressed")),
                                    {locale.toString(addressed), locale.toString(goals)})});
    if (bookmarks > 0)
        labels.append({QStringLiteral("bookmark"), L10n::format(L10n::string(QStringLiteral("%lld bookmarks")),
                                                                {locale.toString(bookmarks)})});
    return labels;
}

HUDMeetingStrip::HUDMeetingStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hudMeetingStrip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 8, 18, 0);
    layout->setSpacing(12);
    goals_ = new HUDSymbolLine(QStringLiteral("flag"));
    goals_->setWrapping(false);
    bookmarks_ = new HUDSymbolLine(QStringLiteral("bookmark"));
    bookmarks_->setWrapping(false);
    layout->addWidget(goals_);
    layout->addWidget(bookmarks_);
    layout->addStretch(1);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { apply(); });
    apply();
}

void HUDMeetingStrip::setState(const State& state) {
    if (applied_ && state == state_) return;
    state_ = state;
    apply();
}

QStringList HUDMeetingStrip::shownTexts() const {
    QStringList texts;
    for (HUDSymbolLine* line : {goals_, bookmarks_})
        if (!line->isHidden()) texts << line->text();
    return texts;
}

void HUDMeetingStrip::apply() {
    applied_ = true;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const QColor ink = PanelStyle::secondaryText(environment);
    const int points = HUDView::textSize(11, 11, state_.size);
    HUDRows::setShown(goals_, false);
    HUDRows::setShown(bookmarks_, false);
    for (const Label& label : labels(state_.goals, state_.addressed, state_.bookmarks)) {
        HUDSymbolLine* line = label.symbol == QLatin1String("flag") ? goals_ : bookmarks_;
        line->setText(label.text);
        line->setTextSize(points);
        line->setColors(ink, ink);
        HUDRows::setShown(line, true);
    }
}

} // namespace pemmo
