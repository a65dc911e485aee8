// The workspace window's own views, offscreen: the progress bar on a manual clock, the download
// shelf over a downloads list, the error overlay, the opacity row and the tint.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "support/ManualClock.h"
#include "ui/AccentButton.h"
#include "workspace/WorkspaceDownloads.h"
#include "workspace/views/NavigationProgressBar.h"
#include "workspace/views/PageLoadErrorView.h"
#include "workspace/views/WorkspaceDownloadShelf.h"
#include "workspace/views/WorkspaceOpacityMenuView.h"
#include "workspace/views/WorkspaceTintView.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

struct BarFixture {
    BarFixture() : bar(clock) { bar.resize(400, 3); }
    test::ManualClock clock;
    NavigationProgressBar bar;
};

TEST(WorkspaceProgressBar, CreepsTowardNinetyPercentAndFadesAfterFinishing) {
    BarFixture f;
    EXPECT_EQ(f.bar.opacity(), 0);
    f.bar.begin();
    EXPECT_DOUBLE_EQ(f.bar.progress(), 0.08);
    EXPECT_DOUBLE_EQ(f.bar.displayedFraction(), 0.08);
    f.clock.advance(100ms);
    EXPECT_EQ(f.bar.opacity(), 0); // not yet revealed
    f.clock.advance(80ms);
    EXPECT_NEAR(f.bar.progress(), 0.18, 0.005); // one step
    f.clock.advance(720ms);
    EXPECT_NEAR(f.bar.progress(), 0.47, 0.005); // five steps
    EXPECT_EQ(f.bar.opacity(), 1);
    f.clock.advance(1080ms);
    EXPECT_NEAR(f.bar.progress(), 0.70, 0.005); // eleven steps
    f.clock.advance(30s);
    EXPECT_LT(f.bar.progress(), 0.9);
    EXPECT_GT(f.bar.progress(), 0.899);

    f.bar.finish();
    EXPECT_FALSE(f.bar.isRunning());
    EXPECT_EQ(f.bar.progress(), 1);
    f.clock.advance(180ms);
    EXPECT_DOUBLE_EQ(f.bar.displayedFraction(), 1);
    f.clock.advance(100ms);
    EXPECT_EQ(f.bar.opacity(), 1); // waits 0.3 s
    f.clock.advance(120ms);
    EXPECT_NEAR(f.bar.opacity(), 0.5, 0.01);
    f.clock.advance(100ms);
    EXPECT_EQ(f.bar.opacity(), 0);
    EXPECT_EQ(f.bar.progress(), 1); // until the next begin

    // Finishing an idle bar changes nothing.
    f.bar.finish();
    f.clock.advance(1s);
    EXPECT_EQ(f.bar.opacity(), 0);
}

// The frame timer runs while the bar moves, but a frame that would look like the last one is
// not painted: nothing before the reveal, nothing while the clock stands still.
TEST(WorkspaceProgressBar, PaintsOnlyFramesThatLookDifferent) {
    BarFixture f;
    f.bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.bar));
    QTimer* frames = f.bar.findChild<QTimer*>();
    ASSERT_TRUE(frames);
    struct PaintCount final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    };
    const auto paintsOverFrames = [&](int count) {
        PaintCount counter;
        f.bar.installEventFilter(&counter);
        QSignalSpy ticks(frames, &QTimer::timeout);
        while (ticks.size() < count)
            if (!ticks.wait(60000)) break;
        QCoreApplication::processEvents();
        f.bar.removeEventFilter(&counter);
        return counter.paints;
    };
    f.bar.begin();
    EXPECT_EQ(paintsOverFrames(5), 0) << "not revealed yet";
    f.clock.advance(400ms);
    EXPECT_GE(paintsOverFrames(2), 1) << "revealed";
    EXPECT_EQ(paintsOverFrames(5), 0) << "the clock stands still";
    EXPECT_TRUE(frames->isActive());

    // Off screen (a window started early and never shown) a loading bar runs no frames; shown
    // again while its load runs, it moves again.
    f.bar.hide();
    EXPECT_FALSE(frames->isActive());
    f.bar.begin();
    EXPECT_FALSE(frames->isActive());
    f.bar.show();
    EXPECT_TRUE(frames->isActive());
}

