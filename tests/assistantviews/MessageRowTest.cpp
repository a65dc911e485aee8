// Message rows offscreen: the user's bubble, the assistant's header, notices, the after-answer
// section held back until the reveal is done, the footer on the latest answer and the hover copy
// on older ones; and a real conversation on the development service revealed row by row.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "../assistant/ThreadTestSupport.h"
#include "assistant/OruAttachmentChip.h"
#include "assistant/views/OruActionCard.h"
#include "assistant/views/OruMarkdownView.h"
#include "assistant/views/OruMessageRow.h"
#include "assistant/views/OruPacer.h"
#include "assistant/views/OruPersonaChip.h"
#include "assistant/views/OruTraceChips.h"
#include "tasks/TaskService.h"
#include "ui/AppearanceAudit.h"
#include "ui/FrameClock.h"
#include "ui/HUDCardAction.h"
#include "ui/PemmoButton.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using test::ThreadHarness;

OruMessage messageRowMessage(const QString& role, const QString& text) {
    OruMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    m.timestamp = QDateTime::currentDateTimeUtc().addSecs(-60);
    return m;
}

QLabel* messageRowLabel(const QWidget* w, const QString& name) {
    return w ? w->findChild<QLabel*>(name) : nullptr;
}

class MessageRowTest : public ::testing::Test {
protected:
    void SetUp() override { FrameClock::fix(1); }
    void TearDown() override { FrameClock::release(); }

    std::unique_ptr<OruMessageRow> row(const OruMessage& m) {
        auto r = std::make_unique<OruMessageRow>(h.thread.get(), m, 15, OruThreadActions{}, 10);
        if (r->pacedText()) r->pacedText()->pacer().setTimerEnabled(false);
        r->resize(600, 400);
        r->show();
        return r;
    }

    ThreadHarness h;
};

TEST_F(MessageRowTest, UserBubbles) {
    OruMessage attachmentsOnly = messageRowMessage(QStringLiteral("user"), QString());
    OruAttachment file;
    file.id = QUuid::createUuid();
    file.name = QStringLiteral("deck.pdf");
    file.kind = QStringLiteral("pdf");
    file.size = 2048;
    attachmentsOnly.attachments = {file};
    OruMessage text = messageRowMessage(QStringLiteral("user"), QStringLiteral("<b>Prep</b> me"));
    h.thread->load(std::nullopt, {attachmentsOnly, text});

    auto onlyChips = row(attachmentsOnly);
    EXPECT_TRUE(onlyChips->isUserRow());
    EXPECT_EQ(onlyChips->bubbleText(), nullptr);
    EXPECT_EQ(onlyChips->findChildren<OruAttachmentChip*>().size(), 1);
    EXPECT_EQ(onlyChips->accessibleDescription(), QStringLiteral(", deck.pdf"));

    auto plain = row(text);
    ASSERT_TRUE(plain->bubbleText());
    EXPECT_EQ(plain->bubbleText()->text(), QStringLiteral("<b>Prep</b> me"));
    EXPECT_EQ(plain->bubbleText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->footer(), nullptr);
}

TEST_F(MessageRowTest, TheUserBubbleUsesTheRowsWidthBeforeItWraps) {
    const QString question = QStringLiteral("What did Acme say about the pilot budget?");
    ASSERT_EQ(question.size(), 41);
    const QString essay = QString(question + QLatin1Char(' ')).repeated(6).trimmed();
    OruMessage shortOne = messageRowMessage(QStringLiteral("user"), question);
    OruMessage longOne = messageRowMessage(QStringLiteral("user"), essay);
    h.thread->load(std::nullopt, {shortOne, longOne});

    // A 40-character question in a 600-wide row stays on one line.
    auto one = row(shortOne);
    QCoreApplication::processEvents();
    QLabel* text = one->bubbleText();
    ASSERT_TRUE(text);
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(question));
    EXPECT_LE(text->height(), text->fontMetrics().lineSpacing() + 2);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));

    // A longer one takes the row's width (less the leading spacer) and wraps inside it, whole.
    auto many = row(longOne);
    QCoreApplication::processEvents();
    QLabel* wrapped = many->bubbleText();
    ASSERT_TRUE(wrapped);
    EXPECT_GT(wrapped->width(), 400);
    EXPECT_LE(wrapped->mapTo(many.get(), QPoint(wrapped->width(), 0)).x(), many->width());
    EXPECT_GE(wrapped->height(), wrapped->heightForWidth(wrapped->width()));
    EXPECT_GT(wrapped->height(), 2 * wrapped->fontMetrics().lineSpacing());
}

