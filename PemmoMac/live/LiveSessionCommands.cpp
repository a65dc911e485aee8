#include "live/LiveSessionCommands.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <memory>

#include "live/LiveReading.h"
#include "live/LiveSessionClient.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

namespace {

QString liveCommandUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

JSONValue liveCommand(const char* type, std::initializer_list<std::pair<QString, JSONValue>> members) {
    JSONValue::Object object(members);
    object.insert(QStringLiteral("type"), JSONValue(type));
    return JSONValue(std::move(object));
}

// One waiting claim: answered once, by whoever comes first; the answer also stops its timer.
struct LiveCrmClaim {
    AsyncEvent answered;
    bool granted = false;
    bool done = false;
    CancellationToken timer;

    void answer(bool value) {
        if (done) return;
        done = true;
        granted = value;
        timer.cancel();
        answered.set();
    }
};

// Grants the claim when the service has not answered in time.
QCoro::Task<void> liveCrmClaimTimer(QPointer<LiveSessionClient> client, Clock& clock, QString updateId,
                                    std::shared_ptr<LiveCrmClaim> claim) {
    try {
        co_await clock.sleep(LiveSessionCommands::crmClaimTimeout, claim->timer);
    } catch (const Cancelled&) {
        // Cancelled only once the claim was answered; the check below then does nothing.
    }
    // Only this claim: a newer one for the same update has its own timer.
    if (!client || claim->done) co_return;
    client->answerCrmClaim(updateId, true);
}

} // namespace

void LiveSessionCommands::removeFromAssist(const QString& member,
                                           const std::function<bool(const JSONValue&)>& matches) {
    const JSONValue list = client_.assist_.raw().value(member);
    if (!list.isArray()) return;
    JSONValue::Array kept;
    kept.reserve(list.arrayValue().size());
    for (const JSONValue& element : list.arrayValue())
        if (!(element.isObject() && matches(element))) kept.push_back(element);
    client_.assist_.merge(JSONValue::object({{member, JSONValue(std::move(kept))}}));
}

void LiveSessionCommands::removeFromAssist(const QString& member, const char* key, const QString& value) {
    removeFromAssist(member, [&](const JSONValue& element) { return element[key].stringValue() == value; });
}

void LiveSessionCommands::sendSuggestionAction(const Suggestion& suggestion, const QString& action) {
    if (action == u"handled") {
        removeFromAssist(QStringLiteral("suggestions"), "id", suggestion.id);
        Q_EMIT client_.changed();
    }
    client_.send(liveCommand("suggestion_action", {{QStringLiteral("id"), JSONValue(suggestion.id)},
                                                   {QStringLiteral("action"), JSONValue(action)},
                                                   {QStringLiteral("text"), JSONValue(suggestion.text)}}));
}

void LiveSessionCommands::dismissSuggestion(const Suggestion& suggestion) {
    removeFromAssist(QStringLiteral("suggestions"), "id", suggestion.id);
    Q_EMIT client_.changed();
    client_.send(liveCommand("dismiss_suggestion", {{QStringLiteral("id"), JSONValue(suggestion.id)},
                                                    {QStringLiteral("text"), JSONValue(suggestion.text)}}));
}

void LiveSessionCommands::resolveCommitment(const Commitment& commitment, CommitmentResolution resolution) {
    removeFromAssist(QStringLiteral("commitments"), [&](const JSONValue& element) {
        return element["id"].stringValue() == commitment.id || element["text"].stringValue() == commitment.text;
    });
    Q_EMIT client_.changed();
    JSONValue::Object message = commitment.payload();
    if (resolution == CommitmentResolution::confirm) {
        message.insert(QStringLiteral("type"), JSONValue("confirm_commitment"));
    } else {
        // The service finds a dismissed commitment by its content.
        message.remove(QStringLiteral("id"));
        message.insert(QStringLiteral("type"), JSONValue("dismiss_commitment"));
    }
    client_.send(JSONValue(std::move(message)));
}

void LiveSessionCommands::bookmark(const std::optional<QString>& label, qint64 atSeconds) {
    JSONValue::Object message{{QStringLiteral("type"), JSONValue("bookmark")},
                              {QStringLiteral("at_seconds"), JSONValue(atSeconds)}};
    if (label) message.insert(QStringLiteral("label"), JSONValue(*label));
    client_.send(JSONValue(std::move(message)));
}

