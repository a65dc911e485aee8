// The markdown view: inline styles, the link rule and the opener, literal HTML, heading sizes,
// the trailing fade, and each block kind laid out with blocks kept while the text grows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>
#include <memory>

#include "assistant/views/OruMarkdownView.h"
#include "assistant/views/OruThreadActions.h"
#include "ui/Tokens.h"

namespace pemmo {
namespace {

OruMarkdownStyle markdownTestStyle() {
    return OruMarkdownStyle{15, AdaptiveColor::fixed(QColor(10, 20, 30)), AdaptiveColor::fixed(QColor(0, 0, 0)),
                            AdaptiveColor::fixed(QColor(0, 0, 255)), AdaptiveColor::fixed(QColor(90, 90, 90))};
}

// The format of the character at `position` of the document.
QTextCharFormat markdownFormatAt(QTextDocument& document, int position) {
    QTextCursor cursor(&document);
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

OruInlineRun mdRun(const char* text, bool emphasized = false, bool strong = false, bool code = false,
               bool strikethrough = false, std::optional<QString> link = std::nullopt) {
    return OruInlineRun{QString::fromUtf8(text), emphasized, strong, code, strikethrough, std::move(link)};
}

TEST(OruMarkdownViewTest, InlineRuns) {
    struct Case {
        QString text;
        QList<OruInlineRun> runs;
    };
    const QList<Case> cases{
        {QStringLiteral("a **b** c"), {mdRun("a "), mdRun("b", false, true), mdRun(" c")}},
        {QStringLiteral("***both***"), {mdRun("both", true, true)}},
        {QStringLiteral("_em_ and *em*"), {mdRun("em", true), mdRun(" and "), mdRun("em", true)}},
        {QStringLiteral("`a*b*` ~~old~~"), {mdRun("a*b*", false, false, true), mdRun(" "), mdRun("old", false, false, false, true)}},
        {QStringLiteral("[see `x`](https://e.com)"),
         {mdRun("see ", false, false, false, false, QStringLiteral("https://e.com")),
          mdRun("x", false, false, true, false, QStringLiteral("https://e.com"))}},
        // Not markup: intraword underscores, a lone star, a star before a blank, escapes, tags.
        {QStringLiteral("snake_case_name 2 * 3 \\*x\\* <b>y</b>"),
         {mdRun("snake_case_name 2 * 3 *x* <b>y</b>")}},
        {QStringLiteral("**unclosed"), {mdRun("**unclosed")}},
    };
    for (const Case& c : cases) EXPECT_EQ(OruMarkdownView::inlineRuns(c.text), c.runs) << c.text.toStdString();
}

// A selection starts in one paragraph and runs on into the next: the whole answer can be copied
// in one go, each block's part in reading order.
TEST(OruMarkdownViewTest, ASelectionSpansTheBlocksOfTheAnswer) {
    OruMarkdownView view(markdownTestStyle());
    view.setText(QStringLiteral("First paragraph.\n\nSecond paragraph."));
    view.resize(400, 200);
    view.show();
    view.layout()->activate();
    QWidget* first = view.blockWidget(0);
    QWidget* second = view.blockWidget(1);
    ASSERT_TRUE(first && second);
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(1, first->height() / 2));
    const QPoint end = second->mapToGlobal(QPoint(second->width() - 1, second->height() / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(first->mapFromGlobal(end)), QPointF(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    QTest::mouseRelease(first, Qt::LeftButton, {}, first->mapFromGlobal(end));
    QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("First paragraph.\n\nSecond paragraph."));

    // Back within the first block, only its part stays selected.
    const QPoint inFirst = first->mapToGlobal(QPoint(first->width() - 1, first->height() / 2));
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(1, first->height() / 2));
    QMouseEvent back(QEvent::MouseMove, QPointF(first->mapFromGlobal(inFirst)), QPointF(inFirst), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &back);
    QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("First paragraph."));
}

TEST(OruMarkdownViewTest, OnlyWebAndMailLinksOpen) {
    const QList<std::pair<QString, bool>> cases{
        {QStringLiteral("https://pemmo.ai/x"), true},   {QStringLiteral("http://example.com"), true},
        {QStringLiteral("mailto:ana@example.com"), true}, {QStringLiteral("HTTPS://EXAMPLE.COM"), true},
        {QStringLiteral("file:///etc/passwd"), false},    {QStringLiteral("pemmo://listen"), false},
        {QStringLiteral("javascript:alert(1)"), false},   {QStringLiteral("/tasks"), false},
        {QStringLiteral("https://"), false},             {QStringLiteral("mailto:"), false},
    };
    for (const auto& [url, opens] : cases) EXPECT_EQ(OruMarkdownView::opensLink(QUrl(url)), opens) << url.toStdString();
}

TEST(OruMarkdownViewTest, ClickingALinkReachesTheOpenerOnlyForAllowedSchemes) {
    QList<QUrl> opened;
    setOruURLOpener([&](const QUrl& url) { opened.append(url); });
    const QList<std::pair<QString, bool>> cases{
        {QStringLiteral("https://pemmo.ai/deal"), true},
        {QStringLiteral("file:///etc/hostname"), false},
        {QStringLiteral("pemmo://listen"), false},
        {QStringLiteral("javascript:alert(1)"), false},
    };
    for (const auto& [url, opens] : cases) {
        opened.clear();
        OruMarkdownView view(markdownTestStyle());
        view.setText(QStringLiteral("[Open the record](") + url + QStringLiteral(")"));
        view.resize(400, 100);
        view.show();
        view.layout()->activate();
        QWidget* block = view.blockWidget(0);
        ASSERT_TRUE(block);
        QTextDocument* document = view.documents().value(0);
        EXPECT_EQ(document->toPlainText(), QStringLiteral("Open the record"));
        EXPECT_EQ(markdownFormatAt(*document, 0).isAnchor(), opens);
        const QPoint at(8, block->height() / 2);
        QTest::mouseClick(block, Qt::LeftButton, {}, at);
        EXPECT_EQ(opened, opens ? QList<QUrl>{QUrl(url)} : QList<QUrl>{}) << url.toStdString();
    }
    setOruURLOpener({});
}

// A table is one painted widget: a click on a cell's link finds that cell, and a narrower view
// shrinks the columns so the rows wrap and grow taller.
TEST(OruMarkdownViewTest, TableCellsOpenLinksAndWrapWhenNarrow) {
    QList<QUrl> opened;
    setOruURLOpener([&](const QUrl& url) { opened.append(url); });
    for (const auto& [url, opens] : QList<std::pair<QString, bool>>{{QStringLiteral("https://pemmo.ai/deal"), true},
                                                                   {QStringLiteral("file:///etc/hostname"), false}}) {
        opened.clear();
        OruMarkdownView view(markdownTestStyle());
        view.setText(QStringLiteral("| Deal | Owner |\n|---|---|\n| [Acme renewal](") + url
                     + QStringLiteral(") | Dana Lee of the east region |"));
        view.resize(500, 300);
        view.show();
        view.layout()->activate();
        QWidget* table = view.blockWidget(0);
        ASSERT_TRUE(table);
        const QList<QTextDocument*> cells = view.documents();
        ASSERT_EQ(cells.size(), 4);
        EXPECT_EQ(cells[2]->toPlainText(), QStringLiteral("Acme renewal"));
        // Past the box's inset, in the body row: under the header cell, its padding and the rule.
        const int headerRow = int(std::ceil(cells[0]->size().height())) + 12;
        QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(14, headerRow + 1 + 6 + 4));
        EXPECT_EQ(opened, opens ? QList<QUrl>{QUrl(url)} : QList<QUrl>{}) << url.toStdString();
        // Between the cells (the box's inset) nothing opens.
        opened.clear();
        QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(3, headerRow + 1 + 6 + 4));
        EXPECT_TRUE(opened.isEmpty());

