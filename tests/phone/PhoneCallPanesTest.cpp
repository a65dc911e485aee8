// The phone's call panes: their decisions as tables, and the dial pad, call pane and action sheet
// offscreen against the development service (the engine through its delivery seam, the
// controller's waits on a manual clock).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "foundation/APIClient.h"
#include "../workspace/WorkspaceTestSupport.h"
#include "devservice/DevService.h"
#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "phone/PhoneController.h"
#include "phone/views/CallActionSheet.h"
#include "phone/views/CallPanes.h"
#include "phone/views/DialPadView.h"
#include "phone/views/Keypad.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/Avatar.h"
#include "ui/AccentButton.h"

using namespace pemmo;
using namespace pemmo::test;
using namespace std::chrono_literals;

namespace {

JSONValue paneJson(const char* text) {
    return parseJSON(QByteArray(text)).value();
}

RecentCall recent(const char* number, const char* name = nullptr) {
    RecentCall call;
    call.number = QString::fromUtf8(number);
    if (name) call.name = QString::fromUtf8(name);
    return call;
}

// Numbers are formatted and dialed as from the United States.
struct UsLocale {
    UsLocale() : saved(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~UsLocale() { QLocale::setDefault(saved); }
    QLocale saved;
};

struct PanesFixture : WorkspaceFixture {
    PanesFixture() {
        languages = std::make_unique<LanguageService>(nullptr, *defaults);
        controller = std::make_unique<PhoneController>(*host, *auth, *languages, clock);
        engine().deliver = [this](const QVariantMap& m) { delivered.append(m); };
        engine().pageLoader = [] {};
        engine().receive(JSONValue(QStringLiteral("ready")));
        engine().receive(paneJson(R"({"type": "call_state", "state": "idle", "statusLoaded": true, "enabled": true,
                                  "canDial": true, "ringsForMe": true, "registered": true})"));
    }
    PhoneEngine& engine() { return controller->engine(); }
    // The commands the page received with `action`.
    QList<QVariantMap> commands(const QString& action) const {
        QList<QVariantMap> found;
        for (const QVariantMap& m : delivered) {
            if (m.value(QStringLiteral("type")) == QStringLiteral("phone_command") && m.value(QStringLiteral("action")) == action)
                found.append(m);
        }
        return found;
    }
    int requests(const char* pattern) { return dev->requestCount(QStringLiteral("GET"), QString::fromUtf8(pattern)); }

    UsLocale locale;
    ManualClock clock;
    std::unique_ptr<LanguageService> languages;
    std::unique_ptr<PhoneController> controller;
    QList<QVariantMap> delivered;
};

// The named child that would show with `root` (panes replace their rows; the old ones wait to
// be deleted, hidden).
template <typename T = QWidget>
T* shown(QWidget* root, const char* name) {
    for (T* child : root->findChildren<T*>(QString::fromUtf8(name)))
        if (child->isVisibleTo(root)) return child;
    return nullptr;
}

// Types `text` as the user would and lets the queued reformat settle.
void type(DialPadView& pad, PhoneController& controller, const QString& text) {
    pad.field()->setText(text);
    Q_EMIT pad.field()->textEdited(text);
    QCoreApplication::processEvents();
    (void)controller;
}

// Advances past a delay and waits for its requests to be answered.
void settle(PanesFixture& f, std::chrono::milliseconds delay, const std::function<bool()>& done) {
    f.clock.advance(delay);
    ASSERT_TRUE(waitUntil(done));
}

} // namespace

// ---- Decisions

TEST(DialPadDecisions, RecentChipsKeepTheFirstCallOfEachNumberUpToFour) {
    const QList<RecentCall> calls{recent("A", "first A"), recent("A"), recent("B"), recent("C"), recent("B"), recent("D"), recent("E")};
    QStringList numbers;
    for (const RecentCall& c : DialPadView::recentChipCalls(calls)) numbers << c.number;
    EXPECT_EQ(numbers, (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(DialPadView::recentChipCalls(calls).first().name, QStringLiteral("first A"));
    // Compared as received: another spelling of the same number is another chip.
    EXPECT_EQ(DialPadView::recentChipCalls({recent("+14155550100"), recent("(415) 555-0100")}).size(), 2);
}

TEST(DialPadDecisions, WaitingCallLabel) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"call": {"contact": {"name": "Dana"}, "toDisplay": "+1 (415) 555-0100"}})", QStringLiteral("Dana")},
        {R"({"call": {"contact": {}, "toDisplay": "+1 (415) 555-0100"}})", QStringLiteral("+1 (415) 555-0100")},
        {R"({"call": {"contact": {"name": ""}, "toDisplay": "+1 (415) 555-0100"}})", QStringLiteral("+1 (415) 555-0100")},
        {R"({"call": {"contact": {"name": 7}}})", std::nullopt},
        {R"({"call": "Dana"})", std::nullopt},
        {R"({})", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [pending, label] : cases) EXPECT_EQ(DialPadView::waitingCallLabel(paneJson(pending)), label) << pending;
}

TEST(DialPadDecisions, InternationalHintAndCallRule) {
    struct Hint {
        const char* draft;
        PhoneRegion region;
        bool shows;
    };
    const Hint hints[] = {
        {"020 7183 8750", QStringLiteral("GB"), true},  {"020 7183 8750", QStringLiteral("us"), false},
        {"415 555 0100", QStringLiteral("CA"), false},  {"415 555 0100", std::nullopt, true},
        {"+44 20 7183 8750", QStringLiteral("GB"), false}, {"0044 20 7183 8750", QStringLiteral("DE"), false},
        {"555 01", QStringLiteral("GB"), false}, // not dialable yet
        {"Dana", QStringLiteral("GB"), false},
    };
    for (const Hint& h : hints)
        EXPECT_EQ(DialPadView::showsInternationalHint(QString::fromUtf8(h.draft), h.region), h.shows) << h.draft;

    PhoneContact dnc;
    dnc.name = QStringLiteral("Alex");
    dnc.doNotCall = true;
    PhoneContact fine;
    fine.name = QStringLiteral("Kim");
    const QString number = QStringLiteral("(415) 555-0100");
    EXPECT_TRUE(DialPadView::canCall(number, true, std::nullopt));
    EXPECT_TRUE(DialPadView::canCall(number, true, fine));
    EXPECT_FALSE(DialPadView::canCall(number, true, dnc));
    EXPECT_FALSE(DialPadView::canCall(number, false, std::nullopt));
    EXPECT_FALSE(DialPadView::canCall(QStringLiteral("555-01"), true, std::nullopt));
    EXPECT_FALSE(DialPadView::canCall(QStringLiteral("Dana 4155550100"), true, std::nullopt));
}

