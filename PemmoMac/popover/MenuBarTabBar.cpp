#include "popover/MenuBarTabBar.h"

#include "ui/KitAccessibility.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "companion/CompanionActivityStore.h"
#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarKit.h"
#include "popover/MenuBarRules.h"
#include "popover/MenuBarView.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "pulse/PulseService.h"
#include "ui/CompanionCard.h"
#include "ui/KitDrawing.h"
#include "ui/OruOrbView.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The live dot or a count capsule beside a tab's icon.
class TabBadgeMark final : public QWidget {
public:
    explicit TabBadgeMark(QWidget* parent) : QWidget(parent) { hide(); }

    void display(const MenuBarRules::TabBadge& badge) {
        if (displayed_ && badge == badge_) return;
        displayed_ = true;
        badge_ = badge;
        text_ = badge.kind == MenuBarRules::TabBadge::Kind::Count ? MenuBarView::countBadgeText(badge.count) : QString();
        setVisible(badge.kind != MenuBarRules::TabBadge::Kind::None);
        updateGeometry();
        update();
    }
    QString text() const {
        if (badge_.kind == MenuBarRules::TabBadge::Kind::LiveDot) return QStringLiteral("•");
        return text_;
    }

    QSize sizeHint() const override {
        if (badge_.kind == MenuBarRules::TabBadge::Kind::LiveDot) return {5, 5};
        const QFontMetricsF metrics(badgeFont());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text_) + 10)), int(std::ceil(metrics.height() + 3)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (badge_.kind == MenuBarRules::TabBadge::Kind::LiveDot) {
            p.setBrush(Color::liveRed());
            p.drawEllipse(QRectF(rect()).adjusted(0, 0, 0, 0));
            return;
        }
        const quint32 primary = ThemePalette::current().primaryHex;
        p.setBrush(Color::fromHex(primary));
        p.drawPath(Kit::capsule(QRectF(rect())));
        p.setPen(Color::fromHex(contrastingTextHex(primary)));
        p.setFont(badgeFont());
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QFont badgeFont() const {
        return readingFont(this, 10, FontWeight::Semibold);
    }

    MenuBarRules::TabBadge badge_;
    bool displayed_ = false;
    QString text_;
};

QString tabSymbol(const QString& id) {
    if (id == MenuBarRules::kMeetingsTab) return QStringLiteral("sun.max");
    if (id == MenuBarRules::kTasksTab) return QStringLiteral("checkmark.circle");
    return QStringLiteral("tray");
}

} // namespace

