#pragma once
// The command bar's controller. It shows the bar (QuickCompanionPanel hosting the bar's view)
// over whatever window the user works in, on the screen under the pointer; docks it under the
// primary screen's top-centre band when the meeting panel's placement is automatic, else floats
// it where the user left it ("pemmo.oru.bar.position", the top-left corner as "{x, y}"); fades
// it in and out (through the window's opacity, not without a compositor or with Reduce Motion);
// gives the keyboard focus back to the window that had it when the bar closes; resizes it with
// the user's chosen size (PanelLayoutPreferences' assistant size); and handles the keys before
// the text field does (Escape steps back one layer per press), focus loss and the global
// shortcut, which toggles the bar.
//
// Late work (the delayed close after a fade, the docked measurement, the presentation after the
// status popover has closed) carries the presentation id taken when it was scheduled and is
// dropped when a later show or dismiss has replaced it.
//
// The application's other surfaces are reached through functions set at wiring (the status
// item's popover, the meeting panel's dock, running rows, opening a conversation); unset ones do
// nothing. Frame, key and Escape decisions are plain functions below, tested without windows.
//
// Threads and lifetimes: main thread only. The companion, the palette and the environment outlive
// the controller; every callback it installs elsewhere holds it through a QPointer.
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "palette/PaletteRow.h"
#include "commandbar/QuickCompanionBar.h"
#include "companion/CompanionRow.h"
#include "platform/Async.h"

class QKeyEvent;
class QMessageBox;
class QMimeData;
class QScreen;
class QVariantAnimation;
class QWidget;

namespace pemmo {

class Clock;
class CommandPalette;
class HUDPrefs;
class OruThread;
class PanelLayoutPreferences;
class PulseService;
class QuickCompanionPanel;
class TaskService;
class QuickCompanionUI;
class UserDefaults;
class ViewEnvironment;
class WorkspaceCompanion;

class QuickCompanion final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kPositionKey = "pemmo.oru.bar.position";
    static constexpr auto kOpacityKey = "pemmo.oru.opacity";
    static constexpr double kDefaultOpacity = 0.94;
    static constexpr qreal kInitialContentHeight = 72;
    static constexpr qreal kScreenMargin = 16;
    static constexpr qreal kChromeAllowance = 18;
    static constexpr qreal kMinimumPaneLimit = 120;
    static constexpr qreal kChangeThreshold = 0.5;
    static constexpr qreal kFloatingClampMargin = 8;
    static constexpr qreal kSavedPositionTolerance = 20;
    static constexpr qreal kSavedPositionProbe = 40;
    static constexpr qreal kDefaultTopFraction = 0.28;
    static constexpr qreal kWidthWithoutScreen = 1424;
    static constexpr int kFadeInMs = 160;
    static constexpr int kReshowFadeMs = 80;
    static constexpr int kFadeOutMs = 160;
    static constexpr int kCloseSlackMs = 20;
    static constexpr int kDockedCloseMs = 200;
    static constexpr int kSelectionLimit = 12000;

    struct Environment {
        HUDPrefs* prefs = nullptr;                // shared when unset
        PanelLayoutPreferences* layout = nullptr; // shared when unset
        UserDefaults* defaults = nullptr;         // shared when unset
        ViewEnvironment* view = nullptr;          // the application's when unset
        Clock* clock = nullptr;                   // the system clock when unset
    };

    // On the shared preferences and environment.
    QuickCompanion(WorkspaceCompanion& companion, CommandPalette& palette, QObject* parent = nullptr);
    QuickCompanion(WorkspaceCompanion& companion, CommandPalette& palette, Environment environment,
                   QObject* parent = nullptr);
    ~QuickCompanion() override;