        EXPECT_GT(table->heightForWidth(90), table->heightForWidth(500));
        EXPECT_EQ(table->heightForWidth(500), table->heightForWidth(900)); // the box keeps its natural width
    }
    setOruURLOpener({});
}

// A list is one painted widget too: a click beside the marker reaches the item's link, a click on
// the marker does nothing, and an item wraps under a narrower width.
TEST(OruMarkdownViewTest, ListItemsOpenLinksAndWrapWhenNarrow) {
    QList<QUrl> opened;
    setOruURLOpener([&](const QUrl& url) { opened.append(url); });
    OruMarkdownView view(markdownTestStyle());
    view.setText(QStringLiteral("- first item of the plan\n- [Acme renewal](https://pemmo.ai/deal) next week"));
    view.resize(500, 300);
    view.show();
    view.layout()->activate();
    QWidget* list = view.blockWidget(0);
    ASSERT_TRUE(list);
    ASSERT_EQ(view.documents().size(), 2);
    const int secondItem = int(std::ceil(view.documents()[0]->size().height())) + 5; // 0.3 × 15 apart
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(3, secondItem + 4)); // the bullet
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(26, secondItem + 4));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://pemmo.ai/deal"))});
    EXPECT_GT(list->heightForWidth(80), list->heightForWidth(500));
    setOruURLOpener({});
}

