// The room's people during a recorded meeting, the voices heard so far, the attendee suggestions
// still worth showing, and the acknowledgement of the recording notice.
//
// A roster entry is known by its key (its e-mail, else its name): adding never makes a second
// entry for a key, and keys the user removed or renamed away are not merged back from the live
// session. Every change the user makes sends the whole roster to the live session.
#include <QHash>
#include <QMap>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <utility>

#include "foundation/APIClient.h"
#include "foundation/AuthService.h"
#include "foundation/JSONValue.h"
#include "foundation/PathSegment.h"
#include "foundation/PersonNames.h"
#include "live/LiveSessionCommands.h"
#include "records/Attendee.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

RoomAttendee rosterEntry(const QString& name, const QString& email, const QString& source) {
    RoomAttendee entry;
    entry.name = name.trimmed();
    entry.email = email.trimmed().toLower();
    entry.source = source;
    return entry;
}

bool rosterHasKey(const QList<RoomAttendee>& roster, const QString& key) {
    return std::any_of(roster.cbegin(), roster.cend(), [&key](const RoomAttendee& a) { return a.key() == key; });
}

bool rosterHasName(const QList<RoomAttendee>& roster, const QString& name) {
    return std::any_of(roster.cbegin(), roster.cend(),
                       [&name](const RoomAttendee& a) { return personNamesMatch(a.name, name); });
}

// Gives every voice named `from` the name `to` (none when empty).
void rosterRenameVoices(LiveSessionClient& live, const QString& from, const QString& to) {
    // A copy: naming a voice changes the client's map.
    const QMap<QString, QString> speakers = live.speakerNames();
    for (auto it = speakers.cbegin(); it != speakers.cend(); ++it)
        if (it.value() == from) live.commands().setSpeakerName(it.key(), to);
}

} // namespace

QColor RecordingCoordinator::hostVoiceColor() { return QColor::fromRgb(0x84, 0xCC, 0x16); }

void RecordingCoordinator::sendRoster() { live_->commands().sendAttendees(roster_); }

void RecordingCoordinator::seedRoster() {
    const QString calendarSource = QStringLiteral("calendar");
    if (roster_.isEmpty() && event_ && event_->attendees) {
        for (const Attendee& attendee : *event_->attendees) {
            RoomAttendee entry =
                rosterEntry(attendee.name.value_or(QString()), attendee.email.value_or(QString()), calendarSource);
            entry.userId = attendee.userId;
            entry.profileImage = attendee.profileImage;
            if (entry.name.isEmpty() && entry.email.isEmpty()) continue;
            if (rosterHasKey(roster_, entry.key())) continue;
            roster_.append(entry);
        }
    }
    if (auth_.session()) {
        const PemmoUser& user = auth_.session()->user;
        RoomAttendee me = rosterEntry(user.name, user.email, calendarSource);
        me.userId = user.userId;
        me.profileImage = user.profileImage;
        const bool listed = rosterHasKey(roster_, me.key()) ||
                            std::any_of(roster_.cbegin(), roster_.cend(), [&user](const RoomAttendee& a) {
                                return !user.userId.isEmpty() && a.userId == user.userId;
                            });
        if (!listed && !(me.name.isEmpty() && me.email.isEmpty())) roster_.prepend(me);
    }
    sendRoster();
    Q_EMIT changed();
}

void RecordingCoordinator::mergeRoomAttendees() {
    bool appended = false;
    for (const RoomAttendee& attendee : live_->roomAttendees()) {
        const QString key = attendee.key();
        if (removedRosterIds_.contains(key) || rosterHasKey(roster_, key)) continue;
        roster_.append(attendee);
        appended = true;
    }
    if (appended) Q_EMIT changed();
}

std::optional<RoomAttendee> RecordingCoordinator::updateRoster(const QString& name, const QString& email,
                                                               const QString& source) {
    const RoomAttendee entry = rosterEntry(name, email, source);
    if (entry.name.isEmpty() && entry.email.isEmpty()) return std::nullopt;
    const QString key = entry.key();
    // A person removed earlier and added again stays.
    removedRosterIds_.remove(key);
    for (const RoomAttendee& existing : std::as_const(roster_))
        if (existing.key() == key) return existing;
    roster_.append(entry);
    sendRoster();
    Q_EMIT changed();
    return entry;
}