TEST(CallPaneDecisions, HandOffShapes) {
    struct Case {
        const char* control;
        bool exists;
        const char* banner = "";
        bool buttons = false;
        bool complete = false;
    };
    const Case cases[] = {
        {R"({})", false},
        {R"("warm_transfer")", false},
        {R"({"kind": "warm_transfer", "state": "submitted"})", false}, // no operation
        {R"({"kind": 3, "operation_id": "op"})", false},
        {R"({"kind": "warm_transfer", "state": "canceled", "operation_id": "op"})", false},
        {R"({"kind": "voicemail_drop", "state": "needs_review", "operation_id": "op"})", true,
         "Playing your recording. The call will finish after the message."},
        {R"({"kind": "warm_transfer", "state": "needs_review", "operation_id": "op"})", true,
         "The provider could not confirm this action. Check the call before repeating it."},
        {R"({"kind": "warm_transfer", "state": "submitted", "operation_id": "op", "target_answered": "YES"})", true,
         "The contact is on hold while the transfer connects.", true, true},
        {R"({"kind": "warm_transfer", "state": "submitted", "operation_id": "op", "target_answered": 0})", true,
         "The contact is on hold while the transfer connects.", true, false},
        {R"({"kind": "cold_transfer", "state": "submitted", "operation_id": "op"})", true,
         "Transfer submitted. Waiting for the provider to confirm the result."},
        {R"({"kind": "warm_transfer", "state": 5, "operation_id": "op"})", true,
         "Transfer submitted. Waiting for the provider to confirm the result."},
    };
    for (const Case& c : cases) {
        const auto handOff = CallHandOff::read(paneJson(c.control));
        ASSERT_EQ(handOff.has_value(), c.exists) << c.control;
        if (!handOff) continue;
        EXPECT_EQ(handOff->bannerText(), QString::fromUtf8(c.banner)) << c.control;
        EXPECT_EQ(handOff->offersButtons(), c.buttons) << c.control;
        if (c.buttons) {
            EXPECT_EQ(handOff->canComplete(), c.complete) << c.control;
        }
    }
    // Every spelling of "target answered".
    const std::pair<const char*, bool> answered[] = {{"true", true},   {"1", true},      {"-2.5", true},    {"\"true\"", true},
                                                     {"\"Yes\"", true}, {"\"1\"", true},  {"false", false},  {"0", false},
                                                     {"\"no\"", false}, {"null", false},  {"\"\"", false}};
    for (const auto& [value, expected] : answered) {
        const QByteArray control = R"({"kind": "warm_transfer", "state": "submitted", "operation_id": "op", "target_answered": )" +
                                   QByteArray(value) + "}";
        EXPECT_EQ(CallHandOff::read(paneJson(control.constData()))->canComplete(), expected) << value;
    }
}

TEST(CallPaneDecisions, TonesParticipantsAndKeys) {
    QString tones;
    for (int i = 0; i < 30; ++i) tones = CallPane::tonesAfter(tones, QString::number(i % 10));
    EXPECT_EQ(tones, QStringLiteral("678901234567890123456789"));

    const std::tuple<const char*, const char*, bool> states[] = {
        {"in_progress", "On the call", true}, {"dialing", "Ringing…", true},  {"completed", "Left", false},
        {"busy", "Left", false},              {"no-answer", "Left", false},   {"no_answer", "Left", true},
        {"failed", "Left", false},            {"canceled", "Left", false},    {"on_hold", "Left", true},
    };
    for (const auto& [status, label, hangUp] : states) {
        EXPECT_EQ(ParticipantsList::stateText(QString::fromUtf8(status)), QString::fromUtf8(label)) << status;
        EXPECT_EQ(ParticipantsList::hasHangUp(QString::fromUtf8(status)), hangUp) << status;
    }

    using K = CallPane::KeyPress;
    const auto press = [](bool window, bool text, Qt::KeyboardModifiers mods, const char* key, const char* state) {
        return K{window, text, mods, QString::fromUtf8(key), QString::fromUtf8(state)};
    };
    const std::pair<K, bool> keys[] = {
        {press(true, false, Qt::NoModifier, "5", "in_call"), true},
        {press(true, false, Qt::ShiftModifier, "#", "in_call"), true},
        {press(true, false, Qt::KeypadModifier, "*", "in_call"), true},
        {press(true, false, Qt::ControlModifier, "1", "in_call"), false},
        {press(true, false, Qt::AltModifier, "1", "in_call"), false},
        {press(true, false, Qt::MetaModifier, "1", "in_call"), false},
        {press(false, false, Qt::NoModifier, "1", "in_call"), false}, // another window
        {press(true, true, Qt::NoModifier, "5", "in_call"), false},   // typing notes
        {press(true, false, Qt::NoModifier, "5", "ringing"), false},
        {press(true, false, Qt::NoModifier, "a", "in_call"), false},
        {press(true, false, Qt::NoModifier, "12", "in_call"), false},
    };
    for (const auto& [k, taken] : keys) EXPECT_EQ(CallPane::takesTone(k), taken) << k.text.toStdString() << " " << k.state.toStdString();
}

