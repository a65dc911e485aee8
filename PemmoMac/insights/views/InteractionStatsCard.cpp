#include "insights/views/InteractionStatsCard.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/L10n.h"
#include "insights/views/InsightsText.h"
#include "ui/Glass.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

constexpr qreal kTilePadding = 10;
constexpr qreal kTileRadius = 12;
constexpr qreal kStatDot = 6;

QColor statStateColor(const QWidget* widget, bool healthy) {
    return (healthy ? Color::success() : Color::warning()).resolve(widget);
}

// `font` made smaller, down to `floor` of its size, until `text` fits `width`.
QFont statFitFont(QFont font, const QString& text, qreal width, qreal floor) {
    const qreal size = font.pointSizeF();
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > width && natural > 0) font.setPointSizeF(size * std::max(floor, width / natural));
    return font;
}

} // namespace

// ---- Tile

InteractionStatTile::InteractionStatTile(InteractionStats::Tile tile, qreal readingSize, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), tile_(tile), readingSize_(readingSize), prefs_(&prefs) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(InteractionStats::explanation(tile_.kind));
    KitAccessibility::setName(this, spokenLabel());
    KitAccessibility::setDescription(this, InteractionStats::explanation(tile_.kind));
    connect(&prefs, &HUDPrefs::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QString InteractionStatTile::spokenLabel() const {
    return InteractionStats::title(tile_.kind) + QStringLiteral(": ") + InteractionStats::valueText(tile_.kind, tile_.value) +
           QStringLiteral(". ") + InteractionStats::rangeLabel(tile_.kind, tile_.value);
}

qreal InteractionStatTile::barWidth(double value, qreal trackWidth) {
    const double fraction = std::clamp(std::isnan(value) ? 0.0 : value / 10.0, 0.0, 1.0);
    return std::max<qreal>(4, trackWidth * fraction);
}

QFont InteractionStatTile::titleFont() const {
    return readingFont(this, InteractionStatsCard::smallTextSize(prefs_ ? prefs_->size() : HUDPrefs::Size::regular),
                       FontWeight::Medium);
}

QFont InteractionStatTile::valueFont() const {
    QFont font = QApplication::font();
    font.setPointSizeF(readingSize_ + 4);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize InteractionStatTile::sizeHint() const {
    const qreal title = QFontMetricsF(titleFont()).height();
    const qreal value = QFontMetricsF(valueFont()).height();
    const qreal bar = tile_.kind == InteractionStats::Kind::interactivity ? 2 + 4 : 0;
    const qreal width = kTilePadding * 2 + std::max(QFontMetricsF(titleFont()).horizontalAdvance(InteractionStats::title(tile_.kind)) + kStatDot + 6,
                                                    numericTextWidth(InteractionStats::valueText(tile_.kind, tile_.value), valueFont()));
    return QSize(int(std::ceil(width)), int(std::ceil(kTilePadding * 2 + title + 4 + value + bar)));
}

QSize InteractionStatTile::minimumSizeHint() const {
    return QSize(60, sizeHint().height());
}

void InteractionStatTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    painter.fillPath(shape, Color::ink().opacity(0.05).resolve(this));
    painter.setPen(QPen(Color::ink().opacity(0.08).resolve(this), 1));
    painter.drawPath(shape);

    const QRectF content = bounds.adjusted(kTilePadding, kTilePadding, -kTilePadding, -kTilePadding);
    const QColor state = statStateColor(this, healthy());
    const QString title = InteractionStats::title(tile_.kind);
    const qreal titleWidth = content.width() - kStatDot - 6;
    const QFont titleFace = statFitFont(titleFont(), title, titleWidth, 0.85);
    const QFontMetricsF titleMetrics(titleFace);
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(state);
    painter.drawEllipse(QRectF(content.left(), content.top() + (titleHeight - kStatDot) / 2, kStatDot, kStatDot));
    painter.setFont(titleFace);
    painter.setPen(insightsInk(this, 0.9, 0.76));
    painter.drawText(QRectF(content.left() + kStatDot + 6, content.top(), titleWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));

    const QString value = InteractionStats::valueText(tile_.kind, tile_.value);
    QFont valueFace = valueFont();
    const qreal natural = numericTextWidth(value, valueFace);
    if (natural > content.width() && natural > 0)
        valueFace.setPointSizeF(valueFace.pointSizeF() * std::max(0.8, content.width() / natural));
    const QFontMetricsF valueMetrics(valueFont());
    const qreal valueTop = content.top() + titleHeight + 4;
    painter.setPen(Color::textPrimary().resolve(this));
    painter.save();
    painter.setClipRect(QRectF(content.left(), valueTop, content.width(), valueMetrics.height()));
    drawNumericText(painter, QPointF(content.left(), valueTop + valueMetrics.ascent()), value, valueFace);
    painter.restore();

    if (tile_.kind == InteractionStats::Kind::interactivity) {
        const QRectF track(content.left(), valueTop + valueMetrics.height() + 2, content.width(), 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::ink().opacity(0.12).resolve(this));
        painter.drawRoundedRect(track, 2, 2);
        painter.setBrush(state);
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(barWidth(tile_.value, track.width()), 4)), 2, 2);
    }
}

