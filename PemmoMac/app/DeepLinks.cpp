#include "app/DeepLinks.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <optional>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/RecordRoutes.h"
#include "app/StatusItemController.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/PathSegment.h"
#include "insights/CoachingNotice.h"
#include "meetings/CaptureMethod.h"
#include "records/CalendarEvent.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "workspace/CockpitDestination.h"

namespace pemmo {

namespace {

using QueryItems = QList<QPair<QString, QString>>;

// The value of the first item named one of `names`, when it has one.
std::optional<QString> firstValue(const QueryItems& items, std::initializer_list<const char*> names) {
    for (const auto& [name, value] : items) {
        if (std::none_of(names.begin(), names.end(), [&](const char* wanted) { return name == QLatin1String(wanted); }))
            continue;
        if (value.isEmpty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// A later item of the same name replaces an earlier one; an item without value maps to "".
QMap<QString, QString> queryMap(const QueryItems& items) {
    QMap<QString, QString> map;
    for (const auto& [name, value] : items) map.insert(name, value);
    return map;
}

std::optional<CompanionRow> listedNotification(const WorkspaceCompanion& companion, const QString& id) {
    for (const CompanionRow& row : companion.notifications())
        if (row.id == id) return row;
    return std::nullopt;
}

} // namespace

DeepLinks::DeepLinks(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

void DeepLinks::openWithSystem(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        pemmoInfo(logApp) << "link not handed to the desktop, scheme:" << Public(scheme);
        return;
    }
    app_.routing().hooks.openInBrowser(url);
}

void DeepLinks::openDeepLink(const QUrl& url) {
    const QString scheme = url.scheme();
    if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // A link with a scheme is a page of the web application only over http(s): "mailto:x" or
        // "file:/etc" would otherwise open a workspace page named after its path.
        if (scheme == QLatin1String("mailto")) openWithSystem(url);
        else if (scheme == QLatin1String("tel") || scheme == QLatin1String("pemmo")) app_.routing().handleURL(url);
        else pemmoInfo(logApp) << "link dropped, scheme:" << Public(scheme);
        return;
    }
    const QUrl appBase = app_.environment().appBase;
    // A host-relative link ("//host/path") takes the web application's scheme.
    const QUrl absolute = appBase.resolved(url);
    if (!url.host().isEmpty() && (appBase.host().isEmpty() || url.host() != appBase.host())) {
        openWithSystem(absolute);
        return;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    const QueryItems items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    RecordRoutes& records = app_.recordRoutes();
    AppRouting& routing = app_.routing();
    if (path == QLatin1String("/oru-pulse")) {
        if (const auto work = firstValue(items, {"work"})) {
            records.openPulseWork(*work);
            return;
        }
        if (items.isEmpty()) {
            records.openOru();
            return;
        }
    }
    if (path == QLatin1String("/tasks")) {
        if (const auto task = firstValue(items, {"id", "task_id"})) {
            records.openTasks(*task);
            return;
        }
    }
    if (path == QLatin1String("/calendar") && CoachingNotice::calendarLinkQuery(url)) {
        routing.openPage(path, queryMap(items));
        return;
    }
    if (path == QLatin1String("/calendar") || path == QLatin1String("/library")) {
        if (const auto event = firstValue(items, {"event"})) {
            routing.openMeeting(*event);
            return;
        }
    }
    if (!path.isEmpty() && path != QLatin1String("/mac")) {
        const QString fragment = url.fragment(QUrl::FullyDecoded);
        routing.openPage(fragment.isEmpty() ? path : path + QLatin1Char('#') + fragment, queryMap(items));
        return;
    }
    openWithSystem(absolute);
}

void DeepLinks::openEventInWorkspace(const CalendarEvent& event) {
    AppRouting& routing = app_.routing();
    routing.closePopover();
    const RecordingCoordinator& recorder = app_.recording();
    const bool live = recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live && recorder.event() &&
                      recorder.event()->eventId == event.eventId;
    routing.hooks.showWorkspace(CockpitDestination::meeting(event.eventId, live, false));
}

void DeepLinks::setCaptureMethod(const CalendarEvent& event, bool notetaker) {
    // Stored first: the choice stands even when the join is then refused.
    app_.defaults().set(QString::fromLatin1(CaptureMethods::storageKey),
                        CaptureMethods::rawValue(notetaker ? CaptureMethod::notetaker : CaptureMethod::mac));
    if (notetaker) app_.routing().joinMeeting(event, true);
    else app_.routing().joinAndListen(event);
}

void DeepLinks::markKnownNotificationRead(const QString& id) {
    QPointer<WorkspaceCompanion> companion(&app_.workspaceCompanion());
    const auto row = listedNotification(*companion, id);
    if (!row) return;
    WorkspaceCompanion::Work work = [companion, row = *row]() -> QCoro::Task<void> {
        if (!companion) throw Cancelled();
        co_await companion->markRead(row);
    };
    spawn(companion, companion->perform(QStringLiteral("read-") + id, std::move(work)), "inbox read mark");
}

void DeepLinks::markUnknownNotificationRead(const QString& id) {
    QPointer<WorkspaceCompanion> companion(&app_.workspaceCompanion());
    QPointer<AuthService> auth(&app_.auth());
    spawn(companion, [](QPointer<AuthService> auth, QPointer<WorkspaceCompanion> companion, QString id) -> QCoro::Task<void> {
        if (!auth || !companion) co_return;
        QString path = QStringLiteral("/notifications/") + pathSegment(id) + QStringLiteral("/read");
        try {
            QCoro::Task<JSONValue> request = auth->api().sendJSON(std::move(path), JSONValue::object({}), QStringLiteral("PATCH"));
            co_await std::move(request);
        } catch (const Failure& failure) {
            pemmoInfo(logApp) << "inbox read mark failed:" << Public(failure.localizedDescription());
        }
        if (!companion) co_return;
        // The service's answer, whatever it was, shows in the reloaded inbox.
        WorkspaceCompanion::Work reload = [companion]() -> QCoro::Task<void> {
            if (!companion) throw Cancelled();
            co_await companion->loadNotifications(false);
        };
        QCoro::Task<void> job = companion->perform(QStringLiteral("inbox"), std::move(reload));
        co_await std::move(job);
    }(auth, companion, id), "inbox read mark");
}

void DeepLinks::markNotificationRead(const QString& id) {
    if (listedNotification(app_.workspaceCompanion(), id)) markKnownNotificationRead(id);
    else markUnknownNotificationRead(id);
}

void DeepLinks::openNotification(const QString& id, const QString& url) {
    WorkspaceCompanion& companion = app_.workspaceCompanion();
    if (const auto row = listedNotification(companion, id)) {
        markKnownNotificationRead(id);
        if (const auto target = companion.notificationURL(*row)) openDeepLink(*target);
        return;
    }
    // No link at all is no page of the web application (it would resolve to its front page).
    const auto target = url.trimmed().isEmpty() ? std::nullopt : companion.appURL(url);
    if (target) {
        openDeepLink(*target);
        return;
    }
    companion.setTab(QStringLiteral("Inbox"));
    companion.setPane(QStringLiteral("inbox"));
    if (StatusItemController* item = app_.statusItem()) item->showPopover();
}

} // namespace pemmo
