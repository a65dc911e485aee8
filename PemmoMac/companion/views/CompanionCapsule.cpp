#include "companion/views/CompanionCapsule.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "panel/model/HUDPrefs.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

double capsuleScale(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return 0.82;
    case HUDPrefs::Size::large: return 1.35;
    case HUDPrefs::Size::regular: break;
    }
    return 1.0;
}

int capsuleSize(double base, int floor, HUDPrefs::Size size) {
    return std::max(int(std::lround(base * capsuleScale(size))), floor);
}

QPixmap capsuleGlyph(const QWidget* widget, const QString& symbol, qreal size, const QColor& color) {
    const qreal ratio = widget->devicePixelRatioF();
    QImage image = Symbols::image(symbol, size, FontWeight::Semibold, color, ratio);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

CompanionCapsule::CompanionCapsule(HUDPrefs& prefs, QWidget* parent) : QWidget(parent), prefs_(prefs) {
    setObjectName(QStringLiteral("companionCapsule"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(18, 18);
    row->addWidget(symbol_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("capsuleTitle"));
    title_->setTextFormat(Qt::PlainText);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("capsuleStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->hide();
    lines->addWidget(title_);
    lines->addWidget(status_);
    row->addLayout(lines, 1);
    clock_ = new QLabel(this);
    clock_->setObjectName(QStringLiteral("capsuleClock"));
    clock_->setTextFormat(Qt::PlainText);
    row->addWidget(clock_);
    chevronGlyph_ = new QLabel;
    chevronGlyph_->setFixedSize(16, 16);
    chevron_ = new PemmoButton(
        [this] {
            if (inputs_.onExpand) inputs_.onExpand();
        },
        chevronGlyph_, this);
    chevron_->setObjectName(QStringLiteral("capsuleChevron"));
    chevron_->setFixedSize(28, 28);
    row->addWidget(chevron_);
    applyStyle();
}

QString CompanionCapsule::clockText(const std::optional<CompanionActivity>& activity) {
    if (!activity || !activity->seconds) return {};
    return formatDuration(*activity->seconds);
}

void CompanionCapsule::setInputs(Inputs inputs) {
    const bool restyle = inputs.expanded != inputs_.expanded || inputs.compactDock != inputs_.compactDock ||
                         inputs.overtime != inputs_.overtime;
    inputs_ = std::move(inputs);
    const bool hasActivity = inputs_.activity.has_value();
    const QString title = hasActivity ? inputs_.activity->title : QString();
    if (title_->text() != title) title_->setText(title);
    title_->setVisible(hasActivity);
    const QString clock = clockText(inputs_.activity);
    if (clock_->text() != clock) clock_->setText(clock);
    clock_->setVisible(!clock.isEmpty());
    const QString status = inputs_.expanded && inputs_.expandedStatus ? *inputs_.expandedStatus : QString();
    if (status_->text() != status) status_->setText(status);
    status_->setVisible(!status.isEmpty());
    chevron_->setToolTip(L10n::string(inputs_.expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand")));
    chevron_->setAccessibleName(chevron_->toolTip());
    const QString symbol = hasActivity ? inputs_.activity->symbol : QString();
    if (restyle || symbol != shownSymbol_ || !styled_) {
        shownSymbol_ = symbol;
        applyStyle();
    }
    symbol_->setVisible(hasActivity && !symbol.isEmpty());
}

void CompanionCapsule::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyStyle();
}

void CompanionCapsule::applyStyle() {
    styled_ = true;
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const bool dock = inputs_.compactDock;
    const bool expanded = inputs_.expanded;
    const HUDPrefs::Size size = prefs_.size();
    const QColor plain = dock ? QColor(Qt::white) : Color::textPrimary().resolve(environment);
    QColor muted = dock ? QColor(255, 255, 255, 184) : Color::ink().resolve(environment);
    if (!dock) muted.setAlphaF(environment.increaseContrast() ? 0.9 : 0.76);
    const QColor amber = dock ? Color::amberBright() : Color::warning().resolve(environment);

    layout()->setContentsMargins(expanded ? 12 : 14, (expanded ? 6 : 4) + (dock ? 8 : 0), expanded ? 12 : 6,
                                 expanded ? 6 : 4);
    static_cast<QHBoxLayout*>(layout())->setSpacing(expanded ? 8 : 10);

    const auto paint = [](QLabel* label, const QColor& color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    title_->setFont(readingFont(this, capsuleSize(14, 12, size), FontWeight::Semibold));
    paint(title_, plain);
    status_->setFont(readingFont(this, capsuleSize(13, 11, size), FontWeight::Regular));
    paint(status_, muted);
    QFont clockFont = readingFont(this, size == HUDPrefs::Size::compact ? 13 : size == HUDPrefs::Size::large ? 18.9 : 14,
                                  FontWeight::Medium);
    clock_->setFont(clockFont);
    paint(clock_, inputs_.overtime ? amber : muted);
    if (!shownSymbol_.isEmpty()) symbol_->setPixmap(capsuleGlyph(this, shownSymbol_, 16, plain));
    chevronGlyph_->setPixmap(
        capsuleGlyph(this, expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 14, muted));
}

} // namespace pemmo
