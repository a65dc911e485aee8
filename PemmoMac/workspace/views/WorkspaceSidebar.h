#pragma once
// The native column at the leading side of a workspace window, 228 wide: the brand header, the
// search field, a scrolling list of the workspace's places in groups followed by the recent
// pages, "Return to Meet" while a Meet runs, a divider and the account menu. It only presents:
// it reads the window's navigation model and the accent palette, and every action goes back
// through the model's hooks or its recents operations. The recent rows' times move on with a tick
// every 60 s of `clock`. When the list's order changes (a page visited again moves to the top),
// the rows that stay slide from their old place to the new one over 0.2 s, eased out and timed on
// the frame clock; under Reduce Motion they jump. Its background is tinted from the accent's primary colour (light:
// #F4F4F1 toward it by 2.5 %; dark: its hue at a fifth of its tint saturation, lightness 8 %).
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>

#include "platform/Async.h"
#include "ui/Theme.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace pemmo {

class AnimatedValue;
class Clock;
class RecentRow;
class RecentRowsColumn;
class ReturnToMeetButton;
class SidebarAccountMenu;
class SidebarRow;
class SidebarSearchField;
class ThemeStore;
class WorkspaceNavigation;

class WorkspaceSidebar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 228;

    // `theme` (may be null) announces palette changes; the palette drawn is always the one in force.
    WorkspaceSidebar(WorkspaceNavigation& navigation, Clock& clock, ThemeStore* theme = nullptr, QWidget* parent = nullptr);
    ~WorkspaceSidebar() override;

    // The background for a palette's primary colour in each appearance.
    static quint32 backgroundHex(quint32 primaryHex, bool dark);

    WorkspaceNavigation& navigation() const { return navigation_; }
    const QList<SidebarRow*>& destinationRows() const { return destinationRows_; }
    QList<RecentRow*> recentRows() const;
    // Where `row` is drawn now, from the top of the recent rows' column: its place in the list's
    // order plus what is left of its slide.
    qreal recentRowTop(const RecentRow* row) const;
    int destinationGroupCount() const { return groupCount_; }
    QWidget* recentsSection() const { return recents_; }
    QAbstractButton* clearButton() const { return clear_; }
    SidebarSearchField* searchField() const { return search_; }
    ReturnToMeetButton* returnToMeetButton() const { return returnToMeet_; }
    SidebarAccountMenu* accountMenu() const { return account_; }
    bool hoveringRecents() const { return hoveringRecents_; }
    bool hoveringSearch() const;
    // The rows' reference time, renewed at every tick.
    const QDateTime& now() const { return now_; }

    // Clears every recent page (the header's "Clear" and each row's "Clear recent pages").
    void clearRecents();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildDestinations();
    void refreshDestinations();
    void refreshRecents();
    void layOutRecents();
    void setHoveringRecents(bool hovering);
    void scheduleTick();

    WorkspaceNavigation& navigation_;
    Clock& clock_;
    QDateTime now_;
    CancellationToken tickToken_;
    QVBoxLayout* groupsLayout_ = nullptr;
    QList<QWidget*> groupWidgets_;
    QList<SidebarRow*> destinationRows_;
    int groupCount_ = 0;
    std::optional<std::pair<bool, bool>> builtFor_; // student, leads
    QWidget* recents_ = nullptr;
    RecentRowsColumn* recentColumn_ = nullptr;
    QMap<QString, QPointer<RecentRow>> recentRowsById_;
    QAbstractButton* clear_ = nullptr;
    AnimatedValue* clearOpacity_ = nullptr;
    bool hoveringRecents_ = false;
    SidebarSearchField* search_ = nullptr;
    ReturnToMeetButton* returnToMeet_ = nullptr;
    QWidget* returnToMeetBox_ = nullptr;
    SidebarAccountMenu* account_ = nullptr;
};

} // namespace pemmo
