#pragma once
// A live switch of light and dark for a test that keeps a window open across it: the application's
// palette and style installed on the application-wide environment (as the running program does),
// a switch that lets the queued restyling run, and what the appearance audit then finds on a window
// (texts that do not read against what is painted behind them, native controls left light in
// dark). Everything is put back when it goes, so the other tests of the program draw as before.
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
    explicit LiveAppearance(Appearance start = Appearance::Light)
        : previousStyle_(QApplication::style()->name()) {
        ViewEnvironment::application().setDesktopAppearance(start);
        appearance_ = std::make_unique<ApplicationAppearance>(ViewEnvironment::application(), nullptr);
    }
    ~LiveAppearance() {
        appearance_.reset();
        ViewEnvironment::application().setDesktopAppearance(Appearance::Light);
        QApplication::setStyle(previousStyle_);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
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

private:
    QString previousStyle_;
    std::unique_ptr<ApplicationAppearance> appearance_;
};

} // namespace pemmo::test
