#pragma once
// The scrolling transcript of a conversation with the assistant, scrolled by a reading model
// rather than pinned to the bottom: a conversation first shown opens at its end; a question the
// user sends becomes the anchor of a new turn and, 40 ms later, is scrolled to the top of the
// viewport, where it stays while the answer streams in below; the turn block (anchor to end) is
// always at least as tall as the viewport below the question, so even a short answer leaves the
// question at the top; and while the end lies more than 28 points below the viewport a pill offers
// to jump to it ("Jump to latest", or "Oru is still writing" while the assistant works). While the
// pill is up the scrolled text stops above it: the strip the pill stands in (its height, the 10
// points below it and a little clearance above) is taken from the bottom of the viewport, so the
// pill never hides a line of the answer, however short the viewport is. Where the reader looks is
// reckoned on the scroll view's whole height all the same (the end at its bottom, the 28 points, the
// turn's height), so the strip coming and going never moves the text.
//
// A view too short for a question and the start of its answer (the answer would begin below the
// middle of the visible part) brings the answer up to the top when its row arrives, 40 ms later;
// and the pill jumps first to the start of an answer whose first lines are out of sight below,
// then on to the end, so it never lands past an answer the reader has not seen.
//
// The host supplies the lead (above every message), the row of one message and the tail (after the
// last message). Rows are made once per message id and kept while that id stays in the list, so a
// streaming answer keeps its row and its reveal; a row follows its message by itself (a message
// row observes the thread). Rows before the anchor sit in a history block of their own, so growth
// of the answer lays out only the turn block.
//
// A long conversation opens at its end, so only its last rows are made at first: enough to fill
// two views, and every row of the turn. The rows not made yet are room at the top of the history,
// their count times the made rows' average pitch, so the scroll bar measures the whole
// conversation. Earlier rows are made as the reader scrolls up to within a view of the first made
// one (or Shift+Tab moves above it), a batch at a time, and the scroll position moves by what they
// add beyond the room they take, so the text in view stays where it is; a jump to the top makes
// them all. Made rows are kept; their order in the history block is their order for a screen
// reader too.
//
// Settling runs whenever the last message's id changes: the decision is settleStep() below; its
// 40 ms wait is cancelled by the next change, and a cancelled wait still makes its scroll. Scrolls
// animate the scroll bar's value (ease-in-out), at once under Reduce Motion.
//
// Threads: main thread only.
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "assistant/OruMessage.h"

class QScrollArea;
class QSpacerItem;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace pemmo {

class OruThread;

class OruReadingScroll final : public QWidget {
    Q_OBJECT

public:
    using RowFactory = std::function<QWidget*(const OruMessage&)>;
    using PartFactory = std::function<QWidget*()>;

    static constexpr int kSettleDelayMs = 40;
    static constexpr int kTurnScrollMs = 380;
    static constexpr int kJumpScrollMs = 350;
    static constexpr qreal kPillThreshold = 28;
    static constexpr int kPillLift = 10;      // the capsule's bottom above the scroll view's bottom
    static constexpr int kPillClearance = 6;  // between the text and the capsule's top
    static constexpr int kAnswerStart = 40;   // an answer's first lines, which a jump brings into sight

    // What one run of settling does, given its inputs.
    enum class SettleScroll { none, endNow, endAfterWait, turnAfterWait };
    struct SettleStep {
        SettleScroll scroll = SettleScroll::none;
        bool primes = false;                         // the first run: primed becomes true
        std::optional<std::optional<QUuid>> anchor; // the new anchor; absent: unchanged
        bool operator==(const SettleStep&) const = default;
    };
    // `anchorAmongMessages`: the current anchor is the id of one of the messages.
    static SettleStep settleStep(bool primed, const std::optional<QUuid>& anchor, bool anchorAmongMessages,
                                 const OruMessage* last);
    // The pill shows while the end marker's bottom lies more than 28 points below the viewport.
    static bool endOutOfSight(qreal endY, qreal viewportHeight) { return endY - viewportHeight > kPillThreshold; }

    OruReadingScroll(qreal spacing, QMargins insets, PartFactory lead, RowFactory row, PartFactory tail,
                     QWidget* parent = nullptr);
    ~OruReadingScroll() override;

