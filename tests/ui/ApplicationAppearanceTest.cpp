// The application's palette and style follow the environment: every role in dark, readable
// placeholders and disabled texts, the accent as the highlight, hidden widgets updated by a live
// switch, the slim scroll bar without arrow buttons; and the audit that the desktop tour runs.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolBar>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "foundation/L10n.h"
#include "support/TestSupport.h"
#include "ui/AppearanceAudit.h"
#include "ui/AppearanceAuditor.h"
#include "ui/ApplicationAppearance.h"
#include "ui/ElidedLabel.h"
#include "ui/FocusMark.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

// Installs the application appearance on a local environment; puts Qt's own back afterwards so
// the other tests of this program draw as before.
class ApplicationAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousStyle = QApplication::style()->name();
        appearance = std::make_unique<ApplicationAppearance>(environment, nullptr);
    }
    void TearDown() override {
        appearance.reset();
        QApplication::setStyle(previousStyle);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    QString previousStyle;
    ViewEnvironment environment;
    std::unique_ptr<ApplicationAppearance> appearance;
};

// Tab follows what is seen, not the order the controls were built in: a header added last comes
// first, a sidebar is read whole before the page beside it, a row left to right; the mark goes
// with the keyboard and leaves at a pointer press.
TEST_F(ApplicationAppearanceTest, TabGoesInReadingOrderAndTheMarkFollowsIt) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("order"));
    auto* row = new QHBoxLayout(&window);
    auto* sidebar = new QWidget;
    auto* sideColumn = new QVBoxLayout(sidebar);
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    const auto button = [](const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(name));
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    // Built page first, its header last, the row's right button before its left one.
    pageColumn->addWidget(button("body"));
    auto* pair = new QWidget;
    auto* pairRow = new QHBoxLayout(pair);
    QPushButton* right = button("right");
    QPushButton* left = button("left");
    pairRow->addWidget(left);
    pairRow->addWidget(right);
    pageColumn->addWidget(pair);
    pageColumn->insertWidget(0, button("header"));
    sideColumn->addWidget(button("first"));
    sideColumn->addWidget(button("second"));
    row->addWidget(sidebar);
    row->addWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();

    QStringList reached;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
        EXPECT_EQ(FocusMark::markedWidget(), QApplication::focusWidget());
    }
    EXPECT_EQ(reached, QStringList({"first", "second", "header", "body", "left", "right", "first"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "right");
    QTest::mousePress(left, Qt::LeftButton);
    EXPECT_EQ(FocusMark::markedWidget(), nullptr);
}

TEST_F(ApplicationAppearanceTest, EveryRoleFollowsTheAppearanceAndReads) {
    for (const bool dark : {false, true}) {
        for (const bool contrast : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (contrast ? " contrast" : ""));
            environment.setDesktopAppearance(dark ? Appearance::Dark : Appearance::Light);
            environment.setIncreaseContrast(contrast);
            const QPalette p = QApplication::palette();
            const Appearance a = environment.appearance();
            EXPECT_EQ(p.color(QPalette::Window), Color::canvas().resolve(a));
            EXPECT_EQ(p.color(QPalette::Base), Color::surface().resolve(a));
            EXPECT_EQ(p.color(QPalette::ToolTipBase), Color::surface().resolve(a));
            for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
                EXPECT_GE(contrastRatio(p.color(text), p.color(QPalette::Base)), 12.0) << text;
            EXPECT_GE(contrastRatio(p.color(QPalette::ButtonText), p.color(QPalette::Button)), 12.0);
            EXPECT_GE(contrastRatio(p.color(QPalette::PlaceholderText), p.color(QPalette::Base)), 4.5);
            EXPECT_GE(contrastRatio(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Base)), contrast ? 4.5 : 3.0);
            EXPECT_LT(contrastRatio(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Base)),
                      contrastRatio(p.color(QPalette::Text), p.color(QPalette::Base)));
            EXPECT_GE(contrastRatio(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), 4.5);
            EXPECT_EQ(p.color(QPalette::Highlight), Color::themeAccent(0x84CC16, 0xBEF264).resolve(a));
            EXPECT_EQ(relativeLuminance(p.color(QPalette::Window).rgb() & 0xFFFFFF) < 0.2, dark);
        }
    }
}

