#include "insights/BattleCardMatcher.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/Logging.h"
#include "foundation/PathSegment.h"
#include "live/Utterance.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"

namespace pemmo {

namespace {

const QString kBattleCardsPath = QStringLiteral("/battle-cards");
const QString kBattleCardsUserSettingsPath = QStringLiteral("/users/settings");

QString battleCardsCockpitPath(const QString& eventId) {
    return QStringLiteral("/calendar/events/") + pathSegment(eventId) + QStringLiteral("/cockpit-settings");
}

// reply → member → "now" → "battle_cards", read as a bool; absent on any missing step.
std::optional<bool> battleCardsFlagIn(const QByteArray& body, const char* member) {
    const std::optional<JSONValue> json = parseJSON(body);
    if (!json) return std::nullopt;
    return (*json)[member]["now"]["battle_cards"].boolValue();
}

QCoro::Task<std::optional<bool>> battleCardsReadFlag(APIClient& api, QString path, const char* member) {
    try {
        APIClient::Request request(QStringLiteral("GET"), std::move(path));
        const APIClient::Reply reply = co_await api.send(std::move(request), true);
        co_return battleCardsFlagIn(reply.body, member);
    } catch (const Cancelled&) {
        co_return std::nullopt;
    } catch (const std::exception&) {
        // A failed read counts as an absent value; the next rule decides.
        co_return std::nullopt;
    }
}

QCoro::Task<void> battleCardsReportUsed(APIClient& api, QString cardId) {
    try {
        co_await api.sendJSON(kBattleCardsPath + u'/' + pathSegment(cardId) + QStringLiteral("/used"),
                              JSONValue(JSONObject{}), QStringLiteral("POST"), true);
    } catch (const std::exception&) {
        // Reported once; the cue is gone either way.
    }
}

void battleCardsLogNotSaved(const QString& description) {
    pemmoWarning(logLive).noquote() << "battle-card choice not saved for the meeting:" << Private(description);
}

} // namespace

QString BattleCardMatcher::rawValue(MuteSource source) {
    return source == MuteSource::Auto ? QStringLiteral("auto") : QStringLiteral("user");
}

BattleCardMatcher::BattleCardMatcher(APIClient& api, BattleCardPrefs prefs, Clock* clock, QObject* parent)
    : QObject(parent),
      api_(api),
      prefs_(prefs),
      clock_(clock ? clock : &Clock::system()),
      compileQueue_(std::make_unique<SerialQueue>(QStringLiteral("app.pemmo.mac.battlecards"))) {}

BattleCardMatcher::~BattleCardMatcher() {
    if (persistToken_) persistToken_->cancel();
}

// ---- Cards ----------------------------------------------------------------------------------------

QCoro::Task<void> BattleCardMatcher::loadCards() {
    return loadCardsFor(generation_);
}

QCoro::Task<void> BattleCardMatcher::loadCardsFor(quint64 generation) {
    auto guard = guardOf(this);
    QByteArray body;
    try {
        APIClient::Request request(QStringLiteral("GET"), kBattleCardsPath);
        APIClient::Reply reply = co_await api_.send(std::move(request), true);
        body = std::move(reply.body);
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& e) {
        pemmoWarning(logLive).noquote() << "battle cards unavailable:" << Private(describeFailure(e));
        co_return;
    }
    if (!guard || generation != generation_) co_return;
    QList<Card> cards = co_await parseCardsOffThread(std::move(body));
    // A load that ends after a reset or a newer prepare belongs to a meeting (or account) that is
    // gone: it publishes nothing.
    if (!guard || generation != generation_) co_return;
    retireCards(std::exchange(cards_, std::move(cards)));
    Q_EMIT changed();
}

void BattleCardMatcher::retireCards(QList<Card> cards) {
    // Freeing compiled patterns unmaps their machine code, which stalls the freeing thread for
    // a while with a few hundred cards: the queue does it.
    if (cards.isEmpty()) return;
    compileQueue_->async([cards = std::move(cards)]() mutable { cards.clear(); });
}

QCoro::Task<QList<BattleCard>> BattleCardMatcher::parseCardsOffThread(QByteArray body) {
    // Compiling a few hundred keyword patterns (JIT included) takes long enough to stall the
    // interface, so the reading and compiling happen on the queue and only the result comes back.
    struct Handoff {
        AsyncEvent done;
        QList<Card> cards;
    };
    auto handoff = std::make_shared<Handoff>();
    compileQueue_->async([handoff, body = std::move(body), back = postBackHere()] {
        QList<Card> cards = Card::parseList(body);
        for (Card& card : cards) {
            if (card.regex) card.regex->optimize();
        }
        back([handoff, cards = std::move(cards)]() mutable {
            handoff->cards = std::move(cards);
            handoff->done.set();
        });
    });
    co_await handoff->done;
    QList<Card> cards = handoff->cards;
    co_return cards;
}

// ---- Matching -------------------------------------------------------------------------------------

void BattleCardMatcher::match(const Utterance& utterance) {
    if (utterance.isPartial || mutedForMeeting_ || active_ || cards_.isEmpty()) return;
    const QString& text = utterance.text;
    const QDateTime now = clock_->now();
    for (const Card& card : std::as_const(cards_)) {
        if (!card.regex) continue;
        const QRegularExpressionMatch found = card.regex->match(text);
        if (!found.hasMatch()) continue;
        const auto last = lastFired_.constFind(card.id);
        if (last != lastFired_.cend() && double(last.value().msecsTo(now)) / 1000.0 < cooldown) continue;
        QString keyword = found.captured(0);
        if (keyword.isEmpty()) keyword = card.keywords.value(0);
        lastFired_.insert(card.id, now);
        active_ = Trigger{card, keyword, text, now};
        Q_EMIT changed();
        return;
    }
}

void BattleCardMatcher::markUsed() {
    if (!active_) return;
    const QString cardId = active_->card.id;
    runInBackground(battleCardsReportUsed(api_, cardId), "battle-card report");
    active_.reset();
    Q_EMIT changed();
}

void BattleCardMatcher::clearActive() {
    if (!active_) return;
    active_.reset();
    Q_EMIT changed();
}

void BattleCardMatcher::reset() {
    ++generation_;
    const bool publishedChange = !cards_.isEmpty() || active_ || mutedForMeeting_ || muteSource_;
    retireCards(std::exchange(cards_, {}));
    active_.reset();
    mutedForMeeting_ = false;
    muteSource_.reset();
    lastFired_.clear();
    eventId_.reset();
    if (persistToken_) {
        persistToken_->cancel();
        persistToken_.reset();
    }
    if (publishedChange) Q_EMIT changed();
}

void BattleCardMatcher::runInBackground(QCoro::Task<void> task, const char* what) {
    ++pendingWork_;
    spawn(this, [](QPointer<BattleCardMatcher> self, QCoro::Task<void> work) -> QCoro::Task<void> {
        try {
            co_await std::move(work);
        } catch (...) {
            // Each background task handles its own failures; nothing else is owed to anyone.
        }
        if (self) {
            --self->pendingWork_;
            Q_EMIT self->backgroundWorkEnded();
        }
    }(QPointer<BattleCardMatcher>(this), std::move(task)), what);
}

// ---- Per-meeting switch -----------------------------------------------------------------------------

QCoro::Task<void> BattleCardMatcher::prepare(std::optional<CalendarEvent> event, std::optional<QString> userEmail) {
    auto guard = guardOf(this);
    const quint64 generation = ++generation_;
    const quint64 toggles = toggles_;
    std::optional<QString> eventId;
    if (event) eventId = event->eventId;
    eventId_ = eventId;
    try {
        QCoro::Task<void> cardsLoad = loadCardsFor(generation);
        const auto [meeting, userDefault] = co_await loadSettings(eventId);
        if (guard && generation == generation_ && toggles == toggles_) {
            // A toggle made while the settings were read is the user's newer word: it stands.
            const QString normalized = eventId ? normalizedEventId(*eventId) : QString();
            const std::optional<bool> local = prefs_.muted(normalized);
            if (meeting) {
                setMuted(!*meeting, MuteSource::User);
            } else if (local) {
                prefs_.touch(normalized);
                setMuted(*local, MuteSource::User);
            } else if (userDefault == false) {
                setMuted(true, MuteSource::User);
            } else if (isInternalMeeting(event, userEmail)) {
                setMuted(true, MuteSource::Auto);
            } else {
                setMuted(false);
            }
        }
        co_await std::move(cardsLoad);
    } catch (const std::exception& e) {
        if (guard) pemmoWarning(logLive).noquote() << "battle cards not prepared:" << Private(describeFailure(e));
    }
}

void BattleCardMatcher::setMuted(bool muted, std::optional<MuteSource> source) {
    const bool wasMuted = mutedForMeeting_;
    const std::optional<MuteSource> oldSource = muteSource_;
    const bool hadActive = active_.has_value();
    mutedForMeeting_ = muted;
    if (muted) {
        muteSource_ = source.value_or(MuteSource::User);
        active_.reset();
    } else {
        muteSource_.reset();
    }
    if (wasMuted != mutedForMeeting_ || oldSource != muteSource_ || hadActive != active_.has_value()) Q_EMIT changed();
}

void BattleCardMatcher::toggleForMeeting() {
    ++toggles_;
    const bool muted = !mutedForMeeting_;
    setMuted(muted, MuteSource::User);
    if (!eventId_) return;
    prefs_.setMuted(muted, normalizedEventId(*eventId_));
    if (persistToken_) persistToken_->cancel();
    CancellationToken token;
    persistToken_ = token;
    runInBackground(persistForMeeting(api_, *eventId_, muted, token), "battle-card save");
}

QCoro::Task<std::pair<std::optional<bool>, std::optional<bool>>> BattleCardMatcher::loadSettings(std::optional<QString> eventId) {
    QCoro::Task<std::optional<bool>> meetingRead = meetingSetting(std::move(eventId));
    QCoro::Task<std::optional<bool>> userRead = userDefaultSetting();
    const std::optional<bool> meeting = co_await std::move(meetingRead);
    const std::optional<bool> userDefault = co_await std::move(userRead);
    co_return std::pair{meeting, userDefault};
}

QCoro::Task<std::optional<bool>> BattleCardMatcher::meetingSetting(std::optional<QString> eventId) {
    if (!eventId) co_return std::nullopt;
    co_return co_await battleCardsReadFlag(api_, battleCardsCockpitPath(*eventId), "settings");
}

QCoro::Task<std::optional<bool>> BattleCardMatcher::userDefaultSetting() {
    return battleCardsReadFlag(api_, kBattleCardsUserSettingsPath, "cockpit_settings");
}

QCoro::Task<void> BattleCardMatcher::persistForMeeting(APIClient& api, QString eventId, bool muted, CancellationToken token) {
    const QString path = battleCardsCockpitPath(eventId);
    std::optional<JSONObject> base;
    bool meetingHasNone = false;
    try {
        APIClient::Request request(QStringLiteral("GET"), path);
        const APIClient::Reply reply = co_await api.send(std::move(request), true, token);
        const std::optional<JSONValue> json = parseJSON(reply.body);
        if (!json) {
            battleCardsLogNotSaved(APIError::decoding(QStringLiteral("the reply is not JSON")).localizedDescription());
            co_return;
        }
        const JSONValue& settings = (*json)["settings"];
        if (settings.isObject()) {
            base = settings.objectValue();
        } else if (settings.isNull()) {
            meetingHasNone = true;
        } else {
            battleCardsLogNotSaved(APIError::invalidResponse().localizedDescription());
            co_return;
        }
    } catch (const APIError& error) {
        // Only a meeting without settings falls back to the user's defaults: writing them over
        // settings that merely failed to load would lose the meeting's other choices.
        if (!error.isHttp(404)) {
            battleCardsLogNotSaved(error.localizedDescription());
            co_return;
        }
        meetingHasNone = true;
    } catch (const Failure& failure) {
        battleCardsLogNotSaved(failure.localizedDescription());
        co_return;
    }
    if (!base && meetingHasNone) {
        try {
            APIClient::Request request(QStringLiteral("GET"), kBattleCardsUserSettingsPath);
            const APIClient::Reply reply = co_await api.send(std::move(request), true, token);
            if (const std::optional<JSONValue> json = parseJSON(reply.body)) {
                if (const JSONObject* defaults = (*json)["cockpit_settings"].asObject()) base = *defaults;
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            // No defaults: the body holds only the choice.
        }
    }
    if (token.isCancelled()) co_return;
    JSONObject body = base.value_or(JSONObject{});
    JSONObject now = body.value(QStringLiteral("now")).objectValue();
    now.insert(QStringLiteral("battle_cards"), !muted);
    body.insert(QStringLiteral("now"), JSONValue(std::move(now)));
    try {
        // The PUT is not torn off by a later toggle: once sent it completes, and the later save's
        // PUT follows it.
        co_await api.sendJSON(path, JSONValue(std::move(body)), QStringLiteral("PUT"), true);
    } catch (const Failure& failure) {
        battleCardsLogNotSaved(failure.localizedDescription());
    }
}

// ---- Rules ------------------------------------------------------------------------------------------

std::optional<QString> BattleCardMatcher::emailDomain(const std::optional<QString>& email) {
    if (!email) return std::nullopt;
    const QString address = email->trimmed().toLower();
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0) return std::nullopt;
    return address.mid(at + 1);
}

bool BattleCardMatcher::isInternalMeeting(const std::optional<CalendarEvent>& event, const std::optional<QString>& userEmail) {
    if (event) {
        if (event->dealId && !event->dealId->isEmpty()) return false;
        if (event->leadId && !event->leadId->isEmpty()) return false;
    }
    const QString own = userEmail ? userEmail->trimmed().toLower() : QString();
    QStringList domains;
    if (event && event->attendees) {
        for (const Attendee& attendee : *event->attendees) {
            if (!attendee.email) continue;
            const QString address = attendee.email->trimmed().toLower();
            if (address.isEmpty() || address == own) continue;
            const qsizetype at = address.lastIndexOf(u'@');
            if (at <= 0) continue;
            domains.append(address.mid(at + 1));
        }
    }
    if (domains.isEmpty()) return true;
    const std::optional<QString> ownDomain = emailDomain(userEmail);
    if (!ownDomain || isFreeMailDomain(ownDomain)) return false;
    return std::all_of(domains.cbegin(), domains.cend(), [&](const QString& domain) { return domain == *ownDomain; });
}

QString BattleCardMatcher::normalizedEventId(const QString& eventId) {
    static const QRegularExpression suffix(QStringLiteral("__\\d{8}T\\d{6}[+-]\\d{4}$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    if (!suffix.isValid()) return eventId;
    return QString(eventId).remove(suffix);
}

} // namespace pemmo
