// The workspace window with its page in the web host, as people get it, driven by real input on
// the test display (xdotool): a person's click in the page is the user act that lets the page
// send them elsewhere or save a file, once; a page's script alone never is. What the window draws
// over the page (the download shelf) shows and takes its clicks there.
#include <gtest/gtest.h>

#include <QTimer>

#include <QMainWindow>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>

#include "WorkspaceTestSupport.h"
#include "support/ManualClock.h"
#include "support/RealInput.h"
#include "ui/IconButton.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/PageUserActs.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceDownloads.h"
#include "workspace/views/WorkspaceDownloadShelf.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPageWait = 30s;

struct HostWindow {
    explicit HostWindow(WorkspaceFixture& f) : fixture(f), controller(*f.host, *f.defaults, clock) {
        controller.openExternally = [this](const QUrl& url) { handedOff.append(url); };
        controller.onMessage = [this](const WebBridgeMessage& m) { messages.append(m); };
    }
    WebEngineBackend& engine() const { return *fixture.host->engine(); }
    QWidget* view() const { return controller.webView(); }
    std::optional<QVariant> eval(const QString& script) {
        auto answer = std::make_shared<std::optional<QVariant>>();
        engine().evaluate(view(), script, [answer](const QVariant& value) { *answer = value; });
        waitUntil([&] { return answer->has_value(); }, kPageWait);
        return *answer;
    }
    // A real click at the middle of the page's element `id`.
    bool click(const QString& id) {
        const QVariantList at = eval(QStringLiteral("(r => [r.x + r.width / 2, r.y + r.height / 2])(document.getElementById('%1').getBoundingClientRect())").arg(id))
                                    .value_or(QVariant()).toList();
        if (at.size() != 2) return false;
        return clickAt(view()->mapToGlobal(QPoint(at[0].toInt(), at[1].toInt())));
    }
    qsizetype opens() const {
        return std::count_if(messages.begin(), messages.end(), [](const auto& m) { return m.kind == WebBridgeMessage::Kind::openURL; });
    }
    // 50 "open_url" posts, then a marker: the window hears them in order.
    bool burst(const QString& marker) {
        eval(QStringLiteral("for (var i = 0; i < 50; i++) window.__PEMMO_MAC__.post({type: 'open_url', url: 'https://example.com/' + i});"
                            "window.__PEMMO_MAC__.post({type: 'navigate', path: '/dashboard', title: '%1'}); 1").arg(marker));
        return waitUntil([&] { return !messages.isEmpty() && messages.last().title == marker; }, kPageWait);
    }

    WorkspaceFixture& fixture;
    ManualClock clock;
    CockpitWindowController controller;
    QList<QUrl> handedOff;
    QList<WebBridgeMessage> messages;
};

