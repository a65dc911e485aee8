#include "pulse/PulseTopic.h"

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

// The text of a string member; a member of another type counts as missing.
std::optional<QString> topicString(const JSONValue& object, const char* key) {
    return object[key].stringValue();
}

std::optional<QString> topicNonEmpty(const JSONValue& object, const char* key) {
    auto text = topicString(object, key);
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

bool isNonEmptyObject(const JSONValue& value) {
    return value.isObject() && !value.objectValue().isEmpty();
}

struct TopicKind {
    const char* value;
    const char* symbol;
    const char* label;
};

constexpr TopicKind kTopicKinds[] = {
    {"meeting_prep", "calendar.badge.clock", "Meeting ahead"},
    {"meeting_followup", "hand.raised", "Just wrapped"},
    {"promises", "checkmark.seal", "Promises"},
    {"review", "list.bullet.clipboard", "Your call"},
    {"customers_waiting", "envelope.badge", "Customers waiting"},
    {"overdue", "clock.badge.exclamationmark", "Slipped"},
    {"quiet_deals", "antenna.radiowaves.left.and.right", "Gone quiet"},
    {"leads", "tray.and.arrow.down", "Inbound"},
    {"signals", "waveform.path", "Signals"},
};

const TopicKind* topicKind(const QString& kind) {
    for (const TopicKind& entry : kTopicKinds)
        if (kind == QLatin1String(entry.value)) return &entry;
    return nullptr;
}

} // namespace

std::optional<PulseTopic> PulseTopic::fromJson(const JSONValue& json) {
    if (!isNonEmptyObject(json)) return std::nullopt;
    PulseTopic topic;
    auto id = topicNonEmpty(json, "topic_id");
    auto title = topicNonEmpty(json, "title");
    if (!id || !title) return std::nullopt;
    topic.id = *id;
    topic.title = *title;
    topic.kind = topicString(json, "kind").value_or(QStringLiteral("topic"));
    topic.headline = topicString(json, "headline").value_or(topic.title);
    topic.note = topicString(json, "note").value_or(QString());
    topic.nudge = topicNonEmpty(json, "nudge");
    topic.horizon = topicString(json, "horizon").value_or(QStringLiteral("later"));
    topic.status = topicString(json, "status").value_or(QStringLiteral("new"));
    // intValue gives nothing for bools, null and numbers beyond 64 bits: those read as 1.
    topic.version = json["version"].intValue().value_or(1);
    topic.anchorAt = parseISODate(topicString(json, "anchor_at"));

    for (const JSONValue& element : json["evidence"].arrayValue()) {
        if (!isNonEmptyObject(element)) continue;
        auto label = topicNonEmpty(element, "label");
        if (!label) continue;
        topic.evidence.append({*label, topicNonEmpty(element, "detail"), topicString(element, "url")});
    }

    bool openSeen = false;
    bool askSeen = false;
    for (const JSONValue& action : json["actions"].arrayValue()) {
        const auto actionId = topicString(action, "id");
        if (!actionId) continue;
        if (*actionId == u"open" && !openSeen) {
            openSeen = true;
            topic.openURL = topicString(action, "url");
        } else if (*actionId == u"ask" && !askSeen) {
            askSeen = true;
            topic.askPrompt = topicString(action, "prompt");
        }
    }
    if (!topic.askPrompt) topic.askPrompt = topicString(json, "ask_prompt");

    const JSONValue& entity = json["entity"];
    if (entity.isObject()) topic.entityLabel = topicNonEmpty(entity, "label");
    return topic;
}

bool PulseTopic::isOpen() const {
    return status == u"new" || status == u"seen";
}

QString PulseTopic::kindSymbol() const {
    const TopicKind* entry = topicKind(kind);
    return QString::fromLatin1(entry ? entry->symbol : "sparkles");
}

QString PulseTopic::kindLabel() const {
    const TopicKind* entry = topicKind(kind);
    return L10n::string(QString::fromLatin1(entry ? entry->label : "Topic"));
}

QString PulseSection::label(const QString& horizon) {
    if (horizon == u"now") return L10n::string(QStringLiteral("Now"));
    if (horizon == u"today") return L10n::string(QStringLiteral("Today"));
    if (horizon == u"soon") return L10n::string(QStringLiteral("Soon"));
    return L10n::string(QStringLiteral("Later"));
}

const QStringList& pulseHorizons() {
    static const QStringList horizons{QStringLiteral("now"), QStringLiteral("today"), QStringLiteral("soon"),
                                      QStringLiteral("later")};
    return horizons;
}

QList<PulseTopic> pulseOpenTopics(const QList<PulseTopic>& topics) {
    QList<PulseTopic> open;
    for (const PulseTopic& topic : topics)
        if (topic.isOpen()) open.append(topic);
    return open;
}

QList<PulseTopic> pulseHandledTopics(const QList<PulseTopic>& topics) {
    QList<PulseTopic> handled;
    for (const PulseTopic& topic : topics)
        if (!topic.isOpen()) handled.append(topic);
    return handled;
}

QList<PulseTopic> pulseNowTopics(const QList<PulseTopic>& topics) {
    QList<PulseTopic> now;
    for (const PulseTopic& topic : topics)
        if (topic.isOpen() && topic.horizon == u"now") now.append(topic);
    return now;
}

QList<PulseSection> pulseSections(const QList<PulseTopic>& topics) {
    QList<PulseSection> sections;
    for (const QString& horizon : pulseHorizons()) sections.append({horizon, {}});
    for (const PulseTopic& topic : topics) {
        if (!topic.isOpen()) continue;
        // A horizon outside the four belongs to no section (it still counts for the state).
        const qsizetype index = pulseHorizons().indexOf(topic.horizon);
        if (index >= 0) sections[index].topics.append(topic);
    }
    sections.removeIf([](const PulseSection& section) { return section.topics.isEmpty(); });
    return sections;
}

PulseState derivedPulseState(const QList<PulseTopic>& topics) {
    bool anyOpen = false;
    bool anyNew = false;
    for (const PulseTopic& topic : topics) {
        if (!topic.isOpen()) continue;
        if (topic.horizon == u"now") return PulseState::attention;
        anyOpen = true;
        anyNew = anyNew || topic.status == u"new";
    }
    if (!anyOpen) return PulseState::quiet;
    return anyNew ? PulseState::news : PulseState::calm;
}

} // namespace pemmo
