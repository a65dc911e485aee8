// The bar's decisions as tables, then the bar offscreen over the real palette, companion and
// threads on the development service: Return's three paths, the chooser's late answer, drops,
// links, success notices on the manual clock, hover and scrolling of the result rows.
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QDropEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "QuickCompanionRig.h"
#include "assistant/OruAttachmentStore.h"
#include "assistant/OruPersona.h"
#include "assistant/OruThread.h"
#include "assistant/views/OruThreadActions.h"
#include "voice/OruDictation.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickCompanionBarRules.h"
#include "commandbar/QuickResultList.h"
#include "companionviews/CompanionPane.h"
#include "devservice/modules/ContextChat.h"
#include "companion/CompanionRow.h"
#include "foundation/JSONValue.h"
#include "support/LiveAppearance.h"
#include "ui/ComposerField.h"

namespace pemmo {
namespace {

using namespace quickbar;
using Kind = PaletteRow::Kind;

QuickBarState typed(const QString& text, int rows = 3, int highlighted = 0, Kind kind = Kind::Command) {
    QuickBarState s;
    s.question = text;
    s.rowCount = rows;
    s.highlighted = highlighted;
    if (highlighted >= 0 && highlighted < rows) s.highlightedKind = kind;
    return s;
}

TEST(QuickBarRules, PaletteSubmitAndSendTable) {
    struct Case {
        const char* what;
        QuickBarState state;
        bool palette, submit, oru;
    };
    QuickBarState withItems = typed(QStringLiteral("hello"));
    withItems.attachmentItems = 1;
    QuickBarState loading = typed(QStringLiteral("hello"));
    loading.attachmentsLoading = true;
    QuickBarState conversationEmpty = typed(QString());
    conversationEmpty.messageCount = 2;
    QuickBarState fresh = typed(QString(), 5, 0, Kind::Recent);
    QuickBarState busy = typed(QStringLiteral("x"));
    busy.chatBusy = true;
    QuickBarState dictating = typed(QStringLiteral("x"));
    dictating.dictationIdle = false;
    QuickBarState pane = typed(QStringLiteral("x"));
    pane.pane = QStringLiteral("record");
    QuickBarState history = typed(QStringLiteral("x"));
    history.history = true;
    const Case cases[] = {
        {"a command row", typed(QStringLiteral("task x")), true, true, false},
        {"a hint row blocks Return even with text", typed(QStringLiteral("msg"), 1, 0, Kind::Hint), true, false, true},
        {"an ask row sends to Oru", typed(QStringLiteral("why"), 2, 0, Kind::Ask), true, true, true},
        {"attachments hide the rows and submit", withItems, false, true, true},
        {"loading attachments block", loading, false, false, true},
        {"white space and no rows", typed(QStringLiteral("  \n"), 0, -1), false, false, true},
        {"empty line over a conversation", conversationEmpty, false, false, true},
        {"fresh bar lists recents", fresh, true, true, false},
        {"an answer runs", busy, true, false, false},
        {"dictating", dictating, false, false, true},
        {"a companion pane", pane, false, true, true},
        {"the history", history, false, true, true},
        {"highlight out of range", typed(QStringLiteral("x"), 2, 5), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(showsPalette(c.state), c.palette);
        EXPECT_EQ(canSubmit(c.state), c.submit);
        EXPECT_EQ(sendsToOru(c.state), c.oru);
    }
}

TEST(QuickBarRules, KeyHintStatusFormAndPane) {
    QuickBarState s = typed(QString());
    EXPECT_EQ(keyHint(s), QStringLiteral("↑↓ choose · ⏎ run · esc close"));
    EXPECT_EQ(statusCase(s, DictationPhase::idle), StatusCase::chips);
    s.question = QStringLiteral("task");
    EXPECT_EQ(keyHint(s), QStringLiteral("↑↓ choose · ⏎ run · esc clear"));
    EXPECT_EQ(statusCase(s, DictationPhase::idle), StatusCase::run);
    s.highlightedKind = Kind::Hint;
    EXPECT_EQ(statusCase(s, DictationPhase::idle), StatusCase::hint);
    s.pane = QStringLiteral("search");
    EXPECT_EQ(keyHint(s), QStringLiteral("esc goes back"));
    EXPECT_EQ(sectionForm(s), SectionForm::search);
    EXPECT_EQ(contentPane(s), ContentPane::companion);
    EXPECT_EQ(statusCase(s, DictationPhase::idle), StatusCase::none);
    s.history = true;
    s.chatBusy = true;
    EXPECT_EQ(keyHint(s), QStringLiteral("Ctrl+. or esc stops the answer"));
    EXPECT_EQ(statusCase(s, DictationPhase::listening), StatusCase::listening);
    s.pulse = true;
    EXPECT_EQ(sectionForm(s), SectionForm::pulse);
    EXPECT_EQ(contentPane(s), ContentPane::pulse); // Pulse wins over the history
    s.signedIn = false;
    EXPECT_EQ(sectionForm(s), SectionForm::signIn);
    EXPECT_EQ(contentPane(s), ContentPane::none);

    QuickBarState reply = typed(QString());
    reply.messageCount = 1;
    EXPECT_EQ(statusCase(reply, DictationPhase::idle), StatusCase::reply);
    EXPECT_EQ(contentPane(reply), ContentPane::conversation);
    reply.attachmentItems = 1;
    EXPECT_EQ(statusCase(reply, DictationPhase::idle), StatusCase::attachments);
    reply.attachmentsLoading = true;
    EXPECT_EQ(statusCase(reply, DictationPhase::idle), StatusCase::preparing);
    EXPECT_EQ(contentPane(typed(QString())), ContentPane::none);
}

TEST(QuickBarRules, AskSectionPieces) {
    // A notice shows above an empty conversation only; suggestions only on an idle, empty bar.
    QuickBarState idle = typed(QString());
    AskPieces p = askPieces(idle, false, false, true, true, false);
    EXPECT_TRUE(p.noticeBanner);
    EXPECT_TRUE(p.suggestions);
    EXPECT_TRUE(p.starters);
    idle.history = true;
    p = askPieces(idle, false, false, true, true, false);
    EXPECT_TRUE(p.suggestions);
    EXPECT_FALSE(p.starters);
    QuickBarState talking = typed(QString());
    talking.messageCount = 1;
    p = askPieces(talking, false, false, true, true, true);
    EXPECT_FALSE(p.noticeBanner);
    EXPECT_FALSE(p.suggestions);
    EXPECT_TRUE(p.retry);
    QuickBarState student = typed(QString());
    student.student = true;
    p = askPieces(student, true, false, false, true, false);
    EXPECT_FALSE(p.attachmentsStrip);
    EXPECT_FALSE(p.suggestions);
    QuickBarState record = typed(QStringLiteral("x"));
    record.pane = QStringLiteral("record");
    p = askPieces(record, true, true, true, true, true);
    EXPECT_TRUE(p.attachmentsStrip); // an error shows even without items
    EXPECT_TRUE(p.selectionChip);
    EXPECT_FALSE(p.noticeBanner);
    EXPECT_FALSE(p.retry);
}

TEST(QuickBarRules, SuccessNotices) {
    const QStringList templates = {QStringLiteral("Task added: %@"), QStringLiteral("Sent to #%@.")};
    EXPECT_TRUE(isSuccessNotice(QStringLiteral("Task added: Call Acme"), std::nullopt, std::nullopt, false, templates));
    EXPECT_TRUE(isSuccessNotice(QStringLiteral("Sent to #design."), std::nullopt, std::nullopt, false, templates));
    EXPECT_FALSE(isSuccessNotice(QStringLiteral("Could not add the task"), std::nullopt, std::nullopt, false, templates));
    // Pieces must appear in order.
    EXPECT_FALSE(isSuccessNotice(QStringLiteral(". Sent to #x"), std::nullopt, std::nullopt, false, {QStringLiteral("Sent to #%@.")}));
    // The thread's flag and then the palette's last notice decide before the wording.
    EXPECT_FALSE(isSuccessNotice(QStringLiteral("Task added: x"), false, std::nullopt, false, templates));
    EXPECT_FALSE(isSuccessNotice(QStringLiteral("Sent to #a."), std::nullopt, QStringLiteral("Sent to #a."), true, templates));
    EXPECT_TRUE(isSuccessNotice(QStringLiteral("Whatever"), std::nullopt, QStringLiteral("Whatever"), false, templates));
    // A translation with no literal text never marks success; positional placeholders count as placeholders.
    EXPECT_FALSE(isSuccessNotice(QStringLiteral("anything"), std::nullopt, std::nullopt, false, {QStringLiteral("%@")}));
    EXPECT_TRUE(isSuccessNotice(QStringLiteral("Aufgabe x hinzugefügt"), std::nullopt, std::nullopt, false,
                                {QStringLiteral("Aufgabe %1$@ hinzugefügt")}));
}

TEST(QuickBarRules, FavouritesTitlesRowsAndHeights) {
    auto row = [](const char* json) {
        return CompanionRow::fromJson(*parseJSON(QByteArray(json)));
    };
    struct Fav {
        const char* json;
        bool favourite;
    } favs[] = {{R"({"id":"1","is_favorite":"Yes"})", true}, {R"({"id":"1","is_favorite":1})", true},
                {R"({"id":"1","is_favorite":true})", true},  {R"({"id":"1","is_favorite":"no"})", false},
                {R"({"id":"1","is_favorite":0})", false},    {R"({"id":"1"})", false},
                {R"({"id":"1","is_favorite":null})", false}, {R"({"id":"1","is_favorite":[true]})", false}};
    for (const Fav& f : favs) {
        SCOPED_TRACE(f.json);
        auto r = row(f.json);
        ASSERT_TRUE(r);
        EXPECT_EQ(isFavorite(*r), f.favourite);
    }

    const std::vector<CompanionRow> conversations = {*row(R"({"id":"c1","title":"Acme renewal"})"),
                                                     *row(R"({"id":"c2","title":7})")};
    EXPECT_EQ(conversationTitle(false, QStringLiteral("c1"), conversations, true), QStringLiteral("Acme renewal"));
    EXPECT_EQ(conversationTitle(false, QStringLiteral("c2"), conversations, true), QString());
    EXPECT_EQ(conversationTitle(true, QStringLiteral("c1"), conversations, true), QStringLiteral("This chat"));
    EXPECT_EQ(conversationTitle(false, QStringLiteral("zz"), conversations, false), QStringLiteral("New chat"));

    const struct {
        Kind kind;
        const char* section;
        RowTint tint;
    } kinds[] = {{Kind::Command, "Actions", RowTint::accent}, {Kind::Hint, "Actions", RowTint::secondary},
                 {Kind::Destination, "Pages", RowTint::accent}, {Kind::Record, "Records", RowTint::accent},
                 {Kind::Recent, "Recent", RowTint::accent},      {Kind::Ask, "Ask Oru", RowTint::accent},
                 {Kind::Search, "Ask Oru", RowTint::accent},     {Kind::Transcript, "Transcript", RowTint::info}};
    for (const auto& k : kinds) {
        EXPECT_EQ(sectionTitle(k.kind), QString::fromUtf8(k.section));
        EXPECT_EQ(rowTint(k.kind), k.tint);
    }
    EXPECT_TRUE(rowEmphasized(1, 1, Kind::Record));
    EXPECT_FALSE(rowEmphasized(1, 1, Kind::Hint));
    EXPECT_FALSE(rowEmphasized(0, 1, Kind::Record));

    EXPECT_EQ(chromeHeight(120, std::nullopt), 157);
    EXPECT_EQ(chromeHeight(120, 200.0), 183);
    EXPECT_EQ(resultListHeight(400), 260);
    EXPECT_EQ(resultListHeight(120), 120);
    EXPECT_FALSE(isExpanded(QSizeF(681, 441)));
    EXPECT_TRUE(isExpanded(QSizeF(682, 300)));
    EXPECT_EQ(modeSymbol(OruPersona::hunter), QStringLiteral("mappin.and.ellipse"));
}

TEST(QuickBarRules, DropsAreRefusedWhileBusyOrAway) {
    const struct {
        const char* what;
        std::function<void(QuickBarState&)> set;
        bool refused, overlay;
    } cases[] = {
        {"idle", [](QuickBarState&) {}, false, true},
        {"signed out", [](QuickBarState& s) { s.signedIn = false; }, true, true},
        {"student", [](QuickBarState& s) { s.student = true; }, true, false},
        {"answer streams", [](QuickBarState& s) { s.chatBusy = true; }, true, false},
        {"loading", [](QuickBarState& s) { s.attachmentsLoading = true; }, true, true},
        {"pulse", [](QuickBarState& s) { s.pulse = true; }, true, false},
        {"closing", [](QuickBarState& s) { s.closing = true; }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuickBarState s;
        c.set(s);
        EXPECT_EQ(refusesDrop(s), c.refused);
        EXPECT_EQ(showsDropOverlay(true, s), c.overlay);
        EXPECT_FALSE(showsDropOverlay(false, s));
    }
}

// ---- The bar offscreen.

class QuickCompanionBarOffscreen : public ::testing::Test {
protected:
    QuickCompanionBarOffscreen() {
        QuickCompanionBar::Hooks hooks;
        hooks.isSignedIn = [this] { return rig.signedIn; };
        hooks.runPaletteRow = [this](const PaletteRow& row) { ran << row.id; };
        hooks.submitCommandBar = [this] { submitted += 1; };
        hooks.ask = [this](const std::optional<QString>&) { asked += 1; };
        hooks.openDeepLink = [this](const QUrl& url) { deepLinks << url; };
        bar = std::make_unique<QuickCompanionBar>(
            QuickCompanionBar::Models{*rig.companion, *rig.palette, rig.bar->ui(), *rig.layout, *rig.prefs,
                                      *rig.defaults, rig.clock},
            std::move(hooks));
        bar->resize(680, 400);
        bar->show();
    }
    ~QuickCompanionBarOffscreen() override { setOruURLOpener({}); }

    void type(const QString& text) { rig.companion->setQuestion(text); }

    test::QuickCompanionRig rig;
    std::unique_ptr<QuickCompanionBar> bar;
    QStringList ran;
    int submitted = 0;
    int asked = 0;
    QList<QUrl> deepLinks;
};

TEST_F(QuickCompanionBarOffscreen, ReturnFillsRunsOrSubmits) {
    // A verb row completes the line and keeps the focus; nothing runs.
    type(QStringLiteral("ta"));
    const QList<PaletteRow>& rows = rig.palette->rows();
    const auto verb = std::find_if(rows.begin(), rows.end(), [](const PaletteRow& r) { return r.fill.has_value(); });
    ASSERT_NE(verb, rows.end());
    const QString fill = *verb->fill;
    rig.palette->setHighlighted(int(verb - rows.begin()));
    bar->submit();
    EXPECT_EQ(rig.companion->question(), fill);
    EXPECT_TRUE(bar->typing());
    EXPECT_EQ(submitted, 0);
    EXPECT_TRUE(ran.isEmpty());

    // A command row goes to the application state; a click runs it directly.
    type(QStringLiteral("task call Acme tomorrow !high"));
    ASSERT_FALSE(rig.palette->rows().isEmpty());
    EXPECT_EQ(rig.palette->rows().first().title, QStringLiteral("Create task: call Acme"));
    bar->submit();
    EXPECT_EQ(submitted, 1);
    bar->chooseRow(rig.palette->rows().first());
    EXPECT_EQ(ran, QStringList{QStringLiteral("cmd:task")});
    EXPECT_EQ(asked, 0);

    // With a file attached Return submits even though no row shows.
    type(QStringLiteral("look at this"));
    OruAttachmentStore& store = rig.companion->attachments();
    test::runTask(store.addData(QByteArray("a,b\n1,2\n"), QStringLiteral("numbers.csv")));
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_FALSE(bar->showsPalette());
    bar->submit();
    EXPECT_EQ(submitted, 2);
    EXPECT_EQ(asked, 0);

    // With the confirmation up or the bar closing, nothing happens.
    rig.bar->ui().setClosing(true);
    bar->submit();
    EXPECT_EQ(submitted, 2);
}

TEST_F(QuickCompanionBarOffscreen, AQuestionWithoutRowsAsks) {
    rig.companion->thread().load(QStringLiteral("c1"), {});
    rig.companion->setPane(QStringLiteral("record"));
    type(QStringLiteral("what changed?"));
    EXPECT_FALSE(bar->showsPalette());
    bar->submit();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(rig.companion->pane());
}

TEST_F(QuickCompanionBarOffscreen, ChooserAnswerForAnOldRevisionAddsNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a,b\n");
    file.close();
    OruAttachmentStore& store = rig.companion->attachments();

    bar->chooseAttachments();
    EXPECT_TRUE(rig.bar->ui().choosingAttachments());
    store.clear(); // the conversation was reset while the chooser was open
    bar->chooserFinished({QUrl::fromLocalFile(path)}, std::nullopt);
    EXPECT_FALSE(rig.bar->ui().choosingAttachments());
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(store.isLoading());

    bar->chooseAttachments();
    bar->chooserFinished({}, QStringLiteral("The folder could not be read."));
    EXPECT_EQ(store.error(), QStringLiteral("The folder could not be read."));

    bar->chooseAttachments();
    bar->chooserFinished({QUrl::fromLocalFile(path)}, std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return store.items().size() == 1 && !store.isLoading(); }));
}

// Drops reach the bar as a drag brings them: enter (the overlay shows), then the drop. Of a drop
// the first six items count, a web link among them included (it gives no file), and every drop
// the bar takes replaces the composer's earlier error.
TEST_F(QuickCompanionBarOffscreen, DropsFollowTheBarStateAndCountTheFirstSixItems) {
    QTemporaryDir dir;
    QList<QUrl> files;
    for (int n = 1; n <= 6; ++n) {
        const QString path = dir.filePath(QStringLiteral("table%1.csv").arg(n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\n");
        file.close();
        files << QUrl::fromLocalFile(path);
    }
    OruAttachmentStore& store = rig.companion->attachments();
    QWidget* overlay = bar->findChild<QWidget*>(QStringLiteral("dropOverlay"));
    ASSERT_TRUE(overlay);
    bool overlaid = false;
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar.get(), &enter);
        overlaid = overlay->isVisibleTo(bar.get());
        if (!enter.isAccepted()) return false;
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar.get(), &event);
        return event.isAccepted();
    };
    const auto settled = [&] { return test::waitUntil([&] { return !store.isLoading(); }); };