TEST(CallActionSheetDecisions, OnlyDialableNumbersGoOut) {
    const std::pair<const char*, bool> cases[] = {
        {"+1 415 555 0100", true}, {"  (415) 555-0100\t", true}, {"4155550100", true},
        {"", false},               {"   ", false},               {"ext. 12", false},
        {"Dana Reyes", false},     {"555-01", false},           {"+1234567", false},
    };
    for (const auto& [typed, ok] : cases) EXPECT_EQ(CallActionSheet::acceptsNumber(QString::fromUtf8(typed)), ok) << typed;
}

// ---- Keypad

TEST(Keypad, TapsLongPressAndRelease) {
    ManualClock clock;
    QStringList typed;
    Keypad pad([&](const QString& k) { typed << k; }, [&] { typed << QStringLiteral("+"); }, false, clock);
    pad.resize(300, 240);
    pad.show();
    KeypadKey* zero = pad.key(QStringLiteral("0"));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->accessibleName(), QStringLiteral("Key 0"));
    const QPoint c = zero->rect().center();
    const auto mouse = [&](QEvent::Type t, QPoint at) {
        QMouseEvent e(t, at, zero->mapToGlobal(at), Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(zero, &e);
    };
    // A short click types on release.
    mouse(QEvent::MouseButtonPress, c);
    EXPECT_TRUE(typed.isEmpty());
    mouse(QEvent::MouseButtonRelease, c);
    EXPECT_EQ(typed, QStringList{"0"});
    // Held 0.45 s: "+" at once, nothing on release, even far outside the key.
    typed.clear();
    mouse(QEvent::MouseButtonPress, c);
    clock.advance(449ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(typed.isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !typed.isEmpty(); }));
    mouse(QEvent::MouseButtonRelease, c + QPoint(500, 500));
    EXPECT_EQ(typed, QStringList{"+"});
    // Moving more than 10 px cancels the long press: the release types "0".
    typed.clear();
    mouse(QEvent::MouseButtonPress, c);
    mouse(QEvent::MouseMove, c + QPoint(11, 0));
    clock.advance(1s);
    QCoreApplication::processEvents();
    mouse(QEvent::MouseButtonRelease, c + QPoint(11, 0));
    EXPECT_EQ(typed, QStringList{"0"});

    // Without a long-press action (the call pane's keypad) holding 0 types "0" on release.
    QStringList tones;
    Keypad compact([&](const QString& k) { tones << k; }, nullptr, true, clock);
    KeypadKey* z = compact.key(QStringLiteral("0"));
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(z, &down);
    clock.advance(2s);
    QCoreApplication::processEvents();
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(z, &up);
    EXPECT_EQ(tones, QStringList{"0"});
}

