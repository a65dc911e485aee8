// The small views the companion's sections share: the status line follows the companion's jobs
// (one indicator, one warning per failed key in the section's order), the notice shows only what
// its host gave it and cuts its text after two lines, and the focus-end card names the session and
// pops its badge (not under Reduce Motion).
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "companion/WorkspaceCompanion.h"
#include "companionviews/CompanionNotice.h"
#include "companionviews/CompanionStatus.h"
#include "companionviews/FocusEndCard.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "platform/Failure.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/IconButton.h"
#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/SignalIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

using test::waitUntil;

TEST(CompanionStatusContent, IndicatorAndWarningsFollowTheKeys) {
    const QMap<QString, QString> errors{{QStringLiteral("b"), QStringLiteral("B failed")},
                                        {QStringLiteral("a"), QStringLiteral("A failed")},
                                        {QStringLiteral("other"), QStringLiteral("not ours")}};
    const struct {
        QSet<QString> busy;
        QStringList keys;
        CompanionStatusContent expected;
    } cases[] = {
        {{}, {}, {}},
        {{QStringLiteral("x")}, {QStringLiteral("y")}, {}},
        {{QStringLiteral("a"), QStringLiteral("c")}, {QStringLiteral("c"), QStringLiteral("a")}, {true, {QStringLiteral("A failed")}}},
        {{}, {QStringLiteral("a"), QStringLiteral("b")}, {false, {QStringLiteral("A failed"), QStringLiteral("B failed")}}},
        {{}, {QStringLiteral("b"), QStringLiteral("a")}, {false, {QStringLiteral("B failed"), QStringLiteral("A failed")}}},
        {{QStringLiteral("b")}, {QStringLiteral("b")}, {true, {QStringLiteral("B failed")}}},
    };
    for (const auto& c : cases) EXPECT_EQ(companionStatusContent(c.busy, errors, c.keys), c.expected) << c.keys.join(u',').toStdString();
}

// A companion bound to a user, whose jobs the test runs through perform() and holds or fails.
class CompanionStatusView : public ::testing::Test {
protected:
    CompanionStatusView() {
        L10n::setLanguage(QStringLiteral("en"));
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
        api = std::make_unique<APIClient>(
            Environment{QStringLiteral("development"), nowhere, nowhere, nowhere}, HTTPSession::forService(),
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
            []() -> QCoro::Task<bool> { co_return false; });
        companion = std::make_unique<WorkspaceCompanion>(*api, *defaults, clock);
        companion->bind(QStringLiteral("u1"), QStringLiteral("w1"));
        host.resize(300, 200);
        new QVBoxLayout(&host);
    }
    QCoro::Task<void> held(QString key, AsyncEvent& release) {
        return companion->perform(std::move(key), [&release]() -> QCoro::Task<void> { co_await release; });
    }
    QCoro::Task<void> failing(QString key, QString text) {
        return companion->perform(std::move(key), [text]() -> QCoro::Task<void> {
            throw PlatformError(QStringLiteral("Test"), 1, text);
            co_return;
        });
    }
    QStringList shownWarnings(const CompanionStatus& status) const {
        // Rows come and go through posted events (a queued show, a deferred delete).
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        for (QWidget* row : status.findChildren<QWidget*>(QStringLiteral("companionStatusWarning")))
            if (auto* label = row->findChild<QLabel*>(); label && row->isVisibleTo(&status)) out.append(label->text());
        return out;
    }

    std::unique_ptr<APIClient> api;
    test::TempDefaults defaults;
    test::ManualClock clock;
    std::unique_ptr<WorkspaceCompanion> companion;
    QWidget host;
};

TEST_F(CompanionStatusView, ShowsRunningAndFailedJobsOfItsKeysOnly) {
    auto* status = new CompanionStatus(*companion, {QStringLiteral("inbox"), QStringLiteral("promises")}, &host);
    host.layout()->addWidget(status);
    host.show();
    EXPECT_TRUE(status->isHidden()) << "nothing running and nothing failed takes no space";

    AsyncEvent otherRelease;
    QCoro::Task<void> other = held(QStringLiteral("search"), otherRelease);
    EXPECT_TRUE(status->isHidden()) << "another section's job";

    AsyncEvent release;
    QCoro::Task<void> inbox = held(QStringLiteral("inbox"), release);
    ASSERT_TRUE(waitUntil([&] { return status->isVisible(); }));
    EXPECT_TRUE(status->indicator()->isVisibleTo(status));
    EXPECT_EQ(status->indicator()->accessibleName(), QStringLiteral("Oru is thinking…"));

    test::runTask(failing(QStringLiteral("promises"), QStringLiteral("Promises could not load.")));
    test::runTask(failing(QStringLiteral("search"), QStringLiteral("Search failed.")));
    EXPECT_EQ(shownWarnings(*status), QStringList{QStringLiteral("Promises could not load.")});
    EXPECT_TRUE(status->indicator()->isVisibleTo(status)) << "busy and failed keys show both";

    release.set();
    test::runTask(std::move(inbox));
    EXPECT_FALSE(status->indicator()->isVisibleTo(status));
    EXPECT_TRUE(status->isVisible()) << "the failure stays until its key runs again";

    // The next run of the key clears its line; with nothing left the line goes.
    AsyncEvent again;
    again.set();
    test::runTask(held(QStringLiteral("promises"), again));
    EXPECT_TRUE(shownWarnings(*status).isEmpty());
    EXPECT_TRUE(status->isHidden());
    otherRelease.set();
    test::runTask(std::move(other));
}

