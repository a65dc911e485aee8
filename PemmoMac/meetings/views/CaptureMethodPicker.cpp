#include "meetings/views/CaptureMethodPicker.h"

#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/L10n.h"
#include "meetings/views/AccessibleRole.h"
#include "meetings/views/NotetakerViewColors.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kCaptureOptionSymbolSize = 11;
constexpr qreal kCaptureOptionSpacing = 6;
constexpr qreal kCaptureOptionMinimumScale = 0.8;

} // namespace

// ---- option label

CaptureMethodOptionLabel::CaptureMethodOptionLabel(CaptureMethod method, bool selected, QWidget* parent)
    : QWidget(parent), method_(method), selected_(selected), symbol_(CaptureMethodPicker::optionSymbol(method)),
      text_(CaptureMethodPicker::optionTitle(method)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    KitAccessibility::setName(this, text_);
}

QFont CaptureMethodOptionLabel::textFont() const {
    return readingFont(this, 12, selected_ ? FontWeight::Semibold : FontWeight::Medium);
}

QSize CaptureMethodOptionLabel::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    return QSize(int(std::ceil(kCaptureOptionSymbolSize + kCaptureOptionSpacing + metrics.horizontalAdvance(text_))),
                 int(std::ceil(std::max<qreal>(metrics.height(), kCaptureOptionSymbolSize))));
}

QSize CaptureMethodOptionLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(textFont());
    const qreal text = metrics.horizontalAdvance(text_) * kCaptureOptionMinimumScale;
    return QSize(int(std::ceil(kCaptureOptionSymbolSize + kCaptureOptionSpacing + text)), sizeHint().height());
}

void CaptureMethodOptionLabel::paintEvent(QPaintEvent*) {
    const QColor color = palette().color(QPalette::WindowText);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const qreal natural = metrics.horizontalAdvance(text_);
    const qreal room = std::max<qreal>(0, width() - kCaptureOptionSymbolSize - kCaptureOptionSpacing);
    // Shrink to fit, never below 0.8 of the size (scaled as drawn, so the fit is exact); past that
    // the name is cut with an ellipsis.
    const qreal scale = natural > room && natural > 0 ? std::max(kCaptureOptionMinimumScale, room / natural) : 1.0;
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, room / scale + 0.5);
    const qreal textWidth = metrics.horizontalAdvance(shown) * scale;
    const qreal total = kCaptureOptionSymbolSize + kCaptureOptionSpacing + textWidth;
    const qreal x = std::max<qreal>(0, (width() - total) / 2);
    const qreal midY = height() / 2.0;
    Symbols::paint(p, QRectF(x, midY - kCaptureOptionSymbolSize / 2, kCaptureOptionSymbolSize, kCaptureOptionSymbolSize),
                   symbol_, FontWeight::Medium, color);
    p.translate(x + kCaptureOptionSymbolSize + kCaptureOptionSpacing, midY);
    p.scale(scale, scale);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, -metrics.height() / 2, metrics.horizontalAdvance(shown) + 1, metrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---- explanation

CaptureMethodExplanation::CaptureMethodExplanation(bool onGlass, QWidget* parent)
    : QWidget(parent), onGlass_(onGlass), arrival_(new AnimatedValue(this, 1)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QFont CaptureMethodExplanation::textFont() const {
    return readingFont(this, 12, FontWeight::Regular);
}

void CaptureMethodExplanation::setText(const QString& text) {
    if (text == text_) return;
    const bool first = text_.isEmpty();
    text_ = text;
    KitAccessibility::setName(this, text_);
    updateGeometry();
    if (first) {
        arrival_->jumpTo(1);
    } else {
        // The line's identity is the method: a new one always comes in afresh.
        arrival_->jumpTo(0);
        arrival_->animateTo(1, Animation::quick(), ViewEnvironment::of(this).reduceMotion());
    }
    update();
}

qreal CaptureMethodExplanation::arrival() const {
    return arrival_->value();
}

bool CaptureMethodExplanation::isArriving() const {
    return arrival_->isRunning();
}

int CaptureMethodExplanation::heightForWidth(int width) const {
    const QFontMetricsF metrics(textFont());
    const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text_);
    return int(std::ceil(std::max(box.height(), metrics.height())));
}

QSize CaptureMethodExplanation::sizeHint() const {
    const int w = 260;
    return QSize(w, heightForWidth(w));
}

void CaptureMethodExplanation::paintEvent(QPaintEvent*) {
    const qreal t = std::clamp<qreal>(arrival_->value(), 0, 1);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    p.setOpacity(t);
    p.translate(0, -(1 - t) * height());
    p.setFont(textFont());
    p.setPen(NotetakerViewColors::secondaryText(this, onGlass_));
    p.drawText(QRectF(rect()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

// ---- picker

QString CaptureMethodPicker::optionTitle(CaptureMethod method) {
    return method == CaptureMethod::mac ? L10n::string(QStringLiteral("Listen on this Mac"))
                                        : L10n::string(QStringLiteral("Send Pemmo Notetaker"));
}

QString CaptureMethodPicker::optionSymbol(CaptureMethod method) {
    return method == CaptureMethod::mac ? QStringLiteral("waveform") : QStringLiteral("person.wave.2.fill");
}

QString CaptureMethodPicker::explanationText(CaptureMethod method) {
    return method == CaptureMethod::mac
               ? L10n::string(QStringLiteral("Pemmo hears the call through this Mac. Nothing joins the meeting."))
               : L10n::string(QStringLiteral(
                     "A visible “Pemmo Notetaker” participant joins and records. Oru follows along here, and this Mac stays free."));
}

CaptureMethodPicker::CaptureMethodPicker(Binding<CaptureMethod> selection, bool onGlass, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), onGlass_(onGlass) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // The control writes through to the owner, then the explanation follows the new choice.
    Binding<CaptureMethod> through{[this] { return selection_.get(); },
                                   [this](const CaptureMethod& method) {
                                       selection_.set(method);
                                       explanation_->setText(explanationText(selection_.get()));
                                   }};
    explanation_ = new CaptureMethodExplanation(onGlass_);
    segmented_ = new PemmoSegmented<CaptureMethod>(
        std::vector<CaptureMethod>(CaptureMethods::all().begin(), CaptureMethods::all().end()), std::move(through),
        onGlass_, nullptr,
        [](const CaptureMethod& method, bool selected) { return new CaptureMethodOptionLabel(method, selected); });
    for (int i = 0; i < segmented_->count(); ++i)
        segmented_->item(i)->setToolTip(explanationText(segmented_->options()[size_t(i)]));
    layout->addWidget(segmented_);
    layout->addWidget(explanation_);
    explanation_->setText(explanationText(selection_.get()));

    // Assistive technology hears one named group around the choice.
    installAccessibleRole<CaptureMethodPicker, QAccessible::Grouping>();
    KitAccessibility::setName(this, L10n::string(QStringLiteral("How Pemmo captures this meeting")));
}

void CaptureMethodPicker::refresh() {
    segmented_->refresh();
    explanation_->setText(explanationText(selection_.get()));
}

CaptureMethodOptionLabel* CaptureMethodPicker::optionLabel(CaptureMethod method) const {
    // Replaced labels linger until deleted, out of their holder's layout; the live one is in it.
    for (auto* label : segmented_->findChildren<CaptureMethodOptionLabel*>()) {
        const QWidget* holder = label->parentWidget();
        if (label->method() == method && holder && holder->layout() && holder->layout()->indexOf(label) >= 0)
            return label;
    }
    return nullptr;
}

} // namespace pemmo
