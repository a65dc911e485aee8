#pragma once
// Owns the floating meeting panel: its window, its view model and the content hosted in it. It
// shows the panel whenever the companion has a current activity (unless the user hid it for that
// activity), fades it out when the activity ends, opens and closes it, and keeps its size and
// place in step with the preferences, the screens and the measured content.
//
// Focus: the panel never takes the focus when it shows, when a tap on it collapsed it, or when it
// opens by itself (pinned meeting, important cue). When the user opens it, it remembers the window
// that had the focus (any application's, on X11) and gives the focus back when it closes, while
// that window still exists.
//
// Clicks elsewhere close an open, unpinned panel: clicks in our own windows through an application
// event filter (floating panels of ours, which carry HUDPanel::kFloatingPanelProperty, and every
// popup opened from one, are spared),
// clicks in other applications through the desktop's raw button presses (X11), which reach
// outsideClick() when no window of ours is under the pointer.
//
// Threads and lifetimes: main thread only. The coordinator, the meeting companion, the language
// service, the activity store and the preferences outlive the controller (the application keeps
// all of them); the task service, the dictation and question controllers are held weakly. Every
// subscription and the pending hide hold the controller weakly through Qt's connection lifetimes.
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "companion/CompanionActivity.h"
#include "records/MeetingLink.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/AppearancePicker.h"
#include "ui/ReadingPreferences.h"

class QLabel;
class QTimer;
class QVariantAnimation;
class QWidget;