TEST_F(ApplicationAppearanceTest, ALiveSwitchReachesHiddenWidgets) {
    environment.setDesktopAppearance(Appearance::Light);
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* combo = new QComboBox(&window);
    field->setPlaceholderText(QStringLiteral("Mobile number"));
    // Never shown.
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(field->palette().color(QPalette::Base), Color::surface().resolve(Appearance::Light));

    environment.setDesktopAppearance(Appearance::Dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), Color::surface().resolve(Appearance::Dark));
    EXPECT_EQ(field->palette().color(QPalette::Base), Color::surface().resolve(Appearance::Dark));
    EXPECT_EQ(combo->palette().color(QPalette::Window), Color::canvas().resolve(Appearance::Dark));
    EXPECT_EQ(window.palette().color(QPalette::Window), Color::canvas().resolve(Appearance::Dark));
    EXPECT_GE(contrastRatio(field->palette().color(QPalette::PlaceholderText), field->palette().color(QPalette::Base)), 4.5);
}

TEST_F(ApplicationAppearanceTest, ScrollBarsAreSlimWithoutArrowButtons) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 900);
    bar.setPageStep(100);
    bar.resize(bar.sizeHint().width(), 300);
    EXPECT_EQ(bar.sizeHint().width(), 10);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 900;
    option.pageStep = 100;
    option.sliderPosition = 900;
    QStyle* style = QApplication::style();
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar).isEmpty());
    const QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    EXPECT_EQ(slider.height(), 30); // a tenth of the bar for a tenth of the range
    EXPECT_EQ(slider.bottom(), bar.rect().bottom());
    // A click below the handle pages; on it, drags.
    EXPECT_EQ(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 10), &bar), QStyle::SC_ScrollBarSubPage);
    EXPECT_EQ(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 290), &bar), QStyle::SC_ScrollBarSlider);
}

// Making a tool bar asks for its overflow button's picture; that must not load image plugins,
// which stay mapped for the rest of the run.
TEST_F(ApplicationAppearanceTest, AToolBarLoadsNoImagePlugin) {
    const auto imagePlugins = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
        QStringList found;
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/imageformats/")) found << QFileInfo(QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1))).fileName();
        found.removeDuplicates();
        found.sort();
        return found.join(u' ').toStdString();
    };
    const std::string before = imagePlugins();
    QToolBar bar;
    bar.addAction(QStringLiteral("One"));
    bar.resize(10, 30); // too narrow: the overflow button shows
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(imagePlugins(), before);
    const QIcon overflow = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &bar);
    EXPECT_FALSE(overflow.pixmap(12, 12).isNull());
}

// The rows of a window's menu bar and tool bar: opaque in an opaque window, clear in a translucent
// one (the workspace window's glass), so that its own tint shows through them.
TEST_F(ApplicationAppearanceTest, BarsOfATranslucentWindowLeaveTheirRowsClear) {
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque");
        QMainWindow window;
        if (translucent) window.setAttribute(Qt::WA_TranslucentBackground);
        window.menuBar()->addMenu(QStringLiteral("File"));
        QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
        tools->addAction(QStringLiteral("One"));
        window.setCentralWidget(new QWidget);
        window.resize(320, 200);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        window.layout()->activate();
        ASSERT_GT(tools->width(), 40);
        for (QWidget* bar : {static_cast<QWidget*>(window.menuBar()), static_cast<QWidget*>(tools)}) {
            QImage picture(bar->size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            bar->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            // Right of the items, where only the row's own fill can be.
            const QColor empty = picture.pixelColor(bar->width() - 12, bar->height() / 2);
            EXPECT_EQ(empty.alpha(), translucent ? 0 : 255) << bar->metaObject()->className();
        }
    }
}

