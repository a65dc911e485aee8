#include "ui/SeasonalAtmosphere.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "platform/UserDefaults.h"
#include "ui/FrameClock.h"
#include "ui/FrameTicker.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {
const QString kSeasonalKey = QStringLiteral("pemmo.seasonal");

// One bat in a 14 × 7 box around the origin, wings up.
const QPainterPath& seasonalBatShape() {
    static const QPainterPath path = [] {
        QPainterPath p;
        p.moveTo(-7, 0);
        p.quadTo(-3.5, -5, 0, -1);
        p.quadTo(3.5, -5, 7, 0);
        p.quadTo(3.5, -1, 0, 2);
        p.quadTo(-3.5, -1, -7, 0);
        return p;
    }();
    return path;
}
} // namespace

SeasonalAtmosphere::SeasonalAtmosphere(int count, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), count_(count), defaults_(defaults), dateSource_(&FrameClock::date),
      ticker_(new FrameTicker(this, 50, [this] { return scene_ != Scene::None; })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &SeasonalAtmosphere::rebuild);
    connect(&defaults_, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == kSeasonalKey) rebuild();
    });
    rebuild();
}

void SeasonalAtmosphere::setDateSource(std::function<QDateTime()> source) {
    dateSource_ = source ? std::move(source) : std::function<QDateTime()>(&FrameClock::date);
    rebuild();
}

SeasonalAtmosphere::Scene SeasonalAtmosphere::sceneFor(bool enabled, bool reduceMotion, const QDateTime& date) {
    if (!enabled || reduceMotion) return Scene::None;
    switch (date.toLocalTime().date().month()) {
    case 10:
        return Scene::Bats;
    case 12:
        return Scene::Snow;
    default:
        return Scene::None;
    }
}

double SeasonalAtmosphere::hash(int index, int slot) {
    const double x = std::sin(12.9898 * index + 78.233 * slot) * 43758.5453;
    return x - std::floor(x);
}

double SeasonalAtmosphere::wrap(double x) {
    return x - std::trunc(x);
}

std::vector<SeasonalAtmosphere::Flake> SeasonalAtmosphere::flakes(const QSizeF& size, double t, int count) {
    std::vector<Flake> out;
    if (count <= 0) return out;
    out.reserve(std::size_t(count));
    const double w = size.width();
    const double h = size.height();
    for (int i = 0; i < count; ++i) {
        const double depth = i % 3 == 0 ? 0.45 : 1.0;
        const double yf = wrap(hash(i, 2) + t / (9 * hash(i, 1) + 9));
        Flake flake;
        flake.centre = QPointF(hash(i, 5) * w + std::sin((hash(i, 3) + 0.5) * t + i) * (6 + 8 * hash(i, 4)),
                               (h + 12) * yf - 6);
        flake.radius = depth * (1 + 1.6 * hash(i, 6));
        flake.opacity = (0.35 + 0.45 * hash(i, 7)) * depth * (1 - yf * yf);
        out.push_back(flake);
    }
    return out;
}

std::vector<SeasonalAtmosphere::Bat> SeasonalAtmosphere::bats(const QSizeF& size, double t) {
    std::vector<Bat> out;
    out.reserve(5);
    const double w = size.width();
    const double h = size.height();
    for (int i = 0; i < 5; ++i) {
        double xf = wrap(hash(i, 2) + t / (17 * hash(i, 1) + 22));
        if (i % 2 == 1) xf = 1 - xf;
        const double flap = std::abs(std::sin((6 + 4 * hash(i, 4)) * t));
        Bat bat;
        bat.position = QPointF(xf * (w + 40) - 20, (0.15 + 0.5 * hash(i, 3)) * h + 7 * std::sin(2 * i + 0.9 * t));
        bat.size = 0.8 + 0.6 * hash(i, 5);
        bat.wing = 0.35 + 0.65 * flap;
        out.push_back(bat);
    }
    return out;
}

QColor SeasonalAtmosphere::flakeColor(Appearance appearance) {
    return appearance == Appearance::Dark ? QColor(Qt::white) : Color::fromHex(0x8FA9BC);
}

QColor SeasonalAtmosphere::batColor(Appearance appearance) {
    QColor c = Color::fromHex(appearance == Appearance::Dark ? 0xFAC38D : 0x3B2A4A);
    c.setAlphaF(0.45f);
    return c;
}

void SeasonalAtmosphere::paint(QPainter& painter, const QSizeF& size, Scene scene, double seconds, int count,
                               Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (scene == Scene::Snow) {
        QColor color = flakeColor(appearance);
        for (const Flake& flake : flakes(size, seconds, count)) {
            color.setAlphaF(float(std::clamp(flake.opacity, 0.0, 1.0)));
            painter.setBrush(color);
            painter.drawEllipse(flake.centre, flake.radius, flake.radius);
        }
    } else if (scene == Scene::Bats) {
        painter.setBrush(batColor(appearance));
        for (const Bat& bat : bats(size, seconds)) {
            painter.save();
            painter.translate(bat.position);
            painter.scale(bat.size, bat.size * bat.wing);
            painter.drawPath(seasonalBatShape());
            painter.restore();
        }
    }
    painter.restore();
}

void SeasonalAtmosphere::rebuild() {
    const bool enabled = defaults_.boolean(kSeasonalKey).value_or(false);
    scene_ = sceneFor(enabled, ViewEnvironment::of(this).reduceMotion(), dateSource_());
    ticker_->refresh();
    update();
}

bool SeasonalAtmosphere::isTicking() const {
    return ticker_->isActive();
}

void SeasonalAtmosphere::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

void SeasonalAtmosphere::setDrawnByHost(bool drawnByHost) {
    drawnByHost_ = drawnByHost;
    update();
}

void SeasonalAtmosphere::paintScene(QPainter& painter) const {
    if (scene_ == Scene::None) return;
    paint(painter, QSizeF(size()), scene_, FrameClock::referenceSeconds(dateSource_()), count_,
          ViewEnvironment::of(this).appearance());
}

void SeasonalAtmosphere::paintEvent(QPaintEvent*) {
    if (drawnByHost_ || scene_ == Scene::None) return;
    QPainter painter(this);
    paintScene(painter);
}

} // namespace pemmo
