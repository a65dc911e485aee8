#pragma once
// The popover's way into the assistant bar: the one-time notice that the bar's shortcut moved
// (with "Change in Settings" and a dismiss button that turns it off for good), then a row of
// "Ask Oru" with the shortcut's label (not in a student workspace), "Search Pemmo" (also Ctrl+K,
// installed by the view) and, while chat messages are unread, a chip that opens the chat.
//
// Main thread only; the context outlives the row.
#include <QWidget>
#include <functional>

namespace pemmo {

struct MenuBarContext;
class IconButton;
class PemmoButton;
class PopoverLabel;

class MenuBarCommandRow final : public QWidget {
    Q_OBJECT

public:
    MenuBarCommandRow(MenuBarContext& context, std::function<void()> dismissNotice, QWidget* parent = nullptr);

    void refresh();

    QWidget* notice() const { return notice_; }
    PopoverLabel* noticeText() const { return noticeText_; }
    IconButton* noticeDismiss() const { return dismiss_; }
    PemmoButton* noticeSettings() const { return settings_; }
    PemmoButton* askButton() const { return ask_; }
    PopoverLabel* askShortcut() const { return askShortcut_; }
    PemmoButton* searchButton() const { return search_; }
    PemmoButton* chatChip() const { return chip_; }
    PopoverLabel* chatChipText() const { return chipText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the row's width holds: the shortcut hint goes first, then the search's word (its mark,
    // name and tooltip stay), so that no text of the row is cut.
    void fitRow();

    MenuBarContext& context_;
    QWidget* notice_;
    PopoverLabel* noticeText_;
    PemmoButton* settings_;
    IconButton* dismiss_;
    PemmoButton* ask_;
    PopoverLabel* askShortcut_;
    PemmoButton* search_;
    PopoverLabel* searchText_;
    PemmoButton* chip_;
    PopoverLabel* chipText_;
};

} // namespace pemmo