TEST(RecentCallsList, EightRowsAndDisabledCallBacks) {
    QList<RecentCall> calls;
    for (int i = 0; i < 12; ++i) calls << recent("+14155550100", "Dana");
    calls[0].status = QStringLiteral("missed");
    int called = 0;
    RecentCallsList list(calls, false, [&](const RecentCall&) { ++called; }, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(list.rowCount(), 8);
    EXPECT_EQ(list.findChildren<QWidget*>(QStringLiteral("divider")).size(), 7);
    for (QWidget* button : list.findChildren<QWidget*>(QStringLiteral("callBack"))) EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(RecentCallsList::symbol(RecentCall::Kind::missed), QStringLiteral("phone.badge.waveform"));

    RecentCall call = recent("+1");
    call.durationSeconds = 0;
    EXPECT_EQ(RecentCallsList::detailText(call, QDateTime::currentDateTimeUtc()), QStringLiteral("Outbound"));
    call.status = QStringLiteral("voicemail");
    call.durationSeconds = 65;
    EXPECT_EQ(RecentCallsList::detailText(call, QDateTime::currentDateTimeUtc()), QStringLiteral("Voicemail · 1:05"));
}

// ---- The dial pad against the development service

TEST(DialPadView, NumberReformatsThenLooksUpAfterTheWait) {
    PanesFixture f;
    DialPadView pad(*f.controller);
    type(pad, *f.controller, QStringLiteral("4155550100"));
    ASSERT_TRUE(waitUntil([&] { return f.controller->draft() == QStringLiteral("(415) 555-0100"); }));
    EXPECT_EQ(pad.field()->text(), QStringLiteral("(415) 555-0100"));
    EXPECT_TRUE(pad.lookingUp());
    ASSERT_NE(shown<QLabel>(&pad, "checking"), nullptr);
    // Nothing is asked before 250 ms have passed without a change.
    f.clock.advance(249ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.requests("/telephony/lookup"), 0);
    settle(f, 1ms, [&] { return !pad.lookingUp(); });
    EXPECT_EQ(f.dev->request(QStringLiteral("GET"), QStringLiteral("/telephony/lookup"))->queryItem(QStringLiteral("phone")),
              QStringLiteral("+14155550100"));
    // One owner becomes the contact; the service's line and why it was chosen.
    ASSERT_TRUE(pad.contact());
    EXPECT_EQ(pad.contact()->name, QStringLiteral("Dana Reyes"));
    EXPECT_EQ(pad.callButton()->title(), QStringLiteral("Call Dana Reyes"));
    EXPECT_TRUE(pad.callButton()->isEnabled());
    EXPECT_EQ(pad.callerIdMenuTitle(), QStringLiteral("From +1 (415) 555-0123 · Local number"));
    EXPECT_FALSE(shown<QLabel>(&pad, "contactLocalTime")->text().isEmpty());

    // Picking a line, then changing a digit, clears the pick.
    pad.pickLine(QStringLiteral("line-2"));
    EXPECT_EQ(pad.callerIdMenuTitle(), QStringLiteral("From +1 (212) 555-0111 · your pick"));
    pad.deleteLastDigit();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller->draft(), QStringLiteral("(415) 555-010"));
    EXPECT_FALSE(pad.contact()); // the delete button drops a picked contact
    pad.keyPressed(QStringLiteral("1"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(pad.callerIdPick());
}

TEST(DialPadView, LookupStatesAndErrors) {
    PanesFixture f;
    DialPadView pad(*f.controller);
    // Three contacts share the number: they are listed, none is chosen.
    type(pad, *f.controller, QStringLiteral("(415) 555-0142"));
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    EXPECT_EQ(pad.owners().size(), 3);
    EXPECT_FALSE(pad.contact());
    ASSERT_NE(shown<QWidget>(&pad, "owners"), nullptr);
    // The do-not-call owner can be picked, and then nothing dials, not even Return.
    pad.pickOwner(pad.owners().at(2));
    EXPECT_FALSE(pad.callButton()->isEnabled());
    pad.submitField();
    EXPECT_FALSE(f.engine().pendingDial());
    EXPECT_TRUE(f.delivered.isEmpty());
    pad.switchContact();
    EXPECT_FALSE(pad.contact());

    // An account's main line.
    type(pad, *f.controller, QStringLiteral("(212) 555-0199"));
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    ASSERT_TRUE(pad.ownerAccount());
    EXPECT_EQ(pad.ownerAccount()->name, QStringLiteral("Acme Corp"));
    EXPECT_NE(shown<QWidget>(&pad, "mainLine"), nullptr);

    // Unknown number: not in the CRM.
    type(pad, *f.controller, QStringLiteral("(312) 555-0123"));
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    EXPECT_NE(shown<QLabel>(&pad, "notInCrm"), nullptr);

    // Both requests fail: the CRM text replaces "not in CRM"; the line error keeps the last answer.
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/telephony/lookup"), dev::Fault::status(500));
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/telephony/caller-id"), dev::Fault::status(500));
    type(pad, *f.controller, QStringLiteral("(312) 555-0124"));
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    EXPECT_EQ(pad.lookupError(), QStringLiteral("Couldn’t check your CRM. You can still call this number."));
    EXPECT_EQ(pad.callerIdError(), QStringLiteral("Couldn’t check the outgoing line. Pemmo will select it when you call."));
    EXPECT_EQ(shown<QLabel>(&pad, "notInCrm"), nullptr);
    EXPECT_TRUE(pad.callButton()->isEnabled()); // calling stays possible

    // The same number again (Retry): the line from before stays with the refresh text.
    pad.retrySearch();
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    EXPECT_FALSE(pad.lookupError());
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/telephony/caller-id"), dev::Fault::status(500));
    pad.retrySearch();
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    EXPECT_EQ(pad.callerIdError(), QStringLiteral("Couldn’t refresh the outgoing line. Showing the last result."));
    EXPECT_TRUE(pad.callerId().line);
}

TEST(DialPadView, LateAnswersAreDropped) {
    PanesFixture f;
    DialPadView pad(*f.controller);
    const int held = f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/telephony/lookup"), dev::Fault::hold());
    type(pad, *f.controller, QStringLiteral("(415) 555-0100"));
    f.clock.advance(250ms);
    ASSERT_TRUE(waitUntil([&] { return f.dev->heldReplies(held) == 1; }));
    // The draft changes while the answer is held: Dana's answer, let go then, must not be applied.
    type(pad, *f.controller, QStringLiteral("(312) 555-0123"));
    ASSERT_TRUE(waitUntil([&] { return f.requests("/telephony/caller-id") == 1; }));
    f.dev->release(held);
    roundTrip(f.auth->api());
    EXPECT_FALSE(pad.contact());
    EXPECT_TRUE(pad.lookingUp()); // the new draft's lookup has not run yet
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    EXPECT_FALSE(pad.contact());
    EXPECT_TRUE(pad.owners().isEmpty());
}

TEST(DialPadView, NameSearchAndReturn) {
    PanesFixture f;
    DialPadView pad(*f.controller);
    type(pad, *f.controller, QStringLiteral("d"));
    EXPECT_FALSE(pad.searching()); // one character does not search
    type(pad, *f.controller, QStringLiteral("da"));
    EXPECT_TRUE(pad.searching());
    f.clock.advance(219ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.requests("/crm-contacts"), 0);
    settle(f, 1ms, [&] { return !pad.searching(); });
    EXPECT_EQ(f.dev->request(QStringLiteral("GET"), QStringLiteral("/crm-contacts"))->queryItem(QStringLiteral("limit")), "6");
    ASSERT_EQ(pad.matches().size(), 1);
    // The same query with a trailing space keeps the matches while it searches again.
    type(pad, *f.controller, QStringLiteral("da "));
    EXPECT_EQ(pad.matches().size(), 1);
    settle(f, 220ms, [&] { return !pad.searching(); });

    // Return with a name picks the first match: its number, the contact kept, the lookup started.
    pad.submitField();
    ASSERT_TRUE(waitUntil([&] { return f.controller->draft() == QStringLiteral("+1 (415) 555-0100"); }))
        << f.controller->draft().toStdString();
    EXPECT_EQ(pad.contact()->name, QStringLiteral("Dana Reyes"));
    EXPECT_TRUE(pad.matches().isEmpty());
    EXPECT_EQ(pad.searchedQuery(), QString());

    // A failed search says so; no match says that.
    type(pad, *f.controller, QStringLiteral("zz"));
    settle(f, 220ms, [&] { return !pad.searching(); });
    EXPECT_NE(shown<QLabel>(&pad, "noMatch"), nullptr);
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/crm-contacts"), dev::Fault::status(500));
    type(pad, *f.controller, QStringLiteral("zy"));
    settle(f, 220ms, [&] { return !pad.searching(); });
    EXPECT_EQ(pad.searchError(), QStringLiteral("Couldn’t search your contacts."));
    // Return with a name and no match does nothing.
    pad.submitField();
    EXPECT_FALSE(f.engine().pendingDial());
}

TEST(DialPadView, DialIntents) {
    PanesFixture f;
    DialPadView pad(*f.controller);
    const auto lastDial = [&] {
        for (auto it = f.delivered.rbegin(); it != f.delivered.rend(); ++it)
            if (it->value(QStringLiteral("type")) == QStringLiteral("dial")) return *it;
        return QVariantMap();
    };
    // With a picked line: the line goes out, then the pad is ready for the next call.
    type(pad, *f.controller, QStringLiteral("(415) 555-0100"));
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    pad.pickLine(QStringLiteral("line-2"));
    pad.submitField();
    QVariantMap dial = lastDial();
    EXPECT_EQ(dial.value(QStringLiteral("to")).toString(), QStringLiteral("+14155550100"));
    EXPECT_EQ(dial.value(QStringLiteral("intent")).toString(), QStringLiteral("dial_pad"));
    EXPECT_EQ(dial.value(QStringLiteral("toDisplay")).toString(), QStringLiteral("(415) 555-0100"));
    EXPECT_EQ(dial.value(QStringLiteral("callerIdPhoneNumberId")).toString(), QStringLiteral("line-2"));
    EXPECT_EQ(dial.value(QStringLiteral("contact_id")).toString(), QStringLiteral("contact-dana"));
    EXPECT_EQ(dial.value(QStringLiteral("accountId")).toString(), QStringLiteral("account-northwind"));
    EXPECT_EQ(dial.value(QStringLiteral("name")).toString(), QStringLiteral("Dana Reyes"));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller->draft(), QString());
    EXPECT_FALSE(pad.contact());
    EXPECT_FALSE(pad.callerIdPick());

    // Without a contact but with a known account: only "accountId".
    f.delivered.clear();
    type(pad, *f.controller, QStringLiteral("(212) 555-0199"));
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    pad.dialFromField();
    dial = lastDial();
    EXPECT_EQ(dial.value(QStringLiteral("accountId")).toString(), QStringLiteral("account-acme"));
    EXPECT_FALSE(dial.contains(QStringLiteral("contact")));
    EXPECT_FALSE(dial.contains(QStringLiteral("contact_id")));

    // A recent call with a CRM contact carries it; one without does not.
    f.delivered.clear();
    RecentCall withContact = recent("+14155550142", "Jordan Lee");
    withContact.contactId = QStringLiteral("contact-jordan");
    pad.dialRecent(withContact);
    EXPECT_EQ(lastDial().value(QStringLiteral("contact_id")).toString(), QStringLiteral("contact-jordan"));
    EXPECT_EQ(lastDial().value(QStringLiteral("contact")).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Jordan Lee"));
    pad.dialRecent(recent("+13125550123"));
    EXPECT_FALSE(lastDial().contains(QStringLiteral("contact_id")));
    EXPECT_EQ(lastDial().value(QStringLiteral("toDisplay")).toString(), QStringLiteral("+1 (312) 555-0123"));
}

TEST(DialPadView, HandedOverContextNeverReplacesTheUsersChoice) {
    PanesFixture f;
    DialPadView pad(*f.controller);
    // A link names contact A (Jordan) for the shared number; the user picks Kim instead.
    f.controller->open(QStringLiteral("+14155550142"), QStringLiteral("Jordan"),
                       QVariantMap{{QStringLiteral("contact_id"), QStringLiteral("contact-jordan")},
                                   {QStringLiteral("accountId"), QStringLiteral("account-other")},
                                   {QStringLiteral("contact"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Jordan Lee")}}},
                                   {QStringLiteral("request_id"), QStringLiteral("link-1")},
                                   {QStringLiteral("sequence_id"), QStringLiteral("seq-9")}});
    QCoreApplication::processEvents();
    settle(f, 250ms, [&] { return !pad.lookingUp(); });
    ASSERT_EQ(pad.owners().size(), 3);
    pad.pickOwner(pad.owners().at(1));
    pad.dialFromField();
    QVariantMap dial;
    for (const QVariantMap& m : f.delivered)
        if (m.value(QStringLiteral("type")) == QStringLiteral("dial")) dial = m;
    EXPECT_EQ(dial.value(QStringLiteral("contact_id")).toString(), QStringLiteral("contact-kim"));
    EXPECT_EQ(dial.value(QStringLiteral("contact")).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Kim Tran"));
    EXPECT_FALSE(dial.value(QStringLiteral("accountId")).isValid() && !dial.value(QStringLiteral("accountId")).isNull());
    // Everything else of the link still goes along.
    EXPECT_EQ(dial.value(QStringLiteral("request_id")).toString(), QStringLiteral("link-1"));
    EXPECT_EQ(dial.value(QStringLiteral("sequence_id")).toString(), QStringLiteral("seq-9"));
    EXPECT_TRUE(f.controller->draftContext.isEmpty());
}

TEST(DialPadView, RecentCalls) {
    PanesFixture f;
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/telephony/calls"), dev::Fault::status(500));
    DialPadView pad(*f.controller);
    pad.loadRecent();
    pad.loadRecent(); // dropped while one runs
    ASSERT_TRUE(waitUntil([&] { return !pad.loadingRecent(); }));
    EXPECT_EQ(f.requests("/telephony/calls"), 1);
    EXPECT_EQ(pad.recentError(), QStringLiteral("Couldn’t load recent calls."));
    EXPECT_FALSE(pad.recent());
    pad.loadRecent();
    ASSERT_TRUE(waitUntil([&] { return !pad.loadingRecent(); }));
    ASSERT_TRUE(pad.recent());
    EXPECT_EQ(pad.recent()->size(), 12);
    EXPECT_EQ(f.dev->request(QStringLiteral("GET"), QStringLiteral("/telephony/calls"), 2)->queryItem(QStringLiteral("limit")), "10");
    RecentCallsList* list = nullptr;
    for (RecentCallsList* l : pad.findChildren<RecentCallsList*>())
        if (l->isVisibleTo(&pad)) list = l;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 8);
    int chips = 0;
    for (QWidget* chip : pad.findChildren<QWidget*>(QStringLiteral("recentChip"))) chips += chip->isVisibleTo(&pad) ? 1 : 0;
    EXPECT_EQ(chips, 4);
    // A failed refresh keeps the list under the refresh text.
    f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/telephony/calls"), dev::Fault::status(500));
    pad.loadRecent();
    ASSERT_TRUE(waitUntil([&] { return !pad.loadingRecent(); }));
    EXPECT_EQ(pad.recentError(), QStringLiteral("Couldn’t refresh recent calls. Showing the last list."));
    EXPECT_EQ(pad.recent()->size(), 12);
    // A call that ends reloads the list.
    f.engine().receive(paneJson(R"({"type": "call_state", "state": "in_call", "canDial": true, "call": {"callId": "c", "to": "+1"}})"));
    f.engine().receive(paneJson(R"({"type": "call_state", "state": "idle", "statusLoaded": true, "enabled": true, "canDial": true})"));
    ASSERT_TRUE(waitUntil([&] { return f.requests("/telephony/calls") == 4 && !pad.loadingRecent(); }));
    EXPECT_FALSE(pad.recentError());
    // A chip with a CRM contact names the button.
    type(pad, *f.controller, QString());
    pad.pickRecent(pad.recent()->first());
    QCoreApplication::processEvents();
    EXPECT_EQ(pad.callButton()->title(), QStringLiteral("Call Dana Reyes"));
}

// ---- Incoming call and call pane

TEST(IncomingView, AnswersOnceAndDeclines) {
    PanesFixture f;
    f.engine().deliver = [&](const QVariantMap& m) { f.delivered.append(m); }; // unanswered requests
    PhoneCall call;
    call.callId = QStringLiteral("in-1");
    call.to = QStringLiteral("+14155550100");
    call.fromNumber = QStringLiteral("+14155550123");
    IncomingView view(call, f.controller.get());
    // "INCOMING CALL" with its symbol stands above the avatar, tracked by a pixel.
    view.resize(440, 560);
    view.show();
    QWidget* heading = view.findChild<QWidget*>(QStringLiteral("incomingHeading"));
    ASSERT_NE(heading, nullptr);
    QLabel* headingText = heading->findChild<QLabel*>();
    ASSERT_NE(headingText, nullptr);
    EXPECT_EQ(headingText->text(), QStringLiteral("INCOMING CALL"));
    EXPECT_EQ(headingText->font().letterSpacing(), 1);
    const QRect headingRect(heading->mapTo(&view, QPoint()), heading->size());
    const Avatar* avatar = view.findChild<Avatar*>();
    ASSERT_NE(avatar, nullptr);
    const QRect avatarRect(avatar->mapTo(&view, QPoint()), avatar->size());
    EXPECT_TRUE(heading->isVisible());
    EXPECT_LT(headingRect.bottom(), avatarRect.top());
    EXPECT_NEAR(headingRect.center().x(), avatarRect.center().x(), 1);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("calledLine"))->text(), QStringLiteral("Calling +1 (415) 555-0123"));
    EXPECT_EQ(view.hintText(), QStringLiteral("Click Answer or Decline")); // not the key window
    view.answer();
    view.answer();
    EXPECT_TRUE(view.answering());
    EXPECT_EQ(f.commands(QStringLiteral("accept")).size(), 1);
    view.decline(); // still works while answering
    EXPECT_EQ(f.commands(QStringLiteral("decline")).size(), 1);
    f.clock.advance(40s); // no answer: the button comes back
    ASSERT_TRUE(waitUntil([&] { return !view.answering(); }));
    call.lineName = QStringLiteral("Main line");
    view.setCall(call);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("calledLine"))->text(), QStringLiteral("Calling +1 (415) 555-0123 · Main line"));
}