    // Refused on the Pulse view and signed out; no overlay either.
    rig.bar->ui().setPulse(true);
    EXPECT_FALSE(drop({files.first()}));
    EXPECT_FALSE(overlaid);
    rig.bar->ui().setPulse(false);
    rig.signedIn = false;
    EXPECT_FALSE(drop({files.first()}));
    rig.signedIn = true;

    // A link and six files: the link is one of the six items counted, so five files come, with
    // no limit error.
    ASSERT_TRUE(drop(QList<QUrl>{QUrl(QStringLiteral("https://example.com/deck.pptx"))} + files));
    EXPECT_TRUE(overlaid);
    EXPECT_FALSE(overlay->isVisibleTo(bar.get())) << "the overlay goes with the drop";
    ASSERT_TRUE(settled());
    EXPECT_EQ(store.items().size(), 5);
    EXPECT_EQ(store.error(), std::nullopt);

    // A sixth file is refused with the limit; a drop without a file then empties that error.
    ASSERT_TRUE(drop({files.last()}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(store.error(), QStringLiteral("You can attach up to 5 files per message."));
    ASSERT_TRUE(drop({QUrl(QStringLiteral("https://example.com/a"))}));
    ASSERT_TRUE(test::waitUntil([&] { return !store.error(); }));
    EXPECT_EQ(store.items().size(), 5);
}

TEST_F(QuickCompanionBarOffscreen, LinksOpenInsideOrInTheBrowserOnly) {
    QList<QUrl> opened;
    setOruURLOpener([&](const QUrl& url) { opened << url; });
    bar->openLink(rig.dev.webBase().toString() + QStringLiteral("/deals/42"));
    ASSERT_EQ(deepLinks.size(), 1);
    EXPECT_EQ(deepLinks.first().path(), QStringLiteral("/deals/42"));
    bar->openLink(QStringLiteral("https://example.com/a"));
    bar->openLink(QStringLiteral("mailto:dana@example.com"));
    bar->openLink(QStringLiteral("HTTPS://example.com/b"));
    bar->openLink(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
    EXPECT_EQ(deepLinks.size(), 1);
}

TEST_F(QuickCompanionBarOffscreen, SuccessNoticesClearAfterFourSecondsOfTheirOwn) {
    OruThread& thread = rig.companion->thread();
    thread.setNotice(QStringLiteral("Task added: Call Acme"), std::nullopt);
    rig.clock.advance(std::chrono::milliseconds(3900));
    QCoreApplication::processEvents();
    EXPECT_TRUE(thread.notice());
    rig.clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(test::waitUntil([&] { return !thread.notice(); }));
    EXPECT_FALSE(thread.noticeSucceeded());

    // A notice that changes during the wait starts a wait of its own.
    thread.setNotice(QStringLiteral("Task added: One"), std::nullopt);
    rig.clock.advance(std::chrono::milliseconds(2000));
    thread.setNotice(QStringLiteral("Task added: Two"), true);
    rig.clock.advance(std::chrono::milliseconds(2500));
    QCoreApplication::processEvents();
    EXPECT_EQ(thread.notice(), QStringLiteral("Task added: Two"));
    rig.clock.advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(test::waitUntil([&] { return !thread.notice(); }));

    // Failures stay until dismissed.
    thread.setNotice(QStringLiteral("Task added: nope"), false);
    rig.clock.advance(std::chrono::milliseconds(10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(thread.notice());
}

TEST_F(QuickCompanionBarOffscreen, HoverAtTheRestingPointerMovesNothing) {
    type(QStringLiteral("open"));
    ASSERT_GE(rig.palette->rows().size(), 2);
    const int before = rig.palette->highlighted();
    const int other = before == 1 ? 0 : 1;
    bar->hoverRow(other, bar->restingPointer());
    EXPECT_EQ(rig.palette->highlighted(), before);
    bar->hoverRow(other, bar->restingPointer() + QPoint(3, 1));
    EXPECT_EQ(rig.palette->highlighted(), other);
    EXPECT_EQ(bar->hoveredRow(), other);
    // A new line resets the resting pointer and forgets the hover.
    type(QStringLiteral("open p"));
    EXPECT_EQ(bar->hoveredRow(), -1);
}

// Counts the layout passes asked of `root` and the widgets inside it.
class LayoutRequestCounter final : public QObject {
public:
    explicit LayoutRequestCounter(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == root_ || root_->isAncestorOf(widget)) count += 1;
        }
        return false;
    }

private:
    QWidget* root_;
};

// Runs what is posted, `rounds` times: a layout pass that asks for another keeps one queued
// for every round.
void settle(int rounds) {
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST_F(QuickCompanionBarOffscreen, TheOpenIdleBarAsksForNoLayout) {
    LayoutRequestCounter counter(bar.get());
    settle(20);
    EXPECT_GT(counter.count, 0); // the first show lays out
    counter.count = 0;
    settle(10);
    EXPECT_EQ(counter.count, 0);
    // Typed text brings rows and chips, one change; then the bar rests again.
    type(QStringLiteral("task call Acme tomorrow"));
    settle(20);
    counter.count = 0;
    settle(10);
    EXPECT_EQ(counter.count, 0);
}

TEST(QuickResultListOffscreen, ArrowsScrollHoverDoesNotAndHintsIgnoreClicks) {
    QuickResultList list;
    QList<PaletteRow> rows;
    for (int i = 0; i < 16; ++i) {
        PaletteRow r;
        r.id = QStringLiteral("dest:%1").arg(i);
        r.kind = i == 0 ? Kind::Hint : i < 8 ? Kind::Destination : Kind::Record;
        r.symbol = QStringLiteral("doc");
        r.title = QStringLiteral("Row %1").arg(i);
        rows << r;
    }
    QStringList chosen;
    list.onChoose = [&](const PaletteRow& r) { chosen << r.id; };
    ASSERT_TRUE(list.setRows(rows));
    EXPECT_FALSE(list.setRows(rows)); // same rows: nothing rebuilt
    EXPECT_EQ(list.headers(), (QStringList{QStringLiteral("Actions"), QStringLiteral("Pages"), QStringLiteral("Records")}));
    EXPECT_GT(list.contentHeight(), 260);
    list.setFixedHeight(int(resultListHeight(list.contentHeight())));
    list.resize(600, list.height());
    list.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    list.setHighlighted(15);
    list.reveal(15);
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(list.rowWidgets()[15]->emphasized());

    list.setHighlighted(0);
    EXPECT_FALSE(list.rowWidgets()[0]->emphasized()); // a hint is never emphasized
    QTest::mouseClick(list.rowWidgets()[0], Qt::LeftButton);
    EXPECT_TRUE(chosen.isEmpty());
    list.verticalScrollBar()->setValue(0);
    QTest::mouseClick(list.rowWidgets()[1], Qt::LeftButton);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("dest:1")});
}

TEST(QuickResultListOffscreen, ScreenReadersHearHeadingsAndTheSelectedRow) {
    QuickResultList list;
    const auto row = [](const char* id, Kind kind, std::optional<QString> subtitle = std::nullopt) {
        PaletteRow r;
        r.id = QString::fromLatin1(id);
        r.kind = kind;
        r.symbol = QStringLiteral("doc");
        r.title = QString::fromLatin1(id);
        r.subtitle = std::move(subtitle);
        return r;
    };
    ASSERT_TRUE(list.setRows({row("hint", Kind::Hint), row("pipeline", Kind::Destination, QStringLiteral("Deals by stage")),
                              row("acme", Kind::Record)}));
    QStringList chosen;
    list.onChoose = [&](const PaletteRow& r) { chosen << r.id; };
    list.resize(600, 260);
    list.show();

    QStringList headings;
    for (QLabel* label : list.findChildren<QLabel*>(QStringLiteral("sectionHeader"))) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Heading);
        headings << a->text(QAccessible::Name);
    }
    EXPECT_EQ(headings, list.headers());

