#pragma once
// The application's item in the desktop's status area: the drawn icon with its badges, the
// tooltip (led by the title, since tray icons carry no text), the popover on a left click and the
// context menu, rebuilt each time it opens. The icon is drawn in the panel's ink: the colour its
// tray publishes (an XEmbed tray's foreground), else black or white by the panel's colour beside
// a docked XEmbed icon, else white on a dark desktop and black on a light one (the desktop's
// colour scheme, not Pemmo's own appearance); signed out it is faded; with attention it takes the
// workspace accent. The plain and the signed-out icon also carry a
// symbolic name from the icon theme, which a tray host that has the theme's icon recolours to its
// panel's ink (the only way an SNI host tells its colours).
#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "shell/StatusItemLook.h"
#include "foundation/PulseState.h"

class QMenu;
class QScreen;
class QSystemTrayIcon;

namespace pemmo {

class AppState;
class PanelLookWatcher;
class MenuBarView;
class StatusPopover;
struct MenuBarContext;

class StatusItemController final : public QObject {
    Q_OBJECT

public:
    explicit StatusItemController(AppState& state, QObject* parent = nullptr);
    ~StatusItemController() override;

    bool signedIn() const { return signedIn_; }
    // Written only on a change; the icon looks disabled while signed out.
    void setSignedIn(bool signedIn);
    int unread() const { return unread_; }
    void setUnread(int unread);
    const std::optional<QString>& notice() const { return notice_; }
    void setNotice(std::optional<QString> notice);
    // Tints the mark with the workspace accent.
    void setAttention(bool attention);
    bool attention() const { return attention_; }
    // The news dot follows the Pulse feed: shown for news and attention.
    void setPulseState(PulseState state);
    bool pulseNews() const { return pulseNews_; }

    // What the item shows now, and how its icon is drawn.
    StatusItemLook look() const;
    StatusIconStyle iconStyle() const;
    // Whether the desktop has a status area to show the item in.
    bool isInStatusArea() const;
    // Reads the tray's colours and the desktop's theme again (at start, on a change of the desktop's
    // appearance, of the tray's colours or of the XSETTINGS theme, when a tray or panel takes over,
    // and when the popover opens).
    void readPanelInk();

    // Rewrites the tooltip, and the icon when its picture changed.
    void refresh();

    // ---- The popover.
    void click();
    void showPopover();
    void closePopover();
    bool isPopoverShown() const;
    // The screen the popover is on while shown.
    QScreen* popoverScreen() const;
    // Runs once after the popover has closed.
    void setAfterClose(std::function<void()> action) { afterClose_ = std::move(action); }
    StatusPopover* popover() const { return popover_.get(); }
    // The popover's content: none until the popover first opens.
    MenuBarView* menuBarView() const;
    int contentHeight() const { return contentHeight_; }

    QSystemTrayIcon& tray() { return *tray_; }
    QMenu& menu() { return *menu_; }

private:
    void rebuildMenu();
    void rebuildMenuIfChanged();
    // Reads the tray's colours and the XSETTINGS theme (no redraw).
    void readPanelLook();
    void rebuildContent(int height);
    // Signed in the popover is the content height; signed out the content's natural height,
    // keeping the edge that faces the icon.
    void fitPopover();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void popoverDidClose();
    // What the open popover shows is loaded: its refresh pass, the calendar, the languages and
    // permissions, and the polling of the task list and the inbox.
    void loadForPopover();

    AppState& state_;
    // The menu outlives the tray icon that shows it.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    // What the popover's content works with; outlives every content built on it.
    std::unique_ptr<MenuBarContext> menuBarContext_;
    std::unique_ptr<StatusPopover> popover_;
    // The popover opens above the icon (it grows upward).
    // Where the open popover is placed: at the anchor (none: the top right) within the area.
    std::optional<QRect> placementAnchor_;
    QRect placementArea_;
    int contentHeight_ = 640;
    std::function<void()> afterClose_;
    // The signed-in user the popover last loaded for (none while signed out).
    std::optional<QString> popoverUser_;
    // The window (any program's) that had the focus before the popover took it: Esc gives it back.
    std::optional<quint32> focusBefore_;
    int unread_ = 0;
    bool pulseNews_ = false;
    bool signedIn_ = true;
    bool attention_ = false;
    std::optional<QString> notice_;
    std::optional<StatusIconStyle> shownStyle_; // what the tray shows now
    bool shownTinted_ = false;
    std::optional<QColor> panelInk_;             // the tray's foreground, when it says one
    std::optional<QColor> panelBackground_;      // else the panel beside a docked icon, when readable
    std::optional<bool> themeDark_;              // the XSETTINGS theme is a dark one, when published
    // What the tray last published (colours, from which window) and the theme then in force.
    std::optional<QColor> trayInk_;
    quint32 trayWindow_ = 0;
    std::optional<QByteArray> inkTheme_; // the theme's name, none without a settings manager
    PanelLookWatcher* panelLook_ = nullptr;
    bool panelLookPending_ = false;
    // What the menu was built for (signed in, an activity current, the interface language).
    struct MenuKey {
        bool signedIn = false;
        bool activity = false;
        QString language;
        bool operator==(const MenuKey&) const = default;
    };
    std::optional<MenuKey> menuKey_;
    bool menuShown_ = false;
};

} // namespace pemmo