namespace pemmo {

class Clock;
class CompanionActivityStore;
class HUDPanel;
class HUDView;
class HUDViewModel;
class LanguageService;
class LocalizedRoot;
class MeetingCompanion;
class OruCallMonitor;
class PanelLayoutPreferences;
class RecordingCoordinator;
class TaskService;
class ThemeStore;
class UserDefaults;
class ViewEnvironment;

class HUDController final : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openCockpit;
        std::function<void(const QString& eventId, const std::optional<QString>& tab)> openReview;
        std::function<void()> openOru;
        std::function<void(const QString& eventId, qint64 seconds)> openRecording;
        std::function<void(const QString& path)> openPath;
    };

    struct Services {
        RecordingCoordinator& recorder;
        MeetingCompanion& companion;
        LanguageService& languages;
        CompanionActivityStore& activity;
        Actions actions;
        TaskService* tasks = nullptr;
        QObject* dictation = nullptr;
        QObject* whisper = nullptr;
        OruCallMonitor* oruCall = nullptr; // none: the controller makes its own
    };

    // What the controller reads its settings and looks from; unset ones are the shared instances.
    struct Environment {
        HUDPrefs* prefs = nullptr;
        PanelLayoutPreferences* layout = nullptr;
        ReadingPreferences* reading = nullptr;
        ViewEnvironment* view = nullptr;
        UserDefaults* defaults = nullptr;
        ThemeStore* theme = nullptr;
        Clock* clock = nullptr;
    };

    static constexpr qreal kDefaultCameraWidth = 180;
    static constexpr int kFadeMilliseconds = 200;
    static constexpr int kHideDelayMilliseconds = 220;

    // On the shared preferences and environment.
    explicit HUDController(Services services, QObject* parent = nullptr);
    HUDController(Services services, Environment environment, QObject* parent = nullptr);
    ~HUDController() override;

    // ---- Published state (changed() after any of it changed).
    bool expanded() const { return expanded_; }
    // Runs the expansion handling after every set, the same value included.
    void setExpanded(bool expanded);
    bool isVisible() const { return isVisible_; }
    bool isDocked() const { return isDocked_; }
    qreal cameraWidth() const { return cameraWidth_; }
    qreal trayLimit() const { return trayLimit_; }
    qreal panelWidth() const { return panelWidth_; }
    qreal readingHeight() const { return readingHeight_; }
    bool hiddenForMeeting() const { return hiddenForMeeting_; }
    bool suspendedForCommand() const { return suspendedForCommand_; }
    // A live recording of a meeting activity, outside private mode.
    bool isLiveMeeting() const;

    HUDPanel& panel() const { return *panel_; }
    HUDViewModel& viewModel() const { return *viewModel_; }
    OruCallMonitor& oruCall() const { return *oruCall_; }
    // The panel's root view now hosted (a new palette builds a new one).
    HUDView* view() const;
    CompanionActivityStore& activityStore() const { return services_.activity; }
    HUDPrefs& prefs() const { return prefs_; }
    PanelLayoutPreferences& layoutPreferences() const { return layout_; }
    UserDefaults& defaults() const { return defaults_; }
    Clock& clock() const { return clock_; }
    ReadingPreferences::TextSize readingTextSize() const { return textSize(); }
    qreal contentHeight() const { return contentHeight_; }
    // Makes the detail card of the current non-meeting activity, given what hiding runs; the
    // application sets it so that the card follows its appearance choice. Unset, the view makes
    // a card of its own.
    std::function<QWidget*(std::function<void()> onHide, QWidget* parent)> activityDetailFactory;
    // The application's appearance mode and the assistant bar's shortcut label, which the options
    // menu shows; the application sets both (unset: a mode of the menu's own, no label).
    Binding<AppearanceChoice> appearance = Binding<AppearanceChoice>::stored(AppearanceChoice::system);
    std::function<QString()> assistantShortcutLabel;
    // The keys that pause and bookmark from any app (unset: Ctrl+Alt+P and Ctrl+Alt+B).
    std::function<QString()> captureShortcutsLabel;
    // The window that had the focus before the user opened the panel, while it is remembered.
    std::optional<quint32> previousKeyWindow() const { return previousKeyWindow_; }

    // ---- Layout.
    struct Limits {
        qreal tray = 0;    // the reading area's largest height on the screen
        qreal width = 0;   // the panel's width
        qreal reading = 0; // the reading area's height
    };
    // The limits on a screen whose visible frame is `visible`, with the user's stored size.
    static Limits limitsFor(const QRectF& visible, HUDPrefs::Size size, ReadingPreferences::TextSize textSize,
                            bool expanded, const QSizeF& stored);
    void relayout(bool animated);
    void updateLimits();
    // The expanded content's measured height.
    void setContentHeight(qreal height);
    // A user resize from the grip: distances from the start of the drag, then its end.
    void resizeBy(qreal dx, qreal dy);
    void endResize();
    void redock();

    // ---- Visibility and focus.
    void show(bool clearHidden);
    void hide();
    void orderOutNow();
    void hideForMeeting();
    void prepareForMeeting();
    void revealTranscript(const QString& lineId);
    // The frame of the screen whose top-centre dock the command bar occupies, or none.
    void updateCommandDock(const std::optional<QRectF>& screenFrame);
    void handleTap();
    void handleAttention();
    // A mouse press in another application.
    void outsideClick();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreKeyWindow(bool wasExpanded);
    void activityChanged(const std::optional<CompanionActivity>& activity);
    void prefsChanged();
    void sizeChanged();
    void recorderChanged();
    void updateContent();
    void fadeTo(qreal opacity);
    void orderFront();
    void takeFocus();
    void giveFocusBack();
    QRectF visibleFrame() const;
    ReadingPreferences::TextSize textSize() const;
    template <typename T>
    void publish(T& field, T value);

    Services services_;
    HUDPrefs& prefs_;
    PanelLayoutPreferences& layout_;
    ReadingPreferences& reading_;
    ViewEnvironment& view_;
    UserDefaults& defaults_;
    Clock& clock_;

    bool expanded_ = false;
    bool expandsWithoutKey_ = false;
    bool isVisible_ = false;
    bool isDocked_ = false;
    qreal cameraWidth_ = kDefaultCameraWidth;
    std::optional<QString> activityID_;
    QSet<QString> hiddenActivityIDs_;
    std::optional<quint32> previousKeyWindow_;
    QPointer<QWidget> previousLocalWindow_; // off X11: a window of ours
    qreal trayLimit_ = 420;
    qreal panelWidth_ = 440;
    qreal readingHeight_ = 340;
    std::unique_ptr<HUDPanel> panel_;
    std::unique_ptr<HUDViewModel> viewModel_;
    std::unique_ptr<OruCallMonitor> ownOruCall_;
    OruCallMonitor* oruCall_ = nullptr;
    LocalizedRoot* root_ = nullptr;
    qreal contentHeight_ = 0;
    std::optional<QSizeF> resizeStart_;
    bool hiddenForMeeting_ = false;
    std::optional<QRectF> commandDockScreen_;
    bool suspendedForCommand_ = false;
    QTimer* hideTask_ = nullptr;
    QPointer<QVariantAnimation> fade_;
    QString shownTitle_;

    // What the subscriptions last saw, so that one changed() of a source acts only on what moved.
    bool privateSeen_ = false;
    double opacitySeen_ = 1.0;
    HUDPrefs::Size sizeSeen_ = HUDPrefs::Size::regular;
    HUDPrefs::Placement placementSeen_ = HUDPrefs::Placement::automatic;
    ReadingPreferences::TextSize textSizeSeen_ = ReadingPreferences::TextSize::Standard;
    std::optional<std::optional<MeetingLink::Platform>> platformSeen_;
    bool idleSeen_ = false;
};

} // namespace pemmo
