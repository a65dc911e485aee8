#pragma once
// The settings window's content: a sidebar with the search field and the seven tabs, and a scroll
// column showing the selected tab's page (its header and cards) or, while the search holds more
// than white space, the search results. The selected tab lives with the application (the
// context's section); choosing a result remembers its card as the scroll target, switches to its
// tab and clears the search, and the page then scrolls that card to the top on the next turn of
// the event loop, once the new page is laid out. The target is kept until a sidebar tab is
// chosen.
//
// The view also holds the window's own view state: the search text, the scroll target and the
// launch-at-login toggle with its refusal (read from the platform when the view is created, so it
// survives closing and reopening the window). Pages are built again when the tab, the search,
// the language, the view environment or a service they read changes; controls write straight
// into their preference objects. Main thread only.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "settings/SettingsContext.h"
#include "settings/SettingsSearchEntry.h"
#include "settings/SettingsTab.h"
#include "shell/Permissions.h"

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace pemmo {

class AlertPrefs;
class HUDPrefs;
class PanelLayoutPreferences;
class ReadingPreferences;
class WorkspaceGlass;

class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr auto kEnvironmentKey = "pemmo.environment";
    static constexpr auto kOruOpacityKey = "pemmo.oru.opacity";
    static constexpr auto kSeasonalKey = "pemmo.seasonal";
    static constexpr double kDefaultOruOpacity = 0.94;

    explicit SettingsView(SettingsContext context, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The tab shown: the context's section, General when it names none.
    SettingsTab currentTab() const;
    const QString& search() const { return search_; }
    const std::optional<QString>& searchTarget() const { return searchTarget_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    bool launchRefused() const { return launchRefused_; }

    // The sidebar's actions.
    void selectTab(SettingsTab tab);
    void setSearch(const QString& text);
    void clearSearch();
    void openResult(const SettingsSearchEntry& entry);
    // The application changed the section (a later request to open the settings).
    void sectionChanged();
    // Scrolls the remembered target's card (or the page's top) to the top of the visible area;
    // nothing moves when the page has no such view.
    void scrollToTarget();

    // The General card's actions.
    void setLaunchAtLogin(bool on);
    void useProduction();

    // The actions of the Recording, Meeting panel, Notifications and Privacy pages.
    static constexpr auto kCaptureMethodKey = "pemmo.capture.method";
    static constexpr auto kCaptionLanguageKey = "pemmo.captions.language";
    static constexpr auto kCaptionDisplayKey = "pemmo.captions.display";
    static constexpr auto kNudgesKey = "pemmo.nudges";
    static constexpr auto kWhisperDeviceKey = "pemmo.whisper.outputDevice";
    static constexpr auto kBlurKey = "pemmo.screen.blur";
    void enableNotifications();
    void captionLanguageChanged(const QString& code);
    void requestAccessibility();
    void refreshOutputDevices();
    void openDialer();
    void grantPermission(const QString& stepId);
    const std::vector<AudioOutputDevice>& outputDevices() const { return outputDevices_; }
    // Re-reads every control and conditional row of the page after a service published a change
    // (the page is not rebuilt, so a control being used keeps its state).
    void refreshPage();

    // ---- What tests and the gallery look at.
    QLineEdit* searchField() const { return searchField_; }
    QAbstractButton* clearButton() const { return clearButton_; }
    QAbstractButton* tabRow(SettingsTab tab) const;
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* page() const { return page_; }
    // The ids of the page's cards and header, top to bottom.
    QStringList pageIds() const;
    // The view with this id on the page (a card, or the header for "settings-top").
    QWidget* pageView(const QString& id) const;
    // The vertical padding of the tab rows (9 comfortable, 5 compact).
    int tabRowPadding() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void refreshPageSlot();

private:
    QWidget* buildSidebar();
    void rebuildTabs();
    void rebuildPage(bool keepScroll);
    void rebuildAll();
    void scheduleScroll();
    // Gives the scrolled column the viewport's width and the height its content needs there.
    void fitColumn();
    void refreshPermissions();
    void styleSearchField();
    QString storedEnvironment() const;

    QWidget* pageHeader(SettingsTab tab);
    QWidget* searchResults();
    void addTabContent(QVBoxLayout* column, SettingsTab tab);
    QWidget* accountCard();
    QWidget* languageCard();
    QWidget* shortcutCard();
    QWidget* generalCard();
    QWidget* readingCard();
    QWidget* appearanceCard();
    QWidget* windowTransparencyCard();
    QWidget* windowLayoutCard();
    // Recording.
    QWidget* captureCard();
    QWidget* videoCard();
    QWidget* meetingStartCard();
    QWidget* audioCard();
    QWidget* languagesCard();
    // Meeting panel.
    QWidget* layoutCard();
    QWidget* transparencyCard();
    QWidget* panelContentCard();
    QWidget* oruInMeetingCard();
    QWidget* outputDevicePicker();
    // Notifications.
    QWidget* notificationsOffCard();
    QWidget* alertsCard();
    QWidget* presenceCard();
    QWidget* phoneCard();
    QWidget* notificationsButton();
    // Privacy.
    QWidget* screenContextCard();
    QWidget* screenSharingCard();
    QWidget* permissionsCard();
    QWidget* permissionRow(const Permissions::Step& step);
    void onRefresh(std::function<void()> refresher);
    void watchServices();

    SettingsContext context_;
    AlertPrefs& alerts_;
    HUDPrefs& hud_;
    PanelLayoutPreferences& layout_;
    ReadingPreferences& reading_;
    WorkspaceGlass& glass_;

    QString search_;
    std::optional<QString> searchTarget_;
    bool launchAtLogin_ = false;
    bool launchRefused_ = false;
    bool revertingLaunch_ = false;
    QString shownSection_;

    QLineEdit* searchField_ = nullptr;
    QAbstractButton* clearButton_ = nullptr;
    QWidget* tabsHost_ = nullptr;
    QVBoxLayout* tabsLayout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QWidget* page_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
    std::vector<AudioOutputDevice> outputDevices_;
};

} // namespace pemmo