    // The conversation in order and whether the assistant is still answering.
    void setMessages(std::vector<OruMessage> messages, bool working);
    // Keeps the messages and the working flag equal to the thread's (until the thread goes).
    void follow(OruThread* thread);

    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* turnBlock() const { return turn_; }
    QWidget* endMarker() const { return end_; }
    QWidget* rowFor(const QUuid& id) const { return rows_.value(id); }
    // How many messages from the first have no row yet.
    int unmadeCount() const { return madeFrom_; }
    const std::optional<QUuid>& anchor() const { return anchor_; }
    int anchorIndex() const;
    bool primed() const { return primed_; }
    bool working() const { return working_; }
    // The pill is up.
    bool more() const { return more_; }
    QWidget* pill() const;
    QString pillText() const;
    // The pill's capsule (its shadow left out), in this view's coordinates.
    QRect pillCapsule() const;
    // The end marker's bottom edge in the viewport's coordinates.
    qreal endY() const;
    // The turn block's minimum height now (0: none).
    int turnMinimumHeight() const;

    void jumpToLatest();
    // Updates the pill from the end marker's bottom edge.
    void trackEnd(qreal endY);

Q_SIGNALS:
    // A settle step ran its scroll (or decided on none).
    void settled();
    void moreChanged(bool more);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Pill;

    void place();
    void layoutContent();
    void startSettle();
    void finishSettle(SettleScroll scroll);
    void scrollTo(int value, int durationMs);
    int endScrollValue() const;
    int turnScrollValue() const;
    // The top of the newest message's row in the content when it is an answer in the turn, below
    // its question; else -1.
    int latestAnswerTop() const;
    // The viewport's height now (less the pill's strip while the pill is up).
    int visibleHeight() const;
    void updateTurnMinimum();
    void placePill();
    // The strip kept clear of text at the bottom while the pill is up, and the scroll view above it.
    int pillBand() const;
    int viewHeight() const;
    void placeScroll();
    void setBand(bool on);
    // Shows or hides the pill: it rises 6 points while fading in, and sinks while fading out (at
    // once under Reduce Motion).
    void animatePill(bool show);
    qreal gap() const;
    // Rows for the `count` messages before the first made one, placed above it.
    void makeEarlier(int count);
    // The row just put at `position` of `layout` takes that place among its block's children too.
    static void stackInPlace(QVBoxLayout* layout, int position);
    // Makes earlier rows while the view's top is within a view of the first made row.
    void revealEarlier();
    bool wantsEarlier(int scrollValue) const;
    // The average height and spacing of the made rows; the room kept for the rows not made.
    qreal measuredPitch() const;
    void sizeUnmadeSpace();
    // Shift+Tab (or Tab from the lead) reached the rows not made yet.
    void tabIntoEarlier(bool forward);

    qreal spacing_;
    QMargins insets_;
    PartFactory leadFactory_;
    RowFactory rowFactory_;
    PartFactory tailFactory_;

    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    QWidget* history_;
    QVBoxLayout* historyLayout_;
    QWidget* turn_;
    QVBoxLayout* turnLayout_;
    QWidget* lead_ = nullptr;
    QWidget* tail_ = nullptr;
    QWidget* end_;
    Pill* pill_;
    QVariantAnimation* animation_;
    QVariantAnimation* pillAnimation_;
    qreal pillProgress_ = 0; // 0 hidden, 1 in place
    bool band_ = false;      // the scroll view ends above the pill's strip
    bool banding_ = false;   // the strip is being taken or given back
    QTimer* settleTimer_;
    std::optional<SettleScroll> pendingScroll_;
    bool answerFirst_ = false; // the wait pending is for an answer that may start too low

    std::vector<OruMessage> messages_;
    QHash<QUuid, QWidget*> rows_;
    int madeFrom_ = 0;          // messages before this index have no row
    qreal rowPitch_ = 0;        // the made rows' average pitch, once measured
    QSpacerItem* unmadeSpace_ = nullptr;
    bool revealing_ = false;
    int tabFrom_ = 0;            // the first made row when Tab reached the stop above it
    QWidget* earlier_ = nullptr; // the Tab stop above the made rows while earlier ones are not made
    QList<QUuid> placedOrder_;
    int placedAnchorIndex_ = -1;
    bool working_ = false;
    std::optional<QUuid> anchor_;
    bool primed_ = false;
    bool more_ = false;
    bool shown_ = false;
    std::optional<std::optional<QUuid>> settleKey_; // the last message id settling last ran for
    QPointer<OruThread> thread_;
    QMetaObject::Connection threadConnection_;
};

} // namespace pemmo