TEST(WorkspaceProgressBar, QuickLoadsStayUnseenAndRestartsKeepTheBarShowing) {
    BarFixture f;
    f.bar.finish(); // never begun
    EXPECT_EQ(f.bar.progress(), 0);
    f.bar.begin();
    f.clock.advance(100ms);
    f.bar.finish();
    for (int i = 0; i < 10; ++i) {
        f.clock.advance(100ms);
        EXPECT_EQ(f.bar.opacity(), 0);
    }

    // Visible run, finished, begun again within 0.3 s: it never fades and starts over at 8 %.
    f.bar.begin();
    f.clock.advance(1s);
    f.bar.finish();
    f.clock.advance(200ms);
    f.bar.begin();
    EXPECT_DOUBLE_EQ(f.bar.displayedFraction(), 0.08);
    for (int i = 0; i < 6; ++i) {
        f.clock.advance(100ms);
        EXPECT_EQ(f.bar.opacity(), 1);
    }
    // A begin while running snaps back to 8 % and stays visible.
    f.bar.begin();
    EXPECT_DOUBLE_EQ(f.bar.displayedFraction(), 0.08);
    EXPECT_EQ(f.bar.opacity(), 1);
    EXPECT_TRUE(f.bar.testAttribute(Qt::WA_TransparentForMouseEvents));
}

WorkspaceDownloads::Entry entry(const QString& name, std::optional<DownloadProgress> progress, std::optional<QString> error = {},
                                std::function<void()> cancel = [] {}) {
    WorkspaceDownloads::Entry e;
    e.id = QUuid::createUuid();
    e.file = QStringLiteral("/home/dana/Downloads/") + name;
    if (progress) {
        e.progress = [progress] { return *progress; };
        e.cancel = std::move(cancel);
    }
    e.error = std::move(error);
    return e;
}

QStringList rowNames(const WorkspaceDownloadShelf& shelf) {
    QStringList names;
    for (auto* row : shelf.rows()) names.append(row->name());
    return names;
}

