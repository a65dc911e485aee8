#include "RoutedApp.h"

#include <QStringList>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "workspace/CockpitDestination.h"

namespace pemmo::test {

namespace {

QString routedQuery(const QMap<QString, QString>& query) {
    QStringList items;
    for (auto it = query.begin(); it != query.end(); ++it) items << it.key() + QLatin1Char('=') + it.value();
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString routedDestination(const CockpitDestination& destination) {
    switch (destination.kind) {
    case CockpitDestination::Kind::page:
        return QStringLiteral("page ") + destination.path + QLatin1Char(' ') + routedQuery(destination.query);
    case CockpitDestination::Kind::meeting: {
        QString line = QStringLiteral("meeting ") + destination.eventId.value_or(QStringLiteral("-"));
        if (destination.live) line += QStringLiteral(" live");
        if (destination.review) line += QStringLiteral(" review");
        return line;
    }
    case CockpitDestination::Kind::oru: return QStringLiteral("oru");
    }
    return {};
}

} // namespace

RoutedApp::RoutedApp() {
    AppRouting::Hooks& hooks = app->routing().hooks;
    hooks.showWorkspace = [this](const CockpitDestination& d) { went << routedDestination(d); };
    hooks.openInBrowser = [this](const QUrl& url) { went << QStringLiteral("browser ") + url.toString(); };
    hooks.showPhone = [this] { went << QStringLiteral("phone"); };
    hooks.dial = [this](const QString& number, const std::optional<QString>&, const AppRouting::Context&) {
        went << QStringLiteral("dial ") + number;
    };
    hooks.openDialer = [this](const QString& number, const std::optional<QString>&, const AppRouting::Context&) {
        went << QStringLiteral("dialer ") + number;
    };
    hooks.showMeet = [this] { went << QStringLiteral("meet"); };
    hooks.openLink = [this](const QUrl& url) { went << QStringLiteral("link ") + url.toString(); };
    hooks.startNotetaker = [this](const CalendarEvent& event) { went << QStringLiteral("notetaker ") + event.eventId; };
    hooks.startRecording = [this](const std::optional<CalendarEvent>& event, const std::optional<RunningApplication>&) {
        went << QStringLiteral("record ") + (event ? event->eventId : QStringLiteral("-"));
    };
    hooks.revealBusy = [this] { went << QStringLiteral("busy"); };
    hooks.presentMeetingPanel = [this] { went << QStringLiteral("panel"); };
    hooks.runningApplication = [](const QString&) { return std::optional<RunningApplication>(); };
}

QStringList RoutedApp::takeWent() {
    return std::exchange(went, {});
}

} // namespace pemmo::test