TEST(WorkspaceHostActs, AClickInThePageLetsOneLeaveOrDownloadThroughAndScriptAloneNothing) {
    WorkspaceFixture f;
    HostWindow w(f);
    ASSERT_NE(dynamic_cast<RemoteWebEngine*>(f.host->engine()), nullptr) << "the engine runs in this process";
    w.controller.show(CockpitDestination::page(QStringLiteral("/dashboard")));
    ASSERT_TRUE(waitUntil([&] { return w.controller.pageReady() && !w.controller.isCovered(); }, kPageWait));
    QWidget* window = w.controller.window();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, kPageWait));

    QUrl outside = f.dev.webUrl(QStringLiteral("/tasks"));
    outside.setHost(outside.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost"));
    const QUrl file = f.dev.webUrl(QStringLiteral("/dev/files/acted.bin?size=2000"));
    // Blocks far apart, so that no two clicks make a double click; shown before the first click:
    // the engine drops input until the page has painted something.
    const QString block = QStringLiteral("display:block;position:fixed;width:160px;height:50px;");
    ASSERT_EQ(w.eval(QStringLiteral("document.body.innerHTML = '"
                                    "<div id=\"plain\" style=\"%1left:20px;top:20px\">Plain</div>"
                                    "<a id=\"away\" href=\"%2\" style=\"%1left:220px;top:20px\">Away</a>"
                                    "<a id=\"call\" href=\"tel:+15550100\" style=\"%1left:20px;top:160px\">Call</a>"
                                    "<a id=\"save\" href=\"%3\" download style=\"%1left:220px;top:160px\">Save</a>'; 1")
                         .arg(block, outside.toString(), file.toString()))
                  .value_or(QVariant()).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] {
        return w.eval(QStringLiteral("performance.getEntriesByType('paint').some(p => p.name == 'first-contentful-paint')")).value_or(false).toBool();
    }, kPageWait));

    // No act: the page's posts open nothing.
    ASSERT_TRUE(w.burst(QStringLiteral("none")));
    EXPECT_EQ(w.opens(), 0);

    // One click in the page: one of them through.
    ASSERT_TRUE(w.click(QStringLiteral("plain")));
    ASSERT_TRUE(w.burst(QStringLiteral("one")));
    EXPECT_EQ(w.opens(), 1);

    // A click on a link to another site, and on a "tel:" link: each to the desktop.
    w.clock.advance(PageUserActs::kLeaveInterval);
    ASSERT_TRUE(w.click(QStringLiteral("away")));
    ASSERT_TRUE(waitUntil([&] { return w.handedOff.size() == 1; }, kPageWait));
    EXPECT_EQ(w.handedOff.value(0), outside);
    w.clock.advance(PageUserActs::kLeaveInterval);
    ASSERT_TRUE(w.click(QStringLiteral("call")));
    ASSERT_TRUE(waitUntil([&] { return w.handedOff.size() == 2; }, kPageWait));
    EXPECT_EQ(w.handedOff.value(1), QUrl(QStringLiteral("tel:+15550100")));

    // A clicked download is saved without asking whether the person wanted it.
    w.clock.advance(PageUserActs::kLeaveInterval);
    ASSERT_TRUE(w.click(QStringLiteral("save")));
    QMessageBox* asked = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        asked = window->findChild<QMessageBox*>();
        return asked || !w.controller.downloadShelf().entries().isEmpty();
    }, kPageWait));
    if (asked) asked->reject();
    EXPECT_EQ(asked, nullptr) << "the clicked download was taken for one the page started alone";
    ASSERT_EQ(w.controller.downloadShelf().entries().size(), 1);

    // The same click saves one file only: the page's script starting four more right after it
    // is asked about each, and refused, saves none.
    int asks = 0;
    QTimer refuse;
    QObject::connect(&refuse, &QTimer::timeout, [&] {
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            if (!box->isVisible()) continue;
            ++asks;
            box->reject();
        }
    });
    refuse.start(5);
    ASSERT_EQ(w.eval(QStringLiteral("for (let i = 0; i < 4; i++) { const a = document.createElement('a');"
                                    " a.href = '%1&n=' + i; a.download = 'more' + i + '.bin'; document.body.appendChild(a); a.click(); } 1")
                         .arg(file.toString()))
                  .value_or(QVariant()).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return asks == 4 || w.controller.downloadShelf().entries().size() > 1; }, kPageWait));
    refuse.stop();
    EXPECT_EQ(asks, 4);
    ASSERT_EQ(w.controller.downloadShelf().entries().size(), 1) << "one click saved more than one file";

    // The shelf shows over the page and takes the clicks on its card; beside the card, within the
    // shelf's own rectangle, the page shows and takes them.
    ASSERT_TRUE(waitUntil([&] { return !w.controller.downloadShelf().entries().first().isRunning(); }, kPageWait));
    auto* row = window->findChild<DownloadShelfRow*>();
    ASSERT_TRUE(row && row->isVisible());
    auto* dismiss = row->findChild<IconButton*>();
    ASSERT_NE(dismiss, nullptr);
    const QRect page(w.view()->mapToGlobal(QPoint()), w.view()->size());
    const QPoint onShelf = dismiss->mapToGlobal(dismiss->rect().center());
    QWidget* holder = window->findChild<WorkspaceDownloadShelf*>()->parentWidget();
    const QPoint besideCard = holder->mapToGlobal(QPoint(4, holder->height() / 2));
    ASSERT_TRUE(page.contains(onShelf) && page.contains(besideCard));
    w.eval(QStringLiteral("window.__presses = 0; document.addEventListener('mousedown', () => ++window.__presses); 1"));
    ASSERT_TRUE(clickAt(besideCard));
    EXPECT_TRUE(waitUntil([&] { return w.eval(QStringLiteral("window.__presses")).value_or(QVariant()).toInt() == 1; }, kPageWait))
        << "the shelf covers the page beside its card";
    ASSERT_TRUE(clickAt(onShelf));
    EXPECT_TRUE(waitUntil([&] { return w.controller.downloadShelf().entries().isEmpty(); }, kPageWait)) << "the shelf is under the page";
    EXPECT_EQ(w.eval(QStringLiteral("window.__presses")).value_or(QVariant()).toInt(), 1);

    // Once the act is old, script alone again gets nothing.
    w.clock.advance(PageUserActs::kActWindow);
    ASSERT_TRUE(w.burst(QStringLiteral("later")));
    EXPECT_EQ(w.opens(), 1);
    EXPECT_EQ(w.handedOff.size(), 2);
}

} // namespace
} // namespace pemmo::test
