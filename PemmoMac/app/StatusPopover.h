#pragma once
// The status item's popover: a frameless window that stays on top, shows the menu-bar content,
// and closes itself as soon as it loses activation (a click elsewhere) or on Esc that no control
// inside took (escaped() then tells its owner, which hands the focus back). Its native window and
// pixels go once it has been closed for kPanelReleaseWait (ui/HiddenWindows.h); its content
// stays.
//
// Trays that speak StatusNotifierItem say nothing of where the icon is, so the popover is placed
// at the tray icon's rectangle when Qt knows it, else at the pointer, else (Wayland, where the
// pointer position is not ours to read) at the top right of the primary screen: below that point
// when it is in the upper half of the screen, above it otherwise, kept inside the available area.
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>
#include <tuple>

#include "ui/PaintCache.h"

namespace pemmo {

inline constexpr int kPopoverWidth = 372;
inline constexpr int kPopoverMaxHeight = 640;

// What the popover opens at: the tray icon's rectangle when the tray has placed it, else the
// pointer as an empty rectangle, else none (Wayland, where the pointer is not ours to read).
// An icon of the older XEmbed tray reports the top-left corner of the screen until the tray has
// embedded it (its window is still unplaced): that rectangle says nothing of where the icon is.
std::optional<QRect> popoverAnchor(const QRect& trayRect, const std::optional<QPoint>& pointer);
// The popover's height on a screen whose available area is `availableHeight` high.
int popoverHeight(int availableHeight);
// Where the popover goes. `anchor` is the tray icon's rectangle (or a point as an empty one);
// absent means the top right of `available`. `height` is the popover's own (the signed-out sign-in
// is shorter than the signed-in column); absent means the full popover height for `available`.
QRect popoverGeometry(const std::optional<QRect>& anchor, const QRect& available, std::optional<int> height = std::nullopt);

class StatusPopover final : public QWidget {
    Q_OBJECT

public:
    explicit StatusPopover(QWidget* parent = nullptr);

    // Replaces the content (the popover takes it).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

Q_SIGNALS:
    // The popover was hidden, by itself or by its owner.
    void closed();
    // Esc closed it.
    void escaped();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_ = nullptr;
    // The rounded fill and its outline, kept as a picture: the window is drawn again around
    // whatever changes in the content (the wash's steps take a kept picture of it instead).
    PaintCache<std::tuple<QRgb, QRgb>> frame_;
};

} // namespace pemmo
