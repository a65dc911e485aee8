#include "panel/HUDSectionTabs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "foundation/L10n.h"
#include "insights/views/BattleCardsSwitch.h"
#include "panel/HUDView.h"
#include "panel/PanelStyle.h"
#include "ui/AppearanceAudit.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoSegmented.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kTabVerticalPadding = 6;
constexpr qreal kTabMinHeight = 28;
constexpr qreal kBadgeSpacing = 4;

// A tab says "selected" to assistive technology while it is the current section.
class SectionTabAccessible final : public QAccessibleWidget {
public:
    explicit SectionTabAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::PageTab) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<HUDSectionTab*>(widget())->isSelectedTab();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return HUDViewModel::title(static_cast<HUDSectionTab*>(widget())->section());
        if (t == QAccessible::Description) {
            auto* tab = static_cast<HUDSectionTab*>(widget());
            if (tab->badge())
                return L10n::format(L10n::string(QStringLiteral("%lld more cues")),
                                    {QLocale(L10n::language()).toString(*tab->badge())});
            if (tab->hasDot()) return L10n::string(QStringLiteral("Oru has a name suggestion"));
        }
        return QAccessibleWidget::text(t);
    }
    // A reader's press opens the tab's page, as a click does.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (widget()->isEnabled()) static_cast<HUDSectionTab*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* sectionTabAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("pemmo::HUDSectionTab") || !object || !object->isWidgetType()) return nullptr;
    return new SectionTabAccessible(static_cast<QWidget*>(object));
}

QColor accentColor() {
    return PanelStyle::accent();
}

QColor contrastingText(const QColor& background) {
    const double luminance = 0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    return luminance > 0.6 ? QColor(0x0F, 0x17, 0x2A) : QColor(Qt::white);
}

} // namespace

// ---- A tab.

HUDSectionTab::HUDSectionTab(HUDViewModel::Section section, std::function<void()> action, QWidget* parent)
    : PemmoButton(parent), section_(section) {
    static const bool installed = [] {
        QAccessible::installFactory(sectionTabAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    this->action = std::move(action);
    setObjectName(QStringLiteral("hudTab_") + HUDViewModel::rawValue(section));
    KitAccessibility::setName(this, HUDViewModel::title(section));
    setCursor(Qt::PointingHandCursor);
}

void HUDSectionTab::setSelectedTab(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    updateGeometry();
    update();
}

void HUDSectionTab::setBadge(std::optional<int> count) {
    if (badge_ == count) return;
    badge_ = count;
    updateGeometry();
    update();
}

void HUDSectionTab::setDot(bool dot) {
    if (dot_ == dot) return;
    dot_ = dot;
    updateGeometry();
    update();
}

void HUDSectionTab::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    updateGeometry();
    update();
}

namespace {

QFont tabFont(const QWidget* widget, bool selected) {
    const double scale = hudTextScale(widget);
    const int size = std::max(int(std::lround(12 * scale)), 11);
    return readingFont(widget, size, selected ? FontWeight::Semibold : FontWeight::Regular);
}

QFont badgeFont() {
    return Font::brand(10, FontWeight::Semibold);
}

QString badgeText(int count) {
    return QString::number(count);
}

} // namespace

QSize HUDSectionTab::sizeHint() const {
    const QFontMetricsF title(tabFont(this, selected_));
    qreal width = title.horizontalAdvance(HUDViewModel::title(section_));
    qreal height = title.height();
    if (badge_) {
        const QFontMetricsF badge(badgeFont());
        width += kBadgeSpacing + badge.horizontalAdvance(badgeText(*badge_)) + 10;
        height = std::max(height, badge.height() + 2);
    }
    if (dot_) width += kBadgeSpacing + 5;
    const qreal side = compact_ ? 8 : 10;
    return QSize(int(std::ceil(width + 2 * side)),
                 int(std::ceil(std::max(kTabMinHeight, height + 2 * kTabVerticalPadding))));
}

void HUDSectionTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const QRectF bounds = QRectF(rect());
    // The selection fill is the row's: it slides from tab to tab.
    const QColor ink = selected_ ? PanelStyle::primaryText(environment) : PanelStyle::secondaryText(environment);
    const QFont font = tabFont(this, selected_);
    const QFontMetricsF metrics(font);
    const QString title = HUDViewModel::title(section_);
    qreal contentWidth = metrics.horizontalAdvance(title);
    QSizeF badgeSize;
    if (badge_) {
        const QFontMetricsF badge(badgeFont());
        badgeSize = QSizeF(badge.horizontalAdvance(badgeText(*badge_)) + 10, badge.height() + 2);
        contentWidth += kBadgeSpacing + badgeSize.width();
    }
    if (dot_) contentWidth += kBadgeSpacing + 5;
    qreal x = bounds.center().x() - contentWidth / 2;
    const qreal mid = bounds.center().y();
    p.setFont(font);
    p.setPen(ink);
    // Centred with what follows it; cut at both ends where the tab is narrower than its content.
    const qreal titleRoom = metrics.horizontalAdvance(title) - std::max<qreal>(0, contentWidth - bounds.width());
    notePaintedLine(this, title, font, QRectF(std::max<qreal>(0, x), 0, titleRoom, bounds.height()), false);
    p.drawText(QRectF(x, 0, metrics.horizontalAdvance(title) + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft,
               title);
    x += metrics.horizontalAdvance(title) + kBadgeSpacing;
    const QColor accent = accentColor();
    if (badge_) {
        QColor fill = accent;
        fill.setAlphaF(0.9);
        const QRectF pill(x, mid - badgeSize.height() / 2, badgeSize.width(), badgeSize.height());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setFont(badgeFont());
        p.setPen(contrastingText(accent));
        p.drawText(pill, Qt::AlignCenter, badgeText(*badge_));
        x += badgeSize.width() + kBadgeSpacing;
    }
    if (dot_) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QRectF(x, mid - 2.5, 5, 5));
    }
}

