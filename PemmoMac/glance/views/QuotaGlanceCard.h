#pragma once
// The quota card: the quarter, the attainment in percent with its bar, the closed amount of the
// quota and the gap in the snapshot's currency, the pacing and the forecast commit. Pressing it
// runs `open` (the pipeline page).
#include <functional>

#include "glance/QuotaSnapshot.h"
#include "glance/views/GlanceCard.h"

namespace pemmo {

class QuotaGlanceCard final : public GlanceCard {
    Q_OBJECT

public:
    QuotaGlanceCard(QuotaSnapshot snapshot, std::function<void()> open, QWidget* parent = nullptr);

    // Behind when the service's pacing says so ("behind", "at_risk", "off_track"...).
    static bool isBehind(const QuotaSnapshot& snapshot);

    GlanceText* percentLabel() const { return percent_; }
    GlanceText* amountsLabel() const { return amounts_; }
    GlanceText* gapLabel() const { return gap_; }
    GlanceText* pacingLabel() const { return pacing_; }
    // Null without a forecast commit.
    GlanceText* commitLabel() const { return commit_; }

private:
    QuotaSnapshot snapshot_;
    GlanceText* percent_;
    GlanceText* amounts_;
    GlanceText* gap_;
    GlanceText* pacing_ = nullptr;
    GlanceText* commit_ = nullptr;
};

} // namespace pemmo