TEST_F(MessageRowTest, HeaderShowsPersonaAndThinkingTime) {
    struct Case {
        std::optional<OruPersona> persona;
        std::optional<int> thinking;
        bool streaming;
        bool header;
        bool thinkingText;
    };
    const Case cases[] = {
        {OruPersona::analyst, 3, false, true, true},
        {std::nullopt, 0, false, false, false},
        {OruPersona::general, 2, false, true, true},
        {OruPersona::general, 2, true, false, false}, // "Thought for" waits for the end
        {OruPersona::hunter, std::nullopt, true, true, false},
    };
    for (const Case& c : cases) {
        OruMessage m = messageRowMessage(QStringLiteral("robot"), QStringLiteral("Answer")); // any role but user
        m.persona = c.persona;
        m.thinkingSeconds = c.thinking;
        m.streaming = c.streaming;
        h.thread->load(std::nullopt, {m});
        auto r = row(m);
        EXPECT_FALSE(r->isUserRow());
        EXPECT_EQ(r->header() != nullptr, c.header);
        EXPECT_EQ(messageRowLabel(r->header(), QStringLiteral("thinking")) != nullptr, c.thinkingText);
        if (c.thinkingText) {
            EXPECT_EQ(messageRowLabel(r->header(), QStringLiteral("thinking"))->text(),
                      QStringLiteral("Thought for %1 s").arg(*c.thinking));
        }
        const bool chip = c.persona && !(*c.persona == OruPersona::general);
        EXPECT_EQ(r->findChild<OruPersonaChip*>() != nullptr, chip);
    }
}

TEST_F(MessageRowTest, NoticesShowTheirLabelAndTheAfterSectionWithoutTime) {
    OruMessage stopped = messageRowMessage(QStringLiteral("assistant"), QStringLiteral("Partial **answer**"));
    stopped.notice = QStringLiteral("Stopped");
    stopped.trace = {OruTraceStep{QStringLiteral("query_crm"), QStringLiteral("Searched CRM"), std::nullopt}};
    OruMessage failed = messageRowMessage(QStringLiteral("assistant"), QString());
    failed.notice = QStringLiteral("Oru couldn't answer.");
    h.thread->load(std::nullopt, {stopped, failed});

    auto s = row(stopped);
    ASSERT_TRUE(s->notice());
    EXPECT_EQ(s->notice()->text(), QStringLiteral("Stopped"));
    EXPECT_TRUE(s->markdown()->isVisibleTo(s.get()));
    EXPECT_EQ(s->markdown()->text(), stopped.text);
    ASSERT_TRUE(s->afterAnswer());
    EXPECT_TRUE(s->afterAnswer()->findChild<OruTraceChips*>());
    EXPECT_EQ(messageRowLabel(s->afterAnswer(), QStringLiteral("timeStamp")), nullptr);

    auto f = row(failed);
    EXPECT_FALSE(f->markdown()->isVisibleTo(f.get()));
    EXPECT_EQ(f->notice()->palette().color(QPalette::WindowText), Color::warning().resolve(f.get()));
    EXPECT_NE(f->notice()->palette().color(QPalette::WindowText), s->notice()->palette().color(QPalette::WindowText));
    EXPECT_EQ(f->footer(), nullptr); // no text to copy, no request to retry
}