TEST(CallPane, NotesSeedSendAndStayWithTheirCall) {
    PanesFixture f;
    const auto inCall = [&](const char* id, const char* notes) {
        const QByteArray frame = QByteArray(R"({"type": "call_state", "state": "in_call", "notes": ")") + notes +
                                 R"(", "call": {"callId": ")" + id + R"(", "to": "+1"}})";
        f.engine().receive(paneJson(frame.constData()));
        return f.engine().snapshot();
    };
    CallPane pane(inCall("a", "From the page"), f.controller.get());
    EXPECT_EQ(pane.notes(), QStringLiteral("From the page"));
    EXPECT_TRUE(f.commands(QStringLiteral("notes")).isEmpty());
    // Typed notes reach the controller at once and the page 350 ms after the last edit.
    pane.notesEditor()->editor()->setPlainText(QStringLiteral("Budget"));
    EXPECT_EQ(f.controller->callNotes().text, QStringLiteral("Budget"));
    f.clock.advance(349ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.commands(QStringLiteral("notes")).isEmpty());
    f.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return f.commands(QStringLiteral("notes")).size() == 1; }));
    EXPECT_EQ(f.commands(QStringLiteral("notes")).at(0).value(QStringLiteral("value")).toString(), QStringLiteral("Budget"));
    // Restored to the page's notes within the delay: nothing is sent.
    pane.notesEditor()->editor()->setPlainText(QStringLiteral("Budget Q3"));
    pane.notesEditor()->editor()->setPlainText(QStringLiteral("From the page"));
    f.clock.advance(400ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.commands(QStringLiteral("notes")).size(), 1);
    // Typed for call a, but the engine moved on to call b: dropped.
    pane.notesEditor()->editor()->setPlainText(QStringLiteral("For a"));
    inCall("b", "");
    f.clock.advance(350ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.commands(QStringLiteral("notes")).size(), 1);
    // The pane follows to call b: its notes are b's; the tones stay.
    pane.appendTone(QStringLiteral("5"));
    pane.setSnapshot(inCall("b", "b notes"));
    EXPECT_EQ(pane.notes(), QStringLiteral("b notes"));
    EXPECT_EQ(pane.tones(), QStringLiteral("5"));
    // Leaving sends what is still unsent at once.
    pane.notesEditor()->editor()->setPlainText(QStringLiteral("b notes, more"));
    pane.onLeave();
    ASSERT_EQ(f.commands(QStringLiteral("notes")).size(), 2);
    EXPECT_EQ(f.commands(QStringLiteral("notes")).last().value(QStringLiteral("value")).toString(), QStringLiteral("b notes, more"));
    f.clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.commands(QStringLiteral("notes")).size(), 2);
}