    const auto a11y = [&](int i) { return QAccessible::queryAccessibleInterface(list.rowWidgets()[i]); };
    EXPECT_EQ(a11y(1)->role(), QAccessible::ListItem);
    EXPECT_EQ(a11y(1)->text(QAccessible::Name), QStringLiteral("pipeline"));
    EXPECT_EQ(a11y(1)->text(QAccessible::Description), QStringLiteral("Deals by stage"));
    list.setHighlighted(1);
    EXPECT_TRUE(a11y(1)->state().selected);
    EXPECT_FALSE(a11y(2)->state().selected);
    list.setHighlighted(2);
    EXPECT_FALSE(a11y(1)->state().selected);
    EXPECT_TRUE(a11y(2)->state().selected);

    // A hint can be neither selected nor pressed; a row's press chooses it.
    EXPECT_FALSE(a11y(0)->state().selectable);
    EXPECT_TRUE(a11y(0)->actionInterface()->actionNames().isEmpty());
    a11y(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    a11y(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("acme")});
}

TEST_F(QuickCompanionBarOffscreen, HoverHighlightDoesNotScrollButArrowsDo) {
    type(QStringLiteral("open"));
    const int count = int(rig.palette->rows().size());
    ASSERT_GE(count, 2);
    bar->hoverRow(count - 1, bar->restingPointer() + QPoint(5, 5));
    const int value = bar->resultList()->verticalScrollBar()->value();
    bar->scrollToHighlighted(true); // the hovered row is not scrolled to
    EXPECT_EQ(bar->resultList()->verticalScrollBar()->value(), value);
    EXPECT_EQ(bar->hoveredRow(), count - 1);
    rig.palette->setHighlighted(0); // an arrow key
    EXPECT_EQ(bar->hoveredRow(), -1);
}

TEST_F(QuickCompanionBarOffscreen, TheConversationShowsItsNoticeAndDismissingClearsBoth) {
    OruThread& thread = rig.companion->thread();
    thread.setNotice(QStringLiteral("Could not reach #design."), true);
    // On an empty conversation the notice sits in the top section and there is no content area.
    EXPECT_TRUE(bar->findPiece(QStringLiteral("sectionNotice"))->isVisibleTo(bar.get()));
    EXPECT_FALSE(bar->contentArea()->isVisibleTo(bar.get()));

    OruMessage question;
    question.id = QUuid::createUuid();
    question.role = QStringLiteral("user");
    question.text = QStringLiteral("Who owns Acme now?");
    question.timestamp = rig.clock.now();
    thread.load(QStringLiteral("c1"), {question});
    thread.setNotice(QStringLiteral("Could not reach #design."), false);
    EXPECT_FALSE(bar->findPiece(QStringLiteral("sectionNotice"))->isVisibleTo(bar.get()));
    ASSERT_TRUE(bar->contentArea()->isVisibleTo(bar.get()));
    QCoreApplication::processEvents();
    auto* trailer = bar->findChild<QWidget*>(QStringLiteral("conversationTrailer"));
    ASSERT_TRUE(trailer);
    auto* banner = trailer->findChild<QWidget*>(QStringLiteral("noticeBanner"));
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->property("success").toBool()); // the thread's flag wins over the wording
    auto* dismiss = banner->findChild<QWidget*>(QStringLiteral("dismissNotice"));
    ASSERT_TRUE(dismiss);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(thread.notice());
    EXPECT_FALSE(thread.noticeSucceeded());
}