TEST_F(ApplicationAppearanceTest, TheAuditFindsFaintCutAndOverlappingTexts) {
    environment.setDesktopAppearance(Appearance::Dark);
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* fine = new QLabel(QStringLiteral("Readable"), &window);
    auto* faint = new QLabel(QStringLiteral("Faint"), &window);
    faint->setObjectName(QStringLiteral("faint"));
    QPalette p = faint->palette();
    p.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30));
    faint->setPalette(p);
    auto* cut = new QLabel(QStringLiteral("A long text that cannot fit in forty pixels"), &window);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setFixedWidth(40);
    // Shortened on purpose: it paints its text with an ellipsis.
    auto* elided = new ElidedLabel(QStringLiteral("A long text that ends with an ellipsis at forty pixels"), &window);
    elided->setObjectName(QStringLiteral("elided"));
    elided->setFixedWidth(40);
    layout->addWidget(fine);
    layout->addWidget(faint);
    layout->addWidget(cut);
    layout->addWidget(elided);
    auto* light = new QLineEdit(&window);
    light->setObjectName(QStringLiteral("light"));
    QPalette lp = light->palette();
    lp.setColor(QPalette::Base, Qt::white);
    lp.setColor(QPalette::Text, Qt::black);
    light->setPalette(lp);
    light->setText(QStringLiteral("typed"));
    layout->addWidget(light);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A sibling moved over another one of the same layout.
    light->setGeometry(cut->geometry());

    const AppearanceAuditResult result = auditWindow(&window, true);
    QStringList seen;
    for (const AppearanceFinding& f : result.findings) seen << f.kindName() + u' ' + f.widget.section(u' ', 0, 0);
    EXPECT_TRUE(seen.contains(QStringLiteral("contrast QLabel#faint"))) << seen.join(u'\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("cut QLabel#cut"))) << seen.join(u'\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("native-palette QLineEdit#light"))) << seen.join(u'\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("overlap QLabel#cut"))) << seen.join(u'\n').toStdString();
    for (const QString& finding : seen) EXPECT_FALSE(finding.startsWith(u"cut") && finding.endsWith(u"#elided")) << finding.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("contrast QLabel"))) << seen.join(u'\n').toStdString();
}

