#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include "AttachmentFiles.h"
#include "support/TestSupport.h"
#include "assistant/OruAttachmentDropTarget.h"
#include "assistant/OruAttachmentStore.h"
#include "foundation/L10n.h"

namespace pemmo {
namespace {

const QString kLimitText = QStringLiteral("You can attach up to 5 files per message.");

class AttachmentStoreTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }

    // `count` small CSV files named <stem>1.csv, <stem>2.csv, …
    QList<QUrl> tables(int count, const QString& stem = QStringLiteral("table")) {
        QList<QUrl> urls;
        for (int i = 1; i <= count; ++i)
            urls << files.write(stem + QString::number(i) + QStringLiteral(".csv"), QByteArray("a,b\n") + QByteArray::number(i));
        return urls;
    }
    static QStringList names(const OruAttachmentStore& store) {
        QStringList out;
        for (const OruAttachment& a : store.items()) out << a.name;
        return out;
    }

    test::AttachmentFiles files;
    OruAttachmentStore store;
};

TEST_F(AttachmentStoreTest, SixthFileIsRefusedBeforeItIsRead) {
    QList<QUrl> urls = tables(5);
    urls << files.write(QStringLiteral("empty.pdf"), {}); // reading it would say "is empty"
    test::runTask(store.add(urls));
    EXPECT_EQ(store.items().size(), 5);
    EXPECT_EQ(store.error(), kLimitText);
    EXPECT_FALSE(store.isLoading());
}

TEST_F(AttachmentStoreTest, TotalLimitAndFailingMiddleFile) {
    const QUrl first = files.filled(QStringLiteral("first.pptx"), 12 * 1048576, "PK");
    const QUrl second = files.filled(QStringLiteral("second.pptx"), 9 * 1048576, "PK");
    test::runTask(store.add({first, second}));
    EXPECT_EQ(names(store), QStringList{QStringLiteral("first.pptx")});
    EXPECT_EQ(store.error(), QStringLiteral("Attachments must be under 20 MB total."));

    store.clear();
    const QList<QUrl> three{files.write(QStringLiteral("a.csv"), "1"), files.write(QStringLiteral("notes.txt"), "2"),
                            files.write(QStringLiteral("c.pdf"), "%PDF")};
    test::runTask(store.add(three));
    EXPECT_EQ(names(store), (QStringList{QStringLiteral("a.csv"), QStringLiteral("c.pdf")}));
    EXPECT_EQ(store.error(), QStringLiteral("Use images, PDF, CSV, Excel, or PowerPoint files."));
}

TEST_F(AttachmentStoreTest, ClearDropsTheLateResultAndFreesTheStoreAtOnce) {
    const QList<QUrl> first = tables(1, QStringLiteral("old"));
    const QList<QUrl> second = tables(1, QStringLiteral("new"));
    auto stale = store.add(first);
    // The file's result can only come back through the event loop, which has not run yet.
    EXPECT_TRUE(store.isLoading());
    EXPECT_TRUE(store.hasContent());
    store.clear();
    EXPECT_FALSE(store.isLoading());
    EXPECT_FALSE(store.hasContent());
    auto fresh = store.add(second);
    EXPECT_TRUE(store.isLoading());
    test::runTask(std::move(fresh));
    test::runTask(std::move(stale));
    EXPECT_EQ(names(store), QStringList{QStringLiteral("new1.csv")});
    EXPECT_FALSE(store.isLoading());
}

TEST_F(AttachmentStoreTest, StaleRevisionOrRunningLoadChangesNothing) {
    const QUuid old = store.revision();
    test::runTask(store.add({files.write(QStringLiteral("x.txt"), "x")}));
    ASSERT_TRUE(store.error());
    store.clear();
    test::runTask(store.add({files.write(QStringLiteral("y.txt"), "y")}));
    const std::optional<QString> before = store.error();
    QSignalSpy changes(&store, &OruAttachmentStore::changed);
    test::runTask(store.add(tables(1), old));
    test::runTask(store.addData("a,b", QStringLiteral("t.csv"), old));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store.error(), before);
    EXPECT_TRUE(store.items().isEmpty());

    auto running = store.add(tables(1));
    test::runTask(store.add(tables(2, QStringLiteral("other"))));
    test::runTask(std::move(running));
    EXPECT_EQ(names(store), QStringList{QStringLiteral("table1.csv")});
}

