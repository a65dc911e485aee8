#include <QCoreApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include "foundation/Announcer.h"
#include "foundation/Logging.h"
#include "support/TestSupport.h"

using namespace pemmo;

namespace {
struct Posted {
    QObject* element;
    QString text;
    int priority;
};

class AnnouncerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        announcer::setPosterForTesting([this](QObject* e, const QString& t, int p) { posted_.push_back({e, t, p}); });
    }
    void TearDown() override {
        announcer::setPosterForTesting(nullptr);
        announcer::setScreenReaderActiveForTesting(std::nullopt);
    }
    void drain() { QCoreApplication::processEvents(); }
    std::vector<Posted> posted_;
};
} // namespace

TEST_F(AnnouncerFixture, NothingWithoutTextOrScreenReader) {
    announcer::setScreenReaderActiveForTesting(true);
    announce("", true);
    announcer::setScreenReaderActiveForTesting(false);
    announce("Recording started", true);
    drain();
    EXPECT_TRUE(posted_.empty());
}

TEST_F(AnnouncerFixture, PostsOnTheMainThreadWithPriority) {
    announcer::setScreenReaderActiveForTesting(true);
    announce("Saved", false);
    EXPECT_TRUE(posted_.empty()); // returns at once; posted later
    std::thread([] { announce("Capture fault", true); }).join();
    ASSERT_TRUE(test::waitUntil([&] { return posted_.size() == 2; }));
    EXPECT_EQ(posted_[0].text, "Saved");
    EXPECT_EQ(posted_[0].priority, 50);
    EXPECT_EQ(posted_[1].priority, 90);
    EXPECT_EQ(posted_[0].element, QCoreApplication::instance()); // no window open
}

TEST_F(AnnouncerFixture, SpeaksFromAVisibleWindow) {
    announcer::setScreenReaderActiveForTesting(true);
    QWindow window;
    window.show();
    announce("Saved", false);
    ASSERT_TRUE(test::waitUntil([&] { return !posted_.empty(); }));
    EXPECT_EQ(posted_[0].element, &window);
}

TEST(Logging, MaskHashIsStableAndHidesTheValue) {
    const QString mark = maskHash("jane@example.com");
    EXPECT_EQ(mark, maskHash("jane@example.com"));
    EXPECT_NE(mark, maskHash("john@example.com"));
    EXPECT_FALSE(mark.contains("jane"));
    EXPECT_TRUE(mark.startsWith("<mask.hash: '"));
    QString line;
    QDebug(&line) << "Restored session for" << MaskHash("jane@example.com");
    EXPECT_EQ(line.trimmed(), "Restored session for " + mark);
    QString privateLine;
    QDebug(&privateLine) << Private(QString("secret")) << 42 << true;
    EXPECT_EQ(privateLine.trimmed(), "<private> 42 true");
}
