#include "ui/AppearancePicker.h"

#include <QActionGroup>
#include <QMenu>

#include "foundation/L10n.h"
#include "ui/LiteralText.h"

namespace pemmo {

void addAppearancePicker(QMenu& menu, Binding<AppearanceChoice> mode) {
    menu.addSection(L10n::string(QStringLiteral("Appearance")));
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    const std::pair<AppearanceChoice, const char*> rows[] = {
        {AppearanceChoice::system, "System"}, {AppearanceChoice::light, "Light"}, {AppearanceChoice::dark, "Dark"}};
    QList<std::pair<QAction*, AppearanceChoice>> actions;
    for (const auto& [choice, title] : rows) {
        QAction* action = menu.addAction(literalText(L10n::string(QString::fromLatin1(title))));
        action->setCheckable(true);
        group->addAction(action);
        actions.append({action, choice});
        QObject::connect(action, &QAction::triggered, &menu, [set = mode.set, choice] {
            if (set) set(choice);
        });
    }
    const auto check = [get = mode.get, actions] {
        const AppearanceChoice current = get ? get() : AppearanceChoice::system;
        for (const auto& [action, choice] : actions) action->setChecked(choice == current);
    };
    check();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, check);
}

} // namespace pemmo
