#pragma once
// A battle-card matcher wired to a development service on loopback, a manual clock and temporary
// user defaults.
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "devservice/DevServiceTestHarness.h"
#include "foundation/APIClient.h"
#include "insights/BattleCardMatcher.h"
#include "live/Utterance.h"
#include "records/CalendarEvent.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

QJsonObject battleCardJson(const QString& id, const QStringList& keywords);
Utterance finalLine(const QString& text);
Utterance partialLine(const QString& text);
// An event with attendees given as addresses, optionally with extra members ("deal_id", ...).
CalendarEvent eventWith(const QString& id, const QStringList& attendeeEmails, const QJsonObject& extra = {});

struct MatcherRig {
    explicit MatcherRig(QJsonObject seed = {});
    ~MatcherRig();

    // Seeds the service's cards and loads them into the matcher.
    void loadCards(const QJsonArray& cards);
    // Waits until no save or report is running.
    void settle();

    dev::DevServiceTestHarness dev;
    ManualClock clock{QDateTime(QDate(2025, 1, 7), QTime(15, 0), Qt::UTC)};
    TempDefaults defaults;
    QString token;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<BattleCardMatcher> matcher;
};

} // namespace pemmo::test