// The companion's pane replaced in the content area (search, then inbox, then promises, each a
// new pane) leaves none of the earlier ones in sight while they wait to be deleted: an earlier
// pane still follows the companion, so it would draw the new tab at its own place, without the
// header, over the pane that replaced it. The test runs outside any event loop, where deferred
// deletions wait until asked for: the replaced panes are all still there.
TEST(QuickCompanionBarPanes, AReplacedPaneLeavesNoCopyInSight) {
    test::QuickCompanionRig rig;
    QuickCompanionBar::Hooks hooks;
    hooks.isSignedIn = [] { return true; };
    hooks.companionPane = [&rig](bool showsBack) -> QWidget* {
        return new CompanionPane(*rig.companion, {}, showsBack, rig.clock);
    };
    QuickCompanionBar bar(QuickCompanionBar::Models{*rig.companion, *rig.palette, rig.bar->ui(), *rig.layout,
                                                    *rig.prefs, *rig.defaults, rig.clock},
                          std::move(hooks));
    bar.resize(680, 600);
    bar.show();
    for (const QString& key : {QStringLiteral("search"), QStringLiteral("inbox"), QStringLiteral("promises")}) {
        rig.companion->setPane(key);
        QCoreApplication::processEvents();
        QList<CompanionPane*> shown;
        for (CompanionPane* pane : bar.findChildren<CompanionPane*>())
            if (pane->isVisibleTo(&bar)) shown << pane;
        ASSERT_EQ(shown.size(), 1) << key.toStdString() << ": " << bar.findChildren<CompanionPane*>().size() << " made";
        // Back and the title above the tab, except on search, which the bar's header heads.
        EXPECT_EQ(shown.front()->header()->isVisibleTo(&bar), key != QLatin1String("search")) << key.toStdString();
    }
}

