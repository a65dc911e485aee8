#pragma once
// One meeting of the popover's today list: its time, a timeline marker, the meeting platform,
// the title with the people count, and on the trailing edge the one control that fits the
// meeting's state (live chip, recorded chip or Review on hover, the notes button, or the
// notetaker and Listen buttons). A click opens the brief, or the review once the meeting is over
// or recorded; the context menu repeats the actions and offers the meeting link.
//
// What the row shows is decided by look() from its inputs and the time, so tests read it without
// pixels. The row has no timer: the list hands it a new time whenever it redraws (setNow). Main
// thread only.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "records/CalendarEvent.h"

class QHBoxLayout;
class QMenu;
class QVariantAnimation;

namespace pemmo {

struct MeetingRowLook {
    enum class Trailing { live, review, recorded, notes, listen, none };

    bool ended = false;      // the end is before now
    bool reviewMode = false; // ended, or recorded and not being recorded
    bool isNow = false;      // under way and not in review mode
    bool offersListen = false;
    Trailing trailing = Trailing::none;
    // The context menu's titles in order; "-" is the divider.
    QStringList menu;

    bool operator==(const MeetingRowLook&) const = default;
};

class MeetingRow final : public QWidget {
    Q_OBJECT

public:
    struct Input {
        CalendarEvent event;
        bool isRecording = false;
        bool isRecorded = false;
        bool canSendNotetaker = false;
        bool canStart = false;
        bool operator==(const Input&) const = default;
    };
    struct Actions {
        std::function<void()> onListen;
        std::function<void()> onSendNotetaker;
        std::function<void()> onReview;
        std::function<void()> onOpen;
    };

    static MeetingRowLook look(const CalendarEvent& event, bool isRecording, bool isRecorded, bool canSendNotetaker,
                               bool canStart, bool hover, const QDateTime& now);
    // The time column's text: "All day", else the start's short time.
    static QString timeText(const CalendarEvent& event);
    // "%lld people" with the attendee count when there are more than one; else empty.
    static QString peopleText(const CalendarEvent& event);

    MeetingRow(Input input, Actions actions, QDateTime now, QWidget* parent = nullptr);

    const Input& input() const { return input_; }
    MeetingRowLook currentLook() const;
    // The time the row is judged at; redraws when the look changes.
    void setNow(const QDateTime& now);
    bool isHovered() const { return hover_; }
    void setHovered(bool hover);
    // The hover fill's amount now, 0 to 1 (eased unless Reduce Motion is on).
    qreal hoverAmount() const { return hoverAmount_; }
    // The context menu as it would open now (the caller owns it).
    QMenu* makeContextMenu(QWidget* parent = nullptr);
    // The meeting link's actions.
    void openLink() const;
    void copyLink() const;

    // Where the time is drawn (for checks): its text colour now.
    QColor timeColour() const;


protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    void restyle();

    Input input_;
    Actions actions_;
    QDateTime now_;
    bool hover_ = false;
    qreal hoverAmount_ = 0;
    MeetingRowLook shown_;
    QHBoxLayout* layout_ = nullptr;
    QVariantAnimation* hoverAnimation_ = nullptr;
};

} // namespace pemmo