// The fit check reads what a view paints itself, a word too long for its wrapped label, and the
// interface's own words shortened with an ellipsis (a title from outside may be shortened).
TEST_F(ApplicationAppearanceTest, TheFitCheckFindsPaintedCutsLongWordsAndOurWordsElided) {
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("de"));
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    const auto painted = [&](const char* name, const QString& text, qreal room, bool elides) {
        auto* w = new QWidget(&window);
        w->setObjectName(QString::fromLatin1(name));
        w->setFixedSize(200, 20);
        notePaintedLine(w, text, w->font(), QRectF(0, 0, room, 20), elides);
        layout->addWidget(w);
    };
    const QString ours = L10n::string(QStringLiteral("Decisions")); // "Entscheidungen"
    painted("paintedCut", ours, 20, false);
    painted("paintedElided", ours, 20, true);
    painted("paintedFits", ours, 190, false);
    painted("paintedTitle", QStringLiteral("Quarterly pipeline review with the whole team"), 20, true);
    auto* word = new QLabel(QStringLiteral("Benachrichtigungseinstellungen öffnen"), &window);
    word->setObjectName(QStringLiteral("longWord"));
    word->setWordWrap(true);
    word->setFixedWidth(60);
    layout->addWidget(word);
    const auto elided = [&](const char* name, const QString& text) {
        auto* label = new ElidedLabel(text, &window);
        label->setObjectName(QString::fromLatin1(name));
        label->setFixedWidth(40);
        layout->addWidget(label);
    };
    elided("oursElided", ours);
    elided("oursFilledElided", L10n::format(L10n::string(QStringLiteral("%lld decisions waiting")), {QStringLiteral("3")}));
    elided("titleElided", QStringLiteral("Discovery call with Globex procurement"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList seen;
    for (const AppearanceFinding& f : auditFit(&window)) seen << f.kindName() + u' ' + f.widget.section(u' ', 0, 0);
    const QStringList expected{QStringLiteral("cut QWidget#paintedCut"), QStringLiteral("elided QWidget#paintedElided"),
                               QStringLiteral("cut QLabel#longWord"), QStringLiteral("elided ElidedLabel#oursElided"),
                               QStringLiteral("elided ElidedLabel#oursFilledElided")};
    for (const QString& finding : expected) EXPECT_TRUE(seen.contains(finding)) << finding.toStdString() << " in\n" << seen.join(u'\n').toStdString();
    for (const char* quiet : {"paintedFits", "paintedTitle", "titleElided"})
        for (const QString& finding : std::as_const(seen))
            EXPECT_FALSE(finding.endsWith(u'#' + QString::fromLatin1(quiet))) << finding.toStdString();
    L10n::setLanguage(saved);
}

// In a scrolled list only the texts wholly in view are read: one scrolled partly out shows a slice
// of its line (at the edge, often only the background above its glyphs).
TEST_F(ApplicationAppearanceTest, TheAuditReadsOnlyTextsWhollyInAScrolledView) {
    environment.setDesktopAppearance(Appearance::Light);
    QScrollArea window;
    window.setObjectName(QStringLiteral("window"));
    window.setWidgetResizable(true);
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setSpacing(0);
    auto* faint = new QLabel(QStringLiteral("Faint"));
    faint->setObjectName(QStringLiteral("faint"));
    QPalette p = faint->palette();
    p.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD));
    faint->setPalette(p);
    faint->setFixedHeight(30);
    auto* edge = new QLabel(QStringLiteral("At the edge"));
    edge->setObjectName(QStringLiteral("edge"));
    edge->setFixedHeight(30);
    layout->addWidget(faint);
    layout->addWidget(edge);
    layout->addStretch(1);
    window.setWidget(list);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The viewport ends five pixels into the second label, above its glyphs.
    window.resize(window.width(), window.height() - window.viewport()->height() + edge->y() + 5);
    ASSERT_TRUE(test::waitUntil([&] { return window.viewport()->height() == edge->y() + 5; }));

    const AppearanceAuditResult result = auditWindow(&window, false);
    QStringList seen;
    for (const AppearanceFinding& f : result.findings) seen << f.kindName() + u' ' + f.widget.section(u' ', 0, 0);
    EXPECT_TRUE(seen.contains(QStringLiteral("contrast QLabel#faint"))) << seen.join(u'\n').toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("contrast QLabel#edge"))) << seen.join(u'\n').toStdString();
}

// The running program's own reader: a shown window and a switch each write what it found.
TEST_F(ApplicationAppearanceTest, TheAuditorReportsEachShownWindowAndEachSwitch) {
    QTemporaryDir folder;
    environment.setDesktopAppearance(Appearance::Light);
    AppearanceAuditor auditor(folder.path(), environment);
    QWidget window;
    window.setObjectName(QStringLiteral("auditedWindow"));
    window.resize(200, 100);
    auto* faint = new QLabel(QStringLiteral("Faint"), &window);
    QPalette p = faint->palette();
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    faint->setPalette(p);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QFile report(QDir(folder.path()).filePath(QStringLiteral("findings.jsonl")));
    ASSERT_TRUE(test::waitUntil([&] { return report.exists() && report.size() > 0; }));
    environment.setDesktopAppearance(Appearance::Dark);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(QDir(folder.path()).filePath(QStringLiteral("auditedWindow-dark.png"))); }));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = report.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().contains("\"appearance\":\"light\"")) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains("\"kind\":\"contrast\"")) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().contains("\"appearance\":\"dark\"")) << lines.last().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("auditedWindow-light.png"))));
}

} // namespace
} // namespace pemmo