// ---- Card

int InteractionStatsCard::smallTextSize(HUDPrefs::Size size) {
    double base = 11;
    switch (size) {
    case HUDPrefs::Size::compact: base = 9.02; break;
    case HUDPrefs::Size::regular: base = 11; break;
    case HUDPrefs::Size::large: base = 14.85; break;
    }
    return std::max(11, static_cast<int>(std::round(base)));
}

InteractionStatsCard::InteractionStatsCard(InteractionStats stats, qreal readingSize, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), stats_(std::move(stats)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    header_ = new HUDSectionLabel(L10n::string(QStringLiteral("How the conversation moved")), QStringLiteral("arrow.left.arrow.right"),
                                  Color::fromHex(ThemePalette::current().primaryHex));
    column->addWidget(header_, 0, Qt::AlignLeft);

    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(8);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    for (qsizetype i = 0; i < stats_.tiles.size(); ++i) {
        auto* tile = new InteractionStatTile(stats_.tiles[i], readingSize, prefs);
        tiles_.append(tile);
        grid_->addWidget(new GlassPlate(tile, 12, 0, std::nullopt, prefs), int(i / 2), int(i % 2));
    }
    column->addLayout(grid_);

    const auto smallSize = [&prefs] { return qreal(smallTextSize(prefs.size())); };
    const auto legendInk = [](const QWidget* w) { return insightsInk(w, 0.82, 0.65); };
    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    auto* healthy = new InsightsText(L10n::string(QStringLiteral("In the healthy range")), smallSize, FontWeight::Medium, legendInk);
    healthy->setDot([](const QWidget* w) { return Color::success().resolve(w); }, 6, 5);
    auto* outside = new InsightsText(L10n::string(QStringLiteral("Outside the healthy range")), smallSize, FontWeight::Medium, legendInk);
    outside->setDot([](const QWidget* w) { return Color::warning().resolve(w); }, 6, 5);
    // The legend keeps its words; the caption gives way first when the card is narrow.
    healthy->setMinimumWidth(healthy->sizeHint().width());
    outside->setMinimumWidth(outside->sizeHint().width());
    footer->addWidget(healthy);
    footer->addWidget(outside);
    footer->addStretch(1);
    footer->addWidget(new InsightsText(L10n::string(QStringLiteral("Measured from the transcript")), smallSize, FontWeight::Medium, legendInk));
    column->addLayout(footer);
    column->addStretch(1);
    connect(&prefs, &HUDPrefs::changed, this, [this] {
        for (InsightsText* text : findChildren<InsightsText*>()) text->updateGeometry();
        update();
    });
}

InteractionStatTile* InteractionStatsCard::tileAt(int row, int column) const {
    QLayoutItem* item = grid_->itemAtPosition(row, column);
    auto* plate = item ? qobject_cast<GlassPlate*>(item->widget()) : nullptr;
    return plate ? qobject_cast<InteractionStatTile*>(plate->content()) : nullptr;
}

int InteractionStatsCard::rowCount() const {
    return int((stats_.tiles.size() + 1) / 2);
}

} // namespace pemmo
