#include "workspace/views/RecentRow.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "foundation/Formatting.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "foundation/L10n.h"
#include "ui/DesktopLinks.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "workspace/views/SidebarRow.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

constexpr qreal kRecentTile = 26;
constexpr qreal kRecentSpacing = 9;
constexpr qreal kRecentRemoveSide = 16;

// The hover highlight's own curve: a short ease-out.
const AnimationCurve& recentHoverCurve() {
    static const AnimationCurve curve{QEasingCurve(QEasingCurve::OutCubic), 120};
    return curve;
}

// The small round "xmark" button over the row's trailing edge.
class RecentRemoveButton final : public QAbstractButton {
public:
    explicit RecentRemoveButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(int(kRecentRemoveSide), int(kRecentRemoveSide));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }
    AnimatedValue* fade = new AnimatedValue(this, 0);

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(fade->value());
        const ViewEnvironment& env = ViewEnvironment::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::withOpacity(Color::ink().resolve(env), 0.08));
        p.drawEllipse(QRectF(rect()));
        Symbols::paint(p, QRectF(rect()).adjusted(4, 4, -4, -4), QStringLiteral("xmark"), FontWeight::Semibold,
                       Color::labelSecondary().resolve(env));
    }
};

} // namespace

QString RecentRow::relativeTime(const QDateTime& visit, const QDateTime& now) {
    const qint64 seconds = std::max<qint64>(0, visit.secsTo(now));
    if (seconds < 60) return L10n::string(QStringLiteral("Just now"));
    if (seconds < 3600) return L10n::format(L10n::string(QStringLiteral("%lldm")), {QString::number(seconds / 60)});
    if (seconds < 86400) return L10n::format(L10n::string(QStringLiteral("%lldh")), {QString::number(seconds / 3600)});
    if (seconds < 604800) return L10n::format(L10n::string(QStringLiteral("%lldd")), {QString::number(seconds / 86400)});
    return formatMonthDay(visit);
}

QString RecentRow::displayTitle(const WorkspaceNavigation::Recent& recent) {
    if (recent.title) return *recent.title;
    if (recent.record) return L10n::string(*recent.record);
    return L10n::string(recent.section);
}

QString RecentRow::subtitle(const WorkspaceNavigation::Recent& recent, const QDateTime& now) {
    const QString rel = relativeTime(recent.visitedAt, now);
    const QString section = L10n::string(recent.section);
    if (displayTitle(recent) == section) return rel;
    return section + QStringLiteral(" \u00B7 ") + rel;
}

QString RecentRow::toolTipFor(const WorkspaceNavigation::Recent& recent) {
    const QString section = L10n::string(recent.section);
    if (recent.title) return *recent.title + QStringLiteral(" \u2014 ") + section;
    return section;
}

RecentRow::RecentRow(WorkspaceNavigation::Recent recent, QDateTime now, bool selected, const ThemePalette& palette,
                     std::optional<QUrl> link, Actions actions, QWidget* parent)
    : QAbstractButton(parent), recent_(std::move(recent)), now_(std::move(now)), selected_(selected), palette_(palette),
      link_(std::move(link)), actions_(std::move(actions)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hover_ = new AnimatedValue(this, 0);
    entry_ = new AnimatedValue(this, 1);
    auto* remove = new RecentRemoveButton(this);
    reveal_ = remove->fade;
    remove->setToolTip(L10n::string(QStringLiteral("Remove from Recent")));
    KitAccessibility::setName(remove, L10n::string(QStringLiteral("Remove from Recent")));
    remove->hide();
    remove_ = remove;
    reveal_->onSettled = [this, remove] {
        // The button exists only while the pointer is over the row.
        if (!hovering_) remove->hide();
    };
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onRemove) actions_.onRemove();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (actions_.onOpen) actions_.onOpen();
    });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        updateGeometry();
        update();
    });
    refreshTexts();
}

RecentRow::~RecentRow() = default;

void RecentRow::update(WorkspaceNavigation::Recent recent, bool selected, const ThemePalette& palette,
                       std::optional<QUrl> link) {
    recent_ = std::move(recent);
    selected_ = selected;
    palette_ = palette;
    link_ = std::move(link);
    refreshTexts();
    update();
}

void RecentRow::setNow(const QDateTime& now) {
    if (now_ == now) return;
    now_ = now;
    refreshTexts();
    update();
}

void RecentRow::refreshTexts() {
    setPlainToolTip(this, toolTipFor(recent_));
    KitAccessibility::setName(this, displayTitle(recent_) + QStringLiteral(", ") + subtitle(recent_, now_));
}

bool RecentRow::reduceMotion() const {
    return ViewEnvironment::of(this).reduceMotion();
}

void RecentRow::appear() {
    entry_->jumpTo(0);
    entry_->animateTo(1, Animation::quick(), reduceMotion());
}