TEST(QuickCompanionBarStop, StopsTheActiveAndTheCompanionsOwnThread) {
    using namespace std::chrono_literals;
    test::QuickCompanionRig rig;
    OruThread meeting(*rig.api, *rig.defaults, rig.clock);
    QuickCompanionBar::Hooks hooks;
    hooks.activeThread = [&] { return &meeting; };
    QuickCompanionBar bar(QuickCompanionBar::Models{*rig.companion, *rig.palette, rig.bar->ui(), *rig.layout, *rig.prefs,
                                                    *rig.defaults, rig.clock},
                          std::move(hooks));
    auto* chat = dev::ContextChatModule::of(rig.dev.service());
    const QJsonObject done{{QStringLiteral("type"), QStringLiteral("done")}, {QStringLiteral("response"), QStringLiteral("late")}};
    chat->scriptStream(std::move(dev::ContextChatStream().event(done, 3000ms)));
    chat->scriptStream(std::move(dev::ContextChatStream().event(done, 3000ms)));
    auto first = meeting.send(QStringLiteral("In the meeting"), {}, {}, 20, 10s);
    auto second = rig.companion->thread().send(QStringLiteral("On my own"), {}, {}, 20, 10s);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(meeting.busy() && rig.companion->thread().busy());
    bar.stopAnswer();
    test::runTask(std::move(*first));
    test::runTask(std::move(*second));
    EXPECT_FALSE(meeting.busy());
    EXPECT_FALSE(rig.companion->thread().busy());
    EXPECT_EQ(meeting.messages().back().notice, QStringLiteral("Stopped"));
    EXPECT_EQ(rig.companion->thread().messages().back().notice, QStringLiteral("Stopped"));
}

