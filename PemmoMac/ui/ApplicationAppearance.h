#pragma once
// The one appearance path of the application's native controls: the application palette (window,
// base, text, button, highlight, tool tip, placeholder and the disabled roles) and the style that
// draws combo boxes, menus, check boxes, menu and tool bars and the kit's slim scroll bar (no arrow
// buttons), all from the design tokens of the current appearance, contrast setting and workspace
// accent. Top-level windows fill themselves with the palette's Window role, so every window's
// background follows too.
//
// Main thread only. One instance lives for the application's run (created in main() after the
// QApplication); it re-applies on every change of the environment or of the theme store.
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <memory>

#include "ui/Theme.h"

namespace pemmo {

class DesktopSettings;
class ThemeStore;
class ViewEnvironment;

// The palette of `environment`'s appearance and contrast with `accent` as the highlight.
QPalette applicationPalette(const ViewEnvironment& environment, const ThemePalette& accent);

// Fusion with the kit's slim scroll bar: a rounded ink handle on a clear track, no arrow buttons,
// the handle's ink resolved against the scroll bar's own environment at each paint. A tool bar's
// overflow button shows the kit's chevron. Value controls (sliders, drop-downs, spin boxes) inside
// a scrolled page take the wheel only once they have the focus, and the wheel no longer gives it
// to them: a person scrolling the page past them changes nothing (the wheel scrolls the page).
class KitStyle final : public QProxyStyle {
    Q_OBJECT

public:
    KitStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    // A menu bar or tool bar of a translucent window paints no fill of its own: the window's
    // background (its glass tint) shows through its rows as it does through the rest.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    // Whether `widget` is a value control that a wheel would change.
    static bool takesWheelForValue(const QWidget* widget);
};

class ApplicationAppearance final : public QObject {
    Q_OBJECT

public:
    // Installs KitStyle on the application and applies the palette now. `theme` may be null (no
    // workspace accent: the default palette's).
    ApplicationAppearance(ViewEnvironment& environment, ThemeStore* theme, QObject* parent = nullptr);

    void apply();

private:
    ViewEnvironment& environment_;
    QPointer<ThemeStore> theme_;
};

// How every start of the application looks (the pemmo program, and the benchmarks that start the
// application as it does): the application's environment follows the desktop's light/dark and
// accessibility preferences and the user's reading preferences, and an ApplicationAppearance with
// the shared theme store draws native controls and window backgrounds from the same tokens. One
// for the application's run, made after the QApplication.
class DesktopAppearance {
public:
    DesktopAppearance();
    ~DesktopAppearance();
    DesktopAppearance(const DesktopAppearance&) = delete;
    DesktopAppearance& operator=(const DesktopAppearance&) = delete;

private:
    std::unique_ptr<DesktopSettings> desktop_;
    std::unique_ptr<ApplicationAppearance> appearance_;
};

} // namespace pemmo