TEST(OruMarkdownViewTest, HtmlInAnAnswerStaysLiteralText) {
    OruMarkdownView view(markdownTestStyle());
    const QString answer = QStringLiteral("<b>x</b><img src=\"file:///etc/hostname\">");
    view.setText(answer);
    QTextDocument* document = view.documents().value(0);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->toPlainText(), answer);
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
    EXPECT_EQ(markdownFormatAt(*document, 1).fontWeight(), Font::brand(15, FontWeight::Regular).weight());
}

TEST(OruMarkdownViewTest, InlineStylesPickFacesAndColours) {
    OruMarkdownView view(markdownTestStyle());
    view.setText(QStringLiteral("**bold** ***both*** `code` [link](https://e.com)"));
    QTextDocument& d = *view.documents().value(0);
    const QTextCharFormat bold = markdownFormatAt(d, 0);
    EXPECT_EQ(bold.fontFamilies().toStringList().value(0), Font::brandFamily());
    EXPECT_EQ(bold.fontWeight(), QFont::DemiBold);
    EXPECT_EQ(bold.foreground().color(), QColor(0, 0, 0));
    const QTextCharFormat both = markdownFormatAt(d, 5);
    EXPECT_TRUE(both.fontItalic());
    EXPECT_EQ(both.fontWeight(), QFont::DemiBold);
    EXPECT_NE(both.fontFamilies().toStringList().value(0), Font::brandFamily());
    const QTextCharFormat code = markdownFormatAt(d, 10);
    EXPECT_TRUE(QFontInfo(code.font()).fixedPitch());
    EXPECT_NE(code.background().style(), Qt::NoBrush);
    const QTextCharFormat link = markdownFormatAt(d, 15);
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.foreground().color(), QColor(0, 0, 255));
}

TEST(OruMarkdownViewTest, HeadingSizes) {
    const QList<std::tuple<int, qreal, int>> cases{{1, 15, 21}, {2, 15, 18}, {3, 15, 16}, {6, 15, 16}, {2, 12.5, 15}};
    for (const auto& [level, size, points] : cases) EXPECT_EQ(OruMarkdownView::headingSize(level, size), points);
}

TEST(OruMarkdownViewTest, TheTrailingFadeCoversTheLastCharacters) {
    EXPECT_DOUBLE_EQ(OruMarkdownView::fadeOpacity(0, 0), 1.0 / 15);
    EXPECT_DOUBLE_EQ(OruMarkdownView::fadeOpacity(0, 10), 11.0 / 15);
    EXPECT_DOUBLE_EQ(OruMarkdownView::fadeOpacity(6, 7), 14.0 / 15);
    EXPECT_DOUBLE_EQ(OruMarkdownView::fadeOpacity(7, 7), 1);
    EXPECT_DOUBLE_EQ(OruMarkdownView::fadeOpacity(14, 0), 1);

    struct Case {
        std::optional<int> ink;
        qreal last;
        qreal first;
    };
    for (const Case c : {Case{0, 1.0 / 15, 11.0 / 15}, Case{10, 11.0 / 15, 1}, Case{14, 1, 1}, Case{std::nullopt, 1, 1}}) {
        OruMarkdownView view(markdownTestStyle());
        view.setText(QStringLiteral("Hello world"), c.ink);
        QTextDocument& d = *view.documents().value(0);
        EXPECT_NEAR(markdownFormatAt(d, 10).foreground().color().alphaF(), c.last, 0.01);
        EXPECT_NEAR(markdownFormatAt(d, 0).foreground().color().alphaF(), c.first, 0.01);
    }
}