TEST_F(QuickCompanionBarOffscreen, FooterAndComposerFollowTheState) {
    EXPECT_EQ(bar->keyHint(), QStringLiteral("↑↓ choose · ⏎ run · esc close"));
    EXPECT_EQ(bar->exampleChipTitles(),
              (QStringList{QStringLiteral("Create task"), QStringLiteral("Search Pemmo"), QStringLiteral("Focus")}));
    type(QStringLiteral("task call Acme tomorrow !high"));
    EXPECT_TRUE(bar->exampleChipTitles().isEmpty());
    EXPECT_TRUE(bar->statusText().startsWith(QStringLiteral("Return · ")));
    rig.companion->setPane(QStringLiteral("search"));
    EXPECT_EQ(bar->keyHint(), QStringLiteral("esc goes back"));
    EXPECT_FALSE(bar->findPiece(QStringLiteral("askSection"))->isVisibleTo(bar.get()));
    EXPECT_TRUE(bar->findPiece(QStringLiteral("searchHeader"))->isVisibleTo(bar.get()));
    rig.companion->setPane(std::nullopt);
    rig.bar->ui().setPulse(true);
    EXPECT_TRUE(bar->findPiece(QStringLiteral("oruLabel"))->isVisibleTo(bar.get()));
    EXPECT_TRUE(bar->findPiece(QStringLiteral("pin"))->isVisibleTo(bar.get()));
    rig.bar->ui().setPulse(false);
    EXPECT_FALSE(bar->findPiece(QStringLiteral("pin"))->isVisibleTo(bar.get()));
}

