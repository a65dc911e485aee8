// The feed and work views offscreen over a real Pulse service on the development service, with a
// manual clock: seen marking after a second of visibility, the undo window, bulk actions with
// failures and over the service's limit, the stop confirmation in the host's overlay, a proposal
// approved with the user's edit and locked by a newer revision, and a follow-up copy refused
// after the promise changed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QCoreApplication>

#include "PulseTestSupport.h"
#include "companionviews/CompanionNotice.h"
#include "glance/DayService.h"
#include "pulse/views/PulseCard.h"
#include "pulse/views/PulseFeedView.h"
#include "pulse/views/PulseNativeDetail.h"
#include "pulse/views/PulseNativePromise.h"
#include "pulse/views/PulseNativeProposal.h"
#include "pulse/views/PulseNativeWorkspace.h"
#include "pulse/views/PulseWhisper.h"
#include "ui/Chip.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using dev::Reply;
using test::waitUntil;

class PulseViewsTest : public ::testing::Test, protected test::PulseFixture {
protected:
    PulseLinks links() {
        return PulseLinks{[this](const QUrl& url) { opened << url; }, [this](const QString& text) { asked << text; },
                          [this](const QString& path) -> std::optional<QUrl> {
                              if (path.startsWith(u"http")) return std::nullopt;
                              return QUrl(QStringLiteral("http://127.0.0.1:5173") + path);
                          }};
    }
    std::unique_ptr<PulseNativeWorkspace> workspace() {
        const PulseLinks l = links();
        auto view = std::make_unique<PulseNativeWorkspace>(*pulse, [this](const QString& id) { openedWork << id; }, l.ask,
                                                           l.openURL, l.webURL);
        view->resize(420, 900);
        view->show();
        return view;
    }
    int actionRequests(const QString& id) { return dev->requests("POST", "/oru-pulse/work/" + id + "/actions").size(); }
    QJsonObject lastAction(const QString& id) {
        const auto requests = dev->requests("POST", "/oru-pulse/work/" + id + "/actions");
        return requests.isEmpty() ? QJsonObject() : requests.last().jsonObject();
    }
    QStringList topicActions(const QString& id) {
        QStringList actions;
        for (const auto& request : dev->requests("POST", "/oru-pulse/topics/" + id))
            actions << request.jsonObject().value("action").toString();
        return actions;
    }
    const PulseTopic* topic(const QString& id) {
        for (const PulseTopic& t : pulse->topics())
            if (t.id == id) return &t;
        return nullptr;
    }
    template <typename T>
    T* child(QWidget* root, const QString& name) {
        T* found = nullptr;
        waitUntil([&] { return (found = root->findChild<T*>(name)) != nullptr && found->isVisible(); });
        return found;
    }

    QList<QUrl> opened;
    QStringList asked;
    QStringList openedWork;
};

TEST_F(PulseViewsTest, ANewCardIsMarkedSeenAfterASecondInView) {
    PulseFeedView feed(*pulse, links());
    feed.resize(420, 1200);
    feed.show();
    ASSERT_TRUE(waitUntil([&] { return feed.card("topic-waiting") && feed.card("topic-waiting")->isVisibleInFeed(); }));
    PulseCard* card = feed.card("topic-waiting");
    EXPECT_TRUE(card->cameInNew());

    clock.advance(999ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(topicActions("topic-waiting").isEmpty()) << "not before a full second";
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return topicActions("topic-waiting") == QStringList{"seen"}; }));
    ASSERT_TRUE(waitUntil([&] { return topic("topic-waiting") && topic("topic-waiting")->status == "seen"; }));
    // The chip stays for as long as this card shows the topic.
    EXPECT_TRUE(waitUntil([&] { return card->findChild<Chip*>("newChip") != nullptr; }));
    EXPECT_TRUE(pulse->fresh().isEmpty());

    // A card scrolled out of view is not visible, so nothing is marked.
    feed.resize(420, 120);
    ASSERT_TRUE(waitUntil([&] { return !feed.card("topic-waiting")->isVisibleInFeed(); }));
}

