#include "live/LiveAssistState.h"

#include <algorithm>
#include <vector>

#include "live/LiveReading.h"

namespace pemmo {
namespace {

// Each element of the named array member through `parse`, skipping the ones that are no record.
template <typename Record>
QList<Record> assistStateList(const JSONValue::Object& raw, const QString& key) {
    QList<Record> out;
    const auto it = raw.constFind(key);
    if (it == raw.constEnd()) return out;
    const JSONValue::Array& elements = it->arrayValue();
    out.reserve(qsizetype(elements.size()));
    for (const JSONValue& element : elements) {
        if (auto record = Record::parse(element)) out.append(std::move(*record));
    }
    return out;
}

// The sort key of a stored frame: its "at_ms", or 0 when it has none usable.
qint64 assistStateFrameTime(const JSONValue& frame) { return frame["at_ms"].intValue().value_or(0); }

} // namespace

QList<Nudge> LiveAssistState::nudges() const { return assistStateList<Nudge>(raw_, QStringLiteral("nudges")); }
QList<Suggestion> LiveAssistState::suggestions() const {
    return assistStateList<Suggestion>(raw_, QStringLiteral("suggestions"));
}
QList<Commitment> LiveAssistState::commitments() const {
    return assistStateList<Commitment>(raw_, QStringLiteral("commitments"));
}
QList<CrmUpdate> LiveAssistState::crmUpdates() const {
    return assistStateList<CrmUpdate>(raw_, QStringLiteral("crm_updates"));
}
QList<ScreenFrame> LiveAssistState::screenFrames() const {
    return assistStateList<ScreenFrame>(raw_, QStringLiteral("screen_frames"));
}
LiveAssistState::LiveAssistState(JSONValue::Object raw)
    : raw_(std::move(raw)),
      speakerSuggestions_(assistStateList<SpeakerSuggestion>(raw_, QStringLiteral("speaker_suggestions"))) {}

QList<AttendeeSuggestion> LiveAssistState::attendeeSuggestions() const {
    return assistStateList<AttendeeSuggestion>(raw_, QStringLiteral("attendee_suggestions"));
}
QList<Tuning> LiveAssistState::tuning() const { return assistStateList<Tuning>(raw_, QStringLiteral("tuning")); }

std::optional<QString> LiveAssistState::summary() const {
    return raw_.value(QStringLiteral("summary")).stringValue();
}

std::optional<QString> LiveAssistState::currentTopic() const {
    auto topic = raw_.value(QStringLiteral("current_topic")).stringValue();
    if (!topic || topic->isEmpty()) return std::nullopt;
    return topic;
}

std::optional<QString> LiveAssistState::currentScreen() const {
    return liveread::nonEmptyString(raw_.value(QStringLiteral("current_screen")), "title");
}

std::optional<bool> LiveAssistState::screenWatching() const {
    return raw_.value(QStringLiteral("screen_watching")).boolValue();
}

std::map<QString, Participant> LiveAssistState::suggestionClaims() const {
    std::map<QString, Participant> out;
    const JSONValue claims = raw_.value(QStringLiteral("suggestion_claims"));
    for (auto it = claims.objectValue().begin(); it != claims.objectValue().end(); ++it) {
        if (!it.value().isNull()) out.emplace(it.key(), Participant::parse(it.value()));
    }
    return out;
}

qsizetype LiveAssistState::confirmedCommitmentCount() const {
    return qsizetype(raw_.value(QStringLiteral("confirmed_commitments")).arrayValue().size());
}

QStringList LiveAssistState::goals() const {
    QStringList out;
    const JSONValue goals = raw_.value(QStringLiteral("goals"));
    for (const JSONValue& goal : goals.arrayValue()) {
        if (const QString* text = goal.asString()) {
            out.append(*text);
        } else if (goal.isObject()) {
            if (auto text = liveread::string(goal, "text")) {
                out.append(*text);
            } else if (auto title = liveread::string(goal, "title")) {
                out.append(*title);
            }
        }
    }
    return out;
}

qsizetype LiveAssistState::goalsProgress() const {
    const JSONValue progress = raw_.value(QStringLiteral("goals_progress"));
    const JSONValue::Object& members = progress.objectValue();
    return std::count_if(members.begin(), members.end(),
                         [](const JSONValue& done) { return done.boolValue().value_or(false); });
}

void LiveAssistState::merge(const JSONValue& update) {
    const JSONValue::Object* members = update.asObject();
    if (!members) return;
    for (auto it = members->begin(); it != members->end(); ++it) {
        // The envelope of the message is not part of the analysis.
        if (it.key() == u"type" || it.key() == u"timestamp" || it.key() == u"session_id") continue;
        raw_.insert(it.key(), it.value());
        if (it.key() == u"speaker_suggestions")
            speakerSuggestions_ = assistStateList<SpeakerSuggestion>(raw_, QStringLiteral("speaker_suggestions"));
    }
}

void LiveAssistState::addScreenFrame(const JSONValue& frame, const JSONValue& currentScreen) {
    const JSONValue::Object* frameMembers = frame.asObject();
    if (!frameMembers) return;
    const QString* frameId = frame["frame_id"].asString();
    if (!frameId) return; // an empty identifier is stored; the list reader skips it later

    JSONValue completed = frame;
    if (!frameMembers->contains(QStringLiteral("digest_status"))) {
        JSONValue::Object members = *frameMembers;
        members.insert(QStringLiteral("digest_status"), QStringLiteral("ready"));
        completed = JSONValue(std::move(members));
    }

    // Keep every element but an object with the same string "frame_id", then the new frame last,
    // each with its sort key read once.
    const JSONValue stored = raw_.value(QStringLiteral("screen_frames"));
    const JSONValue::Array& previous = stored.arrayValue();
    std::vector<std::pair<qint64, const JSONValue*>> keyed;
    keyed.reserve(previous.size() + 1);
    for (const JSONValue& element : previous) {
        const QString* id = element["frame_id"].asString();
        if (id && *id == *frameId) continue;
        keyed.emplace_back(assistStateFrameTime(element), &element);
    }
    keyed.emplace_back(assistStateFrameTime(completed), &completed);
    // Stable: a new frame goes after older ones with the same time.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const size_t first = keyed.size() > size_t(maxScreenFrames) ? keyed.size() - size_t(maxScreenFrames) : 0;
    JSONValue::Array frames;
    frames.reserve(keyed.size() - first);
    for (size_t i = first; i < keyed.size(); ++i) frames.push_back(*keyed[i].second);
    raw_.insert(QStringLiteral("screen_frames"), JSONValue(std::move(frames)));

    if (!currentScreen.isNull()) {
        raw_.insert(QStringLiteral("current_screen"), currentScreen);
    } else if (const QString* kind = completed["kind"].asString(); !kind || *kind != u"other") {
        raw_.insert(QStringLiteral("current_screen"), completed);
    }
}

} // namespace pemmo
