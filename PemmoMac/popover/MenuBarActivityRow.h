#pragma once
// The popover's row for the current companion activity: its symbol (amber for a warning), title
// and running time, then the capture controls: pause or resume and Stop/End (armed by a first
// click for 3 s) while a meeting is live, Stop/End while it connects, Cancel while a notetaker
// waits to be let in, and for every activity the meeting panel's show or hide toggle. Hidden while
// there is no activity. It follows the activity store, the recorder and the meeting panel.
//
// Main thread only; the context outlives the row.
#include <QWidget>

namespace pemmo {

struct MenuBarContext;
class ArmedButton;
class IconButton;
class PopoverLabel;
class SymbolIcon;

class MenuBarActivityRow final : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarActivityRow(MenuBarContext& context, QWidget* parent = nullptr);

    void refresh();

    PopoverLabel* titleLabel() const { return title_; }
    PopoverLabel* timeLabel() const { return time_; }
    IconButton* pauseButton() const { return pause_; }
    ArmedButton* endButton() const { return end_; }
    ArmedButton* cancelButton() const { return cancel_; }
    IconButton* panelButton() const { return panel_; }

private:
    void rebuildEnd(bool notetaker);

    MenuBarContext& context_;
    SymbolIcon* symbol_ = nullptr;
    QString symbolName_;
    PopoverLabel* title_;
    PopoverLabel* time_;
    IconButton* pause_;
    ArmedButton* end_ = nullptr;
    bool endForNotetaker_ = false;
    ArmedButton* cancel_;
    IconButton* panel_;
};

} // namespace pemmo
