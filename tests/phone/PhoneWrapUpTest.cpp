// The call wrap-up: its decisions as tables, and the pane offscreen with the engine's delivery seam
// (requests answered by hand) and the controller's waits on a manual clock.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimeZone>

#include "../workspace/WorkspaceTestSupport.h"
#include "foundation/LanguageService.h"
#include "phone/PhoneController.h"
#include "phone/views/CallPanes.h"
#include "phone/views/OruPane.h"
#include "phone/views/PhoneView.h"
#include "phone/views/WrapUpView.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/AccentButton.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;

namespace {

JSONValue wrapJson(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

QJsonObject wrapObject(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

struct WrapFixture : WorkspaceFixture {
    WrapFixture() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        languages = std::make_unique<LanguageService>(nullptr, *defaults);
        controller = std::make_unique<PhoneController>(*host, *auth, *languages, clock);
        engine().deliver = [this](const QVariantMap& m) { delivered.append(m); };
        engine().pageLoader = [] {};
        engine().receive(JSONValue(QStringLiteral("ready")));
    }
    ~WrapFixture() { QLocale::setDefault(saved); }
    PhoneEngine& engine() { return controller->engine(); }
    // Puts the engine into the wrap-up of `frame` (the members of a "call_state" frame).
    const PhoneSnapshot& wrapUp(const char* frame) {
        QByteArray text = QByteArray(R"({"type": "call_state", "state": "wrapping_up", )") + frame + "}";
        engine().receive(wrapJson(text.constData()));
        return engine().snapshot();
    }
    std::unique_ptr<WrapUpView> view(const char* frame) {
        const PhoneSnapshot& s = wrapUp(frame);
        return std::make_unique<WrapUpView>(*s.call, s, controller.get(), s.scorecard);
    }
    QList<QVariantMap> commands(const QString& action) const {
        QList<QVariantMap> found;
        for (const QVariantMap& m : delivered) {
            if (m.value(QStringLiteral("type")) == QStringLiteral("phone_command") && m.value(QStringLiteral("action")) == action)
                found.append(m);
        }
        return found;
    }
    QJsonObject lastLog() const {
        const auto logs = commands(QStringLiteral("logOutcome"));
        return logs.isEmpty() ? QJsonObject() : QJsonObject::fromVariantMap(logs.last().value(QStringLiteral("value")).toMap());
    }
    // Answers the last request of `action`.
    void answer(const QString& action, bool ok) {
        const QString id = commands(action).last().value(QStringLiteral("request_id")).toString();
        engine().receive(JSONValue(JSONValue::Object{{QStringLiteral("type"), QStringLiteral("command_result")},
                                                     {QStringLiteral("request_id"), id},
                                                     {QStringLiteral("ok"), ok}}));
        QCoreApplication::processEvents();
    }

    QLocale saved = QLocale();
    ManualClock clock;
    std::unique_ptr<LanguageService> languages;
    std::unique_ptr<PhoneController> controller;
    QList<QVariantMap> delivered;
};

template <typename T = QWidget>
T* wrapChild(QWidget* root, const char* name) {
    for (T* child : root->findChildren<T*>(QString::fromUtf8(name)))
        if (child->isVisibleTo(root)) return child;
    return nullptr;
}

constexpr const char* kDana = R"("contact": {"contact_id": "c-1", "name": "Dana Reyes", "company": "Northwind",
    "account_id": "a-1", "email": "dana@northwind.example", "timezone": "America/New_York"})";

} // namespace

// ---- Decisions

