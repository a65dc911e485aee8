#include "BattleCardTestSupport.h"

#include <QJsonDocument>

#include "devservice/modules/Auth.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

namespace pemmo::test {

QJsonObject battleCardJson(const QString& id, const QStringList& keywords) {
    return QJsonObject{{QStringLiteral("battle_card_id"), id},
                       {QStringLiteral("name"), id},
                       {QStringLiteral("keywords"), QJsonArray::fromStringList(keywords)}};
}

Utterance finalLine(const QString& text) {
    return Utterance(QStringLiteral("r"), QStringLiteral("Speaker 1"), text, 0, 0, std::nullopt, false);
}

Utterance partialLine(const QString& text) {
    return Utterance(QStringLiteral("r"), QStringLiteral("Speaker 1"), text, 0, 0, std::nullopt, true);
}

CalendarEvent eventWith(const QString& id, const QStringList& attendeeEmails, const QJsonObject& extra) {
    QJsonArray attendees;
    for (const QString& email : attendeeEmails) attendees.append(QJsonObject{{QStringLiteral("email"), email}});
    QJsonObject json{{QStringLiteral("event_id"), id},
                     {QStringLiteral("title"), QStringLiteral("Meeting")},
                     {QStringLiteral("start_time"), QStringLiteral("2025-01-07T15:00:00Z")},
                     {QStringLiteral("end_time"), QStringLiteral("2025-01-07T16:00:00Z")},
                     {QStringLiteral("attendees"), attendees}};
    for (auto it = extra.begin(); it != extra.end(); ++it) json.insert(it.key(), it.value());
    auto event = CalendarEvent::fromJson(*parseJSON(QJsonDocument(json).toJson()));
    if (!event) throw std::runtime_error(event.error().toStdString());
    return *event;
}

MatcherRig::MatcherRig(QJsonObject seed) : dev(std::move(seed)) {
    L10n::setLanguage(QStringLiteral("en"));
    token = dev::AuthModule::of(dev.service())->issueAccessToken();
    Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
    api = std::make_unique<APIClient>(
        environment, HTTPSession::forService(),
        [this]() -> QCoro::Task<std::optional<QString>> { co_return std::as_const(token); },
        []() -> QCoro::Task<bool> { co_return false; });
    matcher = std::make_unique<BattleCardMatcher>(*api, BattleCardPrefs(*defaults), &clock);
}

MatcherRig::~MatcherRig() {
    matcher.reset();
}

void MatcherRig::loadCards(const QJsonArray& cards) {
    dev->state().setValue({QStringLiteral("battle_cards")}, cards);
    runTask(matcher->loadCards());
}

void MatcherRig::settle() {
    if (!waitUntil([this] { return !matcher->hasPendingWork(); }))
        throw std::runtime_error("background work did not end");
}

} // namespace pemmo::test
