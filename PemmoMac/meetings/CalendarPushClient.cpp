#include "meetings/CalendarPushClient.h"

#include <QPointer>

namespace pemmo {

namespace {

struct CalendarPushType {
    QLatin1StringView type;
    CalendarPushClient::Event::Kind kind;
    bool needsIdentifier;
};

using PushKind = CalendarPushClient::Event::Kind;

constexpr CalendarPushType kCalendarPushTypes[] = {
    {QLatin1StringView("event_created"), PushKind::eventsChanged, false},
    {QLatin1StringView("event_updated"), PushKind::eventsChanged, false},
    {QLatin1StringView("event_deleted"), PushKind::eventsChanged, false},
    {QLatin1StringView("notes_ready"), PushKind::notesReady, true},
    {QLatin1StringView("notes_failed"), PushKind::notesFailed, true},
    {QLatin1StringView("transcription_complete"), PushKind::transcriptionComplete, true},
    {QLatin1StringView("transcription_failed"), PushKind::transcriptionFailed, true},
    {QLatin1StringView("prep_brief_ready"), PushKind::prepBriefReady, true},
    {QLatin1StringView("live_cockpit_started"), PushKind::liveCockpitChanged, false},
    {QLatin1StringView("live_cockpit_ended"), PushKind::liveCockpitChanged, false},
};

// The first text "event_id" at the top level, in "data", then in "event"; an empty text found
// first still wins.
QString calendarPushEventId(const JSONValue& frame) {
    if (const QString* id = frame["event_id"].asString()) return *id;
    for (const char* container : {"data", "event"}) {
        const JSONValue& inner = frame[container];
        if (!inner.isObject()) continue;
        if (const QString* id = inner["event_id"].asString()) return *id;
    }
    return {};
}

} // namespace

CalendarPushClient::CalendarPushClient(std::unique_ptr<RealtimeTransport> transport, QObject* parent)
    : QObject(parent), transport_(std::move(transport)) {
    QPointer<CalendarPushClient> self(this);
    transport_->onOpen = [self] {
        if (self) self->setConnected(true);
    };
    transport_->onDead = [self](RealtimeDeath) {
        if (self) self->setConnected(false);
    };
    transport_->onFrame = [self](const JSONValue& frame) {
        if (self) self->handleFrame(frame);
    };
}

CalendarPushClient::~CalendarPushClient() {
    transport_->onOpen = nullptr;
    transport_->onDead = nullptr;
    transport_->onFrame = nullptr;
}

void CalendarPushClient::start() {
    transport_->connect();
}

void CalendarPushClient::stop() {
    transport_->stop();
    setConnected(false);
}

void CalendarPushClient::setConnected(bool connected) {
    if (isConnected_ == connected) return;
    isConnected_ = connected;
    Q_EMIT changed();
}

std::optional<CalendarPushClient::Event> CalendarPushClient::eventForFrame(const JSONValue& frame) {
    if (!frame.isObject() || frame.objectValue().isEmpty()) return std::nullopt;
    const QString* type = frame["type"].asString();
    if (!type) return std::nullopt;
    for (const CalendarPushType& entry : kCalendarPushTypes) {
        if (*type != entry.type) continue;
        if (!entry.needsIdentifier) return Event(entry.kind);
        QString eventId = calendarPushEventId(frame);
        if (eventId.isEmpty()) return std::nullopt;
        return Event(entry.kind, std::move(eventId));
    }
    return std::nullopt;
}

void CalendarPushClient::handleFrame(const JSONValue& frame) {
    const std::optional<Event> event = eventForFrame(frame);
    if (event && onEvent) onEvent(*event);
}

} // namespace pemmo