void LiveSessionCommands::requestCatchUp() {
    if (client_.status_ != LiveSessionStatus::live()) return;
    LiveCatchUp catchUp;
    catchUp.pending = true;
    catchUp.summary = client_.assist_.summary();
    catchUp.now = client_.assist_.currentTopic();
    catchUp.requestedAt = client_.clock_.now();
    client_.catchUp_ = std::move(catchUp);
    Q_EMIT client_.changed();
    client_.send(liveCommand("catch_up", {}));
}

void LiveSessionCommands::sendTuning(const QString& tuningId) {
    client_.pendingTuning_.removeIf([&](const Tuning& entry) { return entry.id == tuningId; });
    removeFromAssist(QStringLiteral("tuning"), "id", tuningId);
    Q_EMIT client_.changed();
    client_.send(liveCommand("remove_tuning", {{QStringLiteral("id"), JSONValue(tuningId)}}));
}

void LiveSessionCommands::sendDirective(const QString& text) {
    const QString trimmed = liveread::trimmed(text);
    if (trimmed.isEmpty()) return;
    // Counted in characters, not UTF-16 units: a cut through a surrogate pair would send broken text.
    const QString cut = liveread::leadingCodePoints(trimmed, maxDirectiveCharacters);
    client_.send(liveCommand("directive", {{QStringLiteral("id"), JSONValue(liveCommandUuid())},
                                           {QStringLiteral("text"), JSONValue(cut)}}));
}

void LiveSessionCommands::sendCrmContext(const JSONValue& context) {
    const JSONValue::Object* members = context.asObject();
    if (!members) return;
    JSONValue::Object message = *members;
    // Our type wins over a member of the context with the same name.
    message.insert(QStringLiteral("type"), JSONValue("crm_context"));
    client_.send(JSONValue(std::move(message)));
}

void LiveSessionCommands::setSpeakerName(const QString& speaker, const QString& name) {
    const QString trimmed = liveread::trimmed(name);
    if (trimmed.isEmpty()) {
        client_.speakerNames_.remove(speaker);
    } else {
        client_.speakerNames_.insert(speaker, trimmed);
        removeFromAssist(QStringLiteral("speaker_suggestions"), "speaker", speaker);
    }
    Q_EMIT client_.changed();
    JSONValue::Object names;
    for (auto it = client_.speakerNames_.cbegin(); it != client_.speakerNames_.cend(); ++it)
        names.insert(it.key(), JSONValue(it.value()));
    client_.send(liveCommand("speaker_names", {{QStringLiteral("names"), JSONValue(std::move(names))}}));
}

void LiveSessionCommands::sendAttendees(const QList<RoomAttendee>& attendees) {
    QSet<QString> seen;
    JSONValue::Array entries;
    JSONValue::Array names;
    for (const RoomAttendee& attendee : attendees) {
        const QString key = attendee.key();
        if (seen.contains(key)) continue;
        seen.insert(key);
        entries.push_back(JSONValue::object({{QStringLiteral("name"), JSONValue(attendee.name)},
                                             {QStringLiteral("email"), JSONValue(attendee.email)},
                                             {QStringLiteral("source"), JSONValue(attendee.source)}}));
        if (!attendee.name.isEmpty()) names.push_back(JSONValue(attendee.name));
    }
    client_.send(liveCommand("attendees", {{QStringLiteral("attendees"), JSONValue(std::move(entries))},
                                           {QStringLiteral("names"), JSONValue(std::move(names))}}));
}

void LiveSessionCommands::dismissSpeakerSuggestion(const SpeakerSuggestion& suggestion) {
    removeFromAssist(QStringLiteral("speaker_suggestions"), "speaker", suggestion.speaker);
    Q_EMIT client_.changed();
    client_.send(liveCommand("dismiss_speaker_suggestion", {{QStringLiteral("speaker"), JSONValue(suggestion.speaker)},
                                                            {QStringLiteral("name"), JSONValue(suggestion.name)}}));
}

