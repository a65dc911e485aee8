#include "assistant/OruAttachmentChip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "ui/IconButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kChipTextGap = 2;
constexpr qreal kChipSymbolFrame = 28;
constexpr qreal kChipSymbolSize = 16;
constexpr qreal kChipThumbRadius = 6;
constexpr qreal kChipButtonSize = 18;
constexpr qreal kChipFillOpacity = 0.07;

// A rounded rectangle's outline stroked `width` inside `rect`.
void chipStrokeInside(QPainter& p, const QRectF& rect, qreal radius, const QColor& color, qreal width) {
    const qreal inset = width / 2;
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

// The part of `source` that fills `frame`'s aspect ratio, centred.
QRectF chipFillSource(const QSizeF& source, const QSizeF& frame) {
    const qreal scale = std::max(frame.width() / source.width(), frame.height() / source.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    return QRectF(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown);
}

} // namespace

OruAttachmentChip::OruAttachmentChip(OruAttachment attachment, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), attachment_(std::move(attachment)) {
    if (attachment_.thumbnail) thumbnail_ = QImage::fromData(*attachment_.thumbnail);
    // A tooltip guesses rich text like a label does; a file name is shown as it is written.
    setPlainToolTip(this, attachment_.name);
    KitAccessibility::setName(this, attachment_.name);
    KitAccessibility::setDescription(this, detailText(attachment_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (remove) {
        const QString help = L10n::format(L10n::string(QStringLiteral("Remove %@")), {attachment_.name});
        removeButton_ = new IconButton(QStringLiteral("xmark"), Color::textPrimary(), std::nullopt, kChipButtonSize,
                                       help, std::move(remove), this);
    }
}

QString OruAttachmentChip::sizeText(qint64 bytes) {
    return QLocale(L10n::language()).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString OruAttachmentChip::detailText(const OruAttachment& attachment) {
    const QString size = sizeText(attachment.size);
    if (attachment.kind != u"pptx" || attachment.slideCount <= 0) return size;
    const QString slides = L10n::format(L10n::string(QStringLiteral("%lld slides")),
                                        {QLocale(L10n::language()).toString(attachment.slideCount)});
    return slides + QStringLiteral(" · ") + size;
}

OruAttachmentChip::InkOpacities OruAttachmentChip::inkOpacities(bool increaseContrast) {
    return increaseContrast ? InkOpacities{0.52, 0.90} : InkOpacities{0.18, 0.76};
}

QFont OruAttachmentChip::nameFont() const { return readingFont(this, 11, FontWeight::Medium); }
QFont OruAttachmentChip::detailFont() const { return readingFont(this, 11, FontWeight::Regular); }

QSizeF OruAttachmentChip::leadingSize() const {
    if (!showsThumbnail()) return QSizeF(kChipSymbolFrame, kChipSymbolSize);
    return attachment_.kind == u"pptx" ? QSizeF(52, 30) : QSizeF(34, 34);
}

int OruAttachmentChip::textColumnWidth() const {
    const qreal natural = std::max(QFontMetricsF(nameFont()).horizontalAdvance(attachment_.name),
                                   QFontMetricsF(detailFont()).horizontalAdvance(detailText(attachment_)));
    return std::min(kTextColumnMax, int(std::ceil(natural)));
}

QString OruAttachmentChip::displayedName() const {
    return QFontMetrics(nameFont()).elidedText(attachment_.name, Qt::ElideMiddle, textColumnWidth());
}

qreal OruAttachmentChip::textColumnHeight() const {
    return QFontMetricsF(nameFont()).height() + kChipTextGap + QFontMetricsF(detailFont()).height();
}

QSize OruAttachmentChip::sizeHint() const {
    const QSizeF leading = leadingSize();
    qreal width = kMargin + leading.width() + kSpacing + textColumnWidth() + kMargin;
    if (removeButton_) width += kSpacing + kChipButtonSize;
    const qreal height = kMargin + std::max({leading.height(), textColumnHeight(), kChipButtonSize}) + kMargin;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void OruAttachmentChip::placeButton() {
    if (!removeButton_) return;
    // The button's target is larger than its disc; the disc sits at the trailing margin and the
    // target is clipped by the chip.
    const QSize target = removeButton_->sizeHint();
    const qreal discCentreX = width() - kMargin - kChipButtonSize / 2;
    removeButton_->setGeometry(int(std::round(discCentreX - target.width() / 2.0)),
                               int(std::round((height() - target.height()) / 2.0)), target.width(), target.height());
}

void OruAttachmentChip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButton();
}

void OruAttachmentChip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

void OruAttachmentChip::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const InkOpacities ink = inkOpacities(env.increaseContrast());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());

    p.setPen(Qt::NoPen);
    p.setBrush(Color::ink().opacity(kChipFillOpacity).resolve(env));
    p.drawRoundedRect(bounds, kCornerRadius, kCornerRadius);
    chipStrokeInside(p, bounds, kCornerRadius, Color::ink().opacity(ink.border).resolve(env), 1);

    const QSizeF leading = leadingSize();
    const qreal cy = bounds.center().y();
    const QRectF lead(kMargin, cy - leading.height() / 2, leading.width(), leading.height());
    if (showsThumbnail()) {
        QPainterPath clip;
        clip.addRoundedRect(lead, kChipThumbRadius, kChipThumbRadius);
        p.save();
        p.setClipPath(clip);
        p.drawImage(lead, thumbnail_, chipFillSource(QSizeF(thumbnail_.size()), lead.size()));
        p.restore();
        chipStrokeInside(p, lead, kChipThumbRadius, Color::ink().opacity(ink.border).resolve(env), 0.5);
    } else {
        const QRectF symbolRect(lead.center().x() - kChipSymbolSize / 2, cy - kChipSymbolSize / 2, kChipSymbolSize,
                                kChipSymbolSize);
        Symbols::paint(p, symbolRect, attachment_.symbol(), FontWeight::Regular, Color::themeAccent().resolve(env));
    }

    const qreal textX = lead.right() + kSpacing;
    const QFont nf = nameFont();
    const QFont df = detailFont();
    const QFontMetricsF nameMetrics(nf);
    const qreal top = cy - textColumnHeight() / 2;
    p.setFont(nf);
    p.setPen(Color::textPrimary().resolve(env));
    p.drawText(QPointF(textX, top + nameMetrics.ascent()), displayedName());
    p.setFont(df);
    p.setPen(Color::ink().opacity(ink.detail).resolve(env));
    const QFontMetricsF detailMetrics(df);
    const QString detail =
        detailMetrics.elidedText(detailText(attachment_), Qt::ElideRight, textColumnWidth());
    p.drawText(QPointF(textX, top + nameMetrics.height() + kChipTextGap + detailMetrics.ascent()), detail);
}

} // namespace pemmo
