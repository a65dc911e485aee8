#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <functional>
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

namespace {
QStringList* gLoggedLines = nullptr;
void collectLogLine(QtMsgType, const QMessageLogContext&, const QString& text) {
    gLoggedLines->append(text);
}
} // namespace

TEST(Logging, MaskHashIsStableAndHidesTheValue) {
    const QString mark = maskHash("jane@example.com");
    EXPECT_EQ(mark, maskHash("jane@example.com"));
    EXPECT_NE(mark, maskHash("john@example.com"));
    EXPECT_FALSE(mark.contains("jane"));
    EXPECT_TRUE(mark.startsWith("<mask.hash: '"));
}

TEST(Logging, ValuesArePrivateUnlessTheLineMarksThemPublic) {
    QStringList lines;
    gLoggedLines = &lines;
    const auto previous = qInstallMessageHandler(collectLogLine);
    const QString email = QStringLiteral("jane@example.com");
    const QByteArray bytes("token-bytes");
    const char* dynamicText = bytes.constData();
    enum class Mode { Fast = 3 };
    struct Case {
        std::function<void()> write;
        QString expected;
    };
    const Case cases[] = {
        {[&] { pemmoWarning(logApp) << "plain text" << email; }, "plain text <private>"},
        {[&] { pemmoWarning(logApp) << QUrl("https://x.example/?token=t"); }, "<private>"},
        {[&] { pemmoWarning(logApp) << bytes << dynamicText; }, "<private> <private>"},
        {[&] { pemmoWarning(logApp).noquote() << "device" << Public(email); }, "device jane@example.com"},
        {[&] { pemmoWarning(logApp) << Private(email) << 42 << 2.5 << true << Mode::Fast; }, "<private> 42 2.5 true 3"},
        {[&] { pemmoWarning(logApp) << "Restored session for" << MaskHash(email); }, "Restored session for " + maskHash(email)},
        {[&] { pemmoWarning(logApp).nospace() << "refresh rejected (" << 401 << ")"; }, "refresh rejected (401)"},
    };
    for (const Case& c : cases) {
        lines.clear();
        c.write();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].trimmed(), c.expected);
    }
    qInstallMessageHandler(previous);
    gLoggedLines = nullptr;
}

// A failure's description prints in the clear, but what in it may be the person's does not.
TEST(Logging, AReasonPrintsInTheClearWithWhatMayBeThePersonsMasked) {
    const QString home = QDir::homePath();
    struct Case {
        QString description;
        QString logged;
    };
    const Case cases[] = {
        {"opening the file failed: No such file or directory", "opening the file failed: No such file or directory"},
        {home + "/.local/share/Pemmo/Videos/x/capture.mp4: Permission denied", "<private>: Permission denied"},
        {"cannot write '" + home + "/notes.txt'", "cannot write '<private>'"},
        {home + "other/file stays", home + "other/file stays"},
        {"no account for jane.doe@example.com", "no account for <private>"},
        {"stream 3F2504E0-4F89-11D3-9A0C-0305E82C3301 not found", "stream <private> not found"},
        {"Error transferring https://api.example/v1/sessions?code=abc123&state=x - server replied: Forbidden",
         "Error transferring https://api.example/v1/sessions?<private> - server replied: Forbidden"},
        {"refresh token eyJhbGciOiJIUzI1NiJ9abc rejected", "refresh token <private> rejected"},
        {"org.freedesktop.portal.Error.NotAllowed: screencasting refused",
         "org.freedesktop.portal.Error.NotAllowed: screencasting refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(logSafeReason(c.description), c.logged) << c.description.toStdString();

    QStringList lines;
    gLoggedLines = &lines;
    const auto previous = qInstallMessageHandler(collectLogLine);
    pemmoWarning(logCapture).noquote() << "video writer not created:" << Reason(cases[1].description);
    qInstallMessageHandler(previous);
    gLoggedLines = nullptr;
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].trimmed(), "video writer not created: <private>: Permission denied");
}
