#include "panel/HUDOptionsMenu.h"

#include <QActionGroup>

#include "foundation/L10n.h"
#include "panel/HUDView.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

// A submenu of exclusive checkable rows, one per case, checked at the current one.
template <typename T>
void addOptionsPicker(QMenu& menu, const QString& title, const QList<T>& cases, T current,
                      const std::function<QString(T)>& label, std::function<void(T)> choose) {
    QMenu* picker = menu.addMenu(literalText(title));
    auto* group = new QActionGroup(picker);
    group->setExclusive(true);
    for (T value : cases) {
        QAction* action = picker->addAction(literalText(label(value)));
        action->setCheckable(true);
        action->setChecked(value == current);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, picker, [choose, value] { choose(value); });
    }
}

QAction* findOptionsAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (shownMnemonicText(action->text()) == text) return action;
        if (QMenu* sub = action->menu())
            if (QAction* found = findOptionsAction(*sub, text)) return found;
    }
    return nullptr;
}

QString sizeLabel(HUDPrefs::Size size) {
    switch (size) {
    case HUDPrefs::Size::compact: return L10n::string(QStringLiteral("Compact"));
    case HUDPrefs::Size::large: return L10n::string(QStringLiteral("Large"));
    case HUDPrefs::Size::regular: break;
    }
    return L10n::string(QStringLiteral("Regular"));
}

} // namespace

HUDOptionsMenu::HUDOptionsMenu(HUDPrefs& prefs, Actions actions, QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("hudOptionsMenu"));
    HUDPrefs* p = &prefs;

    addOptionsPicker<HUDPrefs::GlanceMode>(
        *this, L10n::string(QStringLiteral("Collapsed panel shows")), HUDPrefs::allGlanceModes(), prefs.glanceMode(),
        [](HUDPrefs::GlanceMode m) { return HUDPrefs::label(m); }, [p](HUDPrefs::GlanceMode m) { p->setGlanceMode(m); });

    QAction* important = addAction(literalText(L10n::string(QStringLiteral("Open important cues automatically"))));
    important->setCheckable(true);
    important->setChecked(prefs.autoExpandImportant());
    connect(important, &QAction::toggled, this, [p](bool on) { p->setAutoExpandImportant(on); });

    QAction* privacy = addAction(literalText(L10n::string(QStringLiteral("Hide private details"))));
    privacy->setCheckable(true);
    privacy->setChecked(prefs.privateMode());
    connect(privacy, &QAction::toggled, this, [p](bool on) { p->setPrivateMode(on); });

    addOptionsPicker<HUDPrefs::Placement>(
        *this, L10n::string(QStringLiteral("Panel placement")), HUDPrefs::allPlacements(), prefs.placement(),
        [](HUDPrefs::Placement m) { return HUDPrefs::label(m); }, [p](HUDPrefs::Placement m) { p->setPlacement(m); });

    QAction* opacity = addAction(literalText(L10n::string(QStringLiteral("Adjust opacity"))));
    connect(opacity, &QAction::triggered, this, [run = actions.adjustOpacity] {
        if (run) run();
    });
    QAction* details = addAction(literalText(L10n::string(QStringLiteral("Capture details"))));
    connect(details, &QAction::triggered, this, [run = actions.captureDetails] {
        if (run) run();
    });

    QMenu* appearance = addMenu(literalText(L10n::string(QStringLiteral("Appearance"))));
    addAppearancePicker(*appearance, actions.appearance);

    addOptionsPicker<HUDPrefs::Size>(
        *this, L10n::string(QStringLiteral("Text size")), HUDPrefs::allSizes(), prefs.size(), sizeLabel,
        [p](HUDPrefs::Size s) { p->setSize(s); });

    QAction* hide = addAction(literalText(L10n::string(QStringLiteral("Hide panel"))));
    connect(hide, &QAction::triggered, this, [run = actions.hidePanel] {
        if (run) run();
    });

    addSeparator();
    addSection(L10n::string(QStringLiteral("Keyboard shortcuts")));
    shortcuts_ = HUDView::shortcutLines(actions.assistantShortcut ? actions.assistantShortcut() : QString(),
                                        actions.captureShortcuts ? actions.captureShortcuts() : QString());
    for (const QString& line : shortcuts_) addAction(line)->setEnabled(false);
}

QAction* HUDOptionsMenu::find(const QString& text) const {
    return findOptionsAction(*this, text);
}

QStringList HUDOptionsMenu::shortcutTexts() const {
    return shortcuts_;
}

} // namespace pemmo