TEST_F(PulseViewsTest, TheUndoWindowHoldsOneTopicForEightSeconds) {
    PulseFeedView feed(*pulse, links());
    feed.resize(420, 1400);
    feed.show();
    ASSERT_TRUE(waitUntil([&] { return feed.card("topic-prep") && feed.card("topic-quiet"); }));

    feed.card("topic-prep")->clearTopic();
    ASSERT_TRUE(waitUntil([&] { return topic("topic-prep") && topic("topic-prep")->status == "done"; }));
    EXPECT_EQ(feed.undoable()->id, "topic-prep");
    EXPECT_TRUE(child<QWidget>(&feed, "undoNotice"));

    clock.advance(3s);
    feed.card("topic-quiet")->dismiss("not_relevant");
    ASSERT_TRUE(waitUntil([&] { return topic("topic-quiet") && topic("topic-quiet")->status == "dismissed"; }));
    EXPECT_EQ(feed.undoable()->id, "topic-quiet") << "the second topic replaces the first at once";
    ASSERT_TRUE(waitUntil([&] { return feed.findChildren<QWidget*>("undoNotice").size() == 1; }));
    EXPECT_FALSE(feed.card("topic-prep")) << "the first topic is no longer held";

    clock.advance(5s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(feed.undoable()) << "the first window's timer changes nothing";
    clock.advance(3s);
    ASSERT_TRUE(waitUntil([&] { return !feed.undoable() && !feed.findChild<QWidget*>("undoNotice"); }));

    // Undo removes the notice before the service answers, and brings the topic back.
    ASSERT_TRUE(waitUntil([&] { return feed.card("topic-promises") != nullptr; }));
    feed.card("topic-promises")->snooze("hour");
    CompanionNotice* notice = child<CompanionNotice>(&feed, "undoNotice");
    ASSERT_TRUE(notice && notice->undoButton());
    EXPECT_EQ(notice->text(), snoozedUntilLabel(clock.now().addSecs(3600), clock.now()));
    notice->undoButton()->click();
    EXPECT_FALSE(feed.undoable());
    ASSERT_TRUE(waitUntil([&] { return topicActions("topic-promises") == (QStringList{"snooze", "undo"}); }));
    ASSERT_TRUE(waitUntil([&] { return topic("topic-promises") && topic("topic-promises")->isOpen(); }));
}

TEST_F(PulseViewsTest, BulkActionsReportFailuresAndKeepThemPicked) {
    run(pulse->loadWork());
    auto view = workspace();
    ASSERT_TRUE(waitUntil([&] { return view->mode() == PulseNativeWorkspace::Mode::list && view->findChild<QWidget*>("selectButton"); }));
    view->setSelecting(true);
    view->selectAll();
    EXPECT_EQ(view->picked(), (QSet<QString>{"work-email", "work-stale"})) << "the hidden stale suggestion counts too";
    EXPECT_TRUE(view->allows("dismiss"));
    EXPECT_FALSE(view->allows("retry"));

    dev->script("POST", "/oru-pulse/work/bulk",
                Reply::json(QJsonObject{{"completed", 1},
                                        {"results", QJsonArray{QJsonObject{{"work_id", "work-email"}, {"ok", true}},
                                                               QJsonObject{{"work_id", "work-stale"}, {"ok", false}, {"error", "Too old to act on"}}}}}));
    QAbstractButton* dismiss = child<QAbstractButton>(view.get(), "bulkDismiss");
    ASSERT_TRUE(dismiss && dismiss->isEnabled());
    dismiss->click();
    PemmoConfirmOverlay* overlay = confirmOverlay(view.get());
    ASSERT_TRUE(overlay->request());
    EXPECT_EQ(overlay->request()->title, "Dismiss 2?");
    overlay->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !view->bulkNotice().isEmpty(); }));
    EXPECT_EQ(view->bulkNotice(), "Dismissed: 1");
    EXPECT_EQ(view->bulkFailures(), (QList<std::pair<QString, int>>{{"Too old to act on", 1}}));
    EXPECT_EQ(view->picked(), QSet<QString>{"work-stale"});
    QLabel* notice = child<QLabel>(view.get(), "bulkNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "Dismissed: 1 · Could not act on 1");

    // A change of filter ends select mode.
    pulse->setNativeFilter("problems");
    ASSERT_TRUE(waitUntil([&] { return !view->selecting(); }));
    EXPECT_TRUE(view->picked().isEmpty());
    EXPECT_TRUE(view->bulkNotice().isEmpty());
}

