#include "X11TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/x11/FloatingWindows.h"
#include "platform/x11/X11Connection.h"
#include "support/TestSupport.h"

namespace pemmo::test {

namespace {

using namespace std::chrono_literals;

bool x11SupportRun(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return false;
    if (output) *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Ends a helper program: asked first (closing its input, or a termination signal), killed when
// it does not end in time.
void x11SupportStop(QProcess& process, bool byInput) {
    if (process.state() == QProcess::NotRunning) return;
    if (byInput) process.closeWriteChannel();
    else process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

bool x11SupportNotificationServerRuns() {
    auto* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
}

} // namespace

TestWindows::TestWindows(const QString& executable, const QList<TestWindow>& windows, bool setPid) {
    const QString copy = dir_.filePath(executable);
    if (!QFile::copy(QStringLiteral(PEMMO_TEST_WINDOWS_PROGRAM), copy)) return;
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList arguments;
    if (!setPid) arguments << QStringLiteral("--no-pid");
    for (const TestWindow& w : windows)
        arguments << w.title << QStringLiteral("%1x%2").arg(w.width).arg(w.height) << w.windowClass;
    process_.start(copy, arguments);
    // Safety nets only: the helper says when it is ready, which a busy machine may delay.
    const int deadline = int(scaled(kSafetyNet).count());
    if (!process_.waitForStarted(deadline)) return;
    QByteArray out;
    while (!out.contains("ready\n") && process_.waitForReadyRead(deadline)) out += process_.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
        bool ok = false;
        const quint32 id = line.toUInt(&ok);
        if (ok) ids_.append(id);
    }
    ready_ = out.contains("ready\n");
}

bool TestWindows::command(const QByteArray& line) {
    process_.write(line + '\n');
    QByteArray out;
    while (!out.contains("ok\n") && process_.waitForReadyRead(5000)) out += process_.readAllStandardOutput();
    return out.contains("ok\n");
}

bool TestWindows::iconify(int index) {
    return command("iconify " + QByteArray::number(index));
}

bool TestWindows::showScene(int index, const QByteArray& scene) {
    return command("scene " + QByteArray::number(index) + ' ' + scene);
}

bool TestWindows::moveToDesktop(int index, int desktop) {
    return command("desktop " + QByteArray::number(index) + ' ' + QByteArray::number(desktop));
}

bool TestWindows::retitle(int index, const QString& title) {
    return command("title " + QByteArray::number(index) + ' ' + title.toUtf8());
}

bool TestWindows::makeHostile(int index, const QByteArray& kind) {
    return command("hostile " + QByteArray::number(index) + ' ' + kind);
}

TestWindows::~TestWindows() {
    close();
}

void TestWindows::close() {
    x11SupportStop(process_, true);
}

bool ewmhWindowManagerRuns() {
    // The root names a check window, and that window (which goes with its manager) names itself.
    QByteArray root;
    if (!x11SupportRun(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &root))
        return false;
    const int hash = root.indexOf("window id # ");
    if (hash < 0) return false;
    const QString id = QString::fromLatin1(root.mid(hash + 12).trimmed());
    QByteArray self;
    return x11SupportRun(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                         &self) &&
           self.contains("window id");
}

WindowManager::WindowManager() {
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(5000)) return;
    // openbox names its check window before it takes over mapping; a window mapped in between is
    // never managed. The work area is published once it has.
    running_ = waitUntil(
        [] {
            QByteArray area;
            return ewmhWindowManagerRuns() &&
                   x11SupportRun(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, &area) &&
                   area.contains("CARDINAL");
        });
    if (!running_) return;
    // Even after that, openbox may drop a window mapped while it still starts up (more often on a
    // loaded machine): a probe window is opened until one gets managed, so the test's own
    // windows are not the ones dropped.
    running_ = false;
    for (int attempt = 0; attempt < 10 && !running_; ++attempt) {
        TestWindows probe(QStringLiteral("pemmo-wm-probe"), {{QStringLiteral("probe"), 120, 80, QStringLiteral("pemmo-probe")}});
        running_ = probe.isReady() && !probe.windowIds().isEmpty() && windowIsManaged(probe.windowIds().first(), 1s);
    }
}

bool windowIsManaged(quint32 id, std::chrono::milliseconds deadline) {
    return waitUntil(
        [id] {
            QByteArray list;
            if (!x11SupportRun(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}, &list))
                return false;
            static const QRegularExpression ids(QStringLiteral("0x[0-9a-fA-F]+"));
            for (auto it = ids.globalMatch(QString::fromLatin1(list)); it.hasNext();)
                if (it.next().captured().toUInt(nullptr, 16) == id) return true;
            return false;
        },
        deadline);
}

QList<quint32> stackingOrder() {
    QByteArray list;
    if (!x11SupportRun(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}, &list))
        return {};
    QList<quint32> order;
    static const QRegularExpression ids(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = ids.globalMatch(QString::fromLatin1(list)); it.hasNext();) order.append(it.next().captured().toUInt(nullptr, 16));
    return order;
}

bool windowSkipsTaskbar(quint32 windowId) {
    xcb_connection_t* connection = x11ApplicationConnection();
    if (!connection) return false;
    const xcb_atom_t stateAtom = x11Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = x11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, windowId, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (!reply) return false;
    bool skips = false;
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) skips = skips || atoms[i] == skipTaskbar;
    }
    std::free(reply);
    return skips;
}

