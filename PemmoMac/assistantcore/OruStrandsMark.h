#pragma once
// The assistant's mark: three strands stroked as polylines. At rest they are three short vertical
// bars, which pulse while the assistant speaks; while it works they take the shape of its activity
// form, and a change of form morphs the shape on screen into the new one.
//
// The mark animates only while it is shown and something moves (a morph, speaking, or an animated
// form), with a timer of at most 60 frames a second; a still mark, a resting or finished one, and
// any mark under Reduce Motion draw one fixed frame and run no timer. The host hands in Reduce
// Motion and may hand in the time source (seconds; every mark on one time source moves in step).
#include <QColor>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "assistantcore/OruActivityForm.h"
#include "assistantcore/StrandPose.h"

class QPainter;

namespace pemmo {

class OruStrandsMark final : public QWidget {
    Q_OBJECT

public:
    // What a stroke of the mark looks like, apart from its pose.
    struct Style {
        double radius = 0;              // pixels per unit of the pose
        double tipOpacity = 1;          // extra opacity of the third strand
        QList<QColor> palette;          // five colours: a gradient per strand
        QColor foreground = Qt::black;  // the stroke colour otherwise
    };

    static constexpr double kStrokeFactor = 0.1335714285714286;
    static constexpr int kFrameIntervalMs = 17; // at most 60 frames a second

    explicit OruStrandsMark(QWidget* parent = nullptr);

    // Absent: the resting bars.
    void setForm(std::optional<OruActivityForm> form);
    std::optional<OruActivityForm> form() const { return form_; }
    // Side of the mark's square; the widget asks for size × bleed so strokes that reach beyond
    // the square are not cut off.
    void setMarkSize(double size);
    double markSize() const { return size_; }
    // Radius factor: radius = size × 0.5 × scale.
    void setScale(double scale);
    void setBleed(double bleed);
    void setStill(bool still);
    void setSpeaking(bool speaking);
    void setTipOpacity(double opacity);
    void setStrandPalette(const QList<QColor>& colors);
    void setReduceMotion(bool on);
    // The stroke colour when there is no five-colour palette (the window text colour by default).
    void setForeground(const QColor& color);
    void setTimeSource(std::function<double()> now);

    // Seconds since 1 January 2001, the default time source.
    static double referenceTime();

    // What the mark shows at t: the form's pose (with the speaking pulse when resting), blended
    // from the pose a running morph started at.
    StrandPose pose(double t) const;
    // The pose on screen now: the animated pose, or the fixed frame when nothing animates.
    StrandPose displayedPose() const;
    // Whether the mark animates (and, while shown, runs its frame timer).
    bool wantsAnimation() const;
    bool isAnimating() const { return timer_.isActive(); }
    // The pose a running morph started from, and when.
    const std::optional<StrandPose>& morphStart() const { return from_; }
    double morphStartedAt() const { return changedAt_; }
    // One animation frame: forgets a finished morph and redraws (the frame timer calls it).
    void frame();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pen width for a radius and a pose's width factor: never thinner than one pixel.
    static double strokeWidth(double radius, double widthFactor);
    // Strokes `pose` centred on `centre`; hosts that paint the mark themselves use it too.
    static void draw(QPainter& painter, const QPointF& centre, const StrandPose& pose, const Style& style);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double now() const;
    void beginMorph(const StrandPose& start);
    void updateTimer();
    Style style() const;

    std::optional<OruActivityForm> form_;
    double size_ = 24;
    double scale_ = 1;
    double bleed_ = 1;
    bool still_ = false;
    bool speaking_ = false;
    double tipOpacity_ = 1;
    QList<QColor> palette_;
    bool reduceMotion_ = false;
    std::optional<QColor> foreground_;
    std::function<double()> now_;
    std::optional<StrandPose> from_;
    double changedAt_ = 0;
    QTimer timer_;
};

} // namespace pemmo