TEST_F(AttachmentStoreTest, PastedBytesAndRemoval) {
    QImage shot(30, 20, QImage::Format_RGB32);
    shot.fill(Qt::green);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.save(&buffer, "PNG");
    }
    test::runTask(store.addData(png, QStringLiteral("Screenshot.png")));
    test::runTask(store.add(tables(2)));
    ASSERT_EQ(names(store), (QStringList{QStringLiteral("Screenshot.png"), QStringLiteral("table1.csv"), QStringLiteral("table2.csv")}));
    EXPECT_EQ(store.items().front().mediaType, QStringLiteral("image/png"));
    EXPECT_TRUE(store.items().front().thumbnail);

    test::runTask(store.addData({}, QStringLiteral("Screenshot.png")));
    EXPECT_EQ(store.error(), QStringLiteral("“Screenshot.png” is empty."));
    store.remove(store.items().at(1).id);
    EXPECT_EQ(names(store), (QStringList{QStringLiteral("Screenshot.png"), QStringLiteral("table2.csv")}));
    EXPECT_TRUE(store.error()); // removal leaves the error alone
}

class AttachmentDropTest : public AttachmentStoreTest {
protected:
    // As a drag does it: enter first (which makes the widget the drag's target), then drop.
    static bool dropOn(QWidget& target, QMimeData& data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
    bool settled() {
        return test::waitUntil([&] { return !store.isLoading(); });
    }
};

TEST_F(AttachmentDropTest, EightDroppedFilesAddFiveAndTheLimitText) {
    QWidget composer;
    new OruAttachmentDropTarget(&composer, &store);
    EXPECT_TRUE(composer.acceptDrops());
    QMimeData data;
    data.setUrls(tables(8));
    ASSERT_TRUE(dropOn(composer, data));
    ASSERT_TRUE(settled());
    EXPECT_EQ(names(store).join(u','), QStringLiteral("table1.csv,table2.csv,table3.csv,table4.csv,table5.csv"));
    EXPECT_EQ(store.error(), kLimitText);
}

TEST_F(AttachmentDropTest, ItemsWithoutFilesAddNothingAndEmptyTheError) {
    QWidget composer;
    new OruAttachmentDropTarget(&composer, &store);
    test::runTask(store.add({files.write(QStringLiteral("x.txt"), "x")}));
    ASSERT_TRUE(store.error());
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    text.setUrls({QUrl(QStringLiteral("https://example.com/deck.pptx"))});
    ASSERT_TRUE(dropOn(composer, text));
    ASSERT_TRUE(test::waitUntil([&] { return !store.error(); }));
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(store.isLoading());
}

TEST_F(AttachmentDropTest, FoldersAreHandedToTheStore) {
    QDir(files.path({})).mkdir(QStringLiteral("Reports"));
    QDir(files.path({})).mkdir(QStringLiteral("Q3.pdf"));
    test::runTask(store.drop({files.url(QStringLiteral("Reports"))}, store.revision()));
    EXPECT_EQ(store.error(), QStringLiteral("Use images, PDF, CSV, Excel, or PowerPoint files."));
    test::runTask(store.drop({files.url(QStringLiteral("Q3.pdf"))}, store.revision()));
    EXPECT_EQ(store.error(), QStringLiteral("“Q3.pdf” is too large or is not a regular file."));
}

TEST_F(AttachmentDropTest, DropAfterClearOrWhileRefusedDoesNothing) {
    QWidget composer;
    auto* target = new OruAttachmentDropTarget(&composer, &store);
    const QUuid atDrop = store.revision();
    store.clear();
    test::runTask(store.drop(tables(2), atDrop));
    EXPECT_TRUE(store.items().isEmpty());

    target->canDrop = [] { return false; };
    QMimeData data;
    data.setUrls(tables(1));
    EXPECT_FALSE(dropOn(composer, data));
    EXPECT_FALSE(store.isLoading());
}

} // namespace
} // namespace pemmo
