#pragma once
// The settings window: titled "Pemmo Settings", closable and resizable without a minimize button,
// at least 640 × 500 and first 760 × 660, centred, and where the user last left it (the frame is
// kept under the autosave name "PemmoSettings"). Closing hides it; the routing keeps it for the
// life of the application and brings the same window forward at every later request.
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

namespace pemmo {

class LanguageService;
class SettingsPlaceholderView;
class ThemeStore;
class UserDefaults;

class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kAutosaveName = QStringLiteral("PemmoSettings");
    static constexpr QSize kMinimumSize{640, 500};
    static constexpr QSize kInitialSize{760, 660};

    SettingsWindow(LanguageService& languages, ThemeStore& theme, UserDefaults& defaults, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // The key the window's frame is stored under.
    static QString frameKey();

    void setSection(const QString& section);
    // Shows the window, raises it and gives it the focus.
    void present();
    SettingsPlaceholderView* content() const;

    // The sign-out button of the settings.
    std::function<void()> onSignOut;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saveFrame();

    UserDefaults& defaults_;
    QString section_ = QStringLiteral("general");
    SettingsPlaceholderView* placeholder_ = nullptr;
};

} // namespace pemmo