WindowManager::~WindowManager() {
    if (process_.state() == QProcess::NotRunning) return;
    x11SupportStop(process_, false);
    waitUntil([] { return !ewmhWindowManagerRuns(); });
    // The root keeps the work area; the next manager must not be taken as ready by it.
    x11SupportRun(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_NET_WORKAREA")});
}

bool windowManagerRoundTrip(std::chrono::milliseconds deadline) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c) return false;
    const xcb_window_t root = x11RootWindow(c);
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, -100, -100, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t extents = x11Atom(c, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = probe;
    event.type = x11Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    const bool answered = waitUntil(
        [&] {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            const bool set = reply && reply->type == XCB_ATOM_CARDINAL;
            free(reply);
            return set;
        },
        deadline);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return answered;
}

std::optional<QRect> windowRectOnScreen(quint32 id) {
    return windowFrameOnScreen(id);
}

bool holdsInputFocus(quint32 id) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c) return false;
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus) return false;
    xcb_window_t window = focus->focus;
    free(focus);
    const xcb_window_t root = x11RootWindow(c);
    // A client may put the focus on a window inside its top-level one.
    while (window != XCB_WINDOW_NONE && window != root) {
        if (window == id) return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return false;
        window = tree->parent;
        free(tree);
    }
    return false;
}

bool focusSettles(const std::function<quint32()>& window, const std::function<bool()>& settled,
                  std::chrono::milliseconds deadline) {
    return waitUntil(
        [&] {
            if (!windowManagerRoundTrip()) return false;
            // What the round trip brought in (focus events, property changes) is handled first.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const quint32 id = window();
            return id && holdsInputFocus(id) && activeWindowId() == id && (!settled || settled());
        },
        deadline);
}

bool focusSettlesOn(quint32 id, const std::function<bool()>& settled, std::chrono::milliseconds deadline) {
    return focusSettles([id] { return id; }, settled, deadline);
}

NotificationServer::NotificationServer() {
    const QString script = dir_.filePath(QStringLiteral("pick.sh"));
    QFile pickScript(script);
    if (!pickScript.open(QIODevice::WriteOnly)) return;
    // dunst hands its context menu to this "dmenu": one line per action ("#Listen (summary)
    // [id,listen]"); it answers with the line the test asked for.
    pickScript.write(QStringLiteral("#!/bin/sh\ncat > '%1/menu'\ngrep -F -m1 -- \"$(cat '%1/want')\" '%1/menu'\n")
                         .arg(dir_.path())
                         .toUtf8());
    pickScript.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(dir_.filePath(QStringLiteral("dunstrc")));
    if (!config.open(QIODevice::WriteOnly)) return;
    config.write(QStringLiteral("[global]\n    dmenu = %1\n    markup = full\n").arg(script).toUtf8());
    config.close();

    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { printed_ += process_.readAllStandardOutput(); });
    // Line-buffered, so that each notification can be read as soon as dunst has it.
    process_.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("dunst"), QStringLiteral("-print"),
                                             QStringLiteral("-config"), config.fileName()});
    if (!process_.waitForStarted(5000)) return;
    running_ = waitUntil(x11SupportNotificationServerRuns);
}

NotificationServer::~NotificationServer() {
    if (process_.state() == QProcess::NotRunning) return;
    x11SupportStop(process_, false);
    // The next server must find the name free.
    waitUntil([] { return !x11SupportNotificationServerRuns(); });
}

QList<NotificationServer::Shown> NotificationServer::shown() {
    printed_ += process_.readAllStandardOutput();
    QList<Shown> out;
    static const QRegularExpression field(QStringLiteral("^\\t(\\w+): (.*)$"));
    static const QRegularExpression action(QStringLiteral("^\\t\\t\"([^\"]*)\": "));
    Shown current;
    bool inActions = false;
    for (const QString& line : QString::fromUtf8(printed_).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("}")) {
            out.removeIf([&](const Shown& s) { return s.id == current.id; });
            out.append(current);
            current = Shown{};
            continue;
        }
        if (inActions) {
            if (line == QLatin1String("\t}")) inActions = false;
            else if (const auto m = action.match(line); m.hasMatch()) current.actions.append(m.captured(1));
            continue;
        }
        const auto m = field.match(line);
        if (!m.hasMatch()) continue;
        const QString key = m.captured(1);
        QString value = m.captured(2);
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("summary")) current.summary = value;
        else if (key == QLatin1String("body")) current.body = value;
        else if (key == QLatin1String("urgency")) current.urgency = value;
        else if (key == QLatin1String("icon")) current.icon = value;
        else if (key == QLatin1String("id")) current.id = value.toUInt();
        else if (key == QLatin1String("actions")) inActions = true;
    }
    return out;
}

std::optional<NotificationServer::Shown> NotificationServer::waitForSummary(const QString& summary) {
    std::optional<Shown> found;
    waitUntil([&] {
        for (const Shown& s : shown())
            if (s.summary == summary) found = s;
        return found.has_value();
    });
    return found;
}

bool NotificationServer::pick(uint id, const QString& action) {
    QFile want(dir_.filePath(QStringLiteral("want")));
    if (!want.open(QIODevice::WriteOnly)) return false;
    want.write(QStringLiteral("[%1,%2]").arg(id).arg(action).toUtf8());
    want.close();
    return x11SupportRun(QStringLiteral("dunstctl"), {QStringLiteral("context")});
}

bool NotificationServer::click() {
    return x11SupportRun(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")});
}

namespace {

void paintTestRoot(quint32 rgb) {
    xcb_connection_t* c = x11ApplicationConnection();
    if (!c) return;
    const xcb_window_t root = x11RootWindow(c);
    const uint32_t pixel = rgb & 0xFFFFFF;
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    xcb_flush(c);
}

} // namespace

RootBackground::RootBackground(quint32 rgb) {
    paintTestRoot(rgb);
}

RootBackground::~RootBackground() {
    paintTestRoot(0);
}

} // namespace pemmo::test