TEST(WrapUpDecisions, ZoneLabelsAndChoices) {
    const std::pair<const char*, const char*> labels[] = {
        {"America/New_York", "New York"}, {"UTC", "UTC"}, {"America/Argentina/Buenos_Aires", "Buenos Aires"},
        {"Europe//Rome/", "Rome"}, {"//", "//"}};
    for (const auto& [id, label] : labels) EXPECT_EQ(WrapUpView::timezoneLabel(QString::fromUtf8(id)), QString::fromUtf8(label)) << id;

    struct Case {
        const char* callback;
        const char* system;
        std::optional<QString> contact;
        QStringList expected;
    };
    const Case cases[] = {
        {"Europe/Rome", "UTC", QStringLiteral("America/New_York"), {"UTC", "Europe/Rome", "America/New_York"}},
        {"UTC", "Europe/Rome", QStringLiteral("America/New_York"), {"UTC", "Europe/Rome", "America/New_York"}},
        {"Europe/Berlin", "Europe/Rome", std::nullopt, {"UTC", "Europe/Berlin", "Europe/Rome"}},
        {"America/New_York", "Europe/Rome", QStringLiteral("America/New_York"), {"UTC", "America/New_York", "Europe/Rome"}},
        // A zone the system does not know is listed as the contact has it.
        {"Europe/Rome", "Europe/Rome", QStringLiteral("Mars/Olympus"), {"UTC", "Europe/Rome", "Mars/Olympus"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapUpView::timezoneChoices(QString::fromUtf8(c.callback), QString::fromUtf8(c.system), c.contact), c.expected)
            << c.callback;
}

TEST(WrapUpDecisions, FollowUpChecksInOrderAndTheMomentInUtc) {
    const QDateTime now(QDate(2030, 5, 6), QTime(9, 0), Qt::UTC);
    struct Case {
        const char* title;
        QDateTime at;
        const char* error;
    };
    const Case cases[] = {
        {"", now.addSecs(-60), "Choose a future date and time."}, // the moment is checked first
        {"Call back", now, "Choose a future date and time."},
        {" \t ", now.addSecs(60), "Add a follow-up title."},
    };
    for (const Case& c : cases) {
        const auto member = WrapUpView::followUpMember(QString::fromUtf8(c.title), c.at, QStringLiteral("UTC"), now);
        ASSERT_FALSE(member.has_value()) << c.error;
        EXPECT_EQ(member.error(), QString::fromUtf8(c.error));
    }
    // Half past two in a zone two hours ahead of UTC is half past twelve UTC.
    const QString zone = QStringLiteral("Africa/Johannesburg");
    const QDateTime wall(QDate(2030, 5, 6), QTime(14, 30), Qt::UTC);
    const QDateTime at = WrapUpView::fromWallClock(wall, zone);
    EXPECT_EQ(WrapUpView::wallClock(at, zone), wall);
    const auto member = WrapUpView::followUpMember(QStringLiteral(" \tCall back\t"), at, zone, now);
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(QJsonDocument::fromJson(writeJSON(*member)).object(),
              wrapObject(R"({"title": "Call back", "due_at": "2030-05-06T12:30:00.000Z", "timezone": "Africa/Johannesburg"})"));
    // A line break is no blank.
    EXPECT_TRUE(WrapUpView::followUpMember(QStringLiteral("\n"), at, zone, now).has_value());
}

TEST(WrapUpDecisions, DoNotCallMember) {
    struct Case {
        bool record;
        const char* scope;
        bool unsubscribe;
        const char* reason;
        const char* expected;
    };
    const Case cases[] = {
        {true, "contact", true, " asked twice\t", R"({"scope":"contact","unsubscribe_email":true,"reason":"asked twice"})"},
        {true, "number", true, "", R"({"scope":"number","unsubscribe_email":false})"},
        {true, "account", false, " \t ", R"({"scope":"account","unsubscribe_email":false})"},
        {false, "contact", true, "rude", R"({"scope":"number","unsubscribe_email":false,"reason":"rude"})"},
    };
    for (const Case& c : cases) {
        const JSONValue member =
            WrapUpView::doNotCallMember(c.record, QString::fromUtf8(c.scope), c.unsubscribe, QString::fromUtf8(c.reason));
        EXPECT_EQ(QJsonDocument::fromJson(writeJSON(member)).object(), wrapObject(c.expected)) << c.expected;
    }
}

TEST(WrapUpDecisions, SeededOutcomeOnlyFromTheList) {
    PhoneCall busy;
    busy.endReason = QStringLiteral("busy");
    const QList<CallOutcome> defaults = WrapUpView::outcomeList(JSONValue());
    const QList<CallOutcome> busyHidden = WrapUpView::outcomeList(
        wrapJson(R"({"builtin": [{"id": "connected"}, {"id": "busy", "hidden": true}, {"id": "callback"}]})"));
    EXPECT_EQ(WrapUpView::seededOutcome(busy, defaults, false), QStringLiteral("busy"));
    EXPECT_EQ(WrapUpView::seededOutcome(busy, busyHidden, false), std::nullopt);
    EXPECT_EQ(WrapUpView::seededOutcome(busy, defaults, true), std::nullopt);
    EXPECT_EQ(WrapUpView::seededOutcome(PhoneCall{}, defaults, false), std::nullopt);
    EXPECT_EQ(defaults.first().value, QStringLiteral("connected"));
    EXPECT_EQ(defaults.last().value, QStringLiteral("not_interested"));
}

// ---- The pane

TEST(WrapUpView, HiddenSuggestionOpensWithoutAnOutcome) {
    WrapFixture f;
    auto view = f.view(R"("dispositions": {"builtin": [{"id": "connected"}, {"id": "busy", "hidden": true}]},
                          "call": {"callId": "c1", "to": "+14155550100", "endReason": "busy"})");
    EXPECT_EQ(view->outcome(), std::nullopt);
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    EXPECT_NE(wrapChild(view.get(), "pickHint"), nullptr);
    EXPECT_EQ(wrapChild(view.get(), "outcome:busy"), nullptr);
    view->selectOutcome(QStringLiteral("connected"));
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    EXPECT_EQ(wrapChild(view.get(), "pickHint"), nullptr);
}

TEST(WrapUpView, LogBodiesByButtonAndMode) {
    struct Case {
        const char* name;
        QByteArray frame;
        std::function<void(WrapUpView&)> act;
        const char* title;
        const char* body;
    };
    const auto primary = [](WrapUpView& v) { v.primaryButton()->click(); };
    const Case cases[] = {
        {"normal", R"("call": {"callId": "c1", "to": "+14155550100", "endReason": "busy"})", primary, "Log call",
         R"({"outcome": "busy", "notes": "", "completeStep": true, "pauseSession": false})"},
        {"session next", R"("call": {"callId": "c1", "to": "+1", "endReason": "busy", "sessionId": "s1", "enrollmentId": "e1"})",
         primary, "Save & next", R"({"outcome": "busy", "notes": "", "completeStep": true, "pauseSession": false})"},
        {"session pause", R"("call": {"callId": "c1", "to": "+1", "endReason": "busy", "sessionId": "s1"})",
         [](WrapUpView& v) { wrapChild<PemmoButton>(&v, "saveAndPause")->click(); }, "Save & next",
         R"({"outcome": "busy", "notes": "", "completeStep": true, "pauseSession": true})"},
        {"enrolment", R"("call": {"callId": "c1", "to": "+1", "endReason": "busy", "enrollmentId": "e1"})", primary, "Save & continue",
         R"({"outcome": "busy", "notes": "", "completeStep": true, "pauseSession": false})"},
        // A pending save: no outcome, the retry enabled anyway, and no follow-up even when asked for.
        {"pending", R"("pendingSave": true, "notes": "kept", "call": {"callId": "c1", "to": "+1", "endReason": "busy"})",
         [](WrapUpView& v) {
             v.setFollowUp(true);
             v.primaryButton()->click();
         },
         "Retry save", R"({"outcome": null, "notes": "kept", "completeStep": true, "pauseSession": false})"},
        {"logged", R"("call": {"callId": "c1", "to": "+1", "endReason": "busy", "logged": true})",
         [](WrapUpView& v) { wrapChild<AccentButton>(&v, "saveNotes")->click(); }, "Log call",
         R"({"outcome": "busy", "notes": "", "completeStep": false, "pauseSession": false})"},
        {"do not call", QByteArray(R"("call": {"callId": "c1", "to": "+14155550100", )") + kDana + "}",
         [](WrapUpView& v) {
             v.selectOutcome(QStringLiteral("do_not_call"));
             wrapChild<QCheckBox>(&v, "unsubscribe")->setChecked(true);
             v.primaryButton()->click();
         },
         "Log & add to do-not-call list",
         R"({"outcome": "do_not_call", "notes": "", "completeStep": true, "pauseSession": false,
             "doNotCall": {"scope": "contact", "unsubscribe_email": true}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrapFixture f;
        auto view = f.view(c.frame.constData());
        c.act(*view);
        EXPECT_EQ(f.lastLog(), wrapObject(c.body));
        EXPECT_TRUE(view->saving());
        EXPECT_EQ(view->primaryTitle(), QStringLiteral("Saving…"));
        f.answer(QStringLiteral("logOutcome"), true);
        EXPECT_FALSE(view->saving());
        EXPECT_EQ(view->formError(), std::nullopt);
        if (QString::fromUtf8(c.name) != u"logged") {
            EXPECT_EQ(view->primaryTitle(), QString::fromUtf8(c.title));
        }
    }
}

TEST(WrapUpView, CallbackCarriesTheFollowUpInTheContactsZone) {
    WrapFixture f;
    auto view = f.view(QByteArray(QByteArray(R"("call": {"callId": "c1", "to": "+14155550100", )") + kDana + "}").constData());
    view->selectOutcome(QStringLiteral("callback"));
    EXPECT_EQ(wrapChild(view.get(), "followUpBox"), nullptr); // required: no checkbox
    EXPECT_NE(wrapChild(view.get(), "followUpCard"), nullptr);
    view->primaryButton()->click();
    EXPECT_EQ(f.lastLog().value(QStringLiteral("followUp")).toObject(),
              wrapObject(R"({"title": "Call back", "due_at": "2026-01-06T09:00:00.000Z", "timezone": "America/New_York"})"));
    f.answer(QStringLiteral("logOutcome"), true);

    // A moment that passed while the pane stayed open stops the save before any request.
    f.clock.advance(std::chrono::hours(25));
    view->primaryButton()->click();
    EXPECT_EQ(view->formError(), QStringLiteral("Choose a future date and time."));
    EXPECT_EQ(f.commands(QStringLiteral("logOutcome")).size(), 1);
    EXPECT_FALSE(view->saving());
    // Another outcome brings the checkbox back, off: no follow-up.
    view->selectOutcome(QStringLiteral("connected"));
    EXPECT_NE(wrapChild(view.get(), "followUpBox"), nullptr);
    view->primaryButton()->click();
    EXPECT_FALSE(f.lastLog().contains(QStringLiteral("followUp")));
}

TEST(WrapUpView, DoNotCallHasNoShortcutAndAFailedLogKeepsEverything) {
    WrapFixture f;
    auto view = f.view(QByteArray(QByteArray(R"("call": {"callId": "c1", "to": "+14155550100", "endReason": "busy", )") + kDana + "}").constData());
    QShortcut* shortcut = view->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_TRUE(view->primaryButton()->toolTip().startsWith(QStringLiteral("Log call (")));
    view->selectOutcome(QStringLiteral("do_not_call"));
    EXPECT_TRUE(view->primaryButton()->isDestructive());
    EXPECT_TRUE(view->primaryButton()->toolTip().isEmpty());
    Q_EMIT shortcut->activated();
    EXPECT_TRUE(f.commands(QStringLiteral("logOutcome")).isEmpty());

    view->selectOutcome(QStringLiteral("busy"));
    view->editNotes(QStringLiteral("Budget next quarter"));
    Q_EMIT shortcut->activated();
    Q_EMIT shortcut->activated(); // one save at a time
    view->primaryButton()->click();
    ASSERT_EQ(f.commands(QStringLiteral("logOutcome")).size(), 1);
    EXPECT_FALSE(view->primaryButton()->isEnabled());
    f.answer(QStringLiteral("logOutcome"), false);
    EXPECT_EQ(view->formError(), QStringLiteral("That didn't save — try again"));
    EXPECT_NE(wrapChild(view.get(), "formError"), nullptr);
    EXPECT_TRUE(view->primaryButton()->isEnabled());
    EXPECT_EQ(view->outcome(), QStringLiteral("busy"));
    EXPECT_EQ(view->notes(), QStringLiteral("Budget next quarter"));
    // The error stays until the next save starts.
    view->selectOutcome(QStringLiteral("connected"));
    EXPECT_TRUE(view->formError().has_value());
    view->primaryButton()->click();
    EXPECT_EQ(view->formError(), std::nullopt);
}

TEST(WrapUpView, NotesFollowTheDelayAndLeaveAndFinishLaterDismisses) {
    WrapFixture f;
    auto view = f.view(R"("notes": "From the page", "call": {"callId": "c1", "to": "+1", "endReason": "busy"})");
    EXPECT_EQ(view->notes(), QStringLiteral("From the page"));
    view->notesEditor()->editor()->setPlainText(QStringLiteral("Budget"));
    EXPECT_EQ(f.controller->callNotes().text, QStringLiteral("Budget"));
    f.clock.advance(349ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.commands(QStringLiteral("notes")).isEmpty());
    f.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return f.commands(QStringLiteral("notes")).size() == 1; }));
    // Restored to the page's notes within the delay: nothing more.
    view->notesEditor()->editor()->setPlainText(QStringLiteral("Budget Q3"));
    view->notesEditor()->editor()->setPlainText(QStringLiteral("From the page"));
    f.clock.advance(400ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.commands(QStringLiteral("notes")).size(), 1);
    // Typed and left at once: the draft goes out now.
    view->notesEditor()->editor()->setPlainText(QStringLiteral("Budget Q3, call Friday"));
    view->onLeave();
    ASSERT_EQ(f.commands(QStringLiteral("notes")).size(), 2);
    EXPECT_EQ(f.commands(QStringLiteral("notes")).last().value(QStringLiteral("value")).toString(), QStringLiteral("Budget Q3, call Friday"));

    wrapChild<PemmoButton>(view.get(), "finishLater")->click();
    ASSERT_EQ(f.commands(QStringLiteral("dismissWrapUp")).size(), 1);
    EXPECT_FALSE(f.commands(QStringLiteral("dismissWrapUp")).first().contains(QStringLiteral("value")));
}

