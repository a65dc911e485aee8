#include "ui/ArmedButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <chrono>
#include <cmath>

#include "foundation/Announcer.h"
#include "platform/Clock.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
constexpr qreal kArmedSymbolSize = 11;
constexpr qreal kArmedSpacing = 6;
constexpr qreal kArmedPadX = 14;
constexpr qreal kArmedMinHeight = 36;
} // namespace

ArmedButton::ArmedButton(const QString& title, const QString& armedTitle, std::optional<QString> symbol,
                         const QString& help, double timeout, std::function<void()> action_, Clock* clock,
                         QWidget* parent)
    : PemmoButton(parent), title_(title), armedTitle_(armedTitle), symbol_(std::move(symbol)),
      timeout_(std::isfinite(timeout) && timeout > 0 ? timeout : 0), clock_(clock ? clock : &Clock::system()),
      armedValue_(new AnimatedValue(this, 0)) {
    action = std::move(action_);
    setText(title_);
    setToolTip(help);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ArmedButton::~ArmedButton() {
    cancelDisarm();
}

void ArmedButton::cancelDisarm() {
    if (disarm_) disarm_->cancel();
    disarm_.reset();
}

void ArmedButton::setArmed(bool armed) {
    armed_ = armed;
    setText(currentTitle()); // also the accessible name
    armedValue_->animateTo(armed ? 1 : 0, Animation::quick(), reduceMotion());
    updateGeometry();
    update();
}

void ArmedButton::handleClick() {
    cancelDisarm();
    if (armed_) {
        setArmed(false);
        if (action) action();
        return;
    }
    setArmed(true);
    announce(armedTitle_, false);
    disarm_ = CancellationToken();
    spawn(this, disarmLater(*disarm_), "armed button disarm");
}

QCoro::Task<void> ArmedButton::disarmLater(CancellationToken token) {
    auto guard = guardOf(this);
    const auto delay = std::chrono::nanoseconds(std::llround(timeout_ * 1e9));
    try {
        co_await clock_->sleep(std::chrono::ceil<std::chrono::milliseconds>(delay), token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;
    disarm_.reset();
    setArmed(false);
}

void ArmedButton::hideEvent(QHideEvent* event) {
    PemmoButton::hideEvent(event);
    cancelDisarm();
    if (armed_) setArmed(false);
}

QFont ArmedButton::titleFont() const {
    return readingFont(this, 12, FontWeight::Medium);
}

QSize ArmedButton::sizeHint() const {
    const QFontMetricsF fm(titleFont());
    qreal w = fm.horizontalAdvance(currentTitle()) + 2 * kArmedPadX;
    if (symbol_) w += kArmedSymbolSize + kArmedSpacing;
    return QSize(int(std::ceil(w)), int(std::max(kArmedMinHeight, std::ceil(fm.height()))));
}

void ArmedButton::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal armed = armedValue_->value();
    const QRectF bounds(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::mix(Kit::withOpacity(Color::liveRed(), 0.22), Color::destructive(), armed));
    p.drawPath(Kit::capsule(bounds));
    const QColor fg = Kit::mix(Color::textPrimary().resolve(env), Qt::white, armed);
    const QFont f = titleFont();
    const QFontMetricsF fm(f);
    const qreal symbolPart = symbol_ ? kArmedSymbolSize + kArmedSpacing : 0;
    const QString shown =
        fm.elidedText(currentTitle(), Qt::ElideRight, std::max<qreal>(0, bounds.width() - 2 * kArmedPadX - symbolPart));
    qreal x = bounds.center().x() - (symbolPart + fm.horizontalAdvance(shown)) / 2;
    const qreal cy = bounds.center().y();
    if (symbol_) {
        Symbols::paint(p, QRectF(x, cy - kArmedSymbolSize / 2, kArmedSymbolSize, kArmedSymbolSize), *symbol_,
                       FontWeight::Semibold, fg);
        x += symbolPart;
    }
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), shown);
}

} // namespace pemmo