TEST(WorkspaceDownloadShelfView, RowsFollowTheList) {
    WorkspaceDownloads downloads;
    WorkspaceDownloadShelf shelf(downloads);
    EXPECT_TRUE(shelf.isHidden()); // no empty card

    int cancelled = 0;
    downloads.append(entry(QStringLiteral("a.pdf"), DownloadProgress{50, 200}, {}, [&] { ++cancelled; }));
    downloads.append(entry(QStringLiteral("b.zip"), DownloadProgress{50, -1}));
    downloads.append(entry(QStringLiteral("c.csv"), std::nullopt));
    downloads.append(entry(QStringLiteral("d.txt"), std::nullopt, QStringLiteral("Server problem")));
    EXPECT_FALSE(shelf.isHidden());
    ASSERT_EQ(rowNames(shelf), (QStringList{QStringLiteral("b.zip"), QStringLiteral("c.csv"), QStringLiteral("d.txt")}));

    auto* unknown = shelf.rows()[0];
    EXPECT_EQ(unknown->symbol(), QStringLiteral("arrow.down.circle"));
    EXPECT_EQ(unknown->statusText(), QStringLiteral("Downloading…"));
    EXPECT_FALSE(unknown->barFraction());
    EXPECT_EQ(unknown->closeTooltip(), QStringLiteral("Cancel download"));
    EXPECT_TRUE(unknown->buttonTexts().isEmpty());

    auto* saved = shelf.rows()[1];
    EXPECT_EQ(saved->symbol(), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(saved->statusText(), QStringLiteral("Saved to Downloads"));
    EXPECT_EQ(saved->buttonTexts(), (QStringList{QStringLiteral("Open"), QStringLiteral("Show in File Manager")}));
    EXPECT_EQ(saved->closeTooltip(), QStringLiteral("Dismiss"));

    auto* failed = shelf.rows()[2];
    EXPECT_EQ(failed->symbol(), QStringLiteral("exclamationmark.circle"));
    EXPECT_EQ(failed->statusText(), QStringLiteral("Server problem"));
    EXPECT_TRUE(failed->buttonTexts().isEmpty());
    EXPECT_EQ(failed->closeTooltip(), QStringLiteral("Dismiss"));

    // Dismissing one brings the oldest back, with its bar.
    failed->close();
    ASSERT_EQ(rowNames(shelf), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.zip"), QStringLiteral("c.csv")}));
    ASSERT_TRUE(shelf.rows()[0]->barFraction());
    EXPECT_DOUBLE_EQ(*shelf.rows()[0]->barFraction(), 0.25);

    // Cancelling a running download cancels it and removes it at once.
    shelf.rows()[0]->close();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(rowNames(shelf), (QStringList{QStringLiteral("b.zip"), QStringLiteral("c.csv")}));

    downloads.clear();
    EXPECT_TRUE(shelf.isHidden());
}

// A saved file's row beside its two buttons: the status ("Saved to Downloads") is whole in the
// column the row's layout really gives it, at the shelf's own width as the window shows it and at
// a fixed one, with a short name and a long one.
TEST(WorkspaceDownloadShelfView, EveryRowIsTallEnoughForItsTextColumn) {
    for (const int fixedWidth : {0, 460, 360}) {
        WorkspaceDownloads downloads;
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* shelf = new WorkspaceDownloadShelf(downloads, &host);
        if (fixedWidth > 0) shelf->setFixedWidth(fixedWidth);
        layout->addWidget(shelf, 0, Qt::AlignRight | Qt::AlignBottom);
        downloads.append(entry(QStringLiteral("a.csv"), std::nullopt));
        downloads.append(entry(QStringLiteral("Quarterly pipeline review for the western region.pdf"), std::nullopt));
        downloads.append(entry(QStringLiteral("b.txt"), std::nullopt, QStringLiteral("The server ended the download before the file was whole")));
        host.resize(900, 500);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ASSERT_EQ(shelf->rows().size(), 3);
        for (DownloadShelfRow* row : shelf->rows()) {
            const QRectF text = row->textRect();
            SCOPED_TRACE(QString(row->name() + QStringLiteral(" at shelf width ") + QString::number(shelf->width())).toStdString());
            EXPECT_GT(text.width(), 0);
            EXPECT_LE(row->textHeight(text.width()), text.height() + 0.5)
                << "text column " << text.width() << " x " << text.height();
        }
        // At the shelf's own width the name and its status have the column the row asks for.
        if (fixedWidth == 0) {
            EXPECT_GE(shelf->rows()[0]->textRect().width(), DownloadShelfRow::kTextWidth - 1);
        }
    }
}

TEST(WorkspaceDownloadShelfView, RunningRowsReadTheirProgressAgain) {
    WorkspaceDownloads downloads;
    WorkspaceDownloadShelf shelf(downloads);
    auto progress = std::make_shared<DownloadProgress>(DownloadProgress{0, 1000});
    WorkspaceDownloads::Entry e = entry(QStringLiteral("a.pdf"), DownloadProgress{});
    e.progress = [progress] { return *progress; };
    downloads.append(e);
    progress->completed = 600;
    ASSERT_TRUE(test::waitUntil([&] { return shelf.rows()[0]->barFraction() == 0.6; }));
}

TEST(WorkspaceErrorView, ShowsTheReasonAndReturnRetries) {
    int retries = 0;
    PageLoadErrorView view(QStringLiteral("Connection refused <b>not markup</b>"), [&] { ++retries; });
    view.resize(700, 500);
    view.show();
    EXPECT_EQ(view.title(), QStringLiteral("This page did not load"));
    EXPECT_EQ(view.detail(), QStringLiteral("Connection refused <b>not markup</b>"));
    EXPECT_EQ(view.retryButton()->title(), QStringLiteral("Try again"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(retries, 1);
    view.retryButton()->click();
    EXPECT_EQ(retries, 2);
}

TEST(WorkspaceOpacityRow, DragRoundsAndUpdatesDoNotEcho) {
    WorkspaceOpacityMenuView row(QStringLiteral("Window opacity"));
    EXPECT_EQ(row.size(), QSize(252, 62));
    QList<double> changes;
    row.onChange = [&](double v) { changes.append(v); };

    row.update(0.5); // a stored 0.5 reads as 0.7
    EXPECT_EQ(row.percentText(), QStringLiteral("70%"));
    EXPECT_DOUBLE_EQ(row.sliderValue(), 0.7);
    EXPECT_TRUE(changes.isEmpty());

    row.slider()->setValue(833); // a drag to 0.833
    ASSERT_EQ(changes.size(), 1);
    EXPECT_DOUBLE_EQ(changes[0], 0.83);
    EXPECT_EQ(row.percentText(), QStringLiteral("83%"));
    // The glass's echo of the stored 0.83 leaves the slider where the drag is.
    row.update(0.83);
    EXPECT_EQ(row.slider()->value(), 833);
    row.update(0.85);
    EXPECT_EQ(row.slider()->value(), 850);
    EXPECT_EQ(row.percentText(), QStringLiteral("85%"));
    EXPECT_EQ(changes.size(), 1);
}

TEST(WorkspaceTint, PaintsTheTintAtBothAlphas) {
    WorkspaceTintView tint;
    tint.setTint(workspaceCanvasColor());
    EXPECT_EQ(tint.paintedColor().rgb(), QColor(0xF1, 0xF3, 0xEC).rgb());
    tint.setTintAlpha(0.85);
    EXPECT_NEAR(tint.paintedColor().alphaF(), 0.85, 0.01);
    tint.setViewAlpha(0);
    EXPECT_EQ(tint.paintedColor().alpha(), 0);
    EXPECT_TRUE(tint.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(workspaceCanvasColor().dark().rgb(), QColor(0x10, 0x18, 0x14).rgb());
}

} // namespace
} // namespace pemmo
