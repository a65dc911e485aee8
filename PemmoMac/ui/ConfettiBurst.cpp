#include "ui/ConfettiBurst.h"

#include <QPainter>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/FrameTicker.h"
#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

ConfettiBurst::ConfettiBurst(QWidget* parent) : QWidget(parent), start_(FrameClock::now()) {
    const ThemePalette& palette = ThemePalette::current();
    colors = {AdaptiveColor::fixed(Color::fromHex(palette.primaryHex)), Color::themeAccent(),
              AdaptiveColor::fixed(Color::successDeep()), Color::success(), Color::warning()};
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // About 60 Hz, only for the burst's short life.
    ticker_ = new FrameTicker(this, 16, [this] {
        const double p = progress();
        return !ViewEnvironment::of(this).reduceMotion() && count > 0 && !(p >= 1) && !std::isnan(p);
    });
    ticker_->onTick = [this] {
        update();
        ticker_->refresh();
    };
}

void ConfettiBurst::setStart(double seconds) {
    start_ = seconds;
    ticker_->refresh();
    update();
}

double ConfettiBurst::direction(int index, int count) {
    const double i = index;
    return 2 * M_PI * i / count + 0.5 * std::sin(12.9898 * i);
}

qreal ConfettiBurst::reach(int index, qreal spread) {
    return spread * (0.55 + 0.45 * std::abs(std::sin(78.233 * double(index))));
}

qreal ConfettiBurst::side(int index) {
    return 3.5 + 2 * std::abs(std::sin(3.7 * double(index)));
}

std::vector<ConfettiBurst::Piece> ConfettiBurst::piecesAt(double p, const QSizeF& size, int count, qreal spread,
                                                          int colorCount) {
    std::vector<Piece> pieces;
    if (!(p >= 0 && p < 1) || count <= 0 || colorCount <= 0) return pieces;
    const double travel = 1 - std::pow(1 - p, 3);
    const double drop = 22 * p * p;
    const double opacity = 1 - p * p;
    pieces.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double theta = direction(i, count);
        const double r = reach(i, spread);
        Piece piece;
        piece.centre = QPointF(size.width() / 2 + std::cos(theta) * r * travel,
                               size.height() / 2 + std::sin(theta) * r * travel + drop);
        piece.side = side(i);
        piece.rotation = i + 6 * p;
        piece.opacity = opacity;
        piece.colorIndex = i % colorCount;
        pieces.push_back(piece);
    }
    return pieces;
}

double ConfettiBurst::progress() const {
    return (FrameClock::now() - start_) / duration;
}

bool ConfettiBurst::isTicking() const {
    return ticker_->isActive();
}

void ConfettiBurst::paintEvent(QPaintEvent*) {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    if (environment.reduceMotion()) return;
    const auto pieces = piecesAt(progress(), QSizeF(size()), count, spread, int(colors.size()));
    if (pieces.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Piece& piece : pieces) {
        painter.save();
        painter.setOpacity(piece.opacity);
        painter.translate(piece.centre);
        painter.rotate(qRadiansToDegrees(piece.rotation));
        painter.fillRect(QRectF(-piece.side / 2, -piece.side / 2, piece.side, piece.side),
                         colors[std::size_t(piece.colorIndex)].resolve(environment));
        painter.restore();
    }
}

} // namespace pemmo
