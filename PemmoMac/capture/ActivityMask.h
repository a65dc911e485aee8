#pragma once
// Which parts of the meeting window keep changing, and whether it shows nothing but people.
//
// The window is cut into 32 × 18 cells; each cell's luminance is followed from frame to frame and
// scored: half-way to 1 at every change of 10 grey levels or more, down 12 % at every still frame.
// Cells scoring 0.5 or more are active — in a meeting window, the participants' video tiles. When
// at least 35 % of the cells are active and at most 45 % show still content apart from the
// background for 20 s, the mask pauses (people only); 8 s of content unpause it.
//
// A plain value: copying copies all of its state. Time is passed in by the caller.
#include <QDateTime>
#include <optional>
#include <utility>
#include <vector>

class QImage;

namespace pemmo {

class ActivityMask {
public:
    static constexpr int kColumns = 32;
    static constexpr int kRows = 18;
    static constexpr int kCells = kColumns * kRows;

    explicit ActivityMask(QDateTime startedAt = QDateTime::currentDateTimeUtc());

    // Feeds one frame seen at `now`. An image that cannot be drawn changes nothing.
    void update(const QImage& image, const QDateTime& now);

    // (column, row) of every cell scoring 0.5 or more, row 0 first, then column 0 first.
    std::vector<std::pair<int, int>> activeCells() const;
    float activeFraction() const;
    // Share of the cells of `grid` that are still (not active) and differ from the background (the
    // commonest 16-level luminance band) by more than 24.
    float contentFraction(const std::vector<float>& grid) const;
    // More than 2 frames fed, or 10 s since the start: before that the mask decides nothing.
    bool isWarmedUp(const QDateTime& now) const;

    bool isPaused() const { return isPaused_; }
    int ticks() const { return ticks_; }
    const QDateTime& startedAt() const { return startedAt_; }
    const std::vector<float>& scores() const { return scores_; }
    // For tests: set a cell's score directly.
    void setScore(int column, int row, float score) { scores_[size_t(row * kColumns + column)] = score; }

private:
    void evaluate(const std::vector<float>& grid, const QDateTime& now);

    std::vector<float> scores_ = std::vector<float>(kCells, 0.0f);
    std::optional<std::vector<float>> lastLuma_;
    int ticks_ = 0;
    QDateTime startedAt_;
    std::optional<QDateTime> peopleOnlySince_;
    std::optional<QDateTime> clearSince_;
    bool isPaused_ = false;
};

} // namespace pemmo
