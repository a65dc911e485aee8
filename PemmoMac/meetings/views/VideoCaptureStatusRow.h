#pragma once
// One state of the meeting video as a row: a tinted disc with the state's symbol, the title (with
// the share saved so far while saving), a sentence, and while saving a thin progress bar. `off`
// shows nothing at all. While recording a ring around the disc grows and fades, over and over
// (still at 55 % under Reduce Motion).
//
// Main thread only; the row holds nothing but the state it was given.
#include <QString>
#include <QWidget>
#include <optional>

#include "capture/VideoRecorder.h"

class QLabel;

namespace pemmo {

class VideoCaptureStatusDisc;
class VideoCaptureProgressLine;
class NumericTextLabel;

class VideoCaptureStatusRow final : public QWidget {
    Q_OBJECT

public:
    enum class Tint { warning, liveRed, accent };
    struct Look {
        QString title;    // looked up
        QString sentence; // looked up
        QString symbol;
        Tint tint = Tint::accent;
        bool operator==(const Look&) const = default;
    };
    // None for `off`.
    static std::optional<Look> look(const VideoRecorder::State& state);
    // While saving with some progress: progress × 100 rounded, halves away from zero.
    static std::optional<int> percent(const VideoRecorder::State& state);
    // The bar's value: the progress limited to 0 … 1.
    static double barValue(const VideoRecorder::State& state);
    // The recording ring at `seconds` into its 1.6 s beat: its opacity and scale.
    struct Ring {
        double opacity = 0.55;
        double scale = 1.0;
    };
    static Ring ringAt(double seconds, bool reduceMotion);

    explicit VideoCaptureStatusRow(VideoRecorder::State state = {}, QWidget* parent = nullptr);

    const VideoRecorder::State& state() const { return state_; }
    void setState(const VideoRecorder::State& state);

    QString titleText() const;
    QString sentenceText() const;
    // The percentage as drawn ("25%"), empty when none shows.
    QString percentText() const;
    bool showsProgress() const;

private:
    void apply();
    void restyle();

    VideoRecorder::State state_;
    bool built_ = false;
    VideoCaptureStatusDisc* disc_ = nullptr;
    QLabel* title_ = nullptr;
    NumericTextLabel* percent_ = nullptr;
    QLabel* sentence_ = nullptr;
    VideoCaptureProgressLine* bar_ = nullptr;
};

} // namespace pemmo
