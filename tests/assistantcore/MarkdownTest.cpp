// The markdown tidy and parser on the shapes assistant answers take.
#include <gtest/gtest.h>

#include "assistantcore/OruMarkdown.h"

namespace pemmo {
namespace {

using Block = OruMarkdownBlock;

OruListItem mdItem(const QString& text, int depth = 0, std::optional<int> number = std::nullopt) {
    return OruListItem{text, depth, number};
}

TEST(OruMarkdownTidy, Dashes) {
    struct Case {
        QString in;
        QString out;
    };
    const QList<Case> cases{
        // No dash: untouched, even the comma rules.
        {"a , . and b, ", "a , . and b, "},
        {QString::fromUtf8("Wins — losses"), "Wins, losses"},
        {QString::fromUtf8("pages 3–5"), "pages 3-5"},
        {QString::fromUtf8("— first point\n  – second"), "- first point\n  - second"},
        {QString::fromUtf8("done —."), "done."},
        {QString::fromUtf8("end —\nnext"), "end\nnext"},
        {QString::fromUtf8("trailing ―"), "trailing"},
        {QString::fromUtf8("a\t–\tb"), "a, b"},
        // Code keeps its dashes; the prose around it is tidied.
        {QString::fromUtf8("a — b `a — b` c — d"), QString::fromUtf8("a, b `a — b` c, d")},
        {QString::fromUtf8("``x ` — y`` — z"), QString::fromUtf8("``x ` — y``, z")},
        {QString::fromUtf8("x — y\n```\nrange 3–5 — ok\n```\nu — v"),
         QString::fromUtf8("x, y\n```\nrange 3–5 — ok\n```\nu, v")},
        {QString::fromUtf8("```\nstill — streaming"), QString::fromUtf8("```\nstill — streaming")},
        // A dash only inside code leaves the whole text as it is.
        {QString::fromUtf8("`a — b` , ."), QString::fromUtf8("`a — b` , .")},
        // A lone backtick is not code.
        {QString::fromUtf8("it`s — fine"), QString::fromUtf8("it`s, fine")},
    };
    for (const Case& c : cases) EXPECT_EQ(OruMarkdown::tidy(c.in), c.out) << c.in.toStdString();
}

TEST(OruMarkdownParse, Blocks) {
    struct Case {
        QString in;
        QList<Block> out;
    };
    const QList<Case> cases{
        {"", {}},
        {"\n  \n\t\n", {}},
        {"one\n  two  \n\nthree", {Block::paragraph("one two"), Block::paragraph("three")}},
        {"# Title ##", {Block::heading(1, "Title")}},
        {"###### six", {Block::heading(6, "six")}},
        {"#Title", {Block::paragraph("#Title")}},
        {"####### seven", {Block::paragraph("####### seven")}},
        {"- - -", {Block::rule()}},
        {"***\n_ _ _", {Block::rule(), Block::rule()}},
        {"- a\n- - -", {Block::list({mdItem("a"), mdItem("- -")})}},
        {"1) first\n2. second", {Block::list({mdItem("first", 0, 1), mdItem("second", 0, 2)})}},
        {"1000. x", {Block::paragraph("1000. x")}},
        {"-\n- ", {Block::paragraph("- -")}},
        {"- a\n  details\n\tmore", {Block::list({mdItem("a details more")})}},
        {"- a\ndetails", {Block::list({mdItem("a")}), Block::paragraph("details")}},
        {"- a\n\n\n- b\n\nafter", {Block::list({mdItem("a"), mdItem("b")}), Block::paragraph("after")}},
        {"- a\n  - b\n      * c\n\t\t\t+ d", {Block::list({mdItem("a"), mdItem("b", 1), mdItem("c", 2), mdItem("d", 3)})}},
        {QString::fromUtf8("\u2022 dot  "), {Block::list({mdItem(QString::fromUtf8("dot  "))})}},
        {"> one\n>two\n> > nested\nplain", {Block::quote("one two > nested"), Block::paragraph("plain")}},
        {"```python\nx = 1\n  y\n```\nafter", {Block::code(QStringLiteral("python"), "x = 1\n  y"), Block::paragraph("after")}},
        {"```\ncode", {Block::code(std::nullopt, "code")}},
        {"```\n```", {Block::code(std::nullopt, "")}},
        {"| a | b |\n|---|:-:|\n| 1 | 2 | 3 |\nc | d\n\nend",
         {Block::table({"a", "b"}, {{"1", "2", "3"}, {"c", "d"}}), Block::paragraph("end")}},
        {"a | b\n---\nx", {Block::table({"a", "b"}, {}), Block::paragraph("x")}},
        {"a | b\nnot a separator", {Block::paragraph("a | b not a separator")}},
        {QString::fromUtf8("— first\n— second"), {Block::list({mdItem("first"), mdItem("second")})}},
    };
    for (const Case& c : cases) EXPECT_EQ(OruMarkdown::parse(c.in), c.out) << c.in.toStdString();
}

TEST(OruMarkdownParse, CarriageReturnLineFeedReadsLikeLineFeed) {
    const QString lf = "# T\n\n- a\n  b\n\n| x | y |\n| - | - |\n| 1 | 2 |\n```sh\nls\n```\ntext";
    QString crlf = lf;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(OruMarkdown::parse(crlf), OruMarkdown::parse(lf));
    EXPECT_EQ(OruMarkdown::parse(lf).size(), 5);
}

TEST(OruMarkdownParse, TableHelpers) {
    EXPECT_EQ(OruMarkdown::tableCells("| a | b |"), (QStringList{"a", "b"}));
    EXPECT_EQ(OruMarkdown::tableCells("a | b"), (QStringList{"a", "b"}));
    EXPECT_EQ(OruMarkdown::tableCells("a || b"), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(OruMarkdown::isTableSeparator(" |:--|--:| "));
    EXPECT_TRUE(OruMarkdown::isTableSeparator(":-- --"));
    EXPECT_TRUE(OruMarkdown::isTableSeparator("---"));
    EXPECT_FALSE(OruMarkdown::isTableSeparator("| : |"));
    EXPECT_FALSE(OruMarkdown::isTableSeparator(": --"));
    EXPECT_FALSE(OruMarkdown::isTableSeparator("|--x|"));
}

} // namespace
} // namespace pemmo
