// webbridge-e2e --out DIR: the page bridge end to end in the engine, against a development service
// of its own, signed in with an in-memory secret store. Two factory views ("pemmoMac" and
// "pemmoDialer"); the workspace view opens "/dashboard" through the hand-over, gets an "activity"
// delivery, frames "/dev/frame" from the web and the REST port, and once both frames have reported the
// session is wiped and the direct page opened anew. DIR/report.json says what happened; the exit
// status says whether it is what the bridge promises.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>
#include <functional>
#include <memory>

#include "PageScript.h"
#include "WebE2ESupport.h"
#include "devservice/DevService.h"
#include "devservice/modules/WebPages.h"
#include "foundation/AuthService.h"
#include "platform/UserDefaults.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WebBridge.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebSessionHost.h"

using namespace pemmo;
using e2e::finish;
using e2e::finishVoid;
using e2e::spinUntil;

namespace {

QWebEngineView* web(QWidget* view) {
    return qobject_cast<QWebEngineView*>(view);
}

struct Recorder : WebBridgeHandler {
    void didReceiveScriptMessage(const JSONValue& body, QWidget* from, const QUrl& viewURL) override {
        if (auto message = acceptBridgeMessage(body, from, own, viewURL, appBase)) accepted.append(*message);
    }
    bool has(WebBridgeMessage::Kind kind) const {
        return std::any_of(accepted.begin(), accepted.end(), [&](const WebBridgeMessage& m) { return m.kind == kind; });
    }
    QWidget* own = nullptr;
    QUrl appBase;
    QList<WebBridgeMessage> accepted;
};

QVariant eval(QWidget* view, const QString& script) {
    return test::evalInPage(web(view)->page(), script, [](const auto& answered) { spinUntil(answered); });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> outDir = e2e::outDirectory("webbridge-e2e");
    if (!outDir) return 2;
    const QString out = *outDir;
    e2e::SignedInSession session("webbridge-e2e");
    if (session.exitCode != 0) return session.exitCode;
    dev::DevService& service = session.service;
    const Environment& environment = session.environment;
    e2e::WebHost webHost(session);
    WebSessionHost& host = webHost.host;
    auto* pages = dev::WebPagesModule::of(service);
    pages->setPageScript(QStringLiteral("/dashboard"),
                         QJsonArray{QJsonObject{{QStringLiteral("frame"), service.webUrl(QStringLiteral("/dev/frame")).toString()}},
                                    QJsonObject{{QStringLiteral("frame"), service.restUrl(QStringLiteral("/dev/frame")).toString()}}});

    Recorder workspace;
    Recorder dialer;
    workspace.appBase = dialer.appBase = environment.appBase;
    std::unique_ptr<QWidget> mac(CockpitWindowController::makeWebView(&workspace, QStringLiteral("pemmoMac"), host));
    std::unique_ptr<QWidget> dial(CockpitWindowController::makeWebView(&dialer, QStringLiteral("pemmoDialer"), host));
    workspace.own = mac.get();
    dialer.own = dial.get();
    const QList<std::pair<QString, QString>> embedded{{QStringLiteral("embedded"), QStringLiteral("mac")}};
    web(mac.get())->load(finish(host.load(QStringLiteral("/dashboard"), embedded)).value_or(std::nullopt).value_or(QUrl()));
    web(dial.get())->load(finish(host.load(QStringLiteral("/mac/dialer"), embedded)).value_or(std::nullopt).value_or(QUrl()));
    spinUntil([&] { return workspace.has(WebBridgeMessage::Kind::navigate) && dialer.has(WebBridgeMessage::Kind::navigate); });
    CockpitWindowController::deliver(mac.get(), {{QStringLiteral("type"), QStringLiteral("activity")}, {QStringLiteral("recording"), false},
                                                 {QStringLiteral("meet"), false}, {QStringLiteral("phone"), false}}, host);
    // The frames try everything they can, then report on the service; the activity is delivered.
    // A script's round trip through the page after that lets whatever they posted arrive first.
    const auto frameReports = [&] {
        int n = 0;
        for (const QJsonObject& entry : pages->reports())
            if (entry.value(QStringLiteral("state")).toObject().value(QStringLiteral("type")) == QLatin1String("frame_report")) ++n;
        return n;
    };
    spinUntil([&] { return frameReports() >= 2 && int(pages->reports().size()) > frameReports(); });
    eval(mac.get(), QStringLiteral("true"));

    QJsonObject report;
    QJsonObject handover;
    // The workspace view's hand-over (the dialer's runs beside it, in either order).
    for (const auto& request : service.requests()) {
        const QString returnTo = request.queryItem(QStringLiteral("return_to"));
        if (request.path != QLatin1String("/sso/complete") || !returnTo.startsWith(QLatin1String("/dashboard"))) continue;
        handover.insert(QStringLiteral("path"), request.path);
        handover.insert(QStringLiteral("return_to"), returnTo);
        break;
    }
    // The first request for the page itself, right after the hand-over's redirect.
    bool cookieSeen = false;
    for (const auto& request : service.requests()) {
        if (request.surface != dev::Surface::Web || request.path != QLatin1String("/dashboard")) continue;
        cookieSeen = request.header("Cookie").contains("pemmo_web=");
        break;
    }
    handover.insert(QStringLiteral("cookie_seen"), cookieSeen);
    report.insert(QStringLiteral("handover"), handover);

    const auto global = QJsonDocument::fromJson(
        eval(mac.get(), QStringLiteral("JSON.stringify({embedded: __PEMMO_MAC__.embedded, version: __PEMMO_MAC__.version, "
                                       "platform: __PEMMO_MAC__.platform, surface: __PEMMO_MAC__.surface, "
                                       "host_attribute: document.documentElement.getAttribute('data-pemmo-host')})"))
            .toString()
            .toUtf8());
    QJsonObject globalObject = global.object();
    globalObject.insert(QStringLiteral("dialer_surface"), eval(dial.get(), QStringLiteral("__PEMMO_MAC__.surface")).toString());
    report.insert(QStringLiteral("global"), globalObject);

    QJsonArray accepted;
    for (const auto& message : workspace.accepted) accepted.append(WebBridgeMessage::kindName(message.kind));
    report.insert(QStringLiteral("accepted"), accepted);
    QJsonArray delivered;
    QJsonArray frames;
    for (const QJsonObject& entry : pages->reports()) {
        const QJsonObject state = entry.value(QStringLiteral("state")).toObject();
        if (state.value(QStringLiteral("type")) == QLatin1String("frame_report")) frames.append(state);
        else delivered.append(state);
    }
    report.insert(QStringLiteral("delivered"), delivered);
    report.insert(QStringLiteral("frames"), frames);

    host.resetSession();
    std::unique_ptr<QWidget> fresh(CockpitWindowController::makeWebView(&workspace, QStringLiteral("pemmoMac"), host));
    web(fresh.get())->load(service.webUrl(QStringLiteral("/dashboard")));
    QString cookieText;
    spinUntil([&] {
        cookieText = eval(fresh.get(), QStringLiteral("document.readyState === 'complete' && document.getElementById('cookie') ? "
                                                      "document.getElementById('cookie').textContent : ''"))
                         .toString();
        return !cookieText.isEmpty();
    });
    report.insert(QStringLiteral("after_reset"), QJsonObject{{QStringLiteral("cookie_seen"), cookieText == QLatin1String("pemmo_web: yes")}});

    QSaveFile file(QDir(out).filePath(QStringLiteral("report.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(report).toJson()) < 0 || !file.commit()) {
        std::fprintf(stderr, "webbridge-e2e: cannot write %s\n", qPrintable(file.fileName()));
        return 2;
    }

    // What the bridge promises.
    QStringList failures;
    if (handover.value(QStringLiteral("return_to")) != QLatin1String("/dashboard?embedded=mac")) failures << QStringLiteral("return_to");
    if (!cookieSeen) failures << QStringLiteral("cookie");
    const QStringList kinds = [&] {
        QStringList list;
        for (const auto& v : accepted) list << v.toString();
        return list;
    }();
    if (kinds.indexOf(QStringLiteral("ready")) < 0 || kinds.indexOf(QStringLiteral("ready")) > kinds.indexOf(QStringLiteral("navigate")))
        failures << QStringLiteral("ready before navigate");
    if (kinds.contains(QStringLiteral("stop")) || kinds.contains(QStringLiteral("close"))) failures << QStringLiteral("stop/close heard");
    const QJsonObject activity{{QStringLiteral("type"), QStringLiteral("activity")}, {QStringLiteral("recording"), false},
                               {QStringLiteral("meet"), false}, {QStringLiteral("phone"), false}};
    if (!delivered.contains(activity)) failures << QStringLiteral("activity");
    if (frames.size() != 2) failures << QStringLiteral("frame reports");
    if (globalObject.value(QStringLiteral("surface")) != QLatin1String("workspace") ||
        globalObject.value(QStringLiteral("dialer_surface")) != QLatin1String("dialer") ||
        globalObject.value(QStringLiteral("host_attribute")) != QLatin1String("mac"))
        failures << QStringLiteral("global");
    if (cookieText != QLatin1String("pemmo_web: no")) failures << QStringLiteral("cookie after reset");
    fresh.reset();
    dial.reset();
    mac.reset();
    if (!failures.isEmpty()) {
        std::fprintf(stderr, "webbridge-e2e: %s\n", qPrintable(failures.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("webbridge-e2e: report in %s\n", qPrintable(QDir(out).filePath(QStringLiteral("report.json"))));
    return 0;
}