// The bar stays open across a switch of appearance: every text it shows (status line, selector,
// chips, footer, rows' headings) is read on the pixels painted behind it, both ways.
TEST_F(QuickCompanionBarOffscreen, TextsReadAfterALiveSwitchWhileOpen) {
    test::LiveAppearance appearance(Appearance::Light);
    const struct {
        const char* what;
        const char* question;
        bool statusLine;
    } cases[] = {{"example chips", "", false}, {"rows and a status line", "task call Acme tomorrow !high", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        type(QString::fromLatin1(c.question));
        ASSERT_EQ(!bar->statusText().isEmpty(), c.statusLine);
        ASSERT_TRUE(bar->findPiece(QStringLiteral("conversationsMenu"))->isVisibleTo(bar.get()));
        for (const Appearance to : {Appearance::Dark, Appearance::Light, Appearance::Dark, Appearance::Light}) {
            SCOPED_TRACE(to == Appearance::Dark ? "to dark" : "to light");
            appearance.switchTo(to);
            const QStringList found = test::LiveAppearance::colourFindings(bar.get());
            EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        }
    }
}

// Qt's word when two live shortcuts share a key in a window: it then runs neither.
class AmbiguousShortcuts {
public:
    AmbiguousShortcuts() : previous_(qInstallMessageHandler(&AmbiguousShortcuts::handle)) { current_ = this; }
    ~AmbiguousShortcuts() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList found;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (current_ && message.contains(QLatin1String("Ambiguous shortcut"))) current_->found << message;
        else if (current_ && current_->previous_) current_->previous_(type, context, message);
    }
    static inline AmbiguousShortcuts* current_ = nullptr;
    QtMessageHandler previous_;
};

