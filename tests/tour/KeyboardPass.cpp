#include "KeyboardPass.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "../app/SignedInApp.h"
#include "../app/TrayHost.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/SettingsWindow.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickResultList.h"
#include "companion/WorkspaceCompanion.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "settings/blocks/SettingsBlocks.h"
#include "support/TestSupport.h"
#include "ui/FocusMark.h"

namespace pemmo::test {

namespace {

using namespace std::chrono_literals;

QString describe(const QWidget* w) {
    if (!w) return QStringLiteral("nothing");
    const QString name = w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

// One key to whatever has the keyboard focus (the window when nothing in it has).
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window) target = window;
    QTest::keyClick(target, key, modifiers);
    SignedInApp::settle();
}

// A key through the X server, as the keyboard sends it (global shortcuts are grabbed there).
bool xKey(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }) && xdotool.exitCode() == 0;
}

bool isTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// The controls Tab reaches in `window`, until it comes back round. Each must be marked as it is
// reached (text fields show their own focused look), and none may step back against the reading
// order: up within the same column, or left within the same row.
QList<QWidget*> tabThrough(QWidget* window, const QString& where, QStringList& problems) {
    // From nothing focused: the first Tab reaches the first control, and Tab comes round to it.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window) focused->clearFocus();
    QList<QWidget*> chain;
    for (int i = 0; i < 120; ++i) {
        press(window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now->window() != window || chain.contains(now)) break;
        if (FocusMark::markedWidget() != now && !isTextField(now))
            problems << QStringLiteral("%1: %2 has the keyboard focus without a mark").arg(where, describe(now));
        if (!chain.isEmpty()) {
            QWidget* before = chain.last();
            const QRect a(before->mapToGlobal(QPoint(0, 0)), before->size());
            const QRect b(now->mapToGlobal(QPoint(0, 0)), now->size());
            const bool sameColumn = b.left() <= a.right() && b.right() >= a.left();
            const bool sameRow = b.top() <= a.bottom() && b.bottom() >= a.top();
            if ((b.bottom() < a.top() && sameColumn) || (sameRow && b.right() < a.left()))
                problems << QStringLiteral("%1: Tab goes from %2 back to %3").arg(where, describe(before), describe(now));
        }
        chain << now;
    }
    if (chain.isEmpty()) problems << QStringLiteral("%1: Tab reaches no control").arg(where);
    return chain;
}

// Tabs on until `match` has the focus; false when Tab comes round without reaching it.
bool tabTo(QWidget* window, const std::function<bool(QWidget*)>& match) {
    QWidget* first = nullptr;
    for (int i = 0; i < 120; ++i) {
        QWidget* now = QApplication::focusWidget();
        if (now && now->window() == window && match(now)) return true;
        press(window, Qt::Key_Tab);
        now = QApplication::focusWidget();
        if (!now) continue;
        if (now == first) return false;
        if (!first) first = now;
    }
    return false;
}

} // namespace