TEST_F(PulseViewsTest, MoreThanTheServiceTakesAtOnceIsNotOffered) {
    QJsonArray items;
    for (int i = 0; i < 51; ++i)
        items.append(QJsonObject{{"work_id", QStringLiteral("w%1").arg(i)}, {"revision", "1"}, {"title", "Run"},
                                 {"state", "needs_you"}, {"status", "failed"}, {"actions", QJsonArray{"retry", "dismiss"}}});
    module().setWork(QJsonObject{{"items", items}, {"can_write", true}});
    run(pulse->loadWork());
    pulse->setNativeFilter("problems");
    auto view = workspace();
    ASSERT_TRUE(waitUntil([&] { return view->findChild<QWidget*>("selectButton") != nullptr; }));
    view->setSelecting(true);
    view->selectAll();
    EXPECT_EQ(view->picked().size(), 51);
    ASSERT_TRUE(child<QLabel>(view.get(), "bulkLimit"));
    EXPECT_EQ(view->findChild<QLabel*>("bulkLimit")->text(), "Pick 50 or fewer to act on them together.");
    EXPECT_FALSE(view->findChild<QAbstractButton*>("bulkRetry")->isEnabled());
    EXPECT_FALSE(view->findChild<QAbstractButton*>("bulkDismiss")->isEnabled());
    view->togglePick("w0");
    ASSERT_TRUE(waitUntil([&] { return !view->findChild<QLabel*>("bulkLimit"); }));
    EXPECT_TRUE(view->findChild<QAbstractButton*>("bulkRetry")->isEnabled());
}

TEST_F(PulseViewsTest, StoppingARunAsksInTheHostsOverlay) {
    run(pulse->loadWork());
    run(pulse->loadWorkDetail("work-running"));
    auto view = workspace();
    ASSERT_TRUE(waitUntil([&] { return view->detail() != nullptr; }));
    QAbstractButton* stop = child<QAbstractButton>(view->detail(), "control-cancel");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), "Stop run");
    stop->click();
    PemmoConfirmOverlay* overlay = confirmOverlay(view.get());
    ASSERT_TRUE(overlay->request());
    EXPECT_EQ(overlay->request()->title, "Stop this run?");
    EXPECT_TRUE(overlay->request()->destructive);
    EXPECT_FALSE(view->detail()->findChild<PemmoConfirmOverlay*>()) << "the pane's own overlay stays unused";
    overlay->cancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(actionRequests("work-running"), 0) << "keep running sends nothing";

    stop->click();
    overlay->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return actionRequests("work-running") == 1; }));
    EXPECT_EQ(lastAction("work-running").value("action").toString(), "cancel");
    ASSERT_TRUE(waitUntil([&] { return view->detail() && view->detail()->notice() == "Requested. The step in progress may finish first."; }));
}

