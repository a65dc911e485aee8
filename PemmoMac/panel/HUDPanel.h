#pragma once
// The meeting panel's window: a frameless, translucent tool window above other windows on every
// desktop, shown without taking focus (the controller lets it take focus only when the user opens
// it). It docks under the primary screen's camera-housing band at the top centre, or floats where
// the user dropped it; a press that moves more than 3 px drags it, anything less is a tap. A drop
// snaps 16 px from an edge (28 px catches it) or onto the centre line, and the top-left corner is
// remembered under "pemmo.hud.position" as "{x, y}".
//
// Coordinates are Qt's: top-left origin, y down; "top" and "bottom" keep their on-screen meaning.
// The window draws nothing itself; its content does. The frame it computes with (frame()) is the
// target of any running animation, so a resize during a move starts from where the move ends.
//
// Once hidden for kPanelReleaseWait its native window and pixels go (ui/HiddenWindows.h); the
// controller sets the window's standing, blur and focus at every show.
//
// Main thread only. The preferences, defaults and environment outlive the window.
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

#include "panelmodel/HUDPrefs.h"
#include "ui/ReadingPreferences.h"

class QScreen;
class QVariantAnimation;

namespace pemmo {

class UserDefaults;
class ViewEnvironment;

class HUDPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kEdgeMargin = 16;
    static constexpr qreal kSnapDistance = 28;
    static constexpr qreal kTapSlop = 3;
    static constexpr auto kPositionKey = "pemmo.hud.position";
    // The property that tells the click monitors a window is a floating panel of ours.
    static constexpr auto kFloatingPanelProperty = "pemmoFloatingPanel";

    HUDPanel(HUDPrefs& prefs, UserDefaults& defaults, ReadingPreferences& reading, ViewEnvironment& environment);
    ~HUDPanel() override;

    // ---- Geometry by size and reading text size.
    static qreal panelWidth(HUDPrefs::Size size);
    static qreal panelTextAllowance(HUDPrefs::Size size, ReadingPreferences::TextSize textSize);
    static qreal panelCollapsedHeight(HUDPrefs::Size size, ReadingPreferences::TextSize textSize, bool docked);
    static qreal expandedMinimumHeight(HUDPrefs::Size size, ReadingPreferences::TextSize textSize);
    // Where a panel dropped at `frame` comes to rest inside `visibleFrame`.
    static QPointF snappedOrigin(const QRectF& frame, const QRectF& visibleFrame);
    // 18 behind a see-through panel, 0 when it is opaque (0.995 and up), the desktop asks for less
    // transparency or the opacity is not a number.
    static int blurRadius(double opacity, bool reduceTransparency);
    // The frame of a panel of `size` docked under `housing`: top at the housing's bottom (or the
    // visible top, whichever is lower), centred on it, kept inside the visible frame.
    static QRectF dockedFrame(const QSizeF& size, const QRectF& housing, const QRectF& visibleFrame);
    // The frame after a resize to `size`: docked as above; floating with its left edge and the
    // kept edge (top when asked or when the panel sits in the upper half, else bottom), inside
    // the visible frame inset by 4.
    static QRectF resizedFrame(const QRectF& frame, const QSizeF& size, bool keepTop,
                               const std::optional<QRectF>& housing, const QRectF& visibleFrame);
    // "{x, y}" and back; a text that does not read gives the origin.
    static QString pointToString(const QPointF& point);
    static QPointF pointFromString(const QString& text);
    // The first visible frame (of `visibleFrames`, in order) that, grown by 40 on every side,
    // holds `point`.
    static std::optional<QRectF> screenForSavedPoint(const QPointF& point, const QList<QRectF>& visibleFrames);

    // ---- The window.
    // The screen under the window's centre, else the primary screen.
    QScreen* currentScreen() const;
    QRectF frame() const { return frame_; }
    const std::optional<QRectF>& cameraHousing() const { return cameraHousing_; }
    // Docks on `screen` (null: the current screen) when the placement is automatic and it has a
    // housing; true when docked.
    bool applyPlacement(QScreen* screen = nullptr);
    // Chooses the position before a show: docked on the screen under the pointer, else the saved
    // position when it lies on a screen, else the bottom centre of the screen under the pointer.
    void placeOnShow();
    void resizePanel(bool animated, bool keepTop, qreal width, qreal height);
    void snapToEdges();
    void applyBlur(double opacity);
    // Moves the window to `frame` now, stopping any animation.
    void setFrameNow(const QRectF& frame);

    // A release that did not move the panel, and one that did.
    std::function<void()> onTap;
    std::function<void()> onMoved;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void animateTo(const QRectF& frame, int milliseconds);
    bool reduceMotion() const;
    static QRectF visibleFrameOf(const QScreen* screen);

    HUDPrefs& prefs_;
    UserDefaults& defaults_;
    ReadingPreferences& reading_;
    ViewEnvironment& environment_;
    std::optional<QPointF> dragOffset_;
    bool dragMoved_ = false;
    std::optional<QRectF> cameraHousing_;
    QRectF frame_;
    QPointer<QVariantAnimation> motion_;
};

} // namespace pemmo
