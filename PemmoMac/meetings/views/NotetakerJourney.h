#pragma once
// How far a notetaker has come: four stages (sent, joining, waiting, recording) joined by
// connectors, or one failure line once the notetaker failed or was cancelled. While shown, the
// current stage's halo breathes, its spinner turns and a highlight runs over the connector into
// it; under Reduce Motion nothing moves and neither halo nor highlight is drawn.
#include <QWidget>
#include <optional>

#include "meetings/NotetakerBot.h"
#include "meetings/views/NotetakerJourneyLook.h"

class QPainter;

namespace pemmo {

class AnimatedValue;
class EndlessAnimation;

class NotetakerJourney final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kSweepSeconds = 1.6;
    static constexpr double kBreatheSeconds = 1.8;
    // The highlight's position at `seconds`: −1 → 2 in connector widths, linear, repeating.
    static double sweepAt(double seconds);
    struct Halo {
        qreal scale = 0.55;
        qreal opacity = 0.9;
    };
    // The halo at `seconds`: grows from 0.55 to 1 while fading out, eased out, repeating.
    static Halo haloAt(double seconds);

    NotetakerJourney(std::optional<NotetakerBot> bot, bool waitingLong, bool onGlass, bool compact,
                     QWidget* parent = nullptr);

    // The owner's newer report of the same notetaker: a change of stage is animated on the panel
    // spring (at once under Reduce Motion).
    void setBot(std::optional<NotetakerBot> bot, bool waitingLong);

    const std::optional<NotetakerBot>& bot() const { return bot_; }
    bool isCompact() const { return compact_; }
    bool isOnGlass() const { return onGlass_; }
    // What is drawn now, for the current environment.
    NotetakerJourneyLook look() const;
    // Whether the endless animations run now (shown, something moves, motion allowed).
    bool isAnimating() const;
    // Whether a change of stage is being animated.
    bool isChangingStage() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void environmentChanged();
    qreal titleHeight() const;
    void paintLook(QPainter& p, const NotetakerJourneyLook& look, double seconds) const;
    void paintFailure(QPainter& p, const NotetakerJourneyLook& look) const;
    void paintTimeline(QPainter& p, const NotetakerJourneyLook& look, double seconds) const;

    std::optional<NotetakerBot> bot_;
    bool waitingLong_;
    bool onGlass_;
    bool compact_;
    // The look before the latest change of stage, faded out while the new one fades in.
    std::optional<NotetakerJourneyLook> previous_;
    AnimatedValue* stageChange_;
    EndlessAnimation* frames_;
};

} // namespace pemmo
