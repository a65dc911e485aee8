// Which activity the companion shows, and when observers hear of it.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "companion/CompanionActivityStore.h"

namespace pemmo {
namespace {

using Kind = CompanionActivity::Kind;
using Phase = CompanionActivity::Phase;

CompanionActivity activity(const QString& id, Kind kind, Phase phase) {
    return CompanionActivity(id, kind, phase, QStringLiteral("title"), QStringLiteral("status"));
}

const CompanionActivity kLiveMeeting = activity(QStringLiteral("meeting:e1"), Kind::Meeting, Phase::Live);
const CompanionActivity kWarningMeeting = activity(QStringLiteral("meeting:e1"), Kind::Meeting, Phase::Warning);
const CompanionActivity kSavedMeeting = activity(QStringLiteral("meeting:e0"), Kind::Meeting, Phase::Saved);
const CompanionActivity kCall = activity(QStringLiteral("call:c1"), Kind::Call, Phase::Live);
const CompanionActivity kMeet = activity(QStringLiteral("meet:current"), Kind::Meet, Phase::Live);
const CompanionActivity kFocus = activity(QStringLiteral("focus:1767600000.0"), Kind::Focus, Phase::Live);
const CompanionActivity kWork = activity(QStringLiteral("work:w1"), Kind::Work, Phase::Working);
const CompanionActivity kWorkWarning = activity(QStringLiteral("work:w2"), Kind::Work, Phase::Warning);
const CompanionActivity kUpcoming = activity(QStringLiteral("upcoming:e9"), Kind::Upcoming, Phase::Upcoming);

struct ChooseCase {
    const char* name;
    QList<CompanionActivity> candidates;
    std::optional<QString> shown;
    std::optional<QString> chosen;
};

TEST(CompanionActivityStore, ChoosesTheBestRankKeepingTheShownOneOnATie) {
    const std::vector<ChooseCase> cases = {
        {"nothing", {}, std::nullopt, std::nullopt},
        {"live meeting over call", {kCall, kLiveMeeting}, std::nullopt, kLiveMeeting.id},
        {"meeting warning beats all", {kLiveMeeting, kCall, kWorkWarning, kWarningMeeting}, std::nullopt, kWarningMeeting.id},
        {"work warning under call", {kWorkWarning, kCall}, std::nullopt, kCall.id},
        {"work warning over focus", {kFocus, kWorkWarning}, std::nullopt, kWorkWarning.id},
        {"saved meeting over focus, work, upcoming", {kUpcoming, kWork, kFocus, kSavedMeeting}, std::nullopt, kSavedMeeting.id},
        {"saved meeting gives way to a Meet", {kSavedMeeting, kMeet}, std::nullopt, kMeet.id},
        {"tie: the shown one stays", {kCall, kMeet}, kMeet.id, kMeet.id},
        {"tie: otherwise the first", {kCall, kMeet}, QStringLiteral("elsewhere"), kCall.id},
    };
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = CompanionActivityStore::choose(c.candidates, c.shown);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->id) : std::nullopt, c.chosen);
    }
}

TEST(CompanionActivityStore, PublishesOnlyRealChanges) {
    CompanionActivityStore store;
    QSignalSpy spy(&store, &CompanionActivityStore::changed);

    store.publish({});
    EXPECT_EQ(spy.count(), 0);

    CompanionActivity clock = kLiveMeeting;
    clock.seconds = 65;
    store.publish({clock});
    EXPECT_EQ(spy.count(), 1);
    store.publish({clock}); // equal in every field
    EXPECT_EQ(spy.count(), 1);
    clock.seconds = 66;     // the clock moved
    store.publish({clock});
    EXPECT_EQ(spy.count(), 2);
    ASSERT_TRUE(store.current());
    EXPECT_EQ(store.current()->seconds, 66);

    store.publish({});
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(store.current());
    store.publish({});
    EXPECT_EQ(spy.count(), 3);
}

} // namespace
} // namespace pemmo
