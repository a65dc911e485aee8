#pragma once
// The paced reveal of a streamed answer. The text arrives in irregular bursts (and may be reset to
// a shorter text); OruPacer reveals it character by character (grapheme clusters) on a 1/30 s
// timer at a rate that follows the stream with a short lag, catches up fast when far behind and
// finishes fast once the stream has ended, then runs 14 characters past the end: the ink phase in
// which the markdown view fades the last characters in.
//
// OruPacedText owns one engine, feeds it whenever the text, the streaming flag or Reduce Motion
// change, and hands its host the visible prefix, the ink phase and whether the reveal is done.
// Everything runs on the main thread; at most one loop (the timer) runs per engine, and only a
// feed with Reduce Motion on stops it early.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace pemmo {

class OruPacer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 33;       // 1/30 s
    static constexpr int kInkRun = 14;       // characters run past the end
    static constexpr int kInkStep = 2;       // ink advance per tick

    explicit OruPacer(QObject* parent = nullptr);

    int shown() const { return shown_; }
    bool running() const { return running_; }
    int count() const { return count_; }
    bool streaming() const { return streaming_; }

    // Records the target; starts the loop while streaming (unless `still`), stops it for `still`.
    void feed(int count, bool streaming, bool still);
    // One tick; true while the reveal should go on.
    bool advance();
    // Characters one tick reveals for a backlog.
    static int stepSize(int backlog, bool streaming);

    // Tests drive the ticks themselves.
    void setTimerEnabled(bool enabled) {
        timerEnabled_ = enabled;
        if (!enabled) timer_.stop();
        else if (running_) timer_.start();
    }

Q_SIGNALS:
    void changed();

private:
    void tick();

    int shown_ = 0;
    bool running_ = false;
    int count_ = 0;
    bool streaming_ = false;
    bool timerEnabled_ = true;
    QTimer timer_;
};

// What the paced text last fed its engine; equal feeds change nothing.
struct OruPacerFeed {
    int count = 0;
    bool streaming = false;
    bool still = false;

    bool operator==(const OruPacerFeed&) const = default;
};

class OruPacedText final : public QWidget {
    Q_OBJECT

public:
    // Builds or updates what is shown: the visible text, the ink phase (none when not paced) and
    // whether the reveal is done (neither paced nor streaming).
    using Content = std::function<void(const QString& visible, std::optional<int> ink, bool done)>;

    OruPacedText(qreal spacing, QWidget* parent = nullptr);

    // The host's content goes into this stack.
    QVBoxLayout* stack() const { return stack_; }
    void setContent(Content content);
    void setText(const QString& text, bool streaming);

    OruPacer& pacer() { return pacer_; }
    const QString& visibleText() const { return visible_; }
    std::optional<int> ink() const { return ink_; }
    bool done() const { return done_; }
    // The character (grapheme cluster) count of a text.
    static int characterCount(const QString& text);

private:
    void refeed();
    void evaluate();

    QVBoxLayout* stack_;
    Content content_;
    OruPacer pacer_;
    QString text_;
    std::vector<qsizetype> boundaries_; // end of each character in text_
    bool streaming_ = false;
    std::optional<OruPacerFeed> lastFeed_;
    QString visible_;
    std::optional<int> ink_;
    bool done_ = true;
    bool evaluated_ = false;
};

} // namespace pemmo
