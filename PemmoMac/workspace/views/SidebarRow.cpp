#include "workspace/views/SidebarRow.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "ui/DesktopLinks.h"
#include "ui/KitDrawing.h"
#include "ui/OruOrbView.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

constexpr qreal kSidebarRowSpacing = 9;
constexpr qreal kSidebarRowIconWidth = 20;
constexpr qreal kSidebarRowMinHeight = 30;

} // namespace

void copyLink(const QUrl& url) {
    copyPlainText(url.toString(QUrl::FullyEncoded));
}

SidebarRow::SidebarRow(const QString& title, const QString& symbol, bool orb, bool selected, const ThemePalette& palette,
                       std::optional<QUrl> link, std::function<void()> onNewWindow, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent), title_(title), symbol_(symbol), selected_(selected), palette_(palette),
      link_(std::move(link)), onNewWindow_(std::move(onNewWindow)), action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setPlainToolTip(this, title_);
    KitAccessibility::setName(this, title_);
    // Assistive technology reads the current place as checked; a click never toggles it.
    setCheckable(true);
    setChecked(selected_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (orb) {
        orbView_ = new OruOrbView(PulseState::calm, 18, true, std::nullopt, this);
        orbView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void SidebarRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setChecked(selected);
    update();
}

void SidebarRow::setPalette(const ThemePalette& palette) {
    if (palette_ == palette) return;
    palette_ = palette;
    update();
}

void SidebarRow::setLink(std::optional<QUrl> link) {
    link_ = std::move(link);
}

qreal SidebarRow::highlightOpacity() const {
    if (selected_) return 0.1;
    return hovering_ ? 0.055 : 0.0;
}

QFont SidebarRow::titleFont() const {
    return readingFont(this, 13, selected_ ? FontWeight::Semibold : FontWeight::Regular);
}

qreal SidebarRow::verticalPadding() const {
    return ViewEnvironment::of(this).readingDensity() == ReadingDensity::Compact ? 5 : 9;
}

QRectF SidebarRow::titleRect(qreal width) const {
    const qreal left = 9 + kSidebarRowIconWidth + kSidebarRowSpacing;
    const qreal available = std::max<qreal>(1, width - left - 9);
    const QFontMetricsF metrics(titleFont());
    // At most two lines.
    const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, available, 1e6), Qt::TextWordWrap, title_);
    const qreal height = std::min(wrapped.height(), 2 * metrics.lineSpacing());
    return QRectF(left, 0, available, std::ceil(height));
}

int SidebarRow::heightForWidth(int width) const {
    const qreal content = std::max<qreal>(titleRect(width).height(), 20);
    return int(std::ceil(std::max(kSidebarRowMinHeight, content + 2 * verticalPadding())));
}

QSize SidebarRow::sizeHint() const {
    const int width = 204;
    return QSize(width, heightForWidth(width));
}

QSize SidebarRow::minimumSizeHint() const {
    return QSize(60, int(kSidebarRowMinHeight));
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const QRectF bounds = rect();
    if (const qreal opacity = highlightOpacity(); opacity > 0) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, 8, 8);
        p.fillPath(shape, Kit::withOpacity(Color::ink().resolve(env), opacity));
    }
    const QColor accent = Color::themeAccent(palette_.primaryHex, palette_.secondaryHex).resolve(env);
    const QColor iconColour = selected_ ? accent : Color::labelSecondary().resolve(env);
    const QRectF iconFrame(9, 0, kSidebarRowIconWidth, height());
    if (orbView_) {
        orbView_->move(int(iconFrame.center().x() - 9), int(iconFrame.center().y() - 9));
    } else {
        const QRectF glyph(iconFrame.center().x() - 8, iconFrame.center().y() - 8, 16, 16);
        Symbols::paint(p, glyph.adjusted(1.5, 1.5, -1.5, -1.5), symbol_, selected_ ? FontWeight::Semibold : FontWeight::Regular,
                       iconColour);
    }
    QRectF text = titleRect(width());
    text.moveTop((height() - text.height()) / 2);
    p.setFont(titleFont());
    p.setPen(Color::textPrimary().resolve(env));
    p.setClipRect(text.adjusted(0, 0, 0, 1));
    p.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title_);
}

void SidebarRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // At once, without animation.
    hovering_ = true;
    update();
}

void SidebarRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovering_ = false;
    update();
}

QMenu* SidebarRow::buildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<SidebarRow> self(this);
    menu->addAction(literalText(L10n::format(L10n::string(QStringLiteral("Open %@")), {title_})), [self] {
        if (self && self->action_) self->action_();
    });
    menu->addAction(literalText(L10n::string(QStringLiteral("Open in new window"))), [self] {
        if (self && self->onNewWindow_) self->onNewWindow_();
    });
    if (link_) {
        const QUrl url = *link_;
        menu->addSeparator();
        menu->addAction(literalText(L10n::string(QStringLiteral("Copy link"))), [url] { copyLink(url); });
        menu->addAction(literalText(L10n::string(QStringLiteral("Open in browser"))), [url] { openInBrowser(url); });
    }
    return menu;
}

void SidebarRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace pemmo
