#pragma once
// What the meeting panel's Now tab decides, as plain functions: goal progress and the next goal,
// which card has the focus, which cue the banner brings forward, how many waiting cues show, what a
// failed start's banner says and offers, and the notes card's counts. The tab (HUDNowView) gathers
// the facts, asks these, and draws the answers.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/JSONValue.h"
#include "live/AssistItems.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDInbox.h"

namespace pemmo::now {

// How many of the goals the progress object marks addressed (members past the list don't count).
int addressedGoalCount(const QStringList& goals, const JSONValue::Object& progress);
// The first goal not yet addressed; none when all are, or there are none.
std::optional<QString> nextMeetingGoal(const QStringList& goals, const JSONValue::Object& progress);

// "cue:" + the active item's id, then "move:" + each move's id, then "commitment:" + each
// commitment's id.
QStringList focusableIds(const std::optional<HUDInbox::Item>& active, const QList<Suggestion>& moves,
                         const QList<Commitment>& commitments);
// The stored focus while it is focusable, else the first focusable id, else none.
std::optional<QString> effectiveFocus(const std::optional<QString>& stored, const QStringList& focusable);
// The important cue to bring forward while something else has the focus: the active item when it
// is important and not in focus, else the last important waiting item, else none.
std::optional<HUDInbox::Item> bannerCue(const std::optional<HUDInbox::Item>& active,
                                        const std::optional<QString>& focus, const QList<HUDInbox::Item>& waiting);

// The waiting list shows the last four of `n` items from position `first`; `more` counts the
// ones left out (0 when none are).
struct WaitingRows {
    int first = 0;
    int more = 0;
    bool operator==(const WaitingRows&) const = default;
};
WaitingRows waitingRows(int n);
inline constexpr int kWaitingRowsShown = 4;

// The banner of a failed start: its texts (localized) and which actions it offers.
struct StartFailureBanner {
    QString title;
    QString explanation;
    QString symbol;
    // The failure message on a line of its own, when it says something the explanation doesn't.
    std::optional<QString> detail;
    bool sendNotetaker = false; // "Send the notetaker instead"
    bool softRetry = false;     // the upper row's soft "Try again" (a permission failure)
    bool openSettings = false;  // "Open System Settings" at the lower row's end
    bool accentRetry = false;   // the accent "Try again" there instead (any other failure)
    bool upperRow() const { return sendNotetaker || softRetry; }
};
// A permission failure always offers the soft "Try again" (once the permission is granted
// again); without a privacy pane to open (`canOpenPrivacySettings` false) its lower row then ends
// with nothing in place of "Open System Settings".
StartFailureBanner startFailureBanner(RecordingCoordinator::StartFailure failure, const QString& message,
                                      bool canOfferNotetaker, bool canOpenPrivacySettings);

// "3 actions · 2 open questions" from the assist object's "action_items" and "open_questions"
// arrays; the empty text when both are empty or missing.
QString notesCountsText(const JSONValue::Object& assist);

} // namespace pemmo::now
