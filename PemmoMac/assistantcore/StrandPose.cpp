#include "assistantcore/StrandPose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemmo {

namespace {

constexpr double kPi = std::numbers::pi;

// x mod m, taken in [0, m) also for negative x.
double strandPositiveMod(double x, double m) {
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

} // namespace

QPointF StrandPose::point(std::optional<OruActivityForm> form, int i, int j, double t) {
    const double u = j / 35.0;
    const double c = i - 1;
    if (!form) {
        static constexpr double kHalf[] = {0.122, 0.293, 0.19};
        return {c * 0.234, (2 * u - 1) * kHalf[i]};
    }
    switch (form->kind()) {
    case OruActivityForm::think: {
        const double envelope = std::pow(std::max(0.0, std::sin(kPi * u)), 0.7);
        return {(u - 0.5) * 1.12, envelope * 0.24 * std::sin(2 * kPi * i / 3 + 2 * kPi * 1.15 * u - 2.6 * t)};
    }
    case OruActivityForm::crm: {
        static constexpr double kRadius[] = {0.2, 0.37, 0.54};
        static constexpr double kSpeed[] = {2.1, -1.5, 1.05};
        const double theta = 4.4 * u + kSpeed[i] * t;
        return {kRadius[i] * std::cos(theta), kRadius[i] * std::sin(theta)};
    }
    case OruActivityForm::web: {
        const double o = i == 0 ? 0.54 : 0.54 * std::cos(c * 1.05 + 0.9 * t);
        return {o * std::sin(2 * kPi * u), -0.54 * std::cos(2 * kPi * u)};
    }
    case OruActivityForm::read: {
        static constexpr double kLength[] = {1, 1, 0.66};
        const double x = u * kLength[i] - 0.5;
        double y = c * 0.24;
        const double l = strandPositiveMod(0.8 * t, 3);
        const int n = static_cast<int>(l);
        if (n == i) {
            const double k = (x - ((l - n) * kLength[i] - 0.5)) / 0.1;
            y -= 0.1 * std::exp(-k * k);
        }
        return {x, y};
    }
    case OruActivityForm::analyze: {
        static constexpr double kHeight[] = {0.32, 0.55, 0.8};
        return {c * 0.3, 0.42 - u * kHeight[i] * (0.72 + 0.28 * std::sin(2.2 * t - 1.1 * i))};
    }
    case OruActivityForm::people: {
        const double phi = 2 * kPi * i / 3 + 0.8 * t;
        return {0.17 * std::cos(2 * kPi * u) + 0.3 * std::cos(phi), 0.17 * std::sin(2 * kPi * u) + 0.3 * std::sin(phi)};
    }
    case OruActivityForm::schedule: {
        if (i == 0) return {0.52 * std::cos(2 * kPi * u), 0.52 * std::sin(2 * kPi * u)};
        const double r = i == 1 ? 0.38 : 0.24;
        const double s = i == 1 ? 2.4 : 0.4;
        const double a = s * t - kPi / 2;
        return {u * r * std::cos(a), u * r * std::sin(a)};
    }
    case OruActivityForm::write: {
        static constexpr double kLength[] = {1, 0.85, 0.5};
        const double p = std::min(1.0, std::max(0.0, strandPositiveMod(0.9 * t, 4.2) - i));
        return {u * p * kLength[i] - 0.5, c * 0.24};
    }
    case OruActivityForm::act:
        return {0.17 * (1 - std::abs(2 * u - 1)) + 0.27 * c - 0.08 + 0.03 * std::sin(5 * t - 1.2 * i), (u - 0.5) * 0.62};
    case OruActivityForm::done:
        if (i == 0) return {0.22 * u - 0.3, 0.22 * u + 0.02};
        return {0.42 * u - 0.08, 0.24 - 0.48 * u};
    }
    return {};
}

double StrandPose::widthFactor(std::optional<OruActivityForm> form) {
    if (!form) return 1.0;
    switch (form->kind()) {
    case OruActivityForm::think: return 0.62;
    case OruActivityForm::crm: return 0.6;
    case OruActivityForm::web: return 0.5;
    case OruActivityForm::read: return 0.62;
    case OruActivityForm::analyze: return 1.15;
    case OruActivityForm::people: return 0.5;
    case OruActivityForm::schedule: return 0.55;
    case OruActivityForm::write: return 0.62;
    case OruActivityForm::act: return 0.7;
    case OruActivityForm::done: return 0.95;
    }
    return 1.0;
}

StrandPose StrandPose::make(std::optional<OruActivityForm> form, const std::optional<Envelope>& envelope, double t) {
    StrandPose pose;
    for (int i = 0; i < kStrands; ++i) {
        for (int j = 0; j < kPoints; ++j) {
            QPointF p = point(form, i, j, t);
            if (envelope) p.setY(p.y() * (*envelope)[i]);
            pose.points[i][j] = p;
        }
        pose.alpha[i] = form && form->kind() == OruActivityForm::act
                            ? std::max(0.0, std::sin(5 * t - 1.2 * i)) * 0.65 + 0.35
                            : 1.0;
    }
    pose.width = widthFactor(form);
    return pose;
}

StrandPose StrandPose::blend(const StrandPose& from, const StrandPose& to, double q) {
    if (!(q > 0)) q = 0; // NaN counts as the start too
    if (q >= 1) return to;
    StrandPose out;
    for (int j = 0; j < kPoints; ++j) {
        const double local = std::min(1.0, std::max(0.0, (q - 0.25 * j / 35.0) / 0.75));
        const double w = 1 - std::pow(1 - local, 3);
        for (int i = 0; i < kStrands; ++i) {
            const QPointF& a = from.points[i][j];
            out.points[i][j] = a + (to.points[i][j] - a) * w;
        }
    }
    const double g = 1 - std::pow(1 - q, 3);
    for (int i = 0; i < kStrands; ++i) out.alpha[i] = from.alpha[i] + (to.alpha[i] - from.alpha[i]) * g;
    out.width = from.width + (to.width - from.width) * g;
    return out;
}

double StrandPose::easing(double p) {
    // x(s) of the curve through (0.42, 0) and (0.58, 1) grows with s, so halving finds s for p.
    double lo = 0;
    double hi = 1;
    double s = 0.5;
    for (int step = 0; step < 18; ++step) {
        const double x = 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s * 0.58 + s * s * s;
        if (x < p) lo = s;
        else hi = s;
        s = (lo + hi) / 2;
    }
    return 3 * (1 - s) * s * s + s * s * s;
}

StrandPose::Envelope StrandPose::speakingEnvelope(double t) {
    Envelope out{};
    for (int i = 0; i < kStrands; ++i) {
        double d = strandPositiveMod(t - 0.12 * i, 1.1) / 1.1;
        if (!(d < 1)) d = 0; // a rounding of the modulo up to the period is the next cycle's start
        if (d < 0.45) out[i] = 1 - 0.38 * easing(d / 0.45);
        else if (d < 0.75) out[i] = 0.62 + 0.46 * easing((d - 0.45) / 0.3);
        else out[i] = 1.08 - 0.08 * easing((d - 0.75) * 4);
    }
    return out;
}

} // namespace pemmo