// ---- The row.

HUDSectionTabs::HUDSectionTabs(BattleCardMatcher& matcher, std::function<void(HUDViewModel::Section)> onSelect,
                               QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("hudSectionTabs"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    live_ = new QWidget(this);
    auto* liveLayout = new QHBoxLayout(live_);
    liveLayout->setContentsMargins(0, 0, 0, 0);
    liveLayout->setSpacing(6);
    capsule_ = new QWidget(live_);
    capsule_->setObjectName(QStringLiteral("hudTabCapsule"));
    auto* capsuleLayout = new QHBoxLayout(capsule_);
    capsuleLayout->setContentsMargins(3, 3, 3, 3);
    capsuleLayout->setSpacing(2);
    for (HUDViewModel::Section section : HUDView::liveTabs()) {
        auto* tab = new HUDSectionTab(section, [this, section] {
            if (onSelect_) onSelect_(section);
        }, capsule_);
        capsuleLayout->addWidget(tab);
        tabs_.append(tab);
    }
    liveLayout->addWidget(capsule_);
    liveLayout->addStretch(1);
    switch_ = new BattleCardsSwitch(matcher, live_);
    liveLayout->addWidget(switch_);
    outer->addWidget(live_);

    reviewRow_ = new QWidget(this);
    auto* reviewLayout = new QHBoxLayout(reviewRow_);
    reviewLayout->setContentsMargins(0, 0, 0, 0);
    reviewLayout->setSpacing(3);
    const std::vector<HUDViewModel::Section> options(HUDView::reviewTabs().begin(), HUDView::reviewTabs().end());
    Binding<HUDViewModel::Section> selection{[this] { return state_.section; },
                                             [](const HUDViewModel::Section&) {}};
    auto* segmented = new PemmoSegmented<HUDViewModel::Section>(
        options, selection, true,
        [this](const HUDViewModel::Section& section) {
            if (onSelect_) onSelect_(section);
        },
        [this](const HUDViewModel::Section& section, bool selected) -> QWidget* {
            auto* label = new QLabel(HUDViewModel::title(section));
            label->setTextFormat(Qt::PlainText);
            const int size = std::max(int(std::lround(12 * HUDView::textScale(state_.size))), 11);
            label->setFont(readingFont(this, size, selected ? FontWeight::Semibold : FontWeight::Regular));
            return label;
        },
        reviewRow_);
    segmented->setMaximumWidth(260);
    review_ = segmented;
    reviewLayout->addWidget(segmented, 1);
    reviewLayout->addStretch(0);
    outer->addWidget(reviewRow_);
    reviewRow_->hide();

    slide_ = new QVariantAnimation(this);
    slide_->setDuration(180);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QRectF HUDSectionTabs::tabRect(HUDViewModel::Section section) const {
    const HUDSectionTab* selected = tab(section);
    if (!selected) return {};
    return QRectF(QRectF(selected->rect()).translated(selected->mapTo(this, QPoint(0, 0))));
}

bool HUDSectionTabs::isSliding() const {
    return slide_->state() == QAbstractAnimation::Running;
}

QRectF HUDSectionTabs::selectionRect() const {
    const QRectF target = tabRect(state_.section);
    if (!isSliding() || slideFrom_.isEmpty() || target.isEmpty()) return target;
    const qreal t = slide_->currentValue().toReal();
    return QRectF(slideFrom_.x() + (target.x() - slideFrom_.x()) * t, target.y(),
                  slideFrom_.width() + (target.width() - slideFrom_.width()) * t, target.height());
}

HUDSectionTab* HUDSectionTabs::tab(HUDViewModel::Section section) const {
    for (HUDSectionTab* tab : tabs_)
        if (tab->section() == section) return tab;
    return nullptr;
}

void HUDSectionTabs::setState(const State& state) {
    if (applied_ && state == state_) return;
    const bool sizeChanged = !applied_ || state.size != state_.size;
    // A newly chosen tab: the fill slides over from where it is, unless Reduce Motion is on.
    if (applied_ && state.section != state_.section && !state.review && !state_.review && isVisible()) {
        slideFrom_ = selectionRect();
        slide_->stop();
        if (!ViewEnvironment::of(this).reduceMotion() && !slideFrom_.isEmpty()) slide_->start();
    }
    state_ = state;
    applied_ = true;
    live_->setVisible(!state.review);
    reviewRow_->setVisible(state.review);
    for (HUDSectionTab* tab : tabs_) {
        tab->setSelectedTab(tab->section() == state.section);
        tab->setCompact(state.size == HUDPrefs::Size::compact);
        tab->setBadge(tab->section() == HUDViewModel::Section::now ? HUDView::nowBadge(state.waitingCues) : std::nullopt);
        tab->setDot(tab->section() == HUDViewModel::Section::people && state.nameSuggestion);
        if (sizeChanged) tab->updateGeometry();
    }
    review_->refresh();
    update();
}

void HUDSectionTabs::paintEvent(QPaintEvent*) {
    if (state_.review) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Color::ink().resolve(ViewEnvironment::of(this));
    fill.setAlphaF(0.07);
    const QRectF capsule = QRectF(capsule_->geometry().translated(live_->pos()));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QRectF selection = selectionRect();
    if (selection.isEmpty()) return;
    QColor selected = Color::ink().resolve(ViewEnvironment::of(this));
    selected.setAlphaF(0.13);
    p.setBrush(selected);
    p.drawRoundedRect(selection, selection.height() / 2, selection.height() / 2);
}

} // namespace pemmo
