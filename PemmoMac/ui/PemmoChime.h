#pragma once
// The application's two alert sounds, synthesised on demand rather than shipped as files: a list
// of decaying sine notes rendered into a mono 16-bit PCM WAVE file in memory and played on the
// default output. Overlapping plays sound together; no failure reaches the caller (no notes, no
// sound server: silence).
#include <QByteArray>
#include <optional>
#include <vector>

namespace pemmo {

class SoundPlayer;

namespace PemmoChime {

struct Note {
    double frequency = 0; // Hz
    double start = 0;     // seconds from the start of the sound
    double duration = 0;  // seconds
    double gain = 0;      // peak amplitude, a fraction of full scale

    bool operator==(const Note&) const = default;
};

// A rising fourth (E5 then A5): played when a focus session ends.
const std::vector<Note>& focusChime();
// The same two notes louder: played while a call rings.
const std::vector<Note>& ringChime();

// The sample rate sounds are played at.
inline constexpr double kPlaybackRate = 44100;

// The WAVE file of `notes` at `sampleRate`: the notes mixed by addition (a 10 ms linear attack
// and an exponential decay each), clipped to ±32767, followed by 0.05 s of silence. Absent when
// there is nothing to render: no notes, no note ending after time 0, or a rate that is not
// positive.
std::optional<QByteArray> synthesize(const std::vector<Note>& notes, double sampleRate);

// Renders `notes` at 44100 Hz and starts playing them; returns at once. Main thread.
void play(const std::vector<Note>& notes);

// The process-wide player that keeps every sound alive while it plays.
SoundPlayer& players();

} // namespace PemmoChime

} // namespace pemmo
