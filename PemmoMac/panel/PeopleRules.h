#pragma once
// The People tab's texts and choices as plain functions: the counts line, an attendee's detail
// line, which voices belong to an attendee and which are free, the attach menu's voice titles and
// the texts of a naming suggestion and of a voice's talk share.
#include <QList>
#include <QString>
#include <optional>

#include "live/Participant.h"
#include "panelmodel/VoiceModel.h"

namespace pemmo::people {

// "1 person" or "%lld people", then " · %lld of %lld voices named" while any voice was heard.
QString countsLine(int rosterCount, int namedVoices, int voices);
// Where the attendee came from ("Host", "Invited", "Seen on screen", "Joined", "Added here"), its
// e-mail when it differs from its name, and "No voice yet" for one without voices, by " · ".
QString attendeeDetail(const RoomAttendee& attendee, const std::optional<Participant>& host, bool hasVoices);
// The voices given exactly the attendee's (non-empty) name, in order.
QList<Voice> attendeeVoices(const RoomAttendee& attendee, const QList<Voice>& voices);
// The voices neither named nor the user's own microphone.
QList<Voice> freeVoices(const QList<Voice>& voices);
// The voice's label and, when it has lines, " — “" the first 40 characters of its last line
// ("…" when longer) "”".
QString attachVoiceTitle(const Voice& voice);
// "Yes, that's %@" with the first word of the name.
QString confirmTitle(const QString& name);
// "%lld%% sure" with the confidence as a whole percentage.
QString confidenceText(double confidence);
// "%lld%% · %@": the rounded talk share and the talk time.
QString talkShareText(const Voice& voice);
// The rounded share of a chip, "" at 0.
QString chipPercent(const Voice& voice);
// "Oru spotted someone on screen" or "Oru spotted %lld people on screen".
QString spottedTitle(int count);
// The title and company, else "Read from the call's name tags at %@", else without the time.
QString spottedDetail(const AttendeeSuggestion& suggestion);

} // namespace pemmo::people