// Rows built in one appearance and switched to the other, and back: the bubble's text, the times,
// a notice and the footer's "Copy" all take the new appearance's inks (each reads on its canvas).
TEST_F(MessageRowTest, EveryTextFollowsASwitchOfAppearance) {
    OruMessage question = messageRowMessage(QStringLiteral("user"), QStringLiteral("What changed?"));
    OruMessage stopped = messageRowMessage(QStringLiteral("assistant"), QStringLiteral("Partial answer"));
    stopped.notice = QStringLiteral("Stopped");
    OruMessage answer = messageRowMessage(QStringLiteral("assistant"), QStringLiteral("The pricing moved."));
    h.thread->load(std::nullopt, {question, stopped, answer});
    ViewEnvironment& env = ViewEnvironment::application();
    env.setDesktopAppearance(Appearance::Light);
    std::vector<std::unique_ptr<OruMessageRow>> rows;
    for (const OruMessage& m : {question, stopped, answer}) rows.push_back(row(m));
    ASSERT_TRUE(rows[2]->footer());

    for (const Appearance appearance : {Appearance::Dark, Appearance::Light}) {
        env.setDesktopAppearance(appearance);
        const QColor canvas = Color::canvas().resolve(appearance);
        QStringList faint;
        for (const auto& r : rows)
            for (const QLabel* label : r->findChildren<QLabel*>()) {
                if (label->text().isEmpty() || !label->isVisibleTo(r.get())) continue;
                const QColor ink = label->palette().color(QPalette::WindowText);
                const QColor seen = Color::blend(canvas.rgb() & 0xFFFFFF, ink, ink.alphaF());
                if (contrastRatio(seen, canvas) < 3) faint << label->text();
            }
        EXPECT_TRUE(faint.isEmpty()) << (appearance == Appearance::Dark ? "dark: " : "light: ")
                                     << faint.join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_TRUE(rows[2]->footer());
}

TEST_F(MessageRowTest, LatestAnswerHasTheFooterOlderOnesCopyOnHover) {
    OruMessage older = messageRowMessage(QStringLiteral("assistant"), QStringLiteral("First answer"));
    older.unsaved = true;
    OruMessage latest = messageRowMessage(QStringLiteral("assistant"), QStringLiteral("Second answer"));
    h.thread->load(std::nullopt, {older, latest});
    auto o = row(older);
    auto l = row(latest);

    EXPECT_EQ(o->footer(), nullptr);
    EXPECT_TRUE(messageRowLabel(o->afterAnswer(), QStringLiteral("unsaved")));
    ASSERT_TRUE(o->hoverCopyButton()->isVisibleTo(o.get()));
    EXPECT_EQ(o->hoverCopyOpacity(), 0);
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(o.get(), &enter);
    EXPECT_EQ(o->hoverCopyOpacity(), 1);
    QTest::mouseClick(o->hoverCopyButton(), Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("First answer"));
    EXPECT_EQ(o->hoverCopyButton()->symbol(), QStringLiteral("checkmark"));

    EXPECT_FALSE(l->hoverCopyButton()->isVisibleTo(l.get()));
    ASSERT_TRUE(l->footerButton(QStringLiteral("Copy")));
    EXPECT_EQ(l->footerButton(QStringLiteral("Retry")), nullptr);
    QTest::mouseClick(l->footerButton(QStringLiteral("Copy")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Second answer"));
    EXPECT_TRUE(l->footerButton(QStringLiteral("Copied")));
    ASSERT_TRUE(l->copyResetTimer().isActive());
    l->copyResetTimer().start(0); // as if the 1.5 s had passed
    ASSERT_TRUE(test::waitUntil([&] { return !l->copied(); }));
    EXPECT_TRUE(l->footerButton(QStringLiteral("Copy")));
    EXPECT_FALSE(l->copied());
}

TEST_F(MessageRowTest, NothingFollowsTheAnswerUntilTheRevealIsDone) {
    OruMessage m = messageRowMessage(QStringLiteral("assistant"), QStringLiteral("Streaming text so far"));
    m.streaming = true;
    m.trace = {OruTraceStep{QStringLiteral("query_crm"), QStringLiteral("Searched CRM"), QStringLiteral("Acme")}};
    h.thread->load(std::nullopt, {m});
    auto r = row(m);
    EXPECT_EQ(r->markdown()->text(), QString()); // nothing before the first tick
    r->pacedText()->pacer().advance();
    EXPECT_EQ(r->markdown()->text(), QStringLiteral("S"));
    EXPECT_EQ(r->afterAnswer(), nullptr);
    EXPECT_EQ(r->footer(), nullptr);

    m.streaming = false;
    h.thread->load(std::nullopt, {m});
    EXPECT_EQ(r->afterAnswer(), nullptr); // the reveal is still catching up
    while (r->pacedText()->pacer().advance()) {
    }
    EXPECT_EQ(r->markdown()->text(), m.text);
    EXPECT_EQ(r->markdown()->ink(), std::nullopt);
    ASSERT_TRUE(r->afterAnswer());
    EXPECT_TRUE(r->afterAnswer()->findChild<OruTraceChips*>());
    EXPECT_TRUE(r->footer());
}

// The development service's default answer, revealed in a row made while it streams.
TEST_F(MessageRowTest, ARealConversationRevealsTheAnswerChipsAndCreatesTheTask) {
    TaskService tasks(*h.api);
    tasks.bind(QStringLiteral("user-1"), QStringLiteral("ws-1"));
    auto turn = h.thread->send(QStringLiteral("Prep Acme"), {}, {}, 20, std::chrono::seconds(10));
    ASSERT_TRUE(turn);
    ASSERT_TRUE(test::waitUntil([&] { return h.thread->streamingReply().has_value(); }));
    OruThreadActions actions;
    actions.tasks = &tasks;
    OruMessageRow r(h.thread.get(), *h.thread->streamingReply(), 15, actions, 10);
    r.pacedText()->pacer().setTimerEnabled(false);
    r.resize(600, 600);
    r.show();
    test::runTask(std::move(*turn));
    ASSERT_FALSE(h.thread->busy());
    EXPECT_FALSE(r.message().streaming);
    EXPECT_EQ(r.afterAnswer(), nullptr);
    while (r.pacedText()->pacer().advance()) {
    }
    EXPECT_EQ(r.markdown()->text(), QStringLiteral("You asked: Prep Acme"));
    ASSERT_TRUE(r.afterAnswer());
    auto* chips = r.afterAnswer()->findChild<OruTraceChips*>();
    ASSERT_TRUE(chips);
    ASSERT_EQ(chips->chips().size(), 1);
    EXPECT_EQ(chips->chips()[0]->suffix(), QStringLiteral("· Acme"));
    auto* card = r.afterAnswer()->findChild<OruActionCard*>();
    ASSERT_TRUE(card);
    PemmoButton* create = card->button(QStringLiteral("Create task"));
    ASSERT_TRUE(create && create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return card->texts().contains(QStringLiteral("Task created")); }));
    EXPECT_EQ(h.dev->requests(QStringLiteral("POST"), QStringLiteral("/tasks/create")).size(), 1);
    EXPECT_TRUE(r.footerButton(QStringLiteral("Copy")));
}


// A message's time shows hours and minutes, also where the locale's short time has seconds.
TEST(MessageRowTime, NoSeconds) {
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(22, 57, 26)).toUTC();
    const QString text = OruMessageRow::timeText(at);
    QLocale::setDefault(saved);
    EXPECT_EQ(text, QStringLiteral("22:57"));
}

} // namespace
} // namespace pemmo
