// "pemmo:" links on the development service with every routing hook recorded: where each link
// goes, the account check after the profile reload, the question before a link starts a capture,
// the notetaker or a call (nothing starts before the user accepts), and call hand-offs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>

#include "ShellTestSupport.h"
#include "app/CompanionLinks.h"
#include "palette/CompanionLink.h"
#include "workspace/CockpitDestination.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Calendar.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/UserChatClient.h"
#include "app/RealtimeChannels.h"
#include "foundation/JSONValue.h"

#include "AppTestSupport.h"

namespace pemmo {
namespace {

using LinkPhase = RecordingCoordinator::Phase;

// How the test answers the boxes that a link opens, and what they said.
enum class LinkAnswer { none, cancel, goOn };

struct LinkBench {
    LinkBench() : shell(test::environmentFor(dev)) {
        L10n::setLanguage(QStringLiteral("en"));
        test::runTask(shell.state->whenLaunched());
        signedIn = test::signInThroughBrowser(shell.state->auth());
        shell.state->companionLinks().openTasks = [this](const QString& id) { shell.log << "task " + id; };
        QObject::connect(&shell.state->companionLinks(), &CompanionLinks::alertShown, [this](QMessageBox* box) {
            shell.log << "alert " + box->text();
            QAbstractButton* chosen = box->defaultButton();
            if (answer == LinkAnswer::goOn) {
                for (QAbstractButton* button : box->buttons())
                    if (button != box->defaultButton()) chosen = button;
            }
            if (answer != LinkAnswer::none) chosen->click();
        });
        shell.take();
    }

    // Opens the link as the routing hands it over and waits until its dispatch has ended.
    QStringList open(const QString& url) {
        int handled = 0;
        auto connection = QObject::connect(&shell.state->companionLinks(), &CompanionLinks::linkHandled, [&] { ++handled; });
        shell.state->companionLinks().openURL(QUrl(url));
        EXPECT_TRUE(test::waitUntil([&] { return handled == 1; })) << qPrintable(url);
        QObject::disconnect(connection);
        if (shell.item->isPopoverShown()) {
            shell.log << "popover";
            shell.item->closePopover();
        }
        return shell.take();
    }

    QString postHandoff(const QJsonObject& payload);