MenuBarTabBar::MenuBarTabBar(MenuBarContext& context, std::function<void(const QString&)> select, QWidget* parent)
    : QWidget(parent), context_(context), select_(std::move(select)), left_(new AnimatedValue(this, 0)),
      right_(new AnimatedValue(this, 0)) {
    setObjectName(QStringLiteral("tabStrip"));
    KitAccessibility::setRole(this, QAccessible::PageTabList);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(4);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    MenuBarServices& s = context_.services;
    // A closed popover's strip catches up when it shows again.
    const auto changed = [this] {
        if (!deferred_.deferWhileHidden()) refresh();
    };
    connect(&s.workspace, &WorkspaceCompanion::changed, this, changed);
    connect(&s.pulse, &PulseService::changed, this, changed);
    connect(&s.recorder, &RecordingCoordinator::changed, this, changed);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

PemmoButton* MenuBarTabBar::button(const QString& id) const {
    const int i = ids_.indexOf(id);
    return i < 0 ? nullptr : buttons_[i];
}

QString MenuBarTabBar::badgeText(const QString& id) const {
    const int i = ids_.indexOf(id);
    if (i < 0 || !badges_[i]->isVisibleTo(this)) return {};
    return static_cast<TabBadgeMark*>(badges_[i])->text();
}

void MenuBarTabBar::rebuild() {
    for (PemmoButton* b : std::as_const(buttons_)) b->deleteLater();
    buttons_.clear();
    titles_.clear();
    badges_.clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (row->count() > 0) delete row->takeAt(0);
    MenuBarServices& s = context_.services;
    for (int n = 0; n < ids_.size(); ++n) {
        const QString id = ids_[n];
        auto* label = new QWidget;
        auto* column = new QVBoxLayout(label);
        column->setContentsMargins(4, 5, 4, 5);
        column->setSpacing(3);
        auto* iconRow = new QHBoxLayout;
        iconRow->setSpacing(4);
        iconRow->addStretch(1);
        if (id == MenuBarRules::kOruTab) {
            auto* orb = new OruOrbView(s.pulse.state(), 18);
            orb->setObjectName(QStringLiteral("orb"));
            iconRow->addWidget(orb);
        } else {
            iconRow->addWidget(new SymbolIcon(tabSymbol(id), 15, FontWeight::Medium));
        }
        auto* badge = new TabBadgeMark(label);
        iconRow->addWidget(badge, 0, Qt::AlignVCenter);
        iconRow->addStretch(1);
        auto* iconHolder = new QWidget;
        iconHolder->setFixedHeight(19);
        iconHolder->setLayout(iconRow);
        iconRow->setContentsMargins(0, 0, 0, 0);
        column->addWidget(iconHolder);
        const QString title = MenuBarView::tabTitle(id);
        auto* titleLabel = new PopoverLabel(title, 12, FontWeight::Medium, Color::labelSecondary());
        titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        titleLabel->setWordWrap(true);
        titleLabel->setMinimumHeight(28);
        column->addWidget(titleLabel);
        auto* button = new PemmoButton([this, id] { if (select_) select_(id); }, label, this);
        button->setObjectName(id);
        button->setToolTip(MenuBarRules::tabHelp(title, n));
        KitAccessibility::setName(button, title);
        KitAccessibility::setRole(button, QAccessible::PageTab);
        button->setMinimumWidth(44);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(button, 1);
        buttons_.append(button);
        titles_.append(titleLabel);
        badges_.append(badge);
    }
}

void MenuBarTabBar::refresh() {
    deferred_.begin();
    MenuBarServices& s = context_.services;
    const QStringList ids = MenuBarRules::tabIds(s.workspace.student());
    if (ids != ids_) {
        ids_ = ids;
        rebuild();
    }
    const auto phase = s.recorder.phase().kind();
    const int decisions = s.pulse.decisionsWaiting();
    const qint64 unread = s.workspace.unreadCount();
    const QString selected = s.workspace.tab();
    for (int n = 0; n < ids_.size(); ++n) {
        const QString& id = ids_[n];
        const bool on = id == selected;
        titles_[n]->setColor(on ? Color::labelPrimary() : Color::labelSecondary());
        static_cast<TabBadgeMark*>(badges_[n])->display(MenuBarRules::tabBadge(id, phase, decisions, unread));
        const auto value = MenuBarRules::tabBadgeValue(id, phase, decisions, unread);
        KitAccessibility::setDescription(buttons_[n], value.value_or(QString()));
        buttons_[n]->setCheckable(true);
        buttons_[n]->setChecked(on);
        KitAccessibility::setSelected(buttons_[n], on);
        if (id == MenuBarRules::kOruTab)
            if (auto* orb = buttons_[n]->findChild<OruOrbView*>(QStringLiteral("orb"))) orb->setState(s.pulse.state());
    }
    const bool moved = selected != selected_;
    selected_ = selected;
    // Nothing to move (a recording's tick, an unrelated change): nothing repaints.
    if (moved || highlightRect() != highlightTarget()) moveHighlight(moved);
}

void MenuBarTabBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    deferred_.shown();
}

QRectF MenuBarTabBar::highlightTarget() const {
    const int i = ids_.indexOf(selected_);
    if (i < 0) return {};
    return QRectF(buttons_[i]->geometry());
}

QRectF MenuBarTabBar::highlightRect() const {
    const QRectF target = highlightTarget();
    if (target.isNull()) return {};
    return QRectF(QPointF(left_->value(), target.top()), QPointF(right_->value(), target.bottom()));
}

void MenuBarTabBar::moveHighlight(bool animated) {
    const QRectF target = highlightTarget();
    if (target.isNull()) return;
    const bool reduce = ViewEnvironment::of(this).reduceMotion();
    if (animated && left_->value() != right_->value()) {
        left_->animateTo(target.left(), Animation::panelSpring(), reduce);
        right_->animateTo(target.right(), Animation::panelSpring(), reduce);
    } else {
        left_->jumpTo(target.left());
        right_->jumpTo(target.right());
    }
    update();
}

void MenuBarTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    moveHighlight(false);
}

void MenuBarTabBar::hideEvent(QHideEvent* event) {
    picture_.clear();
    QWidget::hideEvent(event);
}

void MenuBarTabBar::paintEvent(QPaintEvent*) {
    // Layouts settle after the first refresh: follow the selected button until a slide runs.
    if (!left_->isRunning() && !right_->isRunning()) {
        const QRectF target = highlightTarget();
        if (!target.isNull() && (left_->value() != target.left() || right_->value() != target.right())) {
            left_->jumpTo(target.left());
            right_->jumpTo(target.right());
        }
    }
    const QColor track = Kit::withOpacity(Color::labelPrimary().resolve(this), 0.06);
    const QColor card = companionCardFill(ViewEnvironment::of(this));
    const QRectF highlight = highlightRect();
    QPainter p(this);
    picture_.draw(p, size(), std::tuple(track.rgba(), card.rgba(), highlight), [&](QPainter& picture) {
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setPen(Qt::NoPen);
        picture.setBrush(track);
        picture.drawPath(Kit::capsule(QRectF(rect())));
        if (highlight.isEmpty()) return;
        const QPainterPath shape = Kit::capsule(highlight);
        Kit::paintShadow(picture, shape, QColor(0, 0, 0, int(255 * 0.1)), 3, QPointF(0, 1));
        picture.setBrush(card);
        picture.drawPath(shape);
    });
}

} // namespace pemmo