TEST(WrapUpView, RecapAddsOpenItemsToNotes) {
    WrapFixture f;
    auto view = f.view(R"("notes": "  Budget ok  ", "scorecard": [{"key": "budget", "label": "Budget", "value": 0.7},
                          {"key": "need", "label": "Need", "value": 0.3}, {"key": "timeline", "label": "Timeline", "value": 0}],
                          "call": {"callId": "c1", "to": "+1"})");
    view->setRecapOpen(true);
    EXPECT_EQ(wrapChild<QLabel>(view.get(), "recapCount")->text(), QStringLiteral("1 of 3 dimensions covered on this call"));
    wrapChild<PemmoButton>(view.get(), "addOpenItems")->click();
    EXPECT_EQ(view->notes(), QStringLiteral("Budget ok\nStill to qualify: Need, Timeline"));
    wrapChild<PemmoButton>(view.get(), "addOpenItems")->click();
    EXPECT_EQ(view->notes(), QStringLiteral("Budget ok\nStill to qualify: Need, Timeline\nStill to qualify: Need, Timeline"));

    // A test call has no recap.
    auto test = f.view(R"("scorecard": [{"key": "budget", "label": "Budget", "value": 0.7}], "call": {"callId": "c2", "to": "+1", "isTest": true})");
    EXPECT_EQ(wrapChild(test.get(), "recap"), nullptr);
}

