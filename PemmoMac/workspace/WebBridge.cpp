#include "workspace/WebBridge.h"

#include <QFile>
#include <cmath>

#include "foundation/Environment.h"
#include "workspace/CockpitDestination.h"

namespace pemmo {

namespace {

// The DOM event by which the main-world shim hands a post to the isolated relay.
QString relayEventName(const QString& handlerName) {
    return QStringLiteral("pemmo-bridge:") + handlerName;
}

// The channel's client library is a resource of the channel's own library, which only the engine
// side links: the relay names it by a placeholder that the engine replaces as it installs the
// script (WebEngineBackend.h, kWebChannelLibraryPlaceholder).
QString webChannelLibrary() {
    return QLatin1String(kWebChannelLibraryPlaceholder);
}

// A value of a delivery as JSON, or absent when it has no JSON form.
std::optional<JSONValue> jsonForm(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Nullptr: return JSONValue();
    case QMetaType::Bool: return JSONValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) return std::nullopt;
        return JSONValue(number);
    }
    case QMetaType::QString: return JSONValue(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        JSONValue::Array elements;
        for (const QVariant& element : value.toList()) {
            auto json = jsonForm(element);
            if (!json) return std::nullopt;
            elements.push_back(std::move(*json));
        }
        return JSONValue(std::move(elements));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        JSONObject members;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto json = jsonForm(it.value());
            if (!json) return std::nullopt;
            members.insert(it.key(), std::move(*json));
        }
        return JSONValue(std::move(members));
    }
    default: break;
    }
    if (value.metaType() == QMetaType::fromType<JSONValue>()) return value.value<JSONValue>();
    return std::nullopt;
}

} // namespace

bool isSameAppOrigin(const QUrl& url, const QUrl& appBase) {
    if (appBase.host().isEmpty() || url.host() != appBase.host()) return false;
    // "https://user:pw@host/" is a page that carries someone's credentials, never our own.
    if (!url.userInfo().isEmpty()) return false;
    if (url.scheme() != appBase.scheme()) return false;
    return effectivePort(url) == effectivePort(appBase);
}

QString bridgeSurface(const QString& handlerName) {
    return handlerName == QLatin1String(kDialerHandlerName) ? QStringLiteral("dialer") : QStringLiteral("workspace");
}

QString webBridgeScript(const QString& handlerName) {
    return QStringLiteral("window.__PEMMO_MAC__ = {\n"
                          "  embedded: true, version: \"") +
           appVersion() + QStringLiteral("\", platform: \"mac\", surface: \"") + bridgeSurface(handlerName) +
           QStringLiteral("\",\n"
                          "  post: function (msg) { window.webkit.messageHandlers.") +
           handlerName +
           QStringLiteral(".postMessage(msg); }\n"
                          "};\n"
                          "document.documentElement.setAttribute('data-pemmo-host', 'mac');");
}

QString bridgeRelayScript(const QString& handlerName) {
    // Runs in the isolated world, where the channel's transport lives. It listens before any page
    // script runs, so a post in a page's first line waits here for the channel.
    return webChannelLibrary() + QStringLiteral(
        "\n(function () {\n"
        "  var name = '%1', queue = [], target = null;\n"
        "  function flush() { while (target && queue.length) target.postMessage(queue.shift()); }\n"
        "  window.addEventListener('%2', function (event) {\n"
        "    if (typeof event.detail !== 'string' || event.detail.length > %3) return;\n"
        "    if (!target && queue.length >= %4) return;\n"
        "    queue.push(event.detail);\n"
        "    flush();\n"
        "  });\n"
        "  function connect() {\n"
        "    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 10); return; }\n"
        "    new QWebChannel(qt.webChannelTransport, function (channel) { target = channel.objects[name] || null; flush(); });\n"
        "  }\n"
        "  connect();\n"
        "})();").arg(handlerName, relayEventName(handlerName), QString::number(kMaxBridgePostLength), QString::number(kMaxQueuedPosts));
}

QString bridgeShimScript(const QString& handlerName) {
    // A body built in another frame's script world (a same-origin frame calling into this one) is
    // refused: posts count only when the main frame makes them.
    return QStringLiteral(
        "(function () {\n"
        "  var dispatch = window.dispatchEvent.bind(window), Event = CustomEvent, stringify = JSON.stringify, Obj = Object;\n"
        "  window.webkit = window.webkit || {};\n"
        "  window.webkit.messageHandlers = window.webkit.messageHandlers || {};\n"
        "  window.webkit.messageHandlers['%1'] = { postMessage: function (msg) {\n"
        "    if (msg !== null && typeof msg === 'object' && !(msg instanceof Obj)) return;\n"
        "    var text;\n"
        "    try { text = stringify(msg); } catch (e) { return; }\n"
        "    if (typeof text !== 'string' || text.length > %3) return;\n"
        "    dispatch(new Event('%2', { detail: text }));\n"
        "  } };\n"
        "})();").arg(handlerName, relayEventName(handlerName), QString::number(kMaxBridgePostLength));
}

QString documentStartSource(const QString& text, const QString& again) {
    return QStringLiteral("(function () {\nvar run = function () {\n") + text + QStringLiteral("\n};\nvar again = function () {\n") + again +
           QStringLiteral("\n};\nvar early = !document.documentElement;\ntry { run(); } catch (e) {}\nif (!early) return;\n"
                          "new MutationObserver(function (records, observer) {\n"
                          "  if (!document.documentElement) return;\n  observer.disconnect();\n  again();\n"
                          "}).observe(document, { childList: true });\n})();");
}

QByteArray deliveryJSON(const QVariantMap& state) {
    const auto json = jsonForm(QVariant(state));
    return json ? writeJSON(*json) : QByteArrayLiteral("{}");
}

QString deliveryScript(const QByteArray& json) {
    return QStringLiteral("window.__PEMMO_MAC__ && window.__PEMMO_MAC__.onState && window.__PEMMO_MAC__.onState(") +
           QString::fromUtf8(json) + QStringLiteral(");");
}

std::optional<WebBridgeMessage> acceptBridgeMessage(const JSONValue& body, const QWidget* from,
                                                    const QWidget* ownView, const QUrl& viewURL,
                                                    const QUrl& appBase) {
    if (!from || from != ownView) return std::nullopt;
    if (!isSameAppOrigin(viewURL, appBase)) return std::nullopt;
    return WebBridgeMessage::parse(body);
}

} // namespace pemmo
