#include "settings/SettingsPageParts.h"

#include <QSignalBlocker>

#include "settings/blocks/SettingsBlocks.h"
#include "shell/DesktopSession.h"
#include "ui/KitAccessibility.h"

namespace pemmo::SettingsParts {

namespace {

class OpeningMenu final : public QComboBox {
public:
    explicit OpeningMenu(std::function<void()> beforeOpen) : beforeOpen_(std::move(beforeOpen)) {}
    void showPopup() override {
        if (beforeOpen_) beforeOpen_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> beforeOpen_;
};

} // namespace

PemmoButton* softButton(const QString& title, std::function<void()> action) {
    auto* button = new PemmoButton(std::move(action), title);
    PemmoSoftButtonStyle style;
    style.compact = true;
    button->setButtonStyle(style);
    KitAccessibility::setName(button, title);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

AccentButton* accentButton(const QString& title, std::function<void()> action) {
    auto* button = new AccentButton(title, std::nullopt, false, true, false, false, std::move(action));
    KitAccessibility::setName(button, title);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QComboBox* menuPicker(const QString& accessibleName, const std::vector<MenuItem>& items, const QString& current,
                      std::function<void(const QString&)> chosen, std::function<void()> beforeOpen) {
    auto* menu = new OpeningMenu(std::move(beforeOpen));
    KitAccessibility::setName(menu, accessibleName);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const MenuItem& item : items) {
        if (item.divider) menu->insertSeparator(menu->count());
        else menu->addItem(item.title, item.tag);
    }
    selectTag(menu, current);
    QObject::connect(menu, &QComboBox::activated, menu, [menu, chosen = std::move(chosen)](int index) {
        if (chosen && index >= 0) chosen(menu->itemData(index).toString());
    });
    return menu;
}

void selectTag(QComboBox* menu, const QString& tag) {
    const QSignalBlocker block(menu);
    int found = -1;
    for (int i = 0; i < menu->count(); ++i) {
        const QVariant data = menu->itemData(i);
        if (data.isValid() && data.toString() == tag && !menu->itemText(i).isEmpty()) {
            found = i;
            break;
        }
    }
    menu->setCurrentIndex(found);
}

bool sessionAllows() {
    return !desktopSession::isWayland();
}

QWidget* sessionNote(const char* key, const char* objectName, std::initializer_list<QWidget*> controls) {
    if (sessionAllows()) return nullptr;
    for (QWidget* control : controls)
        if (control) control->setEnabled(false);
    auto* note = new SettingsNote(text(key), QStringLiteral("info.circle"));
    note->setObjectName(QString::fromLatin1(objectName));
    return note;
}

} // namespace pemmo::SettingsParts
