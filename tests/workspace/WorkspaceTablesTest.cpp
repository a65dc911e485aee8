// The page bridge's and the destinations' plain rules, and the script texts the web application
// relies on byte for byte. No engine runs here.
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <cmath>

#include "foundation/Environment.h"
#include "shell/AppearancePreferences.h"
#include "workspace/CockpitDestination.h"
#include "workspace/WebBridge.h"
#include "workspace/WebBridgeMessage.h"
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceGlass.h"

namespace pemmo {
namespace {

using Kind = WebBridgeMessage::Kind;

std::optional<WebBridgeMessage> parseText(const char* json) {
    const auto body = parseJSON(QByteArray(json));
    EXPECT_TRUE(body.has_value()) << json;
    return body ? WebBridgeMessage::parse(*body) : std::nullopt;
}

TEST(WebBridgeMessage, KindsByType) {
    const std::vector<std::pair<const char*, std::optional<Kind>>> rows{
        {R"("ready")", Kind::ready},
        {R"({"type":"ready"})", Kind::ready},
        {R"({"type":"stop"})", Kind::stop},
        {R"("bookmark")", Kind::bookmark},
        {R"({"type":"close"})", Kind::close},
        {R"({"type":"dial","to":"+1"})", Kind::command},
        {R"({"type":"phone_command","action":"warm"})", Kind::command},
        {R"({"type":"acquire_media","request_id":"r"})", Kind::command},
        {R"({"type":"command_result","request_id":"r","ok":true})", Kind::changed},
        {R"({"type":"data_changed"})", Kind::changed},
        {R"({"type":"domain_event","event_id":"e"})", Kind::changed},
        {R"({"type":"call_state","state":"idle"})", Kind::callState},
        {R"({"type":"huddle_state","state":"joined"})", Kind::huddleState},
        // Dropped: no type, a type of another kind, a type not in the table or in other letters.
        {R"({})", std::nullopt},
        {R"({"type":3})", std::nullopt},
        {R"({"kind":"ready"})", std::nullopt},
        {R"({"type":"Ready"})", std::nullopt},
        {R"("")", std::nullopt},
        {R"(["ready"])", std::nullopt},
        {R"(12)", std::nullopt},
    };
    for (const auto& [json, kind] : rows) {
        const auto message = parseText(json);
        EXPECT_EQ(message ? std::optional<Kind>(message->kind) : std::nullopt, kind) << json;
    }
    // Whole-message cases carry the message itself.
    const auto dial = parseText(R"({"type":"dial","to":"+1","request_id":"r"})");
    ASSERT_TRUE(dial);
    EXPECT_EQ(dial->payload["to"].stringValue(), QStringLiteral("+1"));
}

TEST(WebBridgeMessage, PauseReadsTheTruthRule) {
    const std::vector<std::pair<const char*, bool>> rows{
        {R"({"type":"pause"})", true},          {R"({"type":"pause","paused":null})", true},
        {R"("pause")", true},                   {R"({"type":"pause","paused":"No"})", false},
        {R"({"type":"pause","paused":"YES"})", true}, {R"({"type":"pause","paused":"1"})", true},
        {R"({"type":"pause","paused":0})", false}, {R"({"type":"pause","paused":0.5})", true},
        {R"({"type":"pause","paused":false})", false},
    };
    for (const auto& [json, paused] : rows) {
        const auto message = parseText(json);
        ASSERT_TRUE(message && message->kind == Kind::pause) << json;
        EXPECT_EQ(message->paused, paused) << json;
    }
}

TEST(WebBridgeMessage, AppearanceAndOpenURLRules) {
    const std::vector<std::pair<const char*, bool>> rows{
        {R"({"type":"appearance","mode":"dark"})", true},   {R"({"type":"appearance","mode":"light"})", true},
        {R"({"type":"appearance","mode":"Dark"})", false},  {R"({"type":"appearance","mode":"system"})", false},
        {R"({"type":"appearance"})", false},                {R"("appearance")", false},
        {R"({"type":"open_url","url":"https://x.test/a"})", true},
        {R"({"type":"open_url","url":"http://x.test"})", true},
        {R"({"type":"open_url","url":"HTTPS://x.test"})", false},
        {R"({"type":"open_url","url":"mailto:a@x.test"})", false},
        {R"({"type":"open_url","url":"javascript:x"})", false},
        {R"({"type":"open_url","url":7})", false},          {R"("open_url")", false},
    };
    for (const auto& [json, accepted] : rows) EXPECT_EQ(parseText(json).has_value(), accepted) << json;
    EXPECT_EQ(parseText(R"({"type":"appearance","mode":"dark"})")->mode, QStringLiteral("dark"));
    EXPECT_EQ(parseText(R"({"type":"open_url","url":"https://x.test/a"})")->url, QUrl(QStringLiteral("https://x.test/a")));
}

TEST(WebBridgeMessage, NavigateDefaultsAndMembers) {
    const auto bare = parseText(R"("navigate")");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, Kind::navigate);
    EXPECT_EQ(bare->path, QStringLiteral("/"));
    EXPECT_EQ(bare->title, QString());
    EXPECT_EQ(bare->heading, std::nullopt);
    EXPECT_EQ(bare->record, std::nullopt);
    EXPECT_FALSE(bare->canGoBack);

    const auto full = parseText(R"({"type":"navigate","path":"/calendar?x=1","title":"Calendar | Pemmo",
                                    "heading":"Today","record":null,"canGoBack":"yes"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->path, QStringLiteral("/calendar?x=1"));
    EXPECT_EQ(full->title, QStringLiteral("Calendar | Pemmo"));
    EXPECT_EQ(full->heading, QStringLiteral("Today"));
    EXPECT_EQ(full->record, std::nullopt); // null is missing
    EXPECT_TRUE(full->canGoBack);
}

TEST(WebBridgeMessage, MembersOfTheWrongKindDropTheMessage) {
    // Never coerced: a malformed pause is no pause, a malformed move no move to "/".
    for (const char* json : {R"({"type":"pause","paused":{}})", R"({"type":"pause","paused":[]})",
                             R"({"type":"navigate","path":{}})", R"({"type":"navigate","path":5})",
                             R"({"type":"navigate","title":["x"]})", R"({"type":"navigate","record":7})",
                             R"({"type":"navigate","heading":true})", R"({"type":"navigate","canGoBack":[true]})",
                             R"({"type":"acquire_media","request_id":{}})", R"({"type":"data_changed","event_id":7})",
                             R"({"type":"dial","to":"+1","request_id":[1]})"})
        EXPECT_FALSE(parseText(json).has_value()) << json;
}

TEST(WebBridge, OriginRuleComparesSchemeHostAndEffectivePort) {
    const QUrl dev(QStringLiteral("http://127.0.0.1:5173"));
    const QUrl prod(QStringLiteral("https://app.pemmo.ai"));
    const std::vector<std::tuple<QUrl, QUrl, bool>> rows{
        {QUrl(QStringLiteral("http://127.0.0.1:5173/dashboard?x=1")), dev, true},
        {QUrl(QStringLiteral("http://127.0.0.1:8000/dev/frame")), dev, false}, // the REST port
        {QUrl(QStringLiteral("https://127.0.0.1:5173/")), dev, false},
        {QUrl(QStringLiteral("http://localhost:5173/")), dev, false},
        {QUrl(QStringLiteral("https://app.pemmo.ai:443/calendar")), prod, true},
        {QUrl(QStringLiteral("https://app.pemmo.ai/")), prod, true},
        {QUrl(QStringLiteral("https://app.pemmo.ai:8443/")), prod, false},
        {QUrl(QStringLiteral("http://app.pemmo.ai/")), prod, false},
        {QUrl(QStringLiteral("https://evil.test/?https://app.pemmo.ai")), prod, false},
        {QUrl(), prod, false},
        {QUrl(QStringLiteral("about:blank")), prod, false},
        {QUrl(QStringLiteral("https://user:pw@app.pemmo.ai/x")), prod, false},
        {QUrl(QStringLiteral("https://user@app.pemmo.ai/x")), prod, false},
        // A base without a host matches nothing, not even another address without one.
        {QUrl(QStringLiteral("file:///tmp/x")), QUrl(QStringLiteral("file:///tmp/y")), false},
    };
    for (const auto& [url, base, same] : rows) EXPECT_EQ(isSameAppOrigin(url, base), same) << qPrintable(url.toString());
    EXPECT_EQ(effectivePort(QUrl(QStringLiteral("https://a.test"))), 443);
    EXPECT_EQ(effectivePort(QUrl(QStringLiteral("http://a.test"))), 80);
    EXPECT_EQ(effectivePort(QUrl(QStringLiteral("http://a.test:8000"))), 8000);
    EXPECT_EQ(effectivePort(QUrl(QStringLiteral("ftp://a.test"))), std::nullopt);
}

QString relative(const CockpitDestination& d) {
    return d.components().toString(QUrl::FullyEncoded);
}

TEST(CockpitDestination, ComponentsTable) {
    const std::vector<std::pair<CockpitDestination, const char*>> rows{
        {CockpitDestination::page(QString()), "/?embedded=mac"},
        {CockpitDestination::page(QStringLiteral("#")), "/?embedded=mac"},
        {CockpitDestination::page(QStringLiteral("/tasks#")), "/tasks?embedded=mac"},
        {CockpitDestination::page(QStringLiteral("/tasks#open"), {{QStringLiteral("b"), QStringLiteral("2")},
                                                                  {QStringLiteral("embedded"), QStringLiteral("web")},
                                                                  {QStringLiteral("a"), QStringLiteral("x y")}}),
         "/tasks?embedded=mac&a=x%20y&b=2#open"},
        {CockpitDestination::meeting(QStringLiteral("e1"), true, true, QStringLiteral("notes"), 0),
         "/calendar?embedded=mac&event=e1&cockpit=mac&manage=1&debrief_section=notes&debrief=1&t=0"},
        {CockpitDestination::meeting(QStringLiteral("e1"), false, true, std::nullopt, -5), "/calendar?embedded=mac&event=e1&debrief=1"},
        {CockpitDestination::oru(std::nullopt), "/oru-chat?embedded=mac"},
        {CockpitDestination::oru(QStringLiteral("c9")), "/oru-chat?embedded=mac&conversation=c9"},
    };
    for (const auto& [destination, text] : rows) EXPECT_EQ(relative(destination), QString::fromLatin1(text));
    EXPECT_NE(CockpitDestination::meeting(QStringLiteral("e"), false, true, std::nullopt, 1),
              CockpitDestination::meeting(QStringLiteral("e"), false, true, std::nullopt, 2));
}

TEST(CockpitDestination, FromURLOnTheWebApplicationOnly) {
    const QUrl prod(QStringLiteral("https://app.pemmo.ai"));
    const auto explicitPort = CockpitDestination::fromURL(QUrl(QStringLiteral("https://app.pemmo.ai:443/calendar?event=e1&x=1&x=2&flag")), prod);
    ASSERT_TRUE(explicitPort);
    EXPECT_EQ(explicitPort->path, QStringLiteral("/calendar"));
    const QMap<QString, QString> query{{QStringLiteral("event"), QStringLiteral("e1")}, {QStringLiteral("x"), QStringLiteral("2")},
                                       {QStringLiteral("flag"), QString()}};
    EXPECT_EQ(explicitPort->query, query);
    const auto fragment = CockpitDestination::fromURL(QUrl(QStringLiteral("https://app.pemmo.ai/a%20b#part")), prod);
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->path, QStringLiteral("/a b#part"));
    for (const char* other : {"https://app.pemmo.ai:8443/x", "http://app.pemmo.ai/x", "https://other.test/x", "ftp://app.pemmo.ai/x",
                              "wss://app.pemmo.ai/x"})
        EXPECT_FALSE(CockpitDestination::fromURL(QUrl(QString::fromLatin1(other)), prod)) << other;
}

TEST(CockpitDestination, FromURLRoundTripsThroughComponents) {
    const QUrl base(QStringLiteral("http://127.0.0.1:5173"));
    for (const char* text : {"/?embedded=mac", "/tasks?embedded=mac&a=x%20y&b=2#open", "/calendar?embedded=mac&event=e1&t=30"}) {
        const QUrl url = base.resolved(QUrl(QString::fromLatin1(text)));
        const auto destination = CockpitDestination::fromURL(url, base);
        ASSERT_TRUE(destination) << text;
        // Sorted by name with "embedded" first, so these already read as components write them.
        EXPECT_EQ(relative(*destination), QString::fromLatin1(text));
    }
    // "embedded" from the address is forced to "mac" and moved first.
    const auto moved = CockpitDestination::fromURL(QUrl(QStringLiteral("http://127.0.0.1:5173/x?z=1&embedded=web")), base);
    EXPECT_EQ(relative(*moved), QStringLiteral("/x?embedded=mac&z=1"));
}

TEST(PageScripts, BridgeGlobalIsExactlyFiveLines) {
    const QString version = appVersion();
    EXPECT_EQ(webBridgeScript(QStringLiteral("pemmoMac")),
              QStringLiteral("window.__PEMMO_MAC__ = {\n"
                             "  embedded: true, version: \"") + version + QStringLiteral("\", platform: \"mac\", surface: \"workspace\",\n"
                             "  post: function (msg) { window.webkit.messageHandlers.pemmoMac.postMessage(msg); }\n"
                             "};\n"
                             "document.documentElement.setAttribute('data-pemmo-host', 'mac');"));
    EXPECT_TRUE(webBridgeScript(QStringLiteral("pemmoDialer")).contains(QStringLiteral("surface: \"dialer\",\n")));
    EXPECT_TRUE(webBridgeScript(QStringLiteral("pemmoMeet")).contains(QStringLiteral("surface: \"workspace\",\n")));
    EXPECT_TRUE(webBridgeScript(QStringLiteral("pemmoMeet")).contains(QStringLiteral("messageHandlers.pemmoMeet.postMessage")));
}

TEST(PageScripts, AppearanceReadingAndGlassTexts) {
    EXPECT_EQ(WebSessionHost::appearanceScriptFor(QStringLiteral("dark")),
              QStringLiteral("/* pemmo-appearance */if (window.__PEMMO_MAC__) {\n  window.__PEMMO_MAC__.appearance = \"dark\";\n"
                             "  if (\"dark\" !== null) {\n    document.documentElement.classList.toggle('dark', \"dark\" === 'dark');\n  }\n"
                             "  window.dispatchEvent(new Event('pemmo:appearance'));\n}"));
    EXPECT_EQ(WebSessionHost::appearanceScriptFor(std::nullopt),
              QStringLiteral("/* pemmo-appearance */if (window.__PEMMO_MAC__) {\n  window.__PEMMO_MAC__.appearance = null;\n"
                             "  if (null !== null) {\n    document.documentElement.classList.toggle('dark', null === 'dark');\n  }\n"
                             "  window.dispatchEvent(new Event('pemmo:appearance'));\n}"));
    const QString tail = QStringLiteral("');\n  root.style.setProperty('--mac-text-scale', String(scale));\n"
                                        "  if (window.__pemmoOriginalFontSize === undefined) window.__pemmoOriginalFontSize = root.style.fontSize;\n"
                                        "  root.style.fontSize = scale === 1 ? window.__pemmoOriginalFontSize : 'calc(16px * ' + scale + ')';\n})();");
    const QString head = QStringLiteral("/* pemmo-reading */(function () {\n  var root = document.documentElement;\n  if (!root) return;\n  var scale = ");
    using Size = ReadingPreferences::TextSize;
    using Density = ReadingPreferences::Density;
    EXPECT_EQ(WebSessionHost::readingScriptFor(Size::Standard, Density::Comfortable),
              head + QStringLiteral("1.0;\n  root.setAttribute('data-mac-density', 'comfortable") + tail);
    EXPECT_EQ(WebSessionHost::readingScriptFor(Size::Larger, Density::Compact),
              head + QStringLiteral("1.12;\n  root.setAttribute('data-mac-density', 'compact") + tail);
    EXPECT_TRUE(WebSessionHost::readingScriptFor(Size::Largest, Density::Compact).contains(QStringLiteral("var scale = 1.25;")));

    const QString glassTail = QStringLiteral(";\n  if (alpha === null) { root.removeAttribute('data-mac-glass'); root.style.removeProperty('--mac-canvas-alpha'); }\n"
                                             "  else { root.setAttribute('data-mac-glass', ''); root.style.setProperty('--mac-canvas-alpha', String(alpha)); }\n})();");
    const QString glassHead = QStringLiteral("(function () {\n  var root = document.documentElement; if (!root) return;\n  var alpha = ");
    EXPECT_EQ(WorkspaceGlass::pageScript(0.85, false), glassHead + QStringLiteral("0.850") + glassTail);
    EXPECT_EQ(WorkspaceGlass::pageScript(0.85, true), glassHead + QStringLiteral("null") + glassTail);
}

TEST(PageScripts, DeliveryTextAndUnserialisableState) {
    const QVariantMap activity{{QStringLiteral("type"), QStringLiteral("activity")}, {QStringLiteral("recording"), false},
                               {QStringLiteral("meet"), false}, {QStringLiteral("phone"), true}};
    EXPECT_EQ(deliveryJSON(activity), QByteArray(R"({"meet":false,"phone":true,"recording":false,"type":"activity"})"));
    EXPECT_EQ(deliveryScript("{}"), QStringLiteral("window.__PEMMO_MAC__ && window.__PEMMO_MAC__.onState && window.__PEMMO_MAC__.onState({});"));
    const QVariantMap nested{{QStringLiteral("list"), QVariantList{1, QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), 2.5}}}}};
    EXPECT_EQ(deliveryJSON(nested), QByteArray(R"({"list":[1,"a",{"b":2.5}]})"));
    for (const QVariant& odd : {QVariant(std::nan("")), QVariant(QUrl(QStringLiteral("https://x.test"))),
                                QVariant::fromValue(static_cast<QObject*>(nullptr))}) {
        EXPECT_EQ(deliveryJSON({{QStringLiteral("type"), QStringLiteral("x")}, {QStringLiteral("v"), QVariantList{odd}}}), QByteArray("{}"));
    }
}

} // namespace
} // namespace pemmo
