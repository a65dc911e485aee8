#pragma once
// The status area's card of the recording being prepared, running, being saved or just finished:
// a header with the progress ring against the meeting's planned length (or the notetaker's mark
// while the notetaker is on its way), the title, the status line and the running time; a middle
// section for capture on this computer (audio source, meeting video) or for the notetaker (its
// journey and what it is doing); chips with the goals and the people in the room; and the buttons
// of the phase (open the window, stop with two presses, cancel the notetaker, open the meeting,
// close, review, retry a failed save).
//
// The card draws a plain Value. Following a coordinator, it derives the value again on every
// changed() of the coordinator, its capture engine and its video controller, and once a second
// while a notetaker waits to be let in (so the long-wait look shows on time without the
// coordinator publishing). A new value updates texts, colours and the ring in place: widgets are
// rebuilt only when the set of buttons or chips changes, so the live second repaints the card
// and nothing else.
//
// Main thread only. The coordinator, clock and actions must outlive the card.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "capture/VideoRecorder.h"
#include "popover/PopoverCardSurface.h"
#include "ui/DeferredRefresh.h"
#include "meetings/CaptureMethod.h"
#include "meetings/NotetakerBot.h"
#include "meetings/recording/RecordingCoordinator.h"

class QHBoxLayout;
class QLabel;
class QTimer;

namespace pemmo {

class Chip;
class Clock;
class DurationRing;
class NotetakerJourney;
class NotetakerMark;
class SymbolIcon;
class VideoCaptureStatusRow;

class LiveCard final : public PopoverCardSurface {
    Q_OBJECT

public:
    // A notetaker left in the waiting room longer than this has waited long.
    static constexpr qint64 kWaitingLongSeconds = 90;

    // Everything the card shows, read from the coordinator at one instant.
    struct Value {
        RecordingCoordinator::Phase phase;
        CaptureMethod method = CaptureMethod::mac;
        QString title;      // the event's title, else "Quick recording"
        QString statusLine; // liveStatusText
        qint64 elapsed = 0;
        std::optional<qint64> scheduled; // the event's planned length in seconds
        bool paused = false;
        int goalsTotal = 0;
        int goalsAddressed = 0;
        int participants = 0;
        std::optional<NotetakerBot> notetaker;
        bool notetakerAdopted = false;
        std::optional<QString> notetakerError;
        bool waitingLong = false;
        QString sourceLabel; // what the capture engine records
        VideoRecorder::State video;
        std::optional<QUrl> meetingUrl; // the event's meeting link
        // The finished recording's upload waits for a retry / is being retried now.
        bool savePending = false;
        bool retryingSave = false;
        bool operator==(const Value&) const = default;

        // elapsed ÷ max(scheduled, 1), unclamped; 0 without a planned length.
        double progress() const;
        // Strictly past the planned length.
        bool overtime() const;
        // The notetaker's journey replaces the status line (notetaker on its way or in the call).
        bool journeyShown() const;
        // The notetaker's mark replaces the ring and the time (notetaker not yet in the call).
        bool markShown() const;
    };
    static Value derive(const RecordingCoordinator& recorder, const QDateTime& now);

    enum class Action { close, review, retrySave, openMeeting, cancelNotetaker, openWindow, stop };
    struct Button {
        enum class Kind { soft, accent, armed, progress };
        Kind kind = Kind::progress;
        Action action = Action::close;
        QString title;
        QString armedTitle; // armed buttons
        std::optional<QString> symbol;
        QString help;
        bool destructive = false;
        bool enabled = true;
        bool operator==(const Button&) const = default;
    };
    // The button row of the value's phase, in order.
    static QList<Button> buttons(const Value& value);
    // The chips: "%lld/%lld goals" and "%lld in room", each only when it has something to count.
    static QStringList chipTexts(const Value& value);

    struct Actions {
        std::function<void()> openWindow;
        std::function<void(const QString& eventId)> openReview;
        std::function<void()> stop;
        std::function<void()> close;
        std::function<void(const RecordingCoordinator::Summary& summary)> retrySave;
        std::function<void(const QUrl& url)> openMeeting;
    };

    // Follows `recorder`: stop, close (a finished recording only) and retry go to it, the meeting
    // link to the browser. `clock` gives now and times the stop button's disarm.
    LiveCard(RecordingCoordinator& recorder, Clock& clock, std::function<void()> onOpenWindow,
             std::function<void(const QString& eventId)> onOpenReview, QWidget* parent = nullptr);
    // Draws `value` until setValue(); the buttons run `actions`.
    LiveCard(Value value, Actions actions, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~LiveCard() override;

    const Value& value() const { return value_; }
    void setValue(const Value& value);
    // Derives the followed coordinator's value again (nothing for a card drawing a fixed value).
    void refresh();

    // What is drawn now, for checks.
    QString titleText() const;
    QString statusText() const;
    QString timeText() const;     // empty while hidden
    QColor timeColor() const;
    bool showsOvertimeMark() const;
    QStringList buttonTitles() const; // as shown now (an armed button's armed title)
    QWidget* buttonAt(int index) const;
    QString middleText() const; // the source line, or the notetaker's lines joined by "\n"
    // How many times the button row and the chip row were rebuilt.
    int rebuilds() const { return rebuilds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void elideTitle();
    void apply(const Value& old, bool first);
    void rebuildButtons();
    void rebuildChips();
    void run(Action action);
    void restyle();
    void styleTime();
    void followPhaseTimer();

    Value value_;
    Actions actions_;
    Clock* clock_;
    RecordingCoordinator* recorder_ = nullptr;
    QList<Button> shownButtons_;
    QStringList shownChips_;
    int rebuilds_ = 0;
    QTimer* waitingTimer_ = nullptr;
    // The coordinator's ticks and the capture's levels come several times a second: a card in a
    // closed popover derives its value again only when it shows.
    DeferredRefresh deferred_{this, [this] { refresh(); }};

    DurationRing* ring_ = nullptr;
    NotetakerMark* mark_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    SymbolIcon* overtimeIcon_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* macSection_ = nullptr;
    QLabel* sourceLine_ = nullptr;
    VideoCaptureStatusRow* videoRow_ = nullptr;
    QWidget* journeySection_ = nullptr;
    NotetakerJourney* journey_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* liveLine_ = nullptr;
    Chip* sentBy_ = nullptr;
    QHBoxLayout* sentByRow_ = nullptr;
    QLabel* notetakerError_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QHBoxLayout* buttonLayout_ = nullptr;
    QList<QWidget*> buttonWidgets_;
};

} // namespace pemmo