TEST(WrapUpView, ThePhoneViewShowsItWhileTheEngineWrapsUp) {
    WrapFixture f;
    PhoneView phone(*f.controller);
    EXPECT_NE(phone.oruPane(), nullptr);
    // Notes in the page make the pane's seeding edit the controller's draft, which redraws the
    // phone view while the pane is being made: still one pane.
    f.wrapUp(R"("notes": "Budget", "call": {"callId": "c1", "to": "+14155550100", "endReason": "busy"})");
    ASSERT_EQ(phone.pane(), PhoneView::Pane::wrapUp);
    EXPECT_EQ(phone.findChildren<WrapUpView*>().size(), 1);
    WrapUpView* first = phone.wrapUpView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("wrapHeading"))->text(), QStringLiteral("HOW DID IT GO?"));
    first->selectOutcome(QStringLiteral("connected"));
    // A newer snapshot keeps the pane and its choice.
    f.wrapUp(R"("notes": "x", "call": {"callId": "c1", "to": "+14155550100", "endReason": "busy"})");
    EXPECT_EQ(phone.wrapUpView(), first);
    EXPECT_EQ(first->outcome(), QStringLiteral("connected"));
    f.engine().receive(wrapJson(R"({"type": "call_state", "state": "idle"})"));
    EXPECT_EQ(phone.pane(), PhoneView::Pane::dialPad);
    EXPECT_EQ(phone.wrapUpView(), nullptr);
    // Shown again later, it starts afresh.
    f.wrapUp(R"("call": {"callId": "c1", "to": "+14155550100", "endReason": "busy"})");
    ASSERT_NE(phone.wrapUpView(), nullptr);
    EXPECT_EQ(phone.wrapUpView()->outcome(), QStringLiteral("busy"));
}
