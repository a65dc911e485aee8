#pragma once
// The inbox tab of the companion pane: the header with the unread count, "Mark %lld read" and
// Refresh; the status line, loading placeholder and empty states; one row per notification (the
// coaching row for coaching notices), its mark-read error line and, under the notification being
// answered, the reply panel; the snoozes kept on this computer with their notice, Undo, the
// snoozed list and Restore; paging with "Load more".
//
// Contract. Rows, read state, paging and the snooze map belong to the companion; the tab reads its
// published state on every changed() and calls its operations in tasks it does not keep. The tab
// keeps only the pane's own state: whether the snoozed list shows, and the notice of the row just
// snoozed with its generation (an 8-second timer on the injected clock clears the notice only
// while no later snooze replaced it).
//
// Entries are kept by notification id and rebuilt only when what they show changed, so a new row
// or a read flag redraws one entry, not the list. Only the entries that the enclosing scroll area
// can show, plus a margin, are built and laid out: the rest are built as the view scrolls down to
// them (or Tab moves past the last built one), and any entry asked for (by `entry`, or as the reply
// panel's host) is built at once together with those above it, so the built entries are always the
// top of the list. A change therefore costs what is built, not what is loaded: the counts come from
// the companion's kept tally and only the top of the list is walked. The built entries are the
// list's children in the order shown, and Tab goes through them top to bottom, so a screen reader
// and the keyboard meet them as a person sees them.
//
// Threads: main thread only.
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "companion/CompanionRow.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pemmo {

class Clock;
class PemmoButton;
class ThreadReplyPanel;
class WorkspaceCompanion;

class NotificationsInbox final : public QWidget {
    Q_OBJECT

public:
    struct SnoozeNotice {
        QString id;
        QString text;
        bool operator==(const SnoozeNotice&) const = default;
    };
    enum class TitleStyle { none, loading, snoozed, unread, caughtUp };
    struct Title {
        TitleStyle style = TitleStyle::none;
        QString text;
        bool operator==(const Title&) const = default;
    };
    enum class Placeholder { none, skeleton, caughtUp, noSnoozed };

    // The header's title.
    static Title title(bool inboxLoaded, bool showingSnoozed, qint64 unreadCount, bool hasRows);
    static Placeholder placeholder(bool inboxLoaded, bool errorShown, bool hasRows, bool showingSnoozed);
    // "Mark %lld read" with the number of unread, unsnoozed rows.
    static QString markAllLabel(qint64 count);

    NotificationsInbox(WorkspaceCompanion& service, Clock& clock, std::function<void(const QUrl&)> openURL,
                       QWidget* parent = nullptr);
    ~NotificationsInbox() override;

    // Loads the first page (the job "inbox"). The pane calls it each time the tab shows.
    void load();
    // Hides a notification on this computer until `until` (an hour when absent) and shows the
    // notice with Undo in its place for 8 seconds.
    void snooze(const QString& id, std::optional<QDateTime> until);
    // The snoozed-list toggle.
    void toggleSnoozed();

    bool showingSnoozed() const { return showingSnoozed_; }
    const std::optional<SnoozeNotice>& snoozeNotice() const { return snoozeNotice_; }
    // What shows now, for checks and pictures.
    QLabel* titleLabel() const { return titleText_; }
    PemmoButton* markAllButton() const { return markAll_; }
    PemmoButton* snoozedToggle() const { return toggle_; }
    PemmoButton* loadMoreButton() const { return loadMore_; }
    ThreadReplyPanel* replyPanel() const { return reply_; }
    QWidget* placeholderWidget() const;
    // The ids of the listed entries, in order (walks the whole list: for checks).
    QStringList listedIDs() const;
    // How many entries are listed.
    int listedCount() const;
    // The entry of a listed notification (its row, notice or snoozed card), built now if it was
    // not yet, or null when the notification is not listed.
    QWidget* entry(const QString& id);
    // How many listed entries, from the top, are built.
    int builtCount() const { return builtCount_; }
    // Rebuilds what changed (on the companion's changed()).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QString fingerprint;
    };
    QWidget* buildEntry(const CompanionRow& row, const QDateTime& now);
    QWidget* buildRow(const CompanionRow& row, const QDateTime& now, QWidget* parent);
    QWidget* buildSnoozedCard(const CompanionRow& row, const QDateTime& now);
    QString fingerprint(const CompanionRow& row) const;
    void markRead(const CompanionRow& row);
    void placeReply();
    // The listed rows from the top, in order, until `visit` returns false: the snoozed rows
    // (earliest return first) while the snoozed list shows; otherwise the loaded rows in order
    // without those whose snooze still runs, keeping the row named by the notice.
    void forListed(const std::function<bool(const CompanionRow&)>& visit) const;
    // Builds the listed entries up to and including `index`, appending them in order.
    void buildThrough(int index);
    // How many entries from the top the scroll area can show now, with the margin below.
    int wantedCount() const;
    // Builds what the scroll area now reaches (on scrolling and resizing).
    void extendToViewport();
    // Children and Tab order follow the built entries' order.
    void restack();
    // Tab reached the end of the built entries: build the next ones and focus the first of them;
    // Shift+Tab from below: build the rest and focus the last.
    void tabPastBuilt(bool forward);
    void findScrollArea();
    void scrollToReply();

    WorkspaceCompanion& service_;
    Clock& clock_;
    std::function<void(const QUrl&)> openURL_;
    bool showingSnoozed_ = false;
    std::optional<SnoozeNotice> snoozeNotice_;
    quint64 snoozeToken_ = 0;

    QLabel* titleText_ = nullptr;
    QWidget* titleIcon_ = nullptr;
    PemmoButton* markAll_ = nullptr;
    QWidget* refresh_ = nullptr;
    QWidget* topReply_ = nullptr;
    QWidget* statusSlot_ = nullptr;
    QString statusKey_;
    QWidget* placeholderSlot_ = nullptr;
    Placeholder shownPlaceholder_ = Placeholder::none;
    bool placeholderBuilt_ = false;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    PemmoButton* toggle_ = nullptr;
    QWidget* loadMoreRow_ = nullptr;
    PemmoButton* loadMore_ = nullptr;
    ThreadReplyPanel* reply_ = nullptr;
    QHash<QString, Entry> entries_;
    QStringList order_; // the built entries' ids, in order
    std::vector<CompanionRow> snoozedRows_; // the snoozed list, while it shows
    int builtCount_ = 0;
    QWidget* moreRows_ = nullptr; // takes Tab past the last built entry while more are listed
    int tabFrom_ = 0;             // how many were built when Tab reached it
    QPointer<QScrollArea> area_;
    bool extendPending_ = false;
    std::optional<QString> replyID_;
    QString replyThreadKey_;
};

} // namespace pemmo