// Every key a menu of the bar lists still does its work after the menu has been opened: the
// item names the key, the bar's own shortcut stays its one owner.
TEST_F(QuickCompanionBarOffscreen, EveryKeyTheMenusListStillWorksAfterTheyOpened) {
    QApplication::setActiveWindow(bar.get());
    bar->composer()->editor()->setFocus();
    AmbiguousShortcuts ambiguous;
    QStringList listed;
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        QMenu* menu = button->menu();
        if (!menu) continue;
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
        for (QAction* action : menu->actions()) {
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString() << " owns a second shortcut";
            if (const qsizetype tab = action->text().indexOf(u'\t'); tab >= 0) listed << action->text().mid(tab + 1);
        }
        menu->hide();
    }
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Ctrl+N"), QStringLiteral("Ctrl+K")}));

    bar->composer()->editor()->setFocus();
    ASSERT_NE(rig.companion->pane(), std::optional<QString>(QStringLiteral("search")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(rig.companion->pane(), std::optional<QString>(QStringLiteral("search")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(rig.companion->pane(), std::nullopt);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(ambiguous.found.isEmpty()) << ambiguous.found.join(u'\n').toStdString();
}

TEST_F(QuickCompanionBarOffscreen, AStudentAsksNoQuestions) {
    rig.companion->injectStudent(true);
    rig.palette->reset(true);
    EXPECT_EQ(bar->composer()->editor()->placeholderText(), QStringLiteral("Search, open a page or add a task…"));
    EXPECT_FALSE(bar->findPiece(QStringLiteral("attachButton"))->isVisibleTo(bar.get()));
    EXPECT_FALSE(bar->findPiece(QStringLiteral("dictateButton"))->isVisibleTo(bar.get()));
    // Neither a question with rows (the search takes Return) nor one too short for any row asks.
    for (const QString& line : {QStringLiteral("what changed on the Acme deal"), QStringLiteral("w")}) {
        SCOPED_TRACE(line.toStdString());
        type(line);
        const QList<PaletteRow>& rows = rig.palette->rows();
        EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const PaletteRow& r) { return r.kind == Kind::Ask; }));
        bar->submit();
        EXPECT_EQ(asked, 0);
    }
}

TEST_F(QuickCompanionBarOffscreen, DictationTogglesStartAndFinish) {
    OruDictation& dictation = rig.companion->dictation();
    QWidget* dictate = bar->findPiece(QStringLiteral("dictateButton"));
    ASSERT_TRUE(dictate);
    type(QStringLiteral("Remind me"));

    // Listening locks the field and turns the button into Stop; pressing it finishes the run.
    dictation.injectPhase(OruDictation::Phase::listening);
    EXPECT_FALSE(bar->composer()->isEnabled());
    EXPECT_EQ(dictate->accessibleName(), QStringLiteral("Stop dictation"));
    EXPECT_EQ(bar->statusText(), QStringLiteral("Dictating… Stop to edit and send."));
    QTest::mouseClick(dictate, Qt::LeftButton);
    EXPECT_EQ(dictation.phase(), OruDictation::Phase::finishing);
    EXPECT_EQ(bar->statusText(), QStringLiteral("Finishing dictation…"));
    dictation.cancel(); // the final result's wait is over
    EXPECT_TRUE(bar->composer()->isEnabled());
    EXPECT_EQ(dictate->accessibleName(), QStringLiteral("Dictate text"));
    EXPECT_EQ(rig.companion->question(), QStringLiteral("Remind me"));

    // A press while idle starts a run once the event loop turns, unless the composer's attachments
    // were replaced in between (the press belonged to the old composer).
    QTest::mouseClick(dictate, Qt::LeftButton);
    rig.companion->attachments().clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(dictation.phase(), OruDictation::Phase::idle);
    EXPECT_FALSE(dictation.error());

    QSignalSpy changed(&dictation, &OruDictation::changed);
    QTest::mouseClick(dictate, Qt::LeftButton);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(dictation.phase() != OruDictation::Phase::idle || dictation.error());
    // Pressing again ends it, whether it got as far as listening or not.
    QTest::mouseClick(dictate, Qt::LeftButton);
    if (dictation.phase() == OruDictation::Phase::finishing) dictation.cancel();
    EXPECT_EQ(dictation.phase(), OruDictation::Phase::idle);
}

} // namespace
} // namespace pemmo
