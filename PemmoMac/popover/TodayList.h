#pragma once
// The "Today" block of the popover's Meetings tab: the day's meeting count, the calendar's state
// (load failure, loading, nothing scheduled, nothing left), up to three meetings still to come or
// under way as MeetingRows, and the link to the full calendar. CalendarErrorCard is the card it
// shows when the calendar could not be loaded; the error never hides the agenda.
//
// The list draws a plain value (Input) that its owner derives from the calendar service and the
// recorder on each of their changed() (derive()); what it shows is decided by the static
// functions below, so tests read them without pixels. Redrawing with an equal picture keeps the
// rows (and their hover) as they are. Main thread only.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "popover/MeetingRow.h"
#include "records/CalendarEvent.h"
#include "ui/DeferredRefresh.h"

class QVBoxLayout;

namespace pemmo {

class CalendarService;
class PemmoButton;
class RecordingCoordinator;

class CalendarErrorCard final : public QWidget {
    Q_OBJECT

public:
    // `stale`: when the agenda on screen was loaded, absent without an agenda.
    CalendarErrorCard(QString detail, std::optional<QDateTime> stale, bool retrying, std::function<void()> onRetry,
                      QDateTime now, QWidget* parent = nullptr);
    // "Check your connection, then try again." without an agenda, else "Showing the agenda from %@."
    static QString message(const std::optional<QDateTime>& stale, const QDateTime& now);
    PemmoButton* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PemmoButton* retry_ = nullptr;
};

class TodayList final : public QWidget {
    Q_OBJECT

public:
    struct Input {
        QList<CalendarEvent> today;
        std::optional<QString> lastError;
        bool isLoading = false;
        std::optional<QDateTime> lastRefreshed;
        // The recorder is live for this event.
        std::optional<QString> liveEventId;
        // The recorder can start a capture (idle, done or failed).
        bool recorderFree = true;
        QSet<QString> wrapped; // recorded and saved
        bool canSendNotetaker = false;
        QDateTime now;
        bool operator==(const Input&) const = default;
    };
    struct Actions {
        std::function<void(const CalendarEvent&)> onListen;
        std::function<void(const CalendarEvent&)> onSendNotetaker;
        std::function<void(const QString& eventId)> onReview;
        std::function<void(const CalendarEvent&)> onOpen;
        std::function<void()> onAll; // unset: no "All meetings" link
        std::function<void()> onRetry;
    };
    enum class StateBlock { error, none, loading, empty };

    static Input derive(const CalendarService& calendar, const RecordingCoordinator& recorder, QSet<QString> wrapped,
                        bool canSendNotetaker, const QDateTime& now);
    // Today's events whose end is at or after now, by start (stable).
    static QList<CalendarEvent> upcoming(const QList<CalendarEvent>& today, const QDateTime& now);
    // "1 meeting" or "%lld meetings".
    static QString countText(qint64 count);
    // The header's count is hidden while the day is empty and loading or failed.
    static bool hideCount(const Input& input);
    static StateBlock stateBlock(const Input& input);
    // "No more meetings today" shows: the day has events and none is left.
    static bool showsNoMore(const Input& input);
    // The rows shown: the first three upcoming events with their inputs.
    static QList<MeetingRow::Input> rows(const Input& input);

    TodayList(Input input, Actions actions, QWidget* parent = nullptr);
    // A list kept current from the calendar service and the recorder: re-derived on each of their
    // changed() with the time of `now`; `wrapped` and `canSendNotetaker` are read at each derive.
    static TodayList* bound(CalendarService& calendar, RecordingCoordinator& recorder, std::function<QSet<QString>()> wrapped,
                            std::function<bool()> canSendNotetaker, std::function<QDateTime()> now, Actions actions,
                            QWidget* parent = nullptr);

    const Input& input() const { return input_; }
    void setInput(Input input);
    QList<MeetingRow*> rowWidgets() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Everything the list draws, to tell whether a new input changes the picture.
    struct Picture {
        std::optional<QString> count;
        StateBlock block = StateBlock::none;
        QString errorDetail;
        QString errorMessage;
        bool retrying = false;
        bool noMore = false;
        QList<MeetingRow::Input> rows;
        QList<MeetingRowLook> looks;
        std::optional<QString> allLink;
        bool operator==(const Picture&) const = default;
    };
    Picture picture() const;
    void rebuild();

    Input input_;
    Actions actions_;
    Picture shown_;
    QVBoxLayout* layout_ = nullptr;
    // A bound list's re-derive: put off while the list is hidden (a closed popover).
    std::unique_ptr<DeferredRefresh> follow_;
};

} // namespace pemmo
