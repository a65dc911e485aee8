#pragma once
// The menu of the panel's options button: what the collapsed panel shows, opening important cues
// by themselves, hiding private details, the placement, "Adjust opacity", "Capture details", the
// application's appearance, the text size, "Hide panel", and the keyboard shortcuts as a section of
// disabled lines. Pickers are submenus of exclusive checkable rows; toggles are checkable rows.
// Every choice is written to the panel preferences at once.
//
// The menu is made each time it opens, so its checks are the preferences of that moment; main
// thread only.
#include <QMenu>
#include <QString>
#include <functional>

#include "ui/AppearancePicker.h"
#include "ui/Binding.h"

namespace pemmo {

class HUDPrefs;

class HUDOptionsMenu final : public QMenu {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> adjustOpacity;
        std::function<void()> captureDetails;
        std::function<void()> hidePanel;
        Binding<AppearanceChoice> appearance;
        // The assistant bar's shortcut as the user reads it.
        std::function<QString()> assistantShortcut;
        std::function<QString()> captureShortcuts;
    };

    HUDOptionsMenu(HUDPrefs& prefs, Actions actions, QWidget* parent = nullptr);

    // The first row (in any submenu) with this text, for the tests.
    QAction* find(const QString& text) const;
    // The shortcut lines as listed.
    QStringList shortcutTexts() const;

private:
    QStringList shortcuts_;
};

} // namespace pemmo