TEST_F(PulseViewsTest, AnEditedProposalIsApprovedWithItsRevision) {
    run(pulse->loadWork());
    run(pulse->loadWorkDetail("work-email"));
    auto view = workspace();
    ASSERT_TRUE(waitUntil([&] { return view->detail() && view->detail()->findChild<PulseNativeProposal*>(); }));
    auto* proposal = view->detail()->findChild<PulseNativeProposal*>();
    ASSERT_TRUE(waitUntil([&] { return proposal->base().has_value() && !proposal->isLocked(); }));
    EXPECT_EQ(proposal->draft().value("subject"), "Pricing for the renewal");

    proposal->setDraftValue("subject", "Your multi-year pricing");
    // Asking for a revision rebuilds the pane around the card; the edit and the preview stay.
    proposal->setInstruction("Shorter, please");
    proposal->previewRevision();
    ASSERT_TRUE(waitUntil([&] { return proposal->preview().has_value() && !pulse->busy().contains("work-action"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lastAction("work-email").value("action").toString(), "revise");
    EXPECT_EQ(proposal->draft().value("subject"), "Your multi-year pricing");
    EXPECT_TRUE(proposal->preview().has_value());
    proposal->discardRevision();
    proposal->askApproval();
    PemmoConfirmOverlay* overlay = confirmOverlay(view.get());
    ASSERT_TRUE(overlay->request());
    EXPECT_EQ(overlay->request()->title, "Send this email to Dana Ortiz?");
    overlay->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return actionRequests("work-email") == 2; }));
    const QJsonObject body = lastAction("work-email");
    EXPECT_EQ(body.value("action").toString(), "approve");
    EXPECT_EQ(body.value("revision").toString(), "1");
    EXPECT_EQ(body.value("params").toObject().value("subject").toString(), "Your multi-year pricing");
    EXPECT_EQ(body.value("params").toObject().value("body").toString(),
              "Hi Dana, as promised, here is the pricing for the multi-year option.");
    EXPECT_FALSE(body.value("params").toObject().contains("to")) << "read-only parameters are never sent";
}

// A click on "Preview revision" far down the detail: the detail rebuilds for its busy flag and
// again with the preview, and the person still looks at the card, the suggested revision below it.
TEST_F(PulseViewsTest, PreviewingARevisionKeepsTheDetailsPlace) {
    run(pulse->loadWork());
    run(pulse->loadWorkDetail("work-email"));
    auto view = workspace();
    view->resize(420, 260);
    ASSERT_TRUE(waitUntil([&] { return view->detail() && view->detail()->findChild<PulseNativeProposal*>(); }));
    auto* proposal = view->detail()->findChild<PulseNativeProposal*>();
    ASSERT_TRUE(waitUntil([&] { return proposal->base().has_value() && !proposal->isLocked(); }));
    proposal->setInstruction("Shorter, please");
    auto* scroll = view->findChild<QScrollArea*>();
    QAbstractButton* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* button : proposal->findChildren<QAbstractButton*>(QStringLiteral("previewRevision")))
            if (button->isVisible() && button->isEnabled()) preview = button;
        return preview && scroll && scroll->verticalScrollBar()->maximum() > 0;
    }));
    // Scrolled down to the button, as a person reading the proposal is.
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(std::min(bar->maximum(), preview->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8));
    const int place = bar->value();
    // Pressed from the keyboard: the button has the focus when the rebuild takes it away.
    QApplication::setActiveWindow(view.get());
    preview->setFocus();
    QTest::keyClick(preview, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return proposal->preview().has_value() && !pulse->busy().contains("work-action"); }));
    // Settled, with the suggested revision shown: the detail is where the person was reading.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* card = proposal->findChild<QWidget*>(QStringLiteral("revisionCard"));
        return card && card->isVisible() && !scroll->widget()->layout()->geometry().isEmpty();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), place) << "the detail moved from where the person was reading";
}

