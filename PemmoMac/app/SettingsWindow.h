#pragma once
// The settings window: titled "Pemmo Settings", closable and resizable without a minimize button,
// at least 640 × 500 and first 760 × 660, centred, and where the user last left it (the frame is
// kept under the autosave name "PemmoSettings"). Closing hides it; the routing keeps it for the
// life of the application and brings the same window forward at every later request.
#include <QSize>
#include <QString>
#include <QWidget>

#include "settings/SettingsContext.h"

namespace pemmo {

class LanguageService;
class SettingsView;
class ThemeStore;
class UserDefaults;

class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kAutosaveName = QStringLiteral("PemmoSettings");
    static constexpr QSize kMinimumSize{640, 500};
    static constexpr QSize kInitialSize{760, 660};

    // `context` is handed to the settings view (built inside the interface's root wrapper).
    SettingsWindow(LanguageService& languages, ThemeStore& theme, UserDefaults& defaults, SettingsContext context,
                   QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // The key the window's frame is stored under.
    static QString frameKey();

    // The application's section changed: the view shows it.
    void sectionChanged();
    // Shows the window, raises it and gives it the focus.
    void present();
    SettingsView* content() const;

private:
    SettingsView* view_ = nullptr;
};

} // namespace pemmo
