#pragma once
// The "Needs you" row: how many reply signals wait and how many cadence steps are due, each count
// hidden at 0 and the whole row hidden when both are. Pressing it runs `open` (the work queue).
// It follows the glance service's changes.
#include <QPointer>
#include <functional>

#include "glance/views/GlanceCard.h"

namespace pemmo {

class GlanceService;

class NeedsYouRow final : public GlanceCard {
    Q_OBJECT

public:
    NeedsYouRow(GlanceService& glance, std::function<void()> open, QWidget* parent = nullptr);

    GlanceText* signalsLabel() const { return signals_; }
    GlanceText* stepsLabel() const { return steps_; }
    // Whether the row has something to show (it hides itself otherwise).
    bool hasCounts() const { return hasCounts_; }

private:
    void applyCounts();

    QPointer<GlanceService> glance_;
    GlanceText* signals_;
    GlanceText* steps_;
    bool hasCounts_ = false;
    bool hiddenByCounts_ = false;
};

} // namespace pemmo