TEST_F(PulseViewsTest, ANewerRevisionLocksTheProposalUntilReloaded) {
    run(pulse->loadWork());
    PulseWork item;
    for (const PulseWork& w : pulse->workItems())
        if (w.id == "work-email") item = w;
    PulseNativeProposal proposal(item, *pulse, {});
    proposal.resize(420, 900);
    proposal.show();
    ASSERT_TRUE(waitUntil([&] { return proposal.base().has_value() && !proposal.isLocked(); }));
    proposal.setDraftValue("subject", "Mine");

    PulseWork newer = item;
    newer.revision = "2";
    proposal.setItem(newer);
    EXPECT_TRUE(proposal.isLocked());
    QAbstractButton* reload = child<QAbstractButton>(&proposal, "reloadProposal");
    ASSERT_TRUE(reload);
    ASSERT_TRUE(waitUntil([&] { return !proposal.findChild<QAbstractButton*>("approveProposal")->isEnabled(); }));
    EXPECT_FALSE(proposal.findChild<QWidget*>("field-subject")->isEnabled());
    EXPECT_EQ(proposal.draft().value("subject"), "Mine") << "the edit stays until the reload";

    reload->click();
    ASSERT_TRUE(waitUntil([&] { return !proposal.isLocked(); }));
    EXPECT_EQ(proposal.base()->revision, "2");
    EXPECT_EQ(proposal.draft().value("subject"), "Pricing for the renewal");
}

TEST_F(PulseViewsTest, ACopyIsRefusedOnceThePromiseChanged) {
    run(pulse->loadWork());
    PulseWork item;
    for (const PulseWork& w : pulse->workItems())
        if (w.id == "work-promise") item = w;
    item.status = "open";
    QStringList copied;
    PulseNativePromise promise(item, *pulse);
    promise.copyText = [&copied](const QString& text) { copied << text; };
    promise.resize(420, 700);
    promise.show();

    promise.prepareDraft();
    ASSERT_TRUE(waitUntil([&] { return promise.draft().has_value() && !promise.isBusy(); }));
    EXPECT_TRUE(promise.error().isEmpty());
    promise.copyDraft();
    ASSERT_TRUE(waitUntil([&] { return copied.size() == 1 && !promise.isBusy(); }));
    EXPECT_EQ(copied.first(), "Your security questionnaire\n\nHi team, attached is the completed questionnaire.");

    // The promise moves on at the service: the shown draft no longer follows it.
    QJsonObject queue = module().work();
    QJsonArray items = queue.value("items").toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject entry = items[i].toObject();
        if (entry.value("work_id") == "work-promise") entry.insert("revision", "2");
        items[i] = entry;
    }
    queue.insert("items", items);
    module().setWork(queue);
    promise.copyDraft();
    ASSERT_TRUE(waitUntil([&] { return !promise.error().isEmpty() && !promise.isBusy(); }));
    EXPECT_EQ(promise.error(), "This changed. Prepare a fresh draft before copying.");
    EXPECT_EQ(copied.size(), 1);
}

TEST_F(PulseViewsTest, TheCardMovesStackWhenNarrow) {
    run(pulse->load(false));
    ASSERT_TRUE(topic("topic-quiet"));
    PulseCard card(*topic("topic-quiet"), *pulse, links(), {}, false);
    QWidget* row = card.findChild<QWidget*>("actionRow");
    ASSERT_TRUE(row);
    card.resize(480, 300);
    card.show();
    ASSERT_TRUE(waitUntil([&] { return row->property("narrow").isValid(); }));
    EXPECT_FALSE(row->property("narrow").toBool());
    card.resize(200, 400);
    ASSERT_TRUE(waitUntil([&] { return row->property("narrow").toBool(); }));
    // Without write access only Ask is offered, in the handled row.
    dev->script("GET", "/oru-pulse", Reply::json(QJsonObject{{"can_write", false}, {"topics", module().feed().value("topics")}}));
    run(pulse->load(false));
    ASSERT_TRUE(waitUntil([&] { return !card.findChild<QWidget*>("actionRow"); }));
    EXPECT_TRUE(card.findChild<QWidget*>("askOru"));
    EXPECT_FALSE(card.findChild<QWidget*>("bringBack"));
}

