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
//   phase NAME                            the coordinator's phase (idle … done, failed); "done"
//                                         carries a saved sample summary
//   method mac|notetaker | section NAME | key escape (to the root view)
#include <QApplication>
#include <QKeyEvent>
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
#include "panel/HUDSectionTabs.h"
#include "panel/HUDView.h"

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

QJsonValue formName(const std::optional<HUDView::Form>& form) {
    if (!form) return QJsonValue::Null;
    switch (*form) {
    case HUDView::Form::activityDetail: return QStringLiteral("activity");
    case HUDView::Form::notetaker: return QStringLiteral("notetaker");
    case HUDView::Form::meeting: return QStringLiteral("meeting");
    }
    return QJsonValue::Null;
}

QJsonValue hostName(const std::optional<HUDView::Host>& host) {
    if (!host) return QJsonValue::Null;
    switch (*host) {
    case HUDView::Host::assistant: return QStringLiteral("assistant");
    case HUDView::Host::transcript: return QStringLiteral("transcript");
    case HUDView::Host::scroll: return QStringLiteral("scroll");
    }
    return QJsonValue::Null;
}

std::optional<RecordingCoordinator::Phase> phaseNamed(const QString& name) {
    using Phase = RecordingCoordinator::Phase;
    using Kind = Phase::Kind;
    static const QHash<QString, Kind> kinds = {
        {"idle", Kind::idle},         {"preparing", Kind::preparing}, {"waiting", Kind::waiting},
        {"connecting", Kind::connecting}, {"live", Kind::live},       {"stopping", Kind::stopping},
        {"finalizing", Kind::finalizing}};
    if (name == QLatin1String("done")) {
        RecordingSummary summary;
        summary.id = QStringLiteral("summary-1");
        summary.eventId = QStringLiteral("e1");
        summary.title = QStringLiteral("Acme pilot review");
        summary.durationSeconds = 1800;
        summary.recordingId = QStringLiteral("rec-1");
        return Phase::done(summary);
    }
    if (name == QLatin1String("failed")) return Phase::failed(QStringLiteral("Could not start"));
    if (!kinds.contains(name)) return std::nullopt;
    return Phase::of(kinds.value(name));
}

QJsonObject state(const QString& command, HUDController& c) {
    HUDView* view = c.view();
    QJsonValue tabs = QJsonValue::Null;
    if (view && view->currentForm() == HUDView::Form::meeting && view->sectionTabs())
        tabs = view->sectionTabs()->showsReview() ? QStringLiteral("review") : QStringLiteral("live");
    return QJsonObject{
        {"form", formName(view ? view->currentForm() : std::nullopt)},
        {"host", hostName(view ? view->currentHost() : std::nullopt)},
        {"tabs", tabs},
        {"section", HUDViewModel::rawValue(c.viewModel().section())},
        {"capsule_height", view ? view->capsuleHeight() : 0.0},
        {"text_scale", view ? view->appliedTextScale() : 0.0},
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
    else if (verb == "phase") {
        const auto phase = phaseNamed(a);
        if (!phase) return false;
        rig.lives.coordinator().setPhase(*phase);
    } else if (verb == "method") {
        const auto method = CaptureMethods::fromRaw(a);
        if (!method) return false;
        RecordingCoordinator& recorder = rig.lives.coordinator();
        recorder.setStateForTesting(*method, recorder.event(), recorder.notetaker(), recorder.notetakerWaitingSince());
    } else if (verb == "section") {
        const auto section = HUDViewModel::sectionFrom(a);
        if (!section) return false;
        c.viewModel().setSection(*section);
    } else if (verb == "key" && a == "escape") {
        if (!c.view()) return false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(c.view(), &press);
    }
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
