#include "ui/OruOrbView.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "assistantcore/OruStrandsMark.h"
#include "ui/FrameClock.h"
#include "ui/KitAccessibility.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

struct OrbColorPair {
    quint32 light;
    quint32 dark;
};
// Green, blue, indigo, magenta, amber.
constexpr std::array<OrbColorPair, 5> kOrbPalette{
    {{0x3F9B6A, 0x7FE3A8}, {0x3B9FC0, 0x6FD3EE}, {0x6672E0, 0x98A4FF}, {0xC460B8, 0xF08FE2}, {0xD9A53A, 0xF5CF6B}}};

QRectF orbCentredSquare(const QWidget* w, double side) {
    return QRectF(w->width() / 2.0 - side / 2, w->height() / 2.0 - side / 2, side, side);
}

// The badge dot cut out of the disc by a ring of the window colour; drawn above the mark.
class OrbBadgeLayer final : public QWidget {
public:
    explicit OrbBadgeLayer(OruOrbView* orb) : QWidget(orb), orb_(orb) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const OruOrbView::Geometry g = OruOrbView::geometry(std::min(width(), height()));
        const QPointF centre(width() / 2.0 + g.badgeOffset, height() / 2.0 - g.badgeOffset);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Color::canvas().resolve(orb_));
        const double outer = g.badge / 2 + g.halo;
        p.drawEllipse(centre, outer, outer);
        p.setBrush(orb_->schemeColor(0x6F7BD8, 0xAAB4FB));
        p.drawEllipse(centre, g.badge / 2, g.badge / 2);
    }

private:
    OruOrbView* orb_;
};

} // namespace

OruOrbView::Geometry OruOrbView::geometry(double size) {
    Geometry g;
    g.disc = 0.84 * size;
    g.ringWidth = std::max(0.07 * size, 1.5);
    g.badge = std::max(0.07 * size, 2.0);
    g.halo = std::max(0.024 * size, 1.0);
    g.badgeOffset = 0.39 * size - g.badge / 2;
    return g;
}

OruOrbView::OruOrbView(PulseState state, qreal size, bool still, std::optional<OruActivityForm> activity, QWidget* parent)
    : QWidget(parent), state_(state), size_(size), still_(still), activity_(activity), mark_(new OruStrandsMark(this)),
      badge_(new OrbBadgeLayer(this)), opacity_(new QGraphicsOpacityEffect(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setGraphicsEffect(opacity_);
    mark_->setMarkSize(size_);
    mark_->setScale(1);
    mark_->setBleed(1);
    mark_->setTipOpacity(1);
    mark_->setTimeSource([] { return FrameClock::now(); });
    badge_->raise();
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        apply();
        update();
    });
    apply();
}

void OruOrbView::setState(PulseState state) {
    if (state == state_) return;
    state_ = state;
    apply();
    update();
}

void OruOrbView::setActivity(std::optional<OruActivityForm> activity) {
    activity_ = activity;
    apply();
}

void OruOrbView::setStill(bool still) {
    still_ = still;
    apply();
}

std::optional<OruActivityForm> OruOrbView::markForm(PulseState state, std::optional<OruActivityForm> activity) {
    if (state == PulseState::listening || state == PulseState::speaking) return std::nullopt;
    if (activity) return activity;
    if (state == PulseState::thinking) return OruActivityForm(OruActivityForm::think);
    return std::nullopt;
}

double OruOrbView::orbOpacity(PulseState state) {
    return state == PulseState::quiet ? 0.82 : 1.0;
}

bool OruOrbView::showsBadge(PulseState state) {
    return state == PulseState::news || state == PulseState::attention;
}

QColor OruOrbView::schemeColor(quint32 light, quint32 dark) const {
    return Color::fromHex(ViewEnvironment::of(this).isDark() ? dark : light);
}

QList<QColor> OruOrbView::palette() const {
    QList<QColor> colors;
    for (const OrbColorPair& pair : kOrbPalette) colors.append(schemeColor(pair.light, pair.dark));
    return colors;
}

void OruOrbView::apply() {
    mark_->setForm(markForm(state_, activity_));
    mark_->setSpeaking(state_ == PulseState::speaking);
    mark_->setStill(still_);
    mark_->setReduceMotion(ViewEnvironment::of(this).reduceMotion());
    mark_->setStrandPalette(palette());
    badge_->setVisible(showsBadge(state_));
    opacity_->setOpacity(orbOpacity(state_));
    opacity_->setEnabled(orbOpacity(state_) < 1.0);
    KitAccessibility::setName(this, QString());
}

QSize OruOrbView::sizeHint() const {
    const int s = int(std::ceil(size_));
    return QSize(s, s);
}

void OruOrbView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize hint = mark_->sizeHint();
    mark_->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    badge_->setGeometry(orbCentredSquare(this, size_).toAlignedRect());
}

void OruOrbView::paintEvent(QPaintEvent*) {
    const Geometry g = geometry(size_);
    const bool dark = ViewEnvironment::of(this).isDark();
    const QRectF disc = orbCentredSquare(this, g.disc);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient body(disc.topLeft(), disc.bottomRight());
    body.setColorAt(0, schemeColor(0xFFFFFF, 0x292D2C));
    body.setColorAt(1, schemeColor(0xF4F5F4, 0x212523));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(disc);

    const QRectF rim = disc.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor edge = schemeColor(0xDCE2DD, 0xC3D4C2);
    edge.setAlphaF(dark ? 0.1f : 0.61f);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(edge, 1));
    p.drawEllipse(rim);

    // A highlight on the upper rim.
    QLinearGradient shine(disc.topLeft(), disc.bottomLeft());
    shine.setColorAt(0, QColor::fromRgbF(1, 1, 1, dark ? 0.23f : 1.0f));
    shine.setColorAt(0.5, Qt::transparent);
    shine.setColorAt(1, Qt::transparent);
    p.setPen(QPen(QBrush(shine), 1));
    p.drawEllipse(rim);

    if (state_ == PulseState::listening) {
        QLinearGradient ring(disc.topLeft(), disc.bottomRight());
        const QList<QColor> colors = palette();
        for (int i = 0; i < colors.size(); ++i) ring.setColorAt(double(i) / (colors.size() - 1), colors[i]);
        QPen pen(QBrush(ring), g.ringWidth);
        pen.setMiterLimit(10);
        p.setPen(pen);
        const double inset = g.ringWidth / 2;
        p.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    }
}

} // namespace pemmo