    dev::DevServiceTestHarness dev;
    test::ShellHarness shell;
    bool signedIn = false;
    LinkAnswer answer = LinkAnswer::cancel;
};

QString LinkBench::postHandoff(const QJsonObject& payload) {
    // The route the service's own pages use to prepare a call.
    QNetworkAccessManager network;
    QNetworkRequest request(dev.restUrl(QStringLiteral("/dev/call-handoffs")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QJsonDocument(payload).toJson());
    EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    const QString id = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("id")).toString();
    reply->deleteLater();
    return id;
}

TEST(CompanionLinks, EachDestinationOpensWhatItNames) {
    LinkBench bench;
    ASSERT_TRUE(bench.signedIn);
    const QString sameAccount = QStringLiteral("Open the same account and workspace");
    // The meeting's page in review, as the workspace window opens it.
    const QString meetingPage = "workspace " + CockpitDestination::meeting(QStringLiteral("ev-9"), false, true).components().toString();
    struct Case {
        const char* url;
        QStringList expected;
    } cases[] = {
        {"pemmo://open", {"popover"}},
        // No user and no workspace: any account; the signed-in ones: this account.
        {"pemmo://open?user=dev-user-1&workspace=dev-workspace-1", {"popover"}},
        {"pemmo://open?workspace=other", {"alert " + sameAccount}},
        {"pemmo://meeting?id=ev-9&user=someone-else", {"alert " + sameAccount}},
        {"pemmo://meeting?id=ev-9", {"dismiss bar", meetingPage}},
        {"pemmo://cockpit?id=ev-9", {"dismiss bar", meetingPage}},
        {"pemmo://task?id=t-7", {"task t-7"}},
        {"pemmo://meet?id=c-1", {"huddle c-1"}},
        {"pemmo://meet", {"dismiss bar", "meet"}},
        // A dialer link only fills the dial pad; an identifier without a digit opens the phone.
        {"pemmo://dialer?id=%2B14155550100&name=Dana", {"dismiss bar", "dial pad +14155550100"}},
        {"pemmo://dialer?id=sales", {"dismiss bar", "phone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(bench.open(QString::fromUtf8(c.url)), c.expected);
    }
    // A link that does not parse is dropped at once.
    bench.shell.state->companionLinks().openURL(QUrl(QStringLiteral("pemmo://nowhere")));
    EXPECT_TRUE(bench.shell.take().isEmpty());
}

TEST(CompanionLinks, AMeetLinkForARingingInvitationAsksBeforeJoining) {
    LinkBench bench;
    ASSERT_TRUE(bench.signedIn);
    UserChatClient& chat = bench.shell.state->realtime().userChat();
    chat.handleFrame(*parseJSON(R"({"type":"huddle_invite","conversation_id":"c-2","conversation_name":"Deal room","huddle_id":"h-2"})"));
    chat.handleFrame(*parseJSON(R"({"type":"huddle_invite","conversation_id":"c-3","huddle_id":"h-3"})"));
    ASSERT_EQ(chat.invites().size(), 2);
    bench.shell.take();
    // Cancel, the default, joins nothing; the other button joins.
    bench.answer = LinkAnswer::cancel;
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://meet?id=c-2")), QStringList{"alert Join the Meet “Deal room”?"});
    bench.answer = LinkAnswer::goOn;
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://meet?id=c-2")),
              (QStringList{"alert Join the Meet “Deal room”?", "huddle c-2 invited"}));
    bench.answer = LinkAnswer::cancel;
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://meet?id=c-3")), QStringList{"alert Join this Meet?"});
    // Without an invitation the link opens the Meet's lobby, which joins nothing: no question.
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://meet?id=c-9")), QStringList{"huddle c-9"});
}

TEST(CompanionLinks, AccountCheckFollowsTheReloadedProfile) {
    LinkBench bench;
    ASSERT_TRUE(bench.signedIn);
    dev::AuthModule& auth = *dev::AuthModule::of(bench.dev.service());
    // The service moved the user to another workspace: the reload before the check sees it.
    QJsonObject user = auth.user();
    user.insert(QStringLiteral("current_workspace_id"), QStringLiteral("ws-2"));
    auth.setUser(user);
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://open?workspace=ws-2")), QStringList{"popover"});
    // A link naming a workspace while the user has none is refused.
    user.remove(QStringLiteral("current_workspace_id"));
    auth.setUser(user);
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://open?workspace=ws-2")),
              QStringList{"alert Open the same account and workspace"});

    // Another account signed in while the profile reloaded: the link is dropped without a word.
    user.insert(QStringLiteral("user_id"), QStringLiteral("dev-user-2"));
    auth.setUser(user);
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://open")), QStringList{});
}

TEST(CompanionLinks, ListenLinksAskFirstAndCancelStartsNothing) {
    LinkBench bench;
    ASSERT_TRUE(bench.signedIn);
    dev::CalendarModule& calendar = *dev::CalendarModule::of(bench.dev.service());
    QJsonObject event{{QStringLiteral("event_id"), QStringLiteral("ev-listen")},
                      {QStringLiteral("title"), QStringLiteral("Acme <b>renewal</b>")},
                      {QStringLiteral("start_time"), QStringLiteral("2026-12-17T17:00:00Z")},
                      {QStringLiteral("end_time"), QStringLiteral("2026-12-17T17:30:00Z")},
                      {QStringLiteral("meeting_url"), QStringLiteral("https://acme.zoom.us/j/123")}};
    calendar.createEvent(event);
    const QString capture = QStringLiteral("alert Capture “Acme <b>renewal</b>” on this computer?");
    const QString notetaker = QStringLiteral("alert Send the notetaker to “Acme <b>renewal</b>”?");
    struct Case {
        const char* url;
        LinkAnswer answer;
        QStringList expected;
    } cases[] = {
        {"pemmo://listen?id=ev-listen", LinkAnswer::cancel, {capture}},
        {"pemmo://listen?id=ev-listen", LinkAnswer::goOn, {capture, "start ev-listen no-app"}},
        {"pemmo://listen?id=ev-listen&method=notetaker", LinkAnswer::cancel, {notetaker}},
        {"pemmo://listen?id=ev-listen&method=notetaker", LinkAnswer::goOn, {notetaker, "notetaker ev-listen"}},
        {"pemmo://listen", LinkAnswer::cancel, {"alert Capture a meeting on this computer?"}},
        {"pemmo://listen", LinkAnswer::goOn, {"alert Capture a meeting on this computer?", "start none com.microsoft.teams"}},
        // An event that cannot be loaded shows the popover; no question, no notetaker.
        {"pemmo://listen?id=ev-missing&method=notetaker", LinkAnswer::goOn, {"popover"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        bench.answer = c.answer;
        EXPECT_EQ(bench.open(QString::fromUtf8(c.url)), c.expected);
    }
    // The routing's starts are recorded, so the service never saw a session asked for.
    EXPECT_EQ(bench.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/calendar/recording-sessions")), 0);

    // While a recording is stopping a listen link only brings the panel forward: nothing loads.
    bench.shell.state->recording().setPhase(LinkPhase::of(LinkPhase::Kind::stopping));
    // Whatever the earlier links asked of the service has come back before the count is taken.
    test::roundTrip(bench.shell.state->auth().api());
    const int fetches = bench.dev->requestCount(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}"));
    EXPECT_EQ(bench.open(QStringLiteral("pemmo://listen?id=ev-listen")), (QStringList{"dismiss bar at once", "panel"}));
    EXPECT_EQ(bench.dev->requestCount(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}")), fetches);
    bench.shell.state->recording().setPhase(LinkPhase::idle());

    // The whole way in, as a link handed over by another program arrives: the routing hands it to
    // the links, and the coordinator asks the service for a session only once the user accepts.
    test::ShellHarness& shell = bench.shell;
    AppState* app = shell.state.get();
    shell.routing().hooks.openLink = [app](const QUrl& url) { app->companionLinks().openURL(url); };
    shell.routing().hooks.startRecording = [app](const std::optional<CalendarEvent>& event,
                                                 const std::optional<RunningApplication>& running) {
        app->recording().startRecording(event, running);
    };
    QPointer<QMessageBox> question;
    QObject::connect(&app->companionLinks(), &CompanionLinks::alertShown, [&](QMessageBox* box) { question = box; });
    bench.answer = LinkAnswer::none;
    app->handleURL(QUrl(QStringLiteral("pemmo://listen?id=ev-listen")));
    ASSERT_TRUE(test::waitUntil([&] { return !question.isNull() && question->isVisible(); }));
    EXPECT_TRUE(question->isModal());
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(bench.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/calendar/recording-sessions")), 0);
    for (QAbstractButton* button : question->buttons())
        if (button->text() == QLatin1String("Start Capture")) button->click();
    const auto session = bench.dev.waitForRequest(QStringLiteral("POST"), QStringLiteral("/calendar/recording-sessions"));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->jsonObject().value(QStringLiteral("event_id")).toString(), QStringLiteral("ev-listen"));
    app->recording().abandon();
}

TEST(CompanionLinks, CallHandoffsAreRedeemedAndAskBeforeCalling) {
    LinkBench bench;
    ASSERT_TRUE(bench.signedIn);
    const QString withNumber = bench.postHandoff(QJsonObject{{QStringLiteral("to"), QStringLiteral("+14155550100")},
                                                             {QStringLiteral("request_id"), QStringLiteral("theirs")},
                                                             {QStringLiteral("contact_id"), QStringLiteral("c-9")}});
    const QString withoutTo = bench.postHandoff(QJsonObject{{QStringLiteral("contact_id"), QStringLiteral("c-9")}});
    ASSERT_FALSE(withNumber.isEmpty());
    const QString ask = QStringLiteral("alert Call +14155550100?");
    struct Case {
        QString url;
        LinkAnswer answer;
        QStringList expected;
    } cases[] = {
        // The hand-off wins over the link's own identifier.
        {"pemmo://dialer?id=%2B15550000000&handoff=" + withNumber, LinkAnswer::cancel, {ask}},
        {"pemmo://dialer?handoff=" + withNumber, LinkAnswer::goOn, {ask, "dismiss bar", "phone", "dial +14155550100"}},
        {"pemmo://dialer?handoff=" + withoutTo, LinkAnswer::goOn, {"dismiss bar", "phone"}},
        {"pemmo://dialer?handoff=7d0e3c5a-1b7e-4c58-9f1e-2a7d9c3e4b10", LinkAnswer::goOn, {"alert Could not open this call"}},
    };
    AppRouting::Context dialed;
    bench.shell.routing().hooks.dial = [&](const QString& number, const std::optional<QString>&, const AppRouting::Context& context) {
        bench.shell.log << "dial " + number;
        dialed = context;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.url));
        bench.answer = c.answer;
        EXPECT_EQ(bench.open(c.url), c.expected);
        bench.shell.routing().setPhonePending(false);
    }
    // The payload is the call's context; its request id is the hand-off's.
    EXPECT_EQ(dialed.value(QStringLiteral("request_id")).toString(), withNumber);
    EXPECT_EQ(dialed.value(QStringLiteral("contact_id")).toString(), QStringLiteral("c-9"));
    // The identifier went into the path as it came.
    const auto redeemed = bench.dev->request(QStringLiteral("GET"), QStringLiteral("/auth/native/call-handoffs/{id}"));
    ASSERT_TRUE(redeemed.has_value());
    EXPECT_EQ(redeemed->param(QStringLiteral("id")), withNumber);

    // The account changed while the hand-off was redeemed (the service holds its answer until
    // then): nothing opens.
    const int held = bench.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/auth/native/call-handoffs/{id}"),
                                            dev::Fault::hold());
    bench.answer = LinkAnswer::goOn;
    int handled = 0;
    QObject::connect(&bench.shell.state->companionLinks(), &CompanionLinks::linkHandled, [&] { ++handled; });
    bench.shell.state->companionLinks().openURL(QUrl("pemmo://dialer?handoff=" + withNumber));
    ASSERT_TRUE(test::waitUntil([&] { return bench.dev->heldReplies(held) == 1; }));
    dev::AuthModule& auth = *dev::AuthModule::of(bench.dev.service());
    QJsonObject user = auth.user();
    user.insert(QStringLiteral("current_workspace_id"), QStringLiteral("ws-2"));
    auth.setUser(user);
    test::runTask(bench.shell.state->auth().refreshProfile());
    bench.dev->release(held);
    ASSERT_TRUE(test::waitUntil([&] { return handled == 1; }));
    EXPECT_EQ(bench.shell.take(), QStringList{});
}

} // namespace
} // namespace pemmo
