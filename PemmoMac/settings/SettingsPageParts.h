#pragma once
// Small pieces the settings pages share: looked-up texts, the compact buttons and a menu picker
// whose items carry text tags. Private to the settings view's page files.
#include <QComboBox>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

#include "foundation/L10n.h"
#include "ui/AccentButton.h"
#include "ui/PemmoButton.h"

namespace pemmo::SettingsParts {

inline QString text(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

// A compact soft button without tint, at its natural width.
PemmoButton* softButton(const QString& title, std::function<void()> action);
// A compact accent button: no symbol, not destructive, not loading, at its natural width.
AccentButton* accentButton(const QString& title, std::function<void()> action);

struct MenuItem {
    QString title;
    QString tag;
    bool divider = false;
    static MenuItem separator() { return {QString(), QString(), true}; }
};

// A pop-up menu at its natural size; `chosen` gets the tag of the item the user picks. The item
// tagged `current` is selected (none when no item has it). `beforeOpen` runs each time the menu is
// about to open (it may refill the items).
QComboBox* menuPicker(const QString& accessibleName, const std::vector<MenuItem>& items, const QString& current,
                      std::function<void(const QString&)> chosen, std::function<void()> beforeOpen = {});
// Selects the item tagged `tag` (none when no item has it) without reporting a choice.
void selectTag(QComboBox* menu, const QString& tag);

// On a Wayland session, where `controls` cannot do what they say: they are turned off and a
// one-line note (`text`, named `objectName`) is returned for the card to show under them. Null
// in an X11 session. A page that enables its controls again on refresh asks sessionAllows().
QWidget* sessionNote(const char* text, const char* objectName, std::initializer_list<QWidget*> controls);
bool sessionAllows();
// The transparency cards' note: glass needs blur behind the window, which Wayland does not offer
// here.
inline constexpr const char* kSolidOnWayland = "On Wayland every Pemmo surface is drawn solid.";

} // namespace pemmo::SettingsParts
