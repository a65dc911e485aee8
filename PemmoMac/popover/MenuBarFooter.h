#pragma once
// The popover's bottom bar: on the left one line on how fresh the selected tab's data is (Pulse,
// tasks, the inbox's live channel, the calendar), on the right the dialer (while telephony is
// available; filled and green during a call), Meet (filled in the accent while one runs), the
// window button opening the selected tab's page, Settings and the "More" menu (a quick recording
// while nothing is being captured, the sample tour, the web app in the browser, sign out, quit).
// The window-opening operations close the popover themselves.
//
// Main thread only; the context outlives the footer. The relative times are read on the
// context's clock each time the footer refreshes. A closed popover's footer follows nothing: it
// refreshes each time it shows, so its relative times are fresh too.
#include <QWidget>
#include <functional>

#include "ui/DeferredRefresh.h"

class QMenu;

namespace pemmo {

struct MenuBarContext;
class IconButton;
class PemmoButton;
class PopoverLabel;
class SymbolIcon;

class MenuBarFooter final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> startQuickRecording;
        std::function<void()> startTour;
    };

    MenuBarFooter(MenuBarContext& context, Actions actions, QWidget* parent = nullptr);

public Q_SLOTS:
    void refresh();

public:

    // The status line (hidden when there is none) and its warning symbol.
    PopoverLabel* statusText() const { return status_; }
    SymbolIcon* statusWarning() const { return warning_; }
    IconButton* dialerButton() const { return dialer_; }
    IconButton* meetButton() const { return meet_; }
    IconButton* windowButton() const { return window_; }
    IconButton* settingsButton() const { return settings_; }
    PemmoButton* moreButton() const { return more_; }
    // The More menu, rebuilt from the recorder's phase each time it opens.
    QMenu* moreMenu() const { return menu_; }
    void rebuildMoreMenu();
    // The window button's action.
    void openWindowLink();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void refreshIfShown();

private:
    MenuBarContext& context_;
    Actions actions_;
    SymbolIcon* warning_;
    PopoverLabel* status_;
    IconButton* dialer_;
    IconButton* meet_;
    IconButton* window_;
    IconButton* settings_;
    PemmoButton* more_;
    QMenu* menu_;
    DeferredRefresh deferred_{this, [this] { refresh(); }};
};

} // namespace pemmo