TEST_F(PulseViewsTest, WhisperPresenceAndBadge) {
    auto feedJSON = [](const char* headline, const char* topics, bool enabled = true) {
        return parseJSON(QStringLiteral(R"({"enabled": %1, "topics": %2, "agent": {"headline": "%3",
            "last_refresh_at": "2026-01-05T08:50:00Z"}})")
                             .arg(enabled ? "true" : "false", topics, headline)
                             .toUtf8());
    };
    const char* topics = R"([{"topic_id": "a", "title": "A", "headline": "Later thing", "horizon": "today", "status": "new"},
                             {"topic_id": "b", "title": "B", "headline": "Now thing", "horizon": "now", "status": "seen"}])";
    struct Case {
        const char* name;
        std::optional<JSONValue> feed;
        QSet<QString> fresh;
        std::optional<QString> line; // none: nothing shown
        int badge;                   // 0: no badge
    };
    const Case cases[] = {
        {"not loaded", std::nullopt, {}, std::nullopt, 0},
        {"switched off", feedJSON("Hi", topics, false), {}, std::nullopt, 0},
        {"nothing to say", feedJSON("", "[]"), {}, std::nullopt, 0},
        {"the now topic", feedJSON("", topics), {}, QStringLiteral("Now thing"), 1},
        {"the headline, fresh ids", feedJSON("Two things", "[]"), {"x", "y", "z"}, QStringLiteral("Two things"), 3},
    };
    for (const Case& c : cases) {
        PulseService::Preview preview;
        preview.feed = c.feed;
        preview.fresh = c.fresh;
        pulse->showPreview(preview);
        QWidget host;
        auto* whisper = new PulseWhisper(*pulse, {}, false, &host);
        new QVBoxLayout(&host);
        host.layout()->addWidget(whisper);
        host.show();
        EXPECT_EQ(whisper->isVisible(), c.line.has_value()) << c.name;
        if (!c.line) continue;
        EXPECT_EQ(whisper->findChild<QLabel*>("whisperLine")->text(), *c.line) << c.name;
        EXPECT_TRUE(whisper->findChild<QLabel*>("whisperTime")) << c.name;
        QWidget* badge = whisper->findChild<QWidget*>("whisperBadge");
        ASSERT_EQ(badge != nullptr, c.badge > 0) << c.name;
        if (badge) { EXPECT_EQ(badge->accessibleName(), QStringLiteral("%1 new").arg(c.badge)) << c.name; }
    }
    // The compact form has no time line.
    QWidget host;
    auto* compact = new PulseWhisper(*pulse, {}, true, &host);
    EXPECT_FALSE(compact->findChild<QLabel*>("whisperTime"));
}

TEST_F(PulseViewsTest, FeedHeadlineAndStatusLine) {
    PulseService::Preview preview;
    EXPECT_EQ((pulse->showPreview(preview), PulseFeedView::headlineText(*pulse)), "Looking across your day…");
    preview.feed = parseJSON(R"({"topics": [], "agent": {"headline": "", "state": "attention"}})");
    preview.busy = {"load"};
    pulse->showPreview(preview);
    EXPECT_EQ(PulseFeedView::headlineText(*pulse), "Looking across your day…") << "loading with no topics";
    preview.busy = {"refresh"};
    pulse->showPreview(preview);
    EXPECT_EQ(PulseFeedView::headlineText(*pulse), "Something needs you now.");
    EXPECT_EQ(PulseFeedView::statusText(*pulse, clock.now()), "Oru is looking right now…");
    preview.busy = {};
    preview.feed = parseJSON(R"({"topics": [], "agent": {"headline": "Own words", "state": "quiet"}})");
    pulse->showPreview(preview);
    EXPECT_EQ(PulseFeedView::headlineText(*pulse), "Own words");
    EXPECT_EQ(PulseFeedView::statusText(*pulse, clock.now()), "Oru has not looked yet");
}

} // namespace
} // namespace pemmo
