#include "live/SpeakerTally.h"

#include <algorithm>
#include <limits>

#include "foundation/BlankTrim.h"

namespace pemmo {
namespace {

// Every span is at least zero, so adding them one by one with saturation gives the same as the
// exact sum capped at the largest qint64: the tally keeps the exact sum and caps it when read.
qint64 tallyCapped(__int128 sum) {
    constexpr __int128 most = std::numeric_limits<qint64>::max();
    return qint64(std::min(sum, most));
}

__int128 tallySpan(const Utterance& u) {
    if (u.startMs >= u.endMs) return 0;
    qint64 span = 0;
    if (__builtin_sub_overflow(u.endMs, u.startMs, &span)) span = std::numeric_limits<qint64>::max();
    return span;
}

} // namespace

void SpeakerTally::append(const Utterance& u) {
    Line line;
    line.key = trimmedBlanks(u.speaker);
    const qint64 seq = firstSeq_ + qint64(window_.size());
    if (!line.key.isEmpty()) {
        line.spanMs = tallySpan(u);
        Kept& kept = speakers_[line.key];
        kept.seqs.append(seq);
        kept.talkMs += line.spanMs;
        totalMs_ += line.spanMs;
        kept.shown.lines = int(kept.seqs.size());
        kept.shown.talkMs = tallyCapped(kept.talkMs);
        QString text = u.text.trimmed();
        if (!text.isEmpty()) {
            line.hasText = true;
            ++kept.textCount;
            kept.shown.lastTexts.append(std::move(text));
            if (kept.shown.lastTexts.size() > 2) kept.shown.lastTexts.removeFirst();
        }
    }
    window_.append(std::move(line));
}

void SpeakerTally::dropFront(qsizetype count) {
    count = std::min(count, window_.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Line& line = window_.at(i);
        if (line.key.isEmpty()) continue;
        const auto it = speakers_.find(line.key);
        Kept& kept = *it;
        kept.seqs.removeFirst();
        if (kept.seqs.isEmpty()) {
            speakers_.erase(it);
        } else {
            kept.talkMs -= line.spanMs;
            kept.shown.lines = int(kept.seqs.size());
            kept.shown.talkMs = tallyCapped(kept.talkMs);
            // The kept texts are the newest ones: the dropped one is among them only when the
            // speaker has no more texts left than are kept.
            if (line.hasText && --kept.textCount < kept.shown.lastTexts.size()) kept.shown.lastTexts.removeFirst();
        }
        totalMs_ -= line.spanMs;
    }
    window_.remove(0, count);
    firstSeq_ += count;
}

void SpeakerTally::reset(const QList<Utterance>& finals) {
    window_.clear();
    speakers_.clear();
    totalMs_ = 0;
    firstSeq_ = 0;
    window_.reserve(finals.size());
    for (const Utterance& u : finals) append(u);
}

QStringList SpeakerTally::keys() const {
    QList<std::pair<qint64, QString>> ordered;
    ordered.reserve(speakers_.size());
    for (auto it = speakers_.cbegin(); it != speakers_.cend(); ++it) ordered.append({it->seqs.constFirst(), it.key()});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    out.reserve(ordered.size());
    for (auto& entry : ordered) out.append(std::move(entry.second));
    return out;
}

const SpeakerTally::Speaker* SpeakerTally::speaker(const QString& key) const {
    const auto it = speakers_.constFind(key);
    return it == speakers_.cend() ? nullptr : &it->shown;
}

qint64 SpeakerTally::totalMs() const { return tallyCapped(totalMs_); }

bool SpeakerTally::operator==(const SpeakerTally& other) const {
    if (window_.size() != other.window_.size() || totalMs_ != other.totalMs_ || keys() != other.keys()) return false;
    for (auto it = speakers_.cbegin(); it != speakers_.cend(); ++it) {
        const Speaker* theirs = other.speaker(it.key());
        if (!theirs || theirs->lines != it->shown.lines || theirs->talkMs != it->shown.talkMs ||
            theirs->lastTexts != it->shown.lastTexts)
            return false;
    }
    return true;
}

} // namespace pemmo
