#pragma once
// The Meet window: "Pemmo Meet", an ordinary resizable window of 1120 × 720 (at least 760 × 520),
// centred on the primary screen the first time and kept where the user left it (the frame under
// "pemmo.windowFrame.PemmoMeet"). It hosts the Meet root (the stage and, over it, the one
// confirmation the controller offers). It is never closed for good: a close during a Meet asks
// first (the leave confirmation) and a close while the stage is idle hides it (leaving an open
// lobby first); the same window shows again later with the same stage inside.
//
// MeetStageView lends the engine's web view to the window for as long as it lives and gives it
// back (unparented) when it goes, so the page outlives any window or palette rebuild.
// Main thread; lives as long as the Meet controller.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "meet/MeetController.h"
#include "workspace/views/PageLoadErrorView.h"

class QLabel;

namespace pemmo {

class LanguageService;
class MeetEngine;
class MeetView;
class PemmoConfirmOverlay;
class ThemeStore;
class UserDefaults;

class MeetStageView final : public QWidget {
    Q_OBJECT

public:
    explicit MeetStageView(MeetEngine& engine, QWidget* parent = nullptr);
    ~MeetStageView() override;
    QWidget* stage() const { return stage_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> stage_;
};

// The window's content: the Meet root view (home, lobby or call, and the notice banner), and the
// confirmation overlay bound to the controller's holder (cleared when the Meet ends under it).
// While the web engine refuses to start, an error view with the reason and "Try again" stands in
// for the root view.
class MeetWindowRoot final : public QWidget {
    Q_OBJECT

public:
    MeetWindowRoot(MeetController& controller, QWidget* parent = nullptr);
    PemmoConfirmOverlay* overlay() const { return overlay_; }
    MeetView* view() const { return view_; }
    // The stage view of the lobby or the call screen; null on the home screen.
    MeetStageView* stageView() const;
    QLabel* noticeLabel() const;
    // The error view shown while the web engine refuses to start; null otherwise.
    PageLoadErrorView* engineErrorView() const { return engineErrorView_.data(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void confirmChanged();

    MeetController& controller_;
    MeetView* view_;
    QPointer<PageLoadErrorView> engineErrorView_;
    PemmoConfirmOverlay* overlay_;
    bool wasActive_ = false;
};

class MeetWindowController final : public QObject, public MeetWindowHandle {
    Q_OBJECT

public:
    static inline const QString kAutosaveName = QStringLiteral("PemmoMeet");
    static constexpr QSize kInitialSize{1120, 720};
    static constexpr QSize kMinimumSize{760, 520};

    MeetWindowController(MeetController& controller, LanguageService& languages, ThemeStore& theme, UserDefaults& defaults,
                         QObject* parent = nullptr);
    ~MeetWindowController() override;

    static QString frameKey();
    QWidget* window() const;
    MeetWindowRoot* root() const { return root_; }

    // The taskbar: before the window shows, and after it hid (set at wiring).
    std::function<void()> showDockIcon;
    std::function<void()> updateDockPolicy;

    void show() override;
    void orderOut() override;
    bool isVisible() const override;
    // A close request of the window: asks, or hides (see above). The window never closes itself.
    void windowShouldClose();

private:
    MeetController& controller_;
    std::unique_ptr<QWidget> window_;
    MeetWindowRoot* root_ = nullptr;
    bool placed_ = false;
};

} // namespace pemmo
