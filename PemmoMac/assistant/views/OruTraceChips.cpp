#include "assistant/views/OruTraceChips.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "assistant/AssistantTools.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "assistant/views/OruPersonaChip.h"
#include "foundation/L10n.h"
#include "ui/FlowLayout.h"
#include "ui/ReadingPreferences.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kTracePadX = 8;
constexpr qreal kTracePadY = 3;
constexpr qreal kTraceSpacing = 4;

QColor traceAccent(const QWidget* widget) {
    const ThemePalette& palette = ThemePalette::current();
    return Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(widget);
}
} // namespace

OruTraceChip::OruTraceChip(OruTraceStep::Group group, qreal size, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPlainToolTip(this, group_.detail.value_or(label()));
    KitAccessibility::setName(this, label());
}

QString OruTraceChip::label() const {
    return assistantToolLabel(group_.step.label);
}

QString OruTraceChip::suffix() const {
    if (group_.count >= 2)
        return L10n::format(L10n::string(QStringLiteral("×%lld")), {QString::number(group_.count)});
    if (group_.detail) return QStringLiteral("· ") + *group_.detail;
    return {};
}

QFont OruTraceChip::textFont() const {
    return readingFont(this, std::max(11, int(std::round(size_ - 2))), FontWeight::Medium);
}

QSize OruTraceChip::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    const qreal glyph = size_ - 4;
    qreal w = kTracePadX * 2 + glyph + kTraceSpacing + metrics.horizontalAdvance(label());
    if (!suffix().isEmpty()) w += kTraceSpacing + metrics.horizontalAdvance(suffix());
    const qreal h = kTracePadY * 2 + std::max(glyph, metrics.height());
    return QSize(std::min(kMaxWidth, int(std::ceil(w))), int(std::ceil(h)));
}

void OruTraceChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    OruChipLook::paintCapsule(p, QRectF(rect()), this);
    const qreal glyph = size_ - 4;
    const QRectF glyphRect(kTracePadX, (height() - glyph) / 2, glyph, glyph);
    const QString symbol = assistantToolSymbol(group_.step.tool);
    if (SymbolIcon::drawsSignalBars(symbol)) SignalIcon::paintBars(p, glyphRect, traceAccent(this), std::nullopt);
    else Symbols::paint(p, glyphRect, symbol, FontWeight::Semibold, traceAccent(this));
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const QColor ink = OruChipLook::text(this);
    qreal x = glyphRect.right() + kTraceSpacing;
    const qreal right = width() - kTracePadX;
    const QString label = metrics.elidedText(this->label(), Qt::ElideRight, right - x);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += metrics.horizontalAdvance(label) + kTraceSpacing;
    const QString suffix = this->suffix();
    if (!suffix.isEmpty() && x < right) {
        QColor faded = ink;
        faded.setAlphaF(faded.alphaF() * (group_.count >= 2 ? 0.7 : 0.6));
        p.setPen(faded);
        p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(suffix, Qt::ElideRight, right - x));
    }
}

OruTraceChips::OruTraceChips(std::vector<OruTraceStep> steps, qreal size, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)) {
    setAttribute(Qt::WA_TranslucentBackground);
    const auto groups = OruTraceStep::groups(steps_);
    if (groups.empty()) {
        setFixedSize(0, 0);
        setVisible(false);
        return;
    }
    KitAccessibility::setName(this, L10n::string(QStringLiteral("What Oru did")));
    auto* flow = new FlowLayout(5, this);
    auto* glyph = new SignalIcon(size - 2, false, false);
    glyph->setForeground(traceAccent(this));
    glyph->setFixedHeight(int(std::round(size + 8)));
    flow->addWidget(glyph);
    for (const auto& group : groups) flow->addWidget(new OruTraceChip(group, size));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<OruTraceChip*> OruTraceChips::chips() const {
    return findChildren<OruTraceChip*>();
}

} // namespace pemmo
