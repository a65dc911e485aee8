// The reading scroll with a real conversation thread on the development service's context chat,
// the settle decisions as a table, the starter rows and chips, and the persona menu items.
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QPushButton>
#include <QApplication>
#include <QAccessible>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "assistant/ThreadTestSupport.h"
#include "assistant/views/OruPersonaMenuItems.h"
#include "assistant/views/OruReadingScroll.h"
#include "assistant/views/OruStarterRows.h"
#include "support/LiveAppearance.h"
#include "ui/PemmoButton.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Scroll = OruReadingScroll::SettleScroll;

OruMessage message(const QString& role, const QString& text) {
    OruMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

TEST(ReadingScroll, SettleTable) {
    const OruMessage user = message(QStringLiteral("user"), QStringLiteral("q"));
    const OruMessage answer = message(QStringLiteral("assistant"), QStringLiteral("a"));
    const QUuid other = QUuid::createUuid();
    using Step = OruReadingScroll::SettleStep;
    struct Row {
        const char* what;
        bool primed;
        std::optional<QUuid> anchor;
        bool among;
        const OruMessage* last;
        Step step;
    };
    const QList<Row> rows{
        // The first run only opens at the end, even on a user message, and sets no anchor.
        {"first run", false, std::nullopt, false, &user, {Scroll::endNow, true, std::nullopt}},
        {"cleared", true, other, true, nullptr, {Scroll::none, false, std::optional<QUuid>()}},
        {"answer under its anchor", true, other, true, &answer, {}},
        {"answer, anchor gone", true, other, false, &answer, {Scroll::endAfterWait, false, std::optional<QUuid>()}},
        {"answer, no anchor", true, std::nullopt, false, &answer, {Scroll::endAfterWait, false, std::optional<QUuid>()}},
        {"same question", true, user.id, true, &user, {}},
        {"new question", true, other, true, &user, {Scroll::turnAfterWait, false, std::optional<QUuid>(user.id)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(OruReadingScroll::settleStep(row.primed, row.anchor, row.among, row.last), row.step);
    }
    EXPECT_FALSE(OruReadingScroll::endOutOfSight(300 + 28, 300));
    EXPECT_TRUE(OruReadingScroll::endOutOfSight(300 + 29, 300));
}

class ReadingScrollThread : public ::testing::Test {
protected:
    void SetUp() override {
        ViewEnvironment::application().setReduceMotion(true);
        std::vector<OruMessage> history;
        for (int i = 0; i < 12; ++i)
            history.push_back(message(i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"), QString::number(i)));
        h.thread->load(QStringLiteral("conv-1"), history);
        scroll = std::make_unique<OruReadingScroll>(
            10, QMargins(12, 12, 12, 12), [] { return fixed(40); },
            [this](const OruMessage& m) { return fixed(m.isUser() ? 60 : answerHeight); }, [] { return fixed(20); });
        scroll->resize(400, 300);
        scroll->show();
        scroll->follow(h.thread.get());
    }
    void TearDown() override {
        h.thread->stop();
        ViewEnvironment::application().setReduceMotion(false);
    }

    static QWidget* fixed(int height) {
        auto* w = new QWidget;
        w->setFixedHeight(height);
        return w;
    }
    QScrollBar* bar() const { return scroll->scrollArea()->verticalScrollBar(); }
    int viewportHeight() const { return scroll->scrollArea()->viewport()->height(); }
    int rowTop(const QUuid& id) const {
        return scroll->rowFor(id)->mapTo(scroll->scrollArea()->viewport(), QPoint(0, 0)).y();
    }

    test::ThreadHarness h;
    int answerHeight = 80;
    std::unique_ptr<OruReadingScroll> scroll;
};

TEST_F(ReadingScrollThread, OpensAtTheEndThenAnchorsEachQuestionAtTheTop) {
    EXPECT_TRUE(scroll->primed());
    EXPECT_FALSE(scroll->anchor());
    EXPECT_GT(bar()->maximum(), 0);
    EXPECT_EQ(scroll->endY(), viewportHeight()) << "the end marker at the bottom, the inset below it";
    EXPECT_FALSE(scroll->more());

    QSignalSpy settled(scroll.get(), &OruReadingScroll::settled);
    const int before = bar()->value();
    auto turn = h.thread->send(QStringLiteral("What changed at Acme?"), {}, {}, 20, 10s);
    ASSERT_TRUE(turn);
    const QUuid question = h.thread->messages().back().id;
    EXPECT_EQ(scroll->anchor(), question);
    EXPECT_EQ(bar()->value(), before) << "the scroll waits 40 ms";
    ASSERT_TRUE(settled.wait(2000));
    // The question at the top, the gap above it; the turn fills the viewport below it.
    EXPECT_EQ(rowTop(question), 10);
    EXPECT_EQ(scroll->turnMinimumHeight(), 300 - 10 - 12);
    EXPECT_GE(scroll->turnBlock()->height(), 300 - 10 - 12);

    // The short answer streams in below; the view stays where it is.
    const int anchored = bar()->value();
    test::runTask(std::move(*turn));
    EXPECT_EQ(bar()->value(), anchored);
    EXPECT_EQ(rowTop(question), 10);
    EXPECT_EQ(scroll->anchor(), question);
    EXPECT_FALSE(scroll->more());

    // Another conversation whose last message is the assistant's: back to its end, no anchor.
    std::vector<OruMessage> other{message(QStringLiteral("user"), QStringLiteral("x")),
                                  message(QStringLiteral("assistant"), QStringLiteral("y"))};
    settled.clear();
    h.thread->load(QStringLiteral("conv-2"), other);
    EXPECT_FALSE(scroll->anchor());
    ASSERT_TRUE(settled.wait(2000));
    EXPECT_EQ(scroll->turnMinimumHeight(), 0);
    EXPECT_EQ(bar()->maximum(), 0) << "two short messages fit";
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(ReadingScrollThread, TheRowOfAStreamingAnswerIsKeptAndThePillSaysOruIsStillWriting) {
    answerHeight = 600; // the answer runs far below the viewport
    dev::ContextChatStream stream;
    stream.event(test::oruEvent(QStringLiteral("text_delta"), {{QStringLiteral("text"), QStringLiteral("Working on it")}}));
    stream.event(test::oruEvent(QStringLiteral("text_delta"), {{QStringLiteral("text"), QStringLiteral(" still")}}), 30s);
    h.chat().scriptStream(stream);
    QSignalSpy settled(scroll.get(), &OruReadingScroll::settled);
    auto turn = h.thread->send(QStringLiteral("Summarise the pipeline"), {}, {}, 20, 60s);
    ASSERT_TRUE(turn);
    ASSERT_TRUE(test::waitUntil([&] { return h.thread->streamingReply().has_value(); }));
    const QUuid reply = h.thread->streamingReply()->id;
    QWidget* row = scroll->rowFor(reply);
    ASSERT_TRUE(row);
    ASSERT_TRUE(test::waitUntil([&] { return scroll->more(); }));
    EXPECT_TRUE(h.thread->busy());
    EXPECT_EQ(scroll->pillText(), QStringLiteral("Oru is still writing"));
    EXPECT_TRUE(scroll->pill()->isVisible());
    EXPECT_EQ(scroll->rowFor(reply), row) << "a change of the streaming answer keeps its row";

    // Jumping keeps the anchor; stopped, the pill (if any) reads "Jump to latest".
    const std::optional<QUuid> anchor = scroll->anchor();
    scroll->jumpToLatest();
    EXPECT_EQ(scroll->endY(), viewportHeight());
    EXPECT_FALSE(scroll->more());
    EXPECT_EQ(scroll->anchor(), anchor);
    h.thread->stop();
    test::runTask(std::move(*turn));
    ASSERT_FALSE(h.thread->busy());
    bar()->setValue(0);
    EXPECT_TRUE(scroll->more());
    EXPECT_EQ(scroll->pillText(), QStringLiteral("Jump to latest"));
}

TEST_F(ReadingScrollThread, ThePillShowsFrom29PointsBelowTheViewport) {
    const int viewport = scroll->scrollArea()->viewport()->height();
    scroll->trackEnd(viewport + 28);
    EXPECT_FALSE(scroll->more());
    scroll->trackEnd(viewport + 29);
    EXPECT_TRUE(scroll->more());
    EXPECT_TRUE(scroll->pill()->isVisible());
    // Clearing the conversation clears the anchor and does not scroll.
    h.thread->load(std::nullopt, {});
    EXPECT_FALSE(scroll->anchor());
    EXPECT_EQ(scroll->turnMinimumHeight(), 0);
}

// The pill rises and fades in, and a hide that comes while it does so ends hidden; under Reduce
// Motion it is at rest at once, drawn without the fade.
TEST_F(ReadingScrollThread, ThePillMovesInAndOutUnlessMotionIsReduced) {
    const int viewport = viewportHeight();
    auto* motion = scroll->findChild<QVariantAnimation*>(QStringLiteral("jumpPillAnimation"));
    ASSERT_TRUE(motion);
    ViewEnvironment::application().setReduceMotion(false);
    scroll->trackEnd(viewport + 29);
    EXPECT_TRUE(scroll->pill()->isVisible());
    EXPECT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect*>(scroll->pill()->graphicsEffect()));
    const int entering = scroll->pill()->y();
    scroll->trackEnd(viewport);
    QSignalSpy settled(motion, &QVariantAnimation::finished);
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_FALSE(scroll->pill()->isVisible());

    ViewEnvironment::application().setReduceMotion(true);
    scroll->trackEnd(viewport + 29);
    EXPECT_NE(motion->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(scroll->pill()->isVisible());
    EXPECT_FALSE(scroll->pill()->graphicsEffect());
    EXPECT_EQ(scroll->pill()->y(), entering - 6); // at rest, 6 points above where it started rising
}

// A long conversation of button rows 60 high (each a Tab stop), named by their message's text.
class LongReading : public ::testing::Test {
protected:
    void SetUp() override {
        ViewEnvironment::application().setReduceMotion(true);
        for (int i = 0; i < 400; ++i)
            messages.push_back(message(i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"), QString::number(i)));
        scroll = std::make_unique<OruReadingScroll>(
            10, QMargins(12, 12, 12, 12), [] {
                auto* lead = new QPushButton(QStringLiteral("lead"));
                lead->setObjectName(QStringLiteral("lead"));
                return lead;
            },
            [](const OruMessage& m) {
                auto* row = new QPushButton(m.text);
                row->setObjectName(m.text);
                row->setFixedHeight(60);
                return row;
            },
            [] { return new QWidget; });
        scroll->resize(400, 300);
        scroll->setMessages(messages, false);
        scroll->show();
        QApplication::setActiveWindow(scroll.get());
        QCoreApplication::processEvents();
    }
    void TearDown() override { ViewEnvironment::application().setReduceMotion(false); }

    QScrollBar* bar() const { return scroll->scrollArea()->verticalScrollBar(); }
    QWidget* row(int i) const { return scroll->rowFor(messages[size_t(i)].id); }
    // The made rows as a screen reader meets them: their block's accessible children in order.
    QStringList readerOrder() const {
        QStringList texts;
        QAccessibleInterface* block = QAccessible::queryAccessibleInterface(row(399)->parentWidget());
        for (int i = 0; block && i < block->childCount(); ++i)
            if (QObject* child = block->child(i)->object(); child && !child->objectName().isEmpty() &&
                                                           child->objectName() != QStringLiteral("readingEarlierRows"))
                texts.append(child->objectName());
        return texts;
    }
    QStringList madeTexts() const {
        QStringList texts;
        for (int i = scroll->unmadeCount(); i < 400; ++i) texts.append(QString::number(i));
        return texts;
    }

    std::vector<OruMessage> messages;
    std::unique_ptr<OruReadingScroll> scroll;
};

TEST_F(LongReading, OpensAtItsEndWithItsLastRowsAndMakesEarlierOnesAsTheReaderScrollsUp) {
    const int unmade = scroll->unmadeCount();
    EXPECT_GT(unmade, 300) << "only the last rows are made at first";
    EXPECT_FALSE(row(0));
    ASSERT_TRUE(row(399));
    EXPECT_EQ(scroll->endY(), scroll->scrollArea()->viewport()->height()) << "open at the end";
    // The scroll bar measures the whole conversation (the rows are alike, so the room kept for
    // those not made is exactly theirs).
    const int whole = scroll->scrollArea()->widget()->height();
    EXPECT_EQ(whole, scroll->scrollArea()->viewport()->height() + bar()->maximum());
    EXPECT_EQ(readerOrder(), madeTexts());
    // Scrolled up to the first made row: earlier rows are made above it, and it stays where the
    // reader sees it.
    QWidget* first = row(unmade);
    const int top = first->mapTo(scroll->scrollArea()->widget(), QPoint(0, 0)).y();
    bar()->setValue(top);
    EXPECT_LT(scroll->unmadeCount(), unmade);
    EXPECT_GT(scroll->unmadeCount(), 0) << "a batch, not the whole conversation";
    EXPECT_EQ(first->mapTo(scroll->scrollArea()->viewport(), QPoint(0, 0)).y(), 0);
    EXPECT_EQ(scroll->scrollArea()->widget()->height(), whole) << "the room kept for them was theirs";
    EXPECT_EQ(readerOrder(), madeTexts());
    // A message that arrives meanwhile gets its row at the end.
    QSignalSpy settled(scroll.get(), &OruReadingScroll::settled);
    messages.push_back(message(QStringLiteral("user"), QStringLiteral("400")));
    scroll->setMessages(messages, false);
    ASSERT_TRUE(scroll->rowFor(messages.back().id));
    ASSERT_TRUE(settled.wait(5000)); // the new question is brought to the top
    // A jump to the top makes every row, the first right below the lead.
    bar()->setValue(0);
    EXPECT_EQ(scroll->unmadeCount(), 0);
    const int lead = scroll->findChild<QPushButton*>(QStringLiteral("lead"))->height();
    EXPECT_EQ(row(0)->mapTo(scroll->scrollArea()->viewport(), QPoint(0, 0)).y(), 12 + lead + 10);
    EXPECT_EQ(row(1)->y() - row(0)->y(), 70) << "rows in order, 10 apart";
    EXPECT_EQ(readerOrder().mid(0, 400), madeTexts());
}

TEST_F(LongReading, ShiftTabAboveTheFirstMadeRowReachesTheRowBeforeIt) {
    test::LiveAppearance appearance; // the application's own focus order
    const int unmade = scroll->unmadeCount();
    row(unmade)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), row(unmade));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget()->objectName() != "readingEarlierRows"; }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::number(unmade - 1));
    EXPECT_LT(scroll->unmadeCount(), unmade);
    QWidget* focused = QApplication::focusWidget();
    const QRect seen(focused->mapTo(scroll->scrollArea()->viewport(), QPoint(0, 0)), focused->size());
    EXPECT_TRUE(scroll->scrollArea()->viewport()->rect().intersects(seen)) << "brought into view";
}

TEST(StarterRows, SizesRowsAndDisabledState) {
    struct Size {
        qreal size;
        int refresh;
        int chip;
    };
    for (const Size& s : QList<Size>{{12, 11, 11}, {14.5, 13, 14}, {15, 13, 14}}) {
        EXPECT_EQ(OruStarterRows::refreshTextSize(s.size), s.refresh) << s.size;
        EXPECT_EQ(OruFollowUpChips::labelSize(s.size), s.chip) << s.size;
    }

    std::vector<OruStarter> starters{{QStringLiteral("Plan my day"), QStringLiteral("What should I focus on today?")},
                                     {QStringLiteral("Forecast"), QStringLiteral("Build a forecast of my pipeline")}};
    QList<QString> sent;
    int refreshed = 0;
    OruStarterRows rows(starters, 14, true, false, [&](const OruStarter& s) { sent.append(s.id()); }, [&] { ++refreshed; }, 8);
    ASSERT_EQ(rows.rows().size(), 2);
    EXPECT_EQ(rows.rows()[0]->toolTip(), QStringLiteral("What should I focus on today?"));
    rows.rows()[1]->click();
    rows.refreshButton()->click();
    EXPECT_EQ(sent, QList<QString>{QStringLiteral("Forecast|Build a forecast of my pipeline")});
    EXPECT_EQ(refreshed, 1);

    OruStarterRows onlyRefresh({}, 14, true, false, {}, {}, 8);
    EXPECT_TRUE(onlyRefresh.rows().isEmpty());
    EXPECT_TRUE(onlyRefresh.refreshButton());
    OruStarterRows nothing({}, 14, false, false, {}, {}, 8);
    EXPECT_FALSE(nothing.refreshButton());

    OruStarterRows disabled(starters, 14, true, true, [&](const OruStarter& s) { sent.append(s.id()); }, [&] { ++refreshed; }, 8);
    OruFollowUpChips chips(starters, 14, true, [&](const OruStarter& s) { sent.append(s.id()); });
    disabled.rows()[0]->click();
    disabled.refreshButton()->click();
    chips.chips()[0]->click();
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(refreshed, 1);
    OruFollowUpChips enabled(starters, 14, false, [&](const OruStarter& s) { sent.append(s.id()); });
    enabled.chips()[0]->click();
    EXPECT_EQ(sent.last(), QStringLiteral("Plan my day|What should I focus on today?"));
}

TEST(PersonaMenuItems, PinAndStoreTheChosenPersona) {
    test::ThreadHarness h;
    QMenu menu;
    OruPersonaMenuItems items(&menu, h.thread.get());
    ASSERT_EQ(items.items().size(), 7); // Auto and the six specialists, never general
    EXPECT_EQ(items.items()[0]->text(), QStringLiteral("Auto · Oru decides per question"));
    EXPECT_EQ(items.checkedItem(), items.items()[0]);
    EXPECT_EQ(items.items()[3]->text(), QStringLiteral("Lead Ninja"));
    EXPECT_EQ(items.items()[3]->toolTip(), OruPersona(OruPersona::ninja).summary());

    items.items()[3]->trigger();
    EXPECT_EQ(h.thread->pinnedMode(), OruPersona(OruPersona::ninja));
    EXPECT_EQ(h.defaults->string(QString::fromLatin1(kOruPinnedModeKey)), QStringLiteral("ninja"));
    ASSERT_EQ(items.checkedItem(), items.items()[3]);

    // The same choice again writes nothing and keeps the mark.
    h.defaults->set(QString::fromLatin1(kOruPinnedModeKey), QStringLiteral("marker"));
    items.items()[3]->trigger();
    EXPECT_EQ(h.defaults->string(QString::fromLatin1(kOruPinnedModeKey)), QStringLiteral("marker"));
    EXPECT_EQ(items.checkedItem(), items.items()[3]);

    // Changed elsewhere: the mark follows; general pinned marks nothing.
    h.thread->setPinnedMode(OruPersona(OruPersona::general));
    EXPECT_EQ(items.checkedItem(), nullptr);
    items.items()[0]->trigger();
    EXPECT_FALSE(h.thread->pinnedMode());
    EXPECT_FALSE(h.defaults->contains(QString::fromLatin1(kOruPinnedModeKey)));
    EXPECT_EQ(items.checkedItem(), items.items()[0]);
}

} // namespace
} // namespace pemmo