TEST(CompanionNotice, ShowsOnlyWhatTheHostGave) {
    L10n::setLanguage(QStringLiteral("en"));
    CompanionNotice bare(QStringLiteral("Marked done"), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(bare.undoButton(), nullptr);
    EXPECT_EQ(bare.dismissButton(), nullptr);
    EXPECT_EQ(bare.layout()->contentsMargins(), QMargins(10, 0, 10, 0));

    int undone = 0, dismissed = 0;
    CompanionNotice full(QStringLiteral("Snoozed until 9:00"), QStringLiteral("moon"), [&] { ++undone; }, [&] { ++dismissed; });
    EXPECT_EQ(full.layout()->contentsMargins(), QMargins(10, 0, 2, 0));
    full.resize(360, 40);
    full.show();
    ASSERT_NE(full.undoButton(), nullptr);
    ASSERT_NE(full.dismissButton(), nullptr);
    QTest::mouseClick(full.undoButton(), Qt::LeftButton);
    QTest::mouseClick(full.dismissButton(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(full.dismissButton()->toolTip(), QStringLiteral("Dismiss"));
    EXPECT_GE(full.height(), 36);
}

TEST(CompanionNotice, LongTextIsCutAfterTheSecondLine) {
    const QString longText = QStringLiteral("The follow-up to Northwind about the renewal terms and the pricing sheet was "
                                            "snoozed until tomorrow morning, and the reminder moves with it to nine o'clock.");
    CompanionNotice notice(longText, QStringLiteral("moon"));
    notice.resize(240, 60);
    notice.show();
    ASSERT_TRUE(waitUntil([&] { return notice.textLabel()->text() != longText; }));
    const QString shown = notice.textLabel()->text();
    EXPECT_EQ(shown.count(u'\n'), 1) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(notice.text(), longText);

    // What fits is left alone, line breaks included.
    const QFont font = notice.textLabel()->font();
    EXPECT_EQ(inktext::elideToLines(QStringLiteral("Done"), font, 200, 2), QStringLiteral("Done"));
    EXPECT_EQ(inktext::elideToLines(QStringLiteral("One\nTwo"), font, 200, 2), QStringLiteral("One\nTwo"));
    EXPECT_EQ(inktext::elideToLines(QStringLiteral("One\nTwo\nThree"), font, 200, 2).count(u'\n'), 1);
}

DayService::FocusSession focusSession(std::optional<QString> title, qint64 seconds) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return {std::move(title), start, start.addSecs(seconds)};
}

TEST(FocusEndCard, DetailNamesTheSessionInWholeMinutes) {
    L10n::setLanguage(QStringLiteral("en"));
    const struct {
        std::optional<QString> title;
        qint64 seconds;
        const char* expected;
    } cases[] = {
        {std::nullopt, 25 * 60, "25 minutes of focus. Nice."},
        {QStringLiteral("Proposal"), 25 * 60, "Proposal · 25 minutes"},
        {std::nullopt, 25 * 60 + 59, "25 minutes of focus. Nice."},
        {std::nullopt, 59, "0 minutes of focus. Nice."},
    };
    for (const auto& c : cases) {
        FocusEndCard card(focusSession(c.title, c.seconds), [] {}, [] {});
        EXPECT_EQ(card.detail(), QString::fromUtf8(c.expected));
    }
}

TEST(FocusEndCard, BadgePopsOnceShownButNotUnderReduceMotion) {
    L10n::setLanguage(QStringLiteral("en"));
    QWidget window;
    window.resize(420, 120);
    auto* layout = new QVBoxLayout(&window);
    int again = 0;
    auto* card = new FocusEndCard(focusSession(std::nullopt, 1500), [&] { ++again; }, [] {});
    layout->addWidget(card);
    EXPECT_DOUBLE_EQ(card->badgeScale(), 0.4);
    EXPECT_FALSE(card->popped());
    window.show();
    EXPECT_TRUE(card->popped());
    ASSERT_TRUE(waitUntil([&] { return card->badgeScale() == 1.0; }));
    EXPECT_EQ(card->confetti()->parentWidget(), &window) << "the burst is drawn over the window";
    QTest::mouseClick(card->againButton(), Qt::LeftButton);
    EXPECT_EQ(again, 1);

    ViewEnvironment calm;
    calm.setReduceMotion(true);
    QWidget still;
    ViewEnvironment::setFor(&still, &calm);
    FocusEndCard stillCard(focusSession(QStringLiteral("Deep work"), 1500), [] {}, [] {}, &still);
    EXPECT_DOUBLE_EQ(stillCard.badgeScale(), 1.0);
    ViewEnvironment::setFor(&still, nullptr);
}

} // namespace
} // namespace pemmo