void RecentRow::leave(std::function<void()> done) {
    setEnabled(false);
    entry_->onSettled = [this, done = std::move(done)] {
        if (entry_->value() <= 0 && done) done();
    };
    entry_->animateTo(0, Animation::quick(), reduceMotion());
}

qreal RecentRow::highlightOpacity() const {
    if (selected_) return 0.1;
    return 0.055 * hover_->value();
}

qreal RecentRow::verticalPadding() const {
    return ViewEnvironment::of(this).readingDensity() == ReadingDensity::Compact ? 5 : 9;
}

QSize RecentRow::sizeHint() const {
    const QFontMetricsF title(readingFont(this, 12, FontWeight::Semibold));
    const QFontMetricsF sub(readingFont(this, 11, FontWeight::Regular));
    const qreal text = title.height() + 1 + sub.height();
    return QSize(204, int(std::ceil(std::max(kRecentTile, text) + 2 * verticalPadding())));
}

QSize RecentRow::minimumSizeHint() const {
    return QSize(60, sizeHint().height());
}

void RecentRow::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    hover_->animateTo(hovering ? 1 : 0, recentHoverCurve(), reduceMotion());
    if (hovering) remove_->show();
    reveal_->animateTo(hovering ? 1 : 0, Animation::quick(), reduceMotion());
    update();
}

void RecentRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void RecentRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void RecentRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    remove_->move(int(width() - 8 - kRecentRemoveSide), int((height() - kRecentRemoveSide) / 2));
}

void RecentRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const qreal entry = entry_->value();
    p.setOpacity(entry);
    // Entering rows slide in from the leading edge, unless motion is reduced.
    if (!reduceMotion()) p.translate(-12 * (1 - entry), 0);

    const QRectF bounds = rect();
    const QColor ink = Color::ink().resolve(env);
    if (const qreal opacity = highlightOpacity(); opacity > 0) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, 8, 8);
        p.fillPath(shape, Kit::withOpacity(ink, opacity));
    }
    // The symbol's tile.
    const QRectF tile(7, (height() - kRecentTile) / 2, kRecentTile, kRecentTile);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 8, 8);
    const QColor tileFill = selected_ ? Kit::withOpacity(Color::fromHex(palette_.primaryHex), 0.18)
                                      : Kit::withOpacity(ink, 0.055 + (0.08 - 0.055) * hover_->value());
    p.fillPath(tileShape, tileFill);
    const QColor accent = Color::themeAccent(palette_.primaryHex, palette_.secondaryHex).resolve(env);
    Symbols::paint(p, QRectF(tile.center() - QPointF(6.5, 6.5), QSizeF(13, 13)), recent_.symbol, FontWeight::Medium,
                   selected_ ? accent : Color::labelSecondary().resolve(env));

    // Title and subtitle, one line each, cut at the tail.
    const qreal left = tile.right() + kRecentSpacing;
    const qreal trailing = hovering_ ? 22 + 7 : 7;
    const qreal available = std::max<qreal>(1, width() - left - trailing);
    const QFont titleFont = readingFont(this, 12, selected_ ? FontWeight::Semibold : FontWeight::Medium);
    const QFont subFont = readingFont(this, 11, FontWeight::Regular);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subMetrics(subFont);
    const qreal block = titleMetrics.height() + 1 + subMetrics.height();
    const qreal top = (height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(Color::textPrimary().resolve(env));
    p.drawText(QRectF(left, top, available, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(displayTitle(recent_), Qt::ElideRight, available));
    p.setFont(subFont);
    p.setPen(Color::labelSecondary().resolve(env));
    p.drawText(QRectF(left, top + titleMetrics.height() + 1, available, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               subMetrics.elidedText(subtitle(recent_, now_), Qt::ElideRight, available));
}

QMenu* RecentRow::buildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<RecentRow> self(this);
    auto run = [self](std::function<void()> RecentRow::Actions::*hook) {
        return [self, hook] {
            if (self && self->actions_.*hook) (self->actions_.*hook)();
        };
    };
    menu->addAction(literalText(L10n::format(L10n::string(QStringLiteral("Open %@")), {displayTitle(recent_)})), run(&Actions::onOpen));
    menu->addAction(literalText(L10n::string(QStringLiteral("Open in new window"))), run(&Actions::onNewWindow));
    if (link_) {
        const QUrl url = *link_;
        menu->addAction(literalText(L10n::string(QStringLiteral("Copy link"))), [url] { copyLink(url); });
        menu->addAction(literalText(L10n::string(QStringLiteral("Open in browser"))), [url] { openInBrowser(url); });
    }
    menu->addSeparator();
    menu->addAction(literalText(L10n::string(QStringLiteral("Remove from Recent"))), run(&Actions::onRemove));
    menu->addAction(literalText(L10n::string(QStringLiteral("Clear recent pages"))), run(&Actions::onClearAll));
    return menu;
}

void RecentRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void RecentRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        if (actions_.onRemove) actions_.onRemove();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace pemmo
