#include "capture/ActivityMask.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "capture/DifferenceHash.h"

namespace pemmo {

namespace {
constexpr float kActivityMaskActiveScore = 0.5f;

double activityMaskSecondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}
} // namespace

ActivityMask::ActivityMask(QDateTime startedAt) : startedAt_(std::move(startedAt)) {}

void ActivityMask::update(const QImage& image, const QDateTime& now) {
    auto grid = DHash::luminanceGrid(image, kColumns, kRows);
    if (!grid) return;
    if (lastLuma_) {
        for (size_t i = 0; i < scores_.size(); ++i) {
            const bool changed = std::fabs((*grid)[i] - (*lastLuma_)[i]) >= 10.0f;
            const float target = changed ? 1.0f : 0.0f;
            const float rate = changed ? 0.5f : 0.12f;
            scores_[i] = (target - scores_[i]) * rate + scores_[i];
        }
        evaluate(*grid, now);
    }
    lastLuma_ = std::move(*grid);
    ++ticks_;
}

bool ActivityMask::isWarmedUp(const QDateTime& now) const {
    return ticks_ > 2 || activityMaskSecondsBetween(startedAt_, now) >= 10.0;
}

void ActivityMask::evaluate(const std::vector<float>& grid, const QDateTime& now) {
    if (!isWarmedUp(now)) return;
    if (activeFraction() >= 0.35f && contentFraction(grid) <= 0.45f) {
        clearSince_.reset();
        if (!peopleOnlySince_) peopleOnlySince_ = now;
        if (!isPaused_ && activityMaskSecondsBetween(*peopleOnlySince_, now) >= 20.0) isPaused_ = true;
        return;
    }
    peopleOnlySince_.reset();
    if (!clearSince_) clearSince_ = now;
    if (isPaused_ && activityMaskSecondsBetween(*clearSince_, now) >= 8.0) isPaused_ = false;
}

float ActivityMask::contentFraction(const std::vector<float>& grid) const {
    if (grid.empty()) return 0.0f;
    int histogram[16] = {};
    for (float v : grid) histogram[std::clamp(int(v * 0.0625f), 0, 15)] += 1;
    int background = 0;
    for (int bin = 1; bin < 16; ++bin)
        if (histogram[bin] > histogram[background]) background = bin;
    const float backgroundLuma = float(background * 16 + 8);
    int count = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
        const bool still = i >= scores_.size() || scores_[i] < kActivityMaskActiveScore;
        if (std::fabs(grid[i] - backgroundLuma) > 24.0f && still) ++count;
    }
    return float(count) / float(grid.size());
}

float ActivityMask::activeFraction() const {
    int active = 0;
    for (float s : scores_) active += s >= kActivityMaskActiveScore ? 1 : 0;
    return float(active) / float(scores_.size());
}

std::vector<std::pair<int, int>> ActivityMask::activeCells() const {
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            if (scores_[size_t(row * kColumns + column)] >= kActivityMaskActiveScore) cells.emplace_back(column, row);
    return cells;
}

} // namespace pemmo
