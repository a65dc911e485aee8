#pragma once
// The status item's popover content: the application's front door. Signed out it is the sign-in
// content at its natural height; signed in, a column of fixed height (the host's content height)
// holding, top to bottom: the header, the activity row (while there is an activity), the
// assistant's call (while there is one), the tab strip, the command row, the selected tab's
// content (which takes the rest) and the footer. Behind the column: the popover's tinted colour
// and, at the top, the aurora wash with the seasonal layer fading out downward.
//
// The tab and the companion pane live in the workspace companion, shared with the command bar;
// the view follows them and rebuilds the tab content only when the content key (tab, pane, inbox
// mode) or the signed-in user changes. Replaced widgets are deleted later, never under a button's
// own click. Ctrl+1…Ctrl+4 choose a tab, Ctrl+K opens the search.
//
// Capture set-up: when the application asks for it (the flag turns true, or its tick grows), the
// view switches to the Meetings tab and scrolls the card named "setup" to the top.
//
// The texts the header, the listen button and the tab strip show are plain functions of their
// inputs (time passed in), so tests call them without a view.
//
// Threads and lifetimes: main thread only. The context (and its services) outlives the view.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "popover/MenuBarRules.h"
#include "ui/PaintCache.h"
#include "meetings/RecordingSummary.h"
#include "records/CalendarEvent.h"

class QScrollArea;
class QVBoxLayout;

namespace pemmo {

struct MenuBarContext;
struct PemmoUser;
class MenuBarActivityRow;
class MenuBarCommandRow;
class MenuBarFooter;
class MenuBarState;
class MenuBarTabBar;

class MenuBarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 372;

    MenuBarView(MenuBarContext& context, int contentHeight, QWidget* parent = nullptr);
    ~MenuBarView() override;

    // ---- Texts (looked up through L10n; placeholders filled in the interface language's locale).
    // "Good morning, %@" (0–11 h), "Good afternoon, %@" (12–17 h), "Good evening, %@" (18–23 h)
    // with the user's first name.
    static QString greeting(const PemmoUser& user, const QDateTime& now);
    // The header line: the greeting without an event, "Happening now" once it has started, else
    // "Starts %@" with the time to its start.
    static QString eventStatusText(const PemmoUser& user, const std::optional<CalendarEvent>& event,
                                   const QDateTime& now);
    // "Listen to %@" with the event's trimmed title; "Listen" without an event or a title.
    static QString listenLabel(const std::optional<CalendarEvent>& event);
    // The tab strip's title of a tab id: "Oru", "Today" (for "Meetings"), "Tasks", else "Inbox".
    static QString tabTitle(const QString& tabId);
    // A count badge: empty for 0 or less, the number up to 99, "99+" above.
    static QString countBadgeText(qint64 count);
    // The recent meetings in the order shown: every unsaved summary in stored order, then at most
    // five saved ones in stored order.
    static QList<RecordingSummary> recentMeetingRows(const QList<RecordingSummary>& reviews);

    // ---- State.
    MenuBarContext& context() const { return context_; }
    MenuBarState& state() const { return *state_; }
    int contentHeight() const { return contentHeight_; }
    // Whether the signed-in column shows (else the sign-in content, at its natural height).
    bool showsSignedIn() const { return signedIn_; }
    // The signed-in user's id (empty while signed out).
    const QString& userId() const { return userId_; }

    // ---- Operations the popover's controls run.
    // The tab, its pane; for Oru also the open work item closed and the list on what needs the user.
    void selectTab(const QString& id);
    // A recording of whatever call is on, then the capture set-up follow-up.
    void startQuickRecording();
    // The sample tour on the Meetings tab.
    void startTour();
    void dismissShortcutNotice();
    // While capture set-up is asked for and permissions are missing: the Meetings tab, no pane.
    // Scrolls the card named "setup" of the Meetings column to the top.
    void scrollToSetup();

    // ---- Parts, for hosts and tests (null while not shown).
    QWidget* signInContent() const { return signIn_; }
    QWidget* header() const { return header_; }
    MenuBarActivityRow* activityRow() const { return activityRow_; }
    QWidget* callCapsule() const { return callCapsule_; }
    MenuBarTabBar* tabBar() const { return tabBar_; }
    MenuBarCommandRow* commandRow() const { return commandRow_; }
    MenuBarFooter* footer() const { return footer_; }
    // The tab area's content and what it was chosen as.
    QWidget* tabContent() const { return content_; }
    MenuBarRules::TabContentChoice tabContentChoice() const { return contentChoice_; }
    QWidget* inboxModePicker() const { return modePicker_; }
    QScrollArea* meetingsScroller() const;
    QWidget* meetingsColumn() const { return meetingsColumn_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The gate switched between signed in and signed out: the host sizes the popover again.
    void gateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A closed popover keeps no picture of its background.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    // The application state published: a capture set-up request moves to the Meetings tab.
    void appStateChanged();

private:
    void refreshGate();
    void buildSignedIn(const PemmoUser& user);
    void clearColumn();
    void workspaceChanged();
    void refreshContent(bool force = false);
    QWidget* makeContent(const MenuBarRules::TabContentChoice& choice);
    QWidget* makeInboxPicker();
    void refreshCallCapsule();
    void applySelectInboxRule();
    void placeBackdrop();
    void animateContent(QWidget* content);

    MenuBarContext& context_;
    MenuBarState* state_;
    int contentHeight_;
    bool signedIn_ = false;
    QString userId_;
    QVBoxLayout* layout_;
    QWidget* backdrop_ = nullptr;
    PaintCache<QRgb> background_;
    QPointer<QWidget> signIn_;
    QPointer<QWidget> column_;
    QWidget* header_ = nullptr;
    MenuBarActivityRow* activityRow_ = nullptr;
    QWidget* callCapsule_ = nullptr;
    MenuBarTabBar* tabBar_ = nullptr;
    MenuBarCommandRow* commandRow_ = nullptr;
    MenuBarFooter* footer_ = nullptr;
    QVBoxLayout* contentSlot_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> modePicker_;
    QPointer<QScrollArea> scroller_;
    QPointer<QWidget> meetingsColumn_;
    MenuBarRules::TabContentChoice contentChoice_;
    QString contentKey_;
    QString lastTab_;
    bool lastSetupRequested_ = false;
    int lastSetupTick_ = 0;
};

} // namespace pemmo