TEST(CallPane, TonesAndSections) {
    PanesFixture f;
    f.engine().receive(paneJson(R"({"type": "call_state", "state": "in_call", "call": {"callId": "a", "to": "+1",
        "consentAnnouncement": "", "script": "Ask about budget", "contact": {"name": "Dana", "company": "Northwind"},
        "activeControl": {"kind": "warm_transfer", "state": "submitted", "operation_id": "op-1", "target_answered": true}},
        "participants": [{"id": "p1", "to": "+14155550100", "status": "in_progress"}], "controlBusy": "participant"})"));
    CallPane pane(f.engine().snapshot(), f.controller.get());
    EXPECT_EQ(shown<QLabel>(&pane, "consent"), nullptr); // connected
    EXPECT_NE(shown<QWidget>(&pane, "guide"), nullptr);
    EXPECT_NE(shown<QWidget>(&pane, "company"), nullptr);
    EXPECT_TRUE(shown<AccentButton>(&pane, "completeHandoff")->isEnabled());
    EXPECT_FALSE(shown<QWidget>(&pane, "hangUpParticipant")->isEnabled()); // busy
    for (int i = 0; i < 30; ++i) pane.appendTone(QString::number(i % 10));
    EXPECT_EQ(pane.tones().size(), 24);
    EXPECT_EQ(f.commands(QStringLiteral("digits")).size(), 30);

    // Complete handoff goes to the service with the operation.
    pane.completeHandoff();
    ASSERT_TRUE(waitUntil([&] { return f.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}")) == 1; }));
    const QByteArray body = f.dev->request(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"))->body;
    EXPECT_TRUE(body.contains("\"operation_id\":\"op-1\"")) << body.constData();
    EXPECT_TRUE(body.contains("\"action\":\"complete\"")) << body.constData();

    // Before connecting: the consent line (even empty), a disabled keypad.
    f.engine().receive(paneJson(R"({"type": "call_state", "state": "connecting", "errorMessage": "Weak network",
        "call": {"callId": "a", "to": "+1", "consentAnnouncement": ""}})"));
    pane.setSnapshot(f.engine().snapshot());
    pane.setShowKeypad(true);
    EXPECT_EQ(shown<QLabel>(&pane, "consent")->text(), QStringLiteral("They will hear: “”"));
    EXPECT_NE(shown<QWidget>(&pane, "connectionError"), nullptr);
    Keypad* keypad = nullptr;
    for (Keypad* k : pane.findChildren<Keypad*>())
        if (k->isVisibleTo(&pane)) keypad = k;
    ASSERT_NE(keypad, nullptr);
    EXPECT_FALSE(keypad->isEnabled());
    pane.setShowKeypad(false);
}

// The microphone picker shows the device the engine uses: a choice is sent, and shows only once
// the engine's snapshot reports it.
TEST(CallPane, DevicePickersShowWhatTheEngineConfirmed) {
    PanesFixture f;
    const auto state = [&](const char* selected) {
        const QByteArray frame = QByteArray(R"({"type": "call_state", "state": "in_call", "call": {"callId": "a", "to": "+1"},
            "mics": [{"id": "desk", "label": "Desk mic"}, {"id": "head", "label": "Headset"}], "selectedMic": ")") +
                                 selected + R"("})";
        f.engine().receive(paneJson(frame.constData()));
        return f.engine().snapshot();
    };
    CallPane pane(state("desk"), f.controller.get());
    pane.setShowAudio(true);
    const auto picker = [&] { return shown<QComboBox>(&pane, "setMic"); };
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->currentText(), QStringLiteral("Desk mic"));
    picker()->setCurrentIndex(picker()->findData(QStringLiteral("head")));
    Q_EMIT picker()->activated(picker()->currentIndex());
    ASSERT_TRUE(waitUntil([&] { return f.commands(QStringLiteral("setMic")).size() == 1; }));
    EXPECT_EQ(f.commands(QStringLiteral("setMic")).at(0).value(QStringLiteral("value")).toString(), QStringLiteral("head"));
    EXPECT_EQ(picker()->currentText(), QStringLiteral("Desk mic")) << "the choice showed before the engine took it";
    pane.setSnapshot(state("head"));
    EXPECT_EQ(picker()->currentText(), QStringLiteral("Headset"));
}

