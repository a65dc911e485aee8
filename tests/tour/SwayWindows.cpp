#include "SwayWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QWidget>
#include <functional>

#include "support/TestSupport.h"

namespace pemmo::test {

namespace {

void swayCollect(const QJsonObject& node, bool floating, qint64 pid, std::vector<SwayWindow>& out) {
    if (node.value(QStringLiteral("pid")).toInteger() == pid) {
        const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
        const QJsonObject inside = node.value(QStringLiteral("window_rect")).toObject();
        out.push_back({pid, floating,
                       QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                             r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt()),
                       node.value(QStringLiteral("border")).toString(), node.value(QStringLiteral("focused")).toBool(),
                       QSize(inside.value(QStringLiteral("width")).toInt(), inside.value(QStringLiteral("height")).toInt()),
                       node.value(QStringLiteral("name")).toString()});
    }
    for (const QJsonValue& child : node.value(QStringLiteral("nodes")).toArray()) swayCollect(child.toObject(), floating, pid, out);
    for (const QJsonValue& child : node.value(QStringLiteral("floating_nodes")).toArray())
        swayCollect(child.toObject(), true, pid, out);
}

QString swayDescribe(const std::vector<SwayWindow>& windows) {
    QStringList lines;
    for (const SwayWindow& w : windows)
        lines << QStringLiteral("\"%8\" %1%2 %3x%4 at %5,%6 border %7")
                     .arg(w.floating ? QStringLiteral("floating") : QStringLiteral("tiled"))
                     .arg(w.focused ? QStringLiteral(" focused") : QString())
                     .arg(w.rect.width())
                     .arg(w.rect.height())
                     .arg(w.rect.x())
                     .arg(w.rect.y())
                     .arg(w.border)
                     .arg(w.title);
    return lines.join(QStringLiteral("; "));
}

} // namespace

std::vector<SwayWindow> swayWindowsOfThisProcess() {
    std::vector<SwayWindow> out;
    if (qEnvironmentVariableIsEmpty("SWAYSOCK")) return out;
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")});
    // Running the event loop meanwhile: the compositor may be waiting on this program's answer.
    if (!waitUntil([&] { return swaymsg.state() == QProcess::NotRunning; }) || swaymsg.exitCode() != 0) return out;
    swayCollect(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object(), false,
                QCoreApplication::applicationPid(), out);
    return out;
}

namespace {

// Waits until `holds` is true of one of this program's windows as sway has them.
bool swayWaitFor(const std::function<bool(const SwayWindow&)>& holds, QString* seen) {
    std::vector<SwayWindow> windows;
    const auto holdsNow = [&] {
        windows = swayWindowsOfThisProcess();
        for (const SwayWindow& w : windows)
            if (holds(w)) return true;
        return false;
    };
    // The tree is read again after each change sway reports of a window, from the moment the
    // subscription stands (its first tick): nothing between the first reading and the first report
    // is missed. A size the window takes later is no event of sway's: then it is read again at
    // most five times a second.
    QProcess events;
    events.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("subscribe"),
                                             QStringLiteral("-m"), QStringLiteral("[\"window\",\"tick\"]")});
    bool found = false;
    if (waitUntil([&] { return events.canReadLine() || events.state() == QProcess::NotRunning; }) && events.canReadLine()) {
        events.readLine(); // the first tick
        QElapsedTimer sinceRead;
        sinceRead.start();
        found = holdsNow() || waitUntil([&] {
            const bool reported = events.canReadLine();
            while (events.canReadLine()) events.readLine();
            if (!reported && sinceRead.elapsed() < 200) return false;
            sinceRead.restart();
            return holdsNow();
        });
    }
    events.kill();
    events.waitForFinished(3000);
    if (seen) *seen = swayDescribe(windows);
    return found;
}

} // namespace

bool swayFloats(QWidget* window, QString* seen) {
    return swayWaitFor([window](const SwayWindow& w) {
        return w.floating && w.border == QLatin1String("csd") && w.rect.size() == window->size();
    }, seen);
}

bool swayFocuses(QWidget* window, QString* seen) {
    return swayWaitFor([window](const SwayWindow& w) {
        const bool sized = w.rect.size() == window->size() || w.content == window->size() ||
                           window->minimumSize() != window->maximumSize();
        return w.focused && w.title == window->windowTitle() && sized;
    }, seen);
}

} // namespace pemmo::test