    // ---- Set at wiring.
    std::function<bool()> isSignedIn; // unset: signed out
    std::function<void()> showPopover;
    std::function<bool()> isPopoverShown;
    std::function<void()> closePopover;
    std::function<void(std::function<void()>)> setPopoverAfterClose;
    std::function<QScreen*()> popoverScreen;
    std::function<void(const std::optional<QRectF>& screenFrame)> updateCommandDock;
    std::function<void(const PaletteRow& row)> runPaletteRow;
    std::function<void(const std::optional<CompanionRow>& row)> openConversation;
    // The thread the assistant answers in now; the companion's own when unset.
    std::function<OruThread*()> activeThread;
    // The screen's top-centre band to dock under; cameraHousingRect when unset.
    std::function<std::optional<QRectF>(QScreen*)> cameraHousing;
    // What the bar takes from the rest of the application (the controller fills in its own
    // operations: the row runner, the conversation opener, the active thread, the selection and
    // dismissal), and the services its Pulse and task pieces read.
    QuickCompanionBar::Hooks barHooks;
    // Wraps the bar in the surface it docks with (given the bar, the shared dock and reveal state
    // and the drag callbacks); the bar is hosted bare when unset.
    std::function<QWidget*(QWidget* bar, QuickCompanionUI& ui, std::function<void()> onDragBegin,
                           std::function<void()> onDragEnd)>
        dockSurface;
    PulseService* barPulse = nullptr;
    TaskService* barTasks = nullptr;

    // ---- Operations.
    void show(bool search, bool pulse);
    void dismiss(bool animated, bool restoreFocus);
    void updateFrame(QScreen* screen = nullptr);
    // Puts the text selected in another application into the companion's selection, or explains
    // with an alert why there is none.
    void captureSelectedText();
    void handleEscape();
    bool handleKey(QKeyEvent* event);
    void handleResignKey();
    // Wraps the shortcut's open handler: `slot` is the handler; the earlier one is kept.
    void installShortcutToggle(std::function<void()>& slot);
    void toggleFromShortcut();
    // The bar's measured content height and chrome height (ignored unless finite, positive and
    // changed by more than 0.5).
    void setContentHeight(qreal height);
    void setChromeHeight(qreal height);
    void resize(const QSizeF& delta);
    void endResize();
    void beginDockDrag();
    void endDockDrag();
    void undock();

    // ---- Read.
    QuickCompanionUI& ui() const { return *ui_; }
    QuickCompanionPanel* panel() const;
    // The bar the panel hosts, once the panel exists.
    QuickCompanionBar* bar() const { return bar_; }
    bool dismissing() const { return dismissing_; }
    bool occupiesDock() const { return occupiesDock_; }
    const std::optional<QRectF>& dockHousing() const { return dockHousing_; }
    const std::optional<quint32>& sourceWindow() const { return sourceWindow_; }
    // The window the user came from before something of ours (the status popover) took the
    // focus: the one the bar gives the focus back to.
    void rememberSourceWindow(quint32 window) { sourceWindow_ = window; }
    const QUuid& presentationID() const { return presentationID_; }
    qreal contentHeight() const { return contentHeight_; }
    // The alert shown over the bar, while one is up.
    QMessageBox* alert() const;

    // ---- Decisions.
    // The floating frame on a screen whose visible frame is `visible`: the saved top-left corner
    // when it lies within 20 of the frame and the point 40 to its right inside it; else centred,
    // its top 28 % of the visible height below the visible top; kept 8 inside.
    static QRectF restoredFrame(const std::optional<QString>& saved, const QRectF& visible, qreal width, qreal height);
    // Under the housing: centred on it, the top at its bottom (or the visible top when lower).
    static QRectF dockedFrame(const QRectF& housing, const QRectF& visible, qreal width, qreal height);
    // Floating: the same top-left corner with the new size, kept 8 inside.
    static QRectF floatingFrame(const QRectF& current, const QRectF& visible, qreal width, qreal height);
    struct Sizes {
        qreal width = 0;
        qreal paneLimit = 0;
        qreal readingHeight = 0;
    };
    static Sizes sizesFor(const QRectF& visible, qreal chromeHeight, const QSizeF& chosen);
    // The size a resize gesture asks for: the width up to the screen's (less 16), the height up to
    // the pane limit.
    static QSizeF resizedSize(const QSizeF& start, const QSizeF& delta, qreal maxWidth, qreal paneLimit);
    static QString pointToString(const QPointF& point);
    static std::optional<QPointF> pointFromString(const QString& text);