QStringList keyboardPass(KeyboardPassRig& rig) {
    QStringList problems;
    AppState& app = *rig.app.app;

    // The popover: Tab through it, then to the Tasks tab and Space.
    rig.host.activate();
    if (!waitUntil([&] { return rig.item.isPopoverShown(); })) return {QStringLiteral("the status item opened no popover")};
    QWidget* popover = rig.item.popover();
    QApplication::setActiveWindow(popover);
    tabThrough(popover, QStringLiteral("popover"), problems);
    press(popover, Qt::Key_Tab);
    rig.look(QStringLiteral("keyboard-popover"));
    if (!tabTo(popover, [](QWidget* w) { return w->objectName() == QLatin1String("Tasks"); }))
        problems << QStringLiteral("popover: Tab never reaches the Tasks tab");
    press(popover, Qt::Key_Space);
    if (!waitUntil([&] { return app.workspaceCompanion().tab() == QLatin1String("Tasks"); }, 10s))
        problems << QStringLiteral("popover: Space on the Tasks tab did not select it");
    rig.look(QStringLiteral("keyboard-popover-tasks"));
    tabThrough(popover, QStringLiteral("popover Tasks"), problems);

    // A recording from the popover's "Listen", ended from the popover's live card (Space once
    // arms its stop, again stops).
    RecordingCoordinator& recorder = app.recording();
    using Kind = RecordingCoordinator::Phase::Kind;
    if (tabTo(popover, [](QWidget* w) { return w->objectName() == QLatin1String("listen"); })) {
        press(popover, Qt::Key_Space);
        if (!waitUntil([&] { return recorder.phase().kind() == Kind::live; }))
            problems << QStringLiteral("recording: Space on \"Listen\" started none (%1)").arg(recorder.phase().message());
    } else {
        problems << QStringLiteral("popover: Tab never reaches \"Listen\"");
    }
    if (recorder.phase().kind() == Kind::live) {
        rig.item.closePopover();
        waitUntil([&] { return !rig.item.isPopoverShown(); });
        rig.host.activate();
        waitUntil([&] { return rig.item.isPopoverShown(); });
        QApplication::setActiveWindow(popover);
        // The live card is on the meetings tab.
        if (tabTo(popover, [](QWidget* w) { return w->objectName() == QLatin1String("Meetings"); })) press(popover, Qt::Key_Space);
        if (tabTo(popover, [](QWidget* w) { return w->objectName() == QLatin1String("onStop"); })) {
            press(popover, Qt::Key_Space);
            rig.look(QStringLiteral("keyboard-popover-stop-armed"));
            press(popover, Qt::Key_Space);
            if (!waitUntil([&] { return recorder.phase().kind() == Kind::done; }))
                problems << QStringLiteral("recording: Space twice on the live card's stop did not end it");
        } else {
            problems << QStringLiteral("popover: Tab never reaches the live card's stop");
            recorder.stop();
            waitUntil([&] { return recorder.phase().kind() == Kind::done; });
        }
    }
    if (!rig.item.isPopoverShown()) {
        rig.host.activate();
        if (!waitUntil([&] { return rig.item.isPopoverShown(); })) return problems << QStringLiteral("the status item opened no popover again");
    }
    QApplication::setActiveWindow(popover);

    // Settings, from the popover footer's settings button: Tab to a switch and Space changes it.
    const auto footerSettings = [](QWidget* w) {
        return w->objectName() == QLatin1String("settings") && w->parentWidget() &&
               w->parentWidget()->objectName() == QLatin1String("footer");
    };
    if (tabTo(popover, footerSettings)) {
        press(popover, Qt::Key_Space);
    } else {
        problems << QStringLiteral("popover: Tab never reaches the footer's settings button");
        app.routing().openSettings();
    }
    if (!waitUntil([&] { return app.routing().settingsWindow() && app.routing().settingsWindow()->isVisible(); }))
        return problems << QStringLiteral("settings: the window did not open");
    QWidget* settings = app.routing().settingsWindow();
    QApplication::setActiveWindow(settings);
    waitUntil([&] { return QApplication::activeWindow() == settings; }, 10s);
    tabThrough(settings, QStringLiteral("settings"), problems);
    if (tabTo(settings, [](QWidget* w) { return qobject_cast<SettingsSwitch*>(w) != nullptr; })) {
        auto* control = static_cast<SettingsSwitch*>(QApplication::focusWidget());
        const bool before = control->isChecked();
        press(settings, Qt::Key_Space);
        if (control->isChecked() == before) problems << QStringLiteral("settings: Space did not change %1").arg(describe(control));
        rig.look(QStringLiteral("keyboard-settings-switch"));
        press(settings, Qt::Key_Space); // back as it was
    } else {
        problems << QStringLiteral("settings: Tab never reaches a switch");
    }
    press(settings, Qt::Key_W, Qt::ControlModifier);
    if (!waitUntil([&] { return !settings->isVisible(); }, 10s)) {
        problems << QStringLiteral("settings: Ctrl+W did not close the window");
        settings->close();
    }

    // The command bar from its global key: a question typed, ↓ through the results, Esc.
    QuickCompanion& bar = app.quickCompanion();
    if (!xKey(QStringLiteral("ctrl+alt+v")) || !waitUntil([&] { return bar.bar() && bar.bar()->isVisible(); }, 20s))
        return problems << QStringLiteral("command bar: Ctrl+Alt+V did not open it");
    QWidget* barWindow = bar.bar()->window();
    if (!waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == barWindow; }, 10s))
        problems << QStringLiteral("command bar: its line does not have the keyboard");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("acme"));
    auto* results = bar.bar()->findChild<QuickResultList*>();
    if (!results || !waitUntil([&] { return results->isVisible() && !results->findChildren<QuickResultRow*>().isEmpty(); }, 20s)) {
        problems << QStringLiteral("command bar: typing showed no results");
    } else {
        const int before = results->highlighted();
        press(barWindow, Qt::Key_Down);
        if (!waitUntil([&] { return results->highlighted() != before; }, 10s))
            problems << QStringLiteral("command bar: ↓ did not move through the results");
    }
    rig.look(QStringLiteral("keyboard-commandbar"));
    for (int i = 0; i < 4 && !rig.app.app->workspaceCompanion().question().isEmpty(); ++i) press(barWindow, Qt::Key_Backspace);
    press(barWindow, Qt::Key_Escape);
    if (!waitUntil([&] { return !bar.bar() || !bar.bar()->isVisible(); }, 10s))
        problems << QStringLiteral("command bar: Esc did not close it");
    return problems;
}

} // namespace pemmo::test