void RecordingCoordinator::renameRosterEntry(const RoomAttendee& entry, const QString& newName) {
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == entry.name) return;
    const QString oldKey = entry.key();
    const auto found = std::find_if(roster_.begin(), roster_.end(),
                                    [&oldKey](const RoomAttendee& a) { return a.key() == oldKey; });
    if (found == roster_.end()) return;
    rosterRenameVoices(*live_, entry.name, name);
    // The live session's copy under the old key must not come back.
    removedRosterIds_.insert(oldKey);
    found->name = name;
    sendRoster();
    Q_EMIT changed();
}

void RecordingCoordinator::removeRosterEntry(const RoomAttendee& entry) {
    if (!entry.name.isEmpty()) rosterRenameVoices(*live_, entry.name, QString());
    const QString key = entry.key();
    removedRosterIds_.insert(key);
    roster_.removeIf([&key](const RoomAttendee& a) { return a.key() == key; });
    sendRoster();
    Q_EMIT changed();
}

void RecordingCoordinator::acceptAttendeeSuggestion(const AttendeeSuggestion& suggestion) {
    if (rosterHasName(roster_, suggestion.name)) {
        live_->commands().dismissAttendeeSuggestion(suggestion.key);
        Q_EMIT changed();
        return;
    }
    updateRoster(suggestion.name, QString(), QStringLiteral("screen"));
}

void RecordingCoordinator::acceptSpeakerSuggestion(SpeakerSuggestion suggestion) {
    live_->commands().setSpeakerName(suggestion.speaker, suggestion.name);
    if (!rosterHasName(roster_, suggestion.name)) updateRoster(suggestion.name, QString(), QStringLiteral("meeting"));
    Q_EMIT changed();
}

QList<AttendeeSuggestion> RecordingCoordinator::visibleAttendeeSuggestions() const {
    QStringList known;
    for (const RoomAttendee& entry : roster_) known.append(entry.name);
    for (const QString& name : live_->speakerNames()) known.append(name);
    QList<AttendeeSuggestion> visible;
    for (const AttendeeSuggestion& suggestion : live_->assist().attendeeSuggestions()) {
        const bool isKnown = std::any_of(known.cbegin(), known.cend(), [&suggestion](const QString& name) {
            return personNamesMatch(name, suggestion.name);
        });
        if (!isKnown) visible.append(suggestion);
    }
    return visible;
}

QList<Voice> RecordingCoordinator::voices() const {
    QHash<QString, Utterance> partials;
    // Lines still being spoken count only while the recording listens.
    if (phase_.kind() == Phase::Kind::live && !isPaused())
        for (auto it = live_->partials().cbegin(); it != live_->partials().cend(); ++it) partials.insert(it.key(), it.value());
    QHash<QString, QString> names;
    for (auto it = live_->speakerNames().cbegin(); it != live_->speakerNames().cend(); ++it)
        names.insert(it.key(), it.value());
    return VoiceModel::build(live_->speakerTally(), partials, names, live_->assist().speakerSuggestions(),
                             kHostSpeakerKey, hostVoiceColor());
}

void RecordingCoordinator::acknowledgeNotice(const std::optional<QString>& method) {
    recordingNotice_.reset();
    Q_EMIT changed();
    if (!method || !event_) return;
    // Sent once; the notice is gone from the panel whatever the answer.
    auto send = [](APIClient& api, QString eventId, QString method) -> QCoro::Task<void> {
        try {
            APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/calendar/recording-sessions/") +
                                                                   pathSegment(eventId) + QStringLiteral("/notice-ack"));
            request.withBody(writeJSON(JSONValue::object({{QStringLiteral("method"), JSONValue(method)}})),
                             QStringLiteral("application/json"));
            co_await api.send(std::move(request), true);
        } catch (const std::exception& e) {
            pemmoInfo(logLive) << "notice acknowledgement failed:" << describeFailure(e);
        }
    };
    spawn(this, send(api_, event_->eventId, *method), "notice acknowledgement");
}

} // namespace pemmo