// ---- Action sheet

TEST(CallActionSheet, TransferVoicemailAndAddPerson) {
    PanesFixture f;
    f.engine().receive(paneJson(R"({"type": "call_state", "state": "in_call", "call": {"callId": "call-9", "to": "+1", "bridgeMode": "conference"}})"));
    int closed = 0;
    {
        CallActionSheet sheet(CallActionSheet::Kind::transfer, f.controller.get(), [&] { ++closed; });
        EXPECT_TRUE(sheet.loadingOptions);
        ASSERT_TRUE(waitUntil([&] { return sheet.optionsLoaded; }));
        EXPECT_EQ(sheet.teammates.size(), 1);
        EXPECT_TRUE(sheet.isConference());
        EXPECT_FALSE(sheet.transferEnabled());
        sheet.target = QStringLiteral("ext. 12");
        EXPECT_FALSE(sheet.transferEnabled());
        sheet.target = QStringLiteral("  (415) 555-0100 ");
        sheet.mode = QStringLiteral("warm");
        sheet.submitTransfer();
        sheet.submitTransfer(); // one request
        EXPECT_TRUE(sheet.busy);
        ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
        const auto posts = f.dev->requests(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"));
        ASSERT_EQ(posts.size(), 1);
        const JSONValue body = parseJSON(posts[0].body).value();
        EXPECT_EQ(body["to"].stringValue(), QStringLiteral("+14155550100"));
        EXPECT_EQ(body["mode"].stringValue(), QStringLiteral("warm"));
        EXPECT_FALSE(body.contains(QStringLiteral("user_id")));
    }
    {
        // A failed load offers Retry; a teammate transfer sends "user_id".
        f.dev->injectFault(QStringLiteral("GET"), QStringLiteral("/workspaces/{id}/members"), dev::Fault::status(500));
        CallActionSheet sheet(CallActionSheet::Kind::transfer, f.controller.get(), [&] { ++closed; });
        ASSERT_TRUE(waitUntil([&] { return !sheet.loadingOptions; }));
        EXPECT_EQ(sheet.optionsError, QStringLiteral("Couldn’t load these options. Try again."));
        sheet.loadOptions();
        ASSERT_TRUE(waitUntil([&] { return sheet.optionsLoaded; }));
        sheet.targetKind = QStringLiteral("teammate");
        EXPECT_FALSE(sheet.transferEnabled());
        sheet.teammate = QStringLiteral("user-sam");
        f.dev->injectFault(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"),
                           dev::Fault::status(409, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Call already ended")}}));
        sheet.submitTransfer();
        ASSERT_TRUE(waitUntil([&] { return !sheet.busy; }));
        EXPECT_TRUE(sheet.error.has_value());
        EXPECT_EQ(closed, 1); // the form stays
    }
    {
        CallActionSheet sheet(CallActionSheet::Kind::voicemail, f.controller.get(), [&] { ++closed; });
        ASSERT_TRUE(waitUntil([&] { return sheet.optionsLoaded; }));
        EXPECT_EQ(sheet.templateId, QStringLiteral("vm-1"));
        EXPECT_FALSE(sheet.dropEnabled());
        sheet.greetingFinished = true;
        sheet.dropRecording();
        ASSERT_TRUE(waitUntil([&] { return closed == 2; }));
        const auto post = f.dev->request(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}"),
                                         f.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/telephony/advanced/calls/{call}/{action}")));
        EXPECT_EQ(post->param(QStringLiteral("action")), QStringLiteral("voicemail-drop"));
        EXPECT_EQ(parseJSON(post->body).value()["greeting_finished"].asBool(), true);
    }
    {
        // Adding a person: refused by the engine keeps the number; accepted closes.
        f.engine().deliver = [&](const QVariantMap& m) {
            f.delivered.append(m);
            if (m.value(QStringLiteral("action")) != QStringLiteral("addParticipant")) return;
            const bool ok = !m.value(QStringLiteral("value")).toString().endsWith(QStringLiteral("0000"));
            JSONObject result{{QStringLiteral("type"), QStringLiteral("command_result")},
                              {QStringLiteral("request_id"), m.value(QStringLiteral("request_id")).toString()},
                              {QStringLiteral("ok"), ok}};
            f.engine().receive(JSONValue(result));
        };
        CallActionSheet sheet(CallActionSheet::Kind::people, f.controller.get(), [&] { ++closed; });
        EXPECT_FALSE(sheet.loadingOptions);
        sheet.person = QStringLiteral("(415) 555-0000");
        sheet.addPerson();
        ASSERT_TRUE(waitUntil([&] { return !sheet.busy; }));
        EXPECT_EQ(sheet.error, QStringLiteral("That call action did not go through"));
        EXPECT_EQ(sheet.person, QStringLiteral("(415) 555-0000"));
        sheet.person = QStringLiteral("4155550101");
        sheet.addPerson();
        ASSERT_TRUE(waitUntil([&] { return closed == 3; }));
        EXPECT_EQ(f.commands(QStringLiteral("addParticipant")).last().value(QStringLiteral("value")).toString(), QStringLiteral("+14155550101"));
        EXPECT_TRUE(sheet.person.isEmpty());
    }
}

TEST(CallPane, KeyFilterTakesTonesOnlyInThePhoneWindow) {
    PanesFixture f;
    f.engine().receive(paneJson(R"({"type": "call_state", "state": "in_call", "call": {"callId": "a", "to": "+1"}})"));
    QWidget phoneWindow;
    phoneWindow.setObjectName(QStringLiteral("PemmoPhoneNative"));
    auto* pane = new CallPane(f.engine().snapshot(), f.controller.get(), &phoneWindow);
    QWidget otherWindow;
    const auto press = [](QWidget* target, Qt::Key key, const char* text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods, QString::fromUtf8(text));
        return QCoreApplication::sendEvent(target, &event) && event.isAccepted();
    };
    press(pane, Qt::Key_5, "5");
    EXPECT_TRUE(f.commands(QStringLiteral("digits")).isEmpty()); // no keypad, no filter
    pane->setShowKeypad(true);
    press(pane, Qt::Key_5, "5");
    press(pane, Qt::Key_NumberSign, "#", Qt::ShiftModifier);
    press(pane, Qt::Key_1, "1", Qt::ControlModifier);
    press(&otherWindow, Qt::Key_2, "2");
    ASSERT_EQ(f.commands(QStringLiteral("digits")).size(), 2);
    EXPECT_EQ(pane->tones(), QStringLiteral("5#"));
    // Hiding the keypad removes the filter.
    pane->setShowKeypad(false);
    press(pane, Qt::Key_7, "7");
    EXPECT_EQ(f.commands(QStringLiteral("digits")).size(), 2);
}
