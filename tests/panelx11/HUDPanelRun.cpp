// hud-panel-run: a real meeting panel controller and its window on the current display, with its
// own development service, coordinator, companion and temporary settings. It reads one command a
// line on standard input and answers each, once the panel has settled (0.4 s), with one JSON line
// of the controller's state. Commands:
//   activity KIND ID | activity none      a fresh activity value (meeting, call, meet, focus, work, upcoming)
//   expand | collapse | tap | attention   as the views, the window and the cues do
//   drag DX DY                            a press, two moves and a release on the window
//   hide-for-meeting | show | prepare | reveal LINE
//   pref pinned|private|important on|off | pref placement automatic|floating
//   pref size compact|regular|large | pref opacity X
//   layout W H | command-dock on|off | reduce-motion on|off | wait MS | quit
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <cstdlib>
#include <functional>

#include "panel/HUDControllerRig.h"

using namespace pemmo;

namespace {

constexpr int kSettleMilliseconds = 400;

void dragPanel(HUDPanel& panel, QPointF by) {
    const QPointF local(40, 20);
    const QPointF start = panel.frame().topLeft() + local;
    QMouseEvent press(QEvent::MouseButtonPress, local, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &press);
    for (int step = 1; step <= 2; ++step) {
        QMouseEvent move(QEvent::MouseMove, local, start + by * step / 2.0, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&panel, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local, start + by, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &release);
}

QJsonObject state(const QString& command, HUDController& c) {
    return QJsonObject{
        {"cmd", command},
        {"visible", c.isVisible()},
        {"expanded", c.expanded()},
        {"docked", c.isDocked()},
        {"suspended", c.suspendedForCommand()},
        {"hidden_for_meeting", c.hiddenForMeeting()},
        {"window", static_cast<qint64>(c.panel().winId())},
        {"panel_width", c.panelWidth()},
        {"reading_height", c.readingHeight()},
        {"tray_limit", c.trayLimit()},
        {"camera_width", c.cameraWidth()},
    };
}

// Runs one command; false when it is not one.
bool run(test::HUDControllerRig& rig, const QStringList& words, int& waitMs) {
    HUDController& c = *rig.controller;
    static qint64 tick = 0;
    const QString verb = words.value(0);
    const QString a = words.value(1);
    const QString b = words.value(2);
    const auto onOff = [&](const QString& w) { return w == QLatin1String("on"); };
    if (verb == "activity" && a == "none") rig.publish(std::nullopt);
    else if (verb == "activity") {
        const auto activity = test::HUDControllerRig::activity(a, b, ++tick);
        if (!activity || b.isEmpty()) return false;
        rig.publish(activity);
    } else if (verb == "expand") c.setExpanded(true);
    else if (verb == "collapse") c.setExpanded(false);
    else if (verb == "tap") c.handleTap();
    else if (verb == "attention") c.handleAttention();
    else if (verb == "drag") dragPanel(c.panel(), QPointF(a.toDouble(), b.toDouble()));
    else if (verb == "hide-for-meeting") c.hideForMeeting();
    else if (verb == "show") c.show(true);
    else if (verb == "prepare") c.prepareForMeeting();
    else if (verb == "reveal") c.revealTranscript(a);
    else if (verb == "pref" && a == "pinned") rig.prefs.setPinned(onOff(b));
    else if (verb == "pref" && a == "private") rig.prefs.setPrivateMode(onOff(b));
    else if (verb == "pref" && a == "important") rig.prefs.setAutoExpandImportant(onOff(b));
    else if (verb == "pref" && a == "placement") rig.prefs.setPlacement(HUDPrefs::placementFrom(b));
    else if (verb == "pref" && a == "size") rig.prefs.setSize(HUDPrefs::sizeFrom(b));
    else if (verb == "pref" && a == "opacity") rig.prefs.setOpacity(b.toDouble());
    else if (verb == "layout") rig.layout.setSize(PanelLayout::Surface::Hud, QSizeF(a.toDouble(), b.toDouble()));
    else if (verb == "command-dock")
        c.updateCommandDock(onOff(a) ? std::optional(QRectF(QGuiApplication::primaryScreen()->geometry()))
                                     : std::nullopt);
    else if (verb == "reduce-motion") rig.view.setReduceMotion(onOff(a));
    else if (verb == "wait") waitMs = a.toInt();
    else if (verb == "quit") QCoreApplication::quit();
    else return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    test::HUDControllerRig rig;
    // Lines are read on a thread of their own and handled one at a time on the main thread, each
    // answered after it settled; end of input quits.
    QStringList queue;
    bool busy = false;
    std::function<void()> pump = [&] {
        if (busy || queue.isEmpty()) return;
        const QString text = queue.takeFirst();
        const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) return pump();
        int waitMs = kSettleMilliseconds;
        if (!run(rig, words, waitMs)) {
            std::cout << QJsonDocument(QJsonObject{{"cmd", text}, {"error", "unknown command"}})
                             .toJson(QJsonDocument::Compact)
                             .toStdString()
                      << std::endl;
            return pump();
        }
        if (words.first() == "quit") return;
        busy = true;
        QTimer::singleShot(waitMs, &app, [&, text] {
            std::cout << QJsonDocument(state(text, *rig.controller)).toJson(QJsonDocument::Compact).toStdString()
                      << std::endl;
            busy = false;
            pump();
        });
    };
    std::thread reader([&app, &queue, &pump] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(&app, [&queue, &pump, text] {
                queue.append(text);
                pump();
            }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&app, [&queue, &pump] {
            queue.append(QStringLiteral("quit"));
            pump();
        }, Qt::QueuedConnection);
    });
    reader.detach();
    const int status = app.exec();
    std::cout.flush();
    std::_Exit(status); // the reader may still wait on standard input
}
