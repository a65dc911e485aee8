#pragma once
// A live switch of light and dark for a test that keeps a window open across it: the application's
// palette and style installed on the application-wide environment (as the running program does),
// a switch that lets the queued restyling run, and what the appearance audit then finds on a window
// (texts that do not read against what is painted behind them, native controls left light in
// dark). The appearance goes back to light when it goes; the application's style stays installed.
//
// Main thread only.
#include <QApplication>
#include <QStringList>
#include <QStyle>
#include <memory>

#include "support/TestSupport.h"
#include "ui/AppearanceAudit.h"
#include "ui/ApplicationAppearance.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {

class LiveAppearance {
public:
    explicit LiveAppearance(Appearance start = Appearance::Light) {
        ViewEnvironment::application().setDesktopAppearance(start);
        // Installed once for the program and kept, as the running program does: changing the style
        // again with many windows alive (the gallery's hosts, a panel that lives on) crashed inside
        // Qt's walk over them, sending each a style change.
        static ApplicationAppearance* installed = new ApplicationAppearance(ViewEnvironment::application(), nullptr);
        installed->apply();
    }
    ~LiveAppearance() { ViewEnvironment::application().setDesktopAppearance(Appearance::Light); }
    LiveAppearance(const LiveAppearance&) = delete;
    LiveAppearance& operator=(const LiveAppearance&) = delete;

    // Switches; what views post to themselves on the change (a relayout, a rebuilt row) has run on return.
    void switchTo(Appearance appearance) {
        ViewEnvironment::application().setDesktopAppearance(appearance);
        flushPosted();
        QApplication::sendPostedEvents();
    }

    // What a person reading `window` would find wrong in colour, one line each.
    static QStringList colourFindings(QWidget* window) {
        QStringList found;
        const bool dark = ViewEnvironment::of(window).isDark();
        for (const AppearanceFinding& f : auditWindow(window, dark).findings)
            if (f.kind == AppearanceFinding::Kind::Contrast || f.kind == AppearanceFinding::Kind::NativePalette)
                found << f.describe();
        return found;
    }

};

} // namespace pemmo::test
