#pragma once
// One frame of the assistant's strands mark: three strands of 36 points in unit coordinates
// ((0, 0) the centre, 1 the mark's radius, y downwards), a stroke-width factor and an opacity per
// strand. Poses are pure functions of the activity form and the time, so every mark on screen
// moves in step.
#include <QPointF>
#include <array>
#include <optional>

#include "assistantcore/OruActivityForm.h"

namespace pemmo {

struct StrandPose {
    static constexpr int kStrands = 3;
    static constexpr int kPoints = 36;
    // The time of a mark drawn as one fixed frame.
    static constexpr double kStillTime = 1.3;
    // How long a change of form morphs, and when the morph is forgotten.
    static constexpr double kMorphSeconds = 0.45;
    static constexpr double kMorphClearSeconds = 0.5;

    using Strand = std::array<QPointF, kPoints>;
    using Envelope = std::array<double, kStrands>;

    std::array<Strand, kStrands> points{};
    double width = 1.0;
    std::array<double, kStrands> alpha{1.0, 1.0, 1.0};

    bool operator==(const StrandPose&) const = default;

    // Point j of strand i of a form (none: the resting bars) at time t.
    static QPointF point(std::optional<OruActivityForm> form, int strand, int j, double t);
    // The pose of a form at t; an envelope scales each strand's y.
    static StrandPose make(std::optional<OruActivityForm> form, const std::optional<Envelope>& envelope, double t);
    // The stroke-width factor of a form.
    static double widthFactor(std::optional<OruActivityForm> form);
    // A morph from `from` into `to` at progress q (0...1): each point follows with its own delay
    // along the strand, widths and opacities ease out.
    static StrandPose blend(const StrandPose& from, const StrandPose& to, double q);
    // The ease-in-out curve through (0.42, 0) and (0.58, 1), solved by 18 halvings.
    static double easing(double p);
    // The pulse of the resting bars while the assistant speaks: each bar shrinks, overshoots and
    // settles every 1.1 s, each 0.12 s behind the one before.
    static Envelope speakingEnvelope(double t);
};

} // namespace pemmo