void LiveSessionCommands::dismissAttendeeSuggestion(const std::optional<QString>& key) {
    if (key) {
        removeFromAssist(QStringLiteral("attendee_suggestions"), "key", *key);
    } else {
        if (client_.assist_.raw().value(QStringLiteral("attendee_suggestions")).isArray())
            client_.assist_.merge(JSONValue::object({{QStringLiteral("attendee_suggestions"), JSONValue::Array()}}));
    }
    Q_EMIT client_.changed();
    client_.send(key ? liveCommand("dismiss_attendee_suggestion", {{QStringLiteral("key"), JSONValue(*key)}})
                     : liveCommand("dismiss_attendee_suggestion", {{QStringLiteral("all"), JSONValue(true)}}));
}

void LiveSessionCommands::dismissHostPrompt(const QString& promptId) {
    if (client_.hostPrompts_.removeIf([&](const HostPrompt& prompt) { return prompt.id == promptId; }) > 0)
        Q_EMIT client_.changed();
}

void LiveSessionCommands::setCaptionLanguage(const std::optional<QString>& language) {
    client_.send(liveCommand("set_caption_language",
                             {{QStringLiteral("language"), JSONValue(language.value_or(QString()))}}));
}

QCoro::Task<bool> LiveSessionCommands::claimCrmUpdate(QString updateId) {
    LiveSessionClient& client = client_;
    if (client.status() != LiveSessionStatus::live()) co_return true;
    auto claim = std::make_shared<LiveCrmClaim>();
    // A waiting claim for the same update is answered false here, before ours is registered.
    client.waitForCrmClaim(updateId, [claim](bool granted) { claim->answer(granted); });
    client.send(liveCommand("crm_update_claim", {{QStringLiteral("id"), JSONValue(updateId)}}));
    spawn(&client, liveCrmClaimTimer(QPointer<LiveSessionClient>(&client), client.clock_, updateId, claim),
          "live CRM claim timer");
    // Nothing of the client is touched after the wait: it may be gone by then.
    co_await claim->answered;
    co_return claim->granted;
}

void LiveSessionCommands::resolveCrmUpdate(const QString& updateId, CrmResolution resolution) {
    removeFromAssist(QStringLiteral("crm_updates"), "id", updateId);
    Q_EMIT client_.changed();
    client_.send(liveCommand(resolution == CrmResolution::applied ? "crm_update_applied" : "dismiss_crm_update",
                             {{QStringLiteral("id"), JSONValue(updateId)}}));
}

QString LiveSessionCommands::tuneFewer(const Nudge& nudge) {
    const QString tuningId = liveCommandUuid();
    const QString theme = nudge.theme.value_or(QString());
    removeFromAssist(QStringLiteral("nudges"), [&](const JSONValue& element) {
        return element["id"].stringValue() == nudge.id || (!theme.isEmpty() && element["theme"].stringValue() == theme);
    });
    Tuning entry;
    entry.id = tuningId;
    entry.scope = QStringLiteral("nudge");
    entry.theme = theme;
    entry.text = nudge.text;
    entry.pending = true;
    client_.pendingTuning_.append(entry);
    Q_EMIT client_.changed();

    JSONValue::Object message{{QStringLiteral("type"), JSONValue("tune_fewer")},
                              {QStringLiteral("tuning_id"), JSONValue(tuningId)},
                              {QStringLiteral("scope"), JSONValue("nudge")},
                              {QStringLiteral("id"), JSONValue(nudge.id)},
                              {QStringLiteral("text"), JSONValue(nudge.text)},
                              {QStringLiteral("theme"), JSONValue(theme)}};
    if (auto dimension = nudge.dimension()) message.insert(QStringLiteral("dimension"), JSONValue(*dimension));
    client_.send(JSONValue(std::move(message)));
    return tuningId;
}

void LiveSessionCommands::sendFlare(const QList<Flare::Line>& lines, const QString& note) {
    JSONValue::Array quoted;
    for (const Flare::Line& line : lines.mid(std::max<qsizetype>(0, lines.size() - maxFlareLines)))
        quoted.push_back(JSONValue::object(
            {{QStringLiteral("speaker"), JSONValue(line.speaker)}, {QStringLiteral("text"), JSONValue(line.text)}}));
    client_.send(liveCommand("flare", {{QStringLiteral("lines"), JSONValue(std::move(quoted))},
                                       {QStringLiteral("note"), JSONValue(note)}}));
}

} // namespace pemmo
