#include "app/SettingsWindow.h"

#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsView.h"
#include "ui/LocalizedRoot.h"
#include "ui/PresentWindow.h"
#include "ui/ReadingPreferences.h"
#include "ui/HiddenWindows.h"
#include "ui/WindowFrameMemory.h"

namespace pemmo {

SettingsWindow::SettingsWindow(LanguageService& languages, ThemeStore& theme, UserDefaults& defaults, SettingsContext context,
                               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) {
    setWindowTitle(L10n::string(QStringLiteral("Pemmo Settings")));
    setObjectName(kAutosaveName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A new palette builds the view again; the window keeps the view state that must survive
    // (the selected tab lives with the application).
    auto* root = new LocalizedRoot(languages, theme, ReadingPreferences::shared(), [this, context]() -> QWidget* {
        view_ = new SettingsView(context);
        return view_;
    }, this);
    layout->addWidget(root);
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);

    // Centred first; a stored frame then puts it where the user left it.
    WindowFrameMemory::centreOnPrimaryScreen(*this);
    WindowFrameMemory::remember(*this, defaults, frameKey());
    releaseWhenHidden(*this);
}

SettingsWindow::~SettingsWindow() = default;

QString SettingsWindow::frameKey() {
    return QStringLiteral("pemmo.windowFrame.") + kAutosaveName;
}

SettingsView* SettingsWindow::content() const {
    return view_;
}

void SettingsWindow::sectionChanged() {
    if (view_) view_->sectionChanged();
}

void SettingsWindow::present() {
    presentWindow(*this);
}

} // namespace pemmo