    // One Escape press steps back one layer.
    enum class EscapeStep { dismiss, clearConfirm, stopAnswer, cancelDictation, closeHistory, closePane,
                            clearQuestion, dismissLast };
    struct EscapeLayers {
        bool signedIn = true;
        bool pulse = false;
        bool confirm = false;
        bool chatBusy = false;
        bool dictating = false;
        bool history = false;
        bool pane = false;
        bool question = false;
    };
    static EscapeStep escapeStep(const EscapeLayers& layers);

    // What a key does before the text field sees it.
    enum class KeyAction { pass, stopAnswer, newConversation, ignoreBusy, paste, fillRow, runRow, down, up };
    struct KeyState {
        bool dismissing = false;
        bool signedIn = true;
        bool pulse = false;
        bool history = false;
        bool pane = false;
        bool textFocus = true;
        bool student = false;
        bool chatBusy = false;
        bool chatJob = false; // the companion's "chat" job runs
        bool attachments = false;
        bool dictationIdle = true;
        int rowCount = 0;
        int highlighted = -1;
        std::optional<PaletteRow::Kind> highlightedKind;
        bool highlightedFills = false;
        bool multilineQuestion = false;
    };
    static KeyAction keyAction(const KeyState& state, int key, Qt::KeyboardModifiers modifiers);

    // What Ctrl+V attaches from the clipboard: files, a PNG image (other images converted), or
    // nothing (text goes to the field).
    struct Paste {
        QList<QUrl> files;
        QByteArray png;
        bool empty() const { return files.isEmpty() && png.isEmpty(); }
    };
    static Paste pasteFrom(const QMimeData* data);

    // The first 12,000 user-perceived characters.
    static QString selectionCut(const QString& text);

Q_SIGNALS:
    // After a showing was presented and after the bar closed.
    void presented();
    void closed();

private:
    void present(const QUuid& id, QScreen* screen);
    void makePanel(qreal width);
    void restorePosition(QScreen* screen);
    void close(bool restoreFocus);
    void restoreSourceWindow();
    void fadeTo(qreal opacity, int milliseconds);
    bool signedIn() const;
    bool reduceMotion() const;
    bool panelVisible() const;
    bool panelKey() const;
    QScreen* panelScreen() const;
    void tellDock(const std::optional<QRectF>& frame);
    void placementChanged();
    void keyboardHelpChanged(bool showing);
    void stopAnswers();
    void showAlert(const QString& title, const QString& message);
    std::optional<QRectF> housingFor(QScreen* screen) const;

    WorkspaceCompanion& companion_;
    CommandPalette& palette_;
    HUDPrefs& prefs_;
    PanelLayoutPreferences& layout_;
    UserDefaults& defaults_;
    ViewEnvironment& view_;
    Clock& clock_;

    QPointer<QuickCompanionPanel> panel_;
    QPointer<QuickCompanionBar> bar_;
    std::unique_ptr<QuickCompanionUI> ui_;
    std::optional<quint32> sourceWindow_;
    QPointer<QWidget> sourceLocalWindow_; // off X11: a window of ours
    QUuid presentationID_;
    qreal contentHeight_ = kInitialContentHeight;
    std::optional<QSizeF> resizeStart_;
    bool wantsDock_ = false;
    std::optional<QRectF> dockHousing_;
    bool draggingFromDock_ = false;
    std::optional<CancellationToken> dismissalTask_;
    bool dismissing_ = false;
    bool occupiesDock_ = false;
    double lastEscapeStamp_ = -1;
    int placementSeen_ = 0;
    QPointer<QVariantAnimation> fade_;
    QPointer<QMessageBox> alert_;
    std::function<void()> shortcutEarlier_;
};

} // namespace pemmo