TEST(OruMarkdownViewTest, EveryBlockKindAndOnlyTheLastFadeableBlockFades) {
    OruMarkdownView view(markdownTestStyle());
    const QString text = QStringLiteral(
        "# Plan\n\nIntro *text*.\n\n- one\n- two\n\n> quoted\n\n```\na * b * c\n```\n\n| A | B |\n|---|---|\n| 1 | 2 | 3 |\n\n---\n\n1. first\n2. second");
    view.setText(text, 0);
    view.resize(500, 800);
    view.show();
    const QList<OruMarkdownBlock>& blocks = view.blocks();
    ASSERT_EQ(blocks.size(), 8);
    for (int i = 0; i < blocks.size(); ++i) EXPECT_TRUE(view.blockWidget(i)) << i;
    const QList<QTextDocument*> docs = view.documents();
    // heading, paragraph, 2 items, quote, code, 3 header + 3 body cells, 2 items
    ASSERT_EQ(docs.size(), 1 + 1 + 2 + 1 + 1 + 6 + 2);
    EXPECT_EQ(docs[5]->toPlainText(), QStringLiteral("a * b * c")); // code keeps its stars
    EXPECT_EQ(docs[8]->toPlainText(), QString());                   // the missing third header cell
    auto lastAlpha = [](QTextDocument* d) {
        return markdownFormatAt(*d, d->characterCount() - 2).foreground().color().alphaF();
    };
    EXPECT_NEAR(lastAlpha(docs.last()), 1.0 / 15, 0.01);     // the list's last item fades
    EXPECT_NEAR(lastAlpha(docs[docs.size() - 2]), 1, 0.01); // its first does not
    EXPECT_NEAR(lastAlpha(docs[1]), 1, 0.01);

    // The first heading has no top inset; a later one has 0.7 × size.
    EXPECT_EQ(view.blockWidget(0)->contentsMargins().top(), 0);
    view.setText(QStringLiteral("Intro\n\n## Later"));
    EXPECT_EQ(view.blockWidget(1)->contentsMargins().top(), 11);
}

TEST(OruMarkdownViewTest, AGrowingAnswerKeepsTheWidgetsOfFinishedBlocks) {
    OruMarkdownView view(markdownTestStyle());
    view.setText(QStringLiteral("First paragraph.\n\n- a\n- b"));
    QWidget* first = view.blockWidget(0);
    QWidget* list = view.blockWidget(1);
    view.setText(QStringLiteral("First paragraph.\n\n- a\n- b\n- c is grow"), 3);
    EXPECT_EQ(view.blockWidget(0), first);
    EXPECT_EQ(view.blockWidget(1), list);
    EXPECT_EQ(view.documents().size(), 4);
    view.setText(QStringLiteral("Short"));
    EXPECT_EQ(view.blocks().size(), 1);
    EXPECT_EQ(view.documents().value(0)->toPlainText(), QStringLiteral("Short"));
}

// Heights are kept per width and a text is first laid out at its view's width when the view is
// already shown, else at the widest preferred width: either way every width gives the heights a
// plain layout gives.
TEST(OruMarkdownViewTest, HeightsDoNotDependOnWhenTheViewWasShown) {
    const QString text = QStringLiteral(
        "## A heading long enough to wrap when the view is narrow\n\n"
        "Acme's renewal is **at risk**: usage fell *18%* since March, the champion `Dana Lee` moved teams "
        "and legal wants a [security review](https://example.com/x). We should act this week, before the "
        "quarter closes and the budget line is gone.\n\nShort one.");
    QWidget shownFirst;
    shownFirst.resize(400, 600);
    auto* early = new OruMarkdownView(markdownTestStyle(), &shownFirst);
    early->setGeometry(0, 0, 400, 600);
    shownFirst.show();
    early->setText(text);
    QCoreApplication::sendPostedEvents(); // the blocks are shown, as the event loop would
    OruMarkdownView late(markdownTestStyle());
    late.setText(text);

    // A plain layout of each text at a width, for reference.
    auto plainHeight = [](QTextDocument* document, int width) {
        std::unique_ptr<QTextDocument> copy(document->clone());
        copy->setDocumentMargin(0);
        copy->setTextWidth(width);
        return int(std::ceil(copy->size().height()));
    };
    const QList<QTextDocument*> docs = early->documents();
    ASSERT_EQ(docs.size(), 3);
    for (int width : {180, 400, 560, 900}) {
        EXPECT_EQ(early->heightForWidth(width), late.heightForWidth(width)) << width;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(early->blockWidget(i)->heightForWidth(width), plainHeight(docs[i], width))
                << width << " block " << i;
    }
    EXPECT_GT(early->heightForWidth(180), early->heightForWidth(900)); // narrow wraps more
}

} // namespace
} // namespace pemmo
