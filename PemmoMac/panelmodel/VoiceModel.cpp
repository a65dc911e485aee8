#include "panelmodel/VoiceModel.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/BlankTrim.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

const QRegularExpression& voiceSpeakerPattern() {
    static const QRegularExpression pattern(QStringLiteral("^Speaker (\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& voiceSpkPattern() {
    static const QRegularExpression pattern(QStringLiteral("^spk_(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The number a pattern captures from a trimmed key, when it fits a signed 64-bit integer.
std::optional<qint64> voiceCapturedNumber(const QRegularExpression& pattern, const QString& trimmed) {
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = match.captured(1).toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<qint64> voiceSpeakerNumberOf(const QString& trimmed) {
    return voiceCapturedNumber(voiceSpeakerPattern(), trimmed);
}

// spk_0 is speaker 1; a number that cannot take the one more does not count.
std::optional<qint64> voiceSpkNumberOf(const QString& trimmed) {
    const std::optional<qint64> n = voiceCapturedNumber(voiceSpkPattern(), trimmed);
    if (!n || *n == std::numeric_limits<qint64>::max()) return std::nullopt;
    return *n + 1;
}

bool voiceIsHostWord(const QString& trimmed) { return trimmed.compare(u"host", Qt::CaseInsensitive) == 0; }

QString voiceNumberedLabel(qint64 n) {
    QLocale locale(L10n::language());
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return L10n::format(L10n::string(QStringLiteral("Speaker %lld")), {locale.toString(n)});
}

} // namespace

std::optional<qint64> VoiceModel::speakerNumber(const QString& key) {
    const QString trimmed = trimmedBlanks(key);
    if (voiceIsHostWord(trimmed)) return -1;
    if (const auto n = voiceSpeakerNumberOf(trimmed)) return n;
    return voiceSpkNumberOf(trimmed);
}

QString VoiceModel::speakerLabel(const QString& key) {
    const QString trimmed = trimmedBlanks(key);
    if (trimmed.isEmpty()) return L10n::string(QStringLiteral("Speaker"));
    if (voiceIsHostWord(trimmed)) return L10n::string(QStringLiteral("Host"));
    if (const auto n = voiceSpkNumberOf(trimmed)) return voiceNumberedLabel(*n);
    if (const auto n = voiceSpeakerNumberOf(trimmed)) return voiceNumberedLabel(*n);
    return trimmed;
}

bool VoiceModel::isGenericKey(const QString& key) {
    const QString trimmed = trimmedBlanks(key);
    if (trimmed.isEmpty()) return false;
    if (voiceIsHostWord(trimmed)) return true;
    return voiceSpeakerNumberOf(trimmed).has_value() || voiceSpkNumberOf(trimmed).has_value();
}

const QList<QColor>& VoiceModel::palette() {
    static const QList<QColor> colors{QColor(0x0E, 0xA5, 0xE9), QColor(0xA8, 0x55, 0xF7), QColor(0xF5, 0x9E, 0x0B),
                                      QColor(0xF4, 0x3F, 0x5E), QColor(0x14, 0xB8, 0xA6), QColor(0x63, 0x66, 0xF1),
                                      QColor(0xEC, 0x48, 0x99), QColor(0x10, 0xB9, 0x81)};
    return colors;
}

QColor VoiceModel::fallbackColor() { return QColor(0x94, 0xA3, 0xB8); }

QList<Voice> VoiceModel::build(const QList<Utterance>& finals, const QHash<QString, Utterance>& partials,
                               const QHash<QString, QString>& names, const QList<SpeakerSuggestion>& suggestions,
                               const QString& hostKey, const QColor& hostColor) {
    return build(SpeakerTally(finals), partials, names, suggestions, hostKey, hostColor);
}

QList<Voice> VoiceModel::build(const SpeakerTally& finals, const QHash<QString, Utterance>& partials,
                               const QHash<QString, QString>& names, const QList<SpeakerSuggestion>& suggestions,
                               const QString& hostKey, const QColor& hostColor) {
    // Keys are trimmed of blanks only: a line break is part of what the service sent.
    // Keys in order of first appearance: who spoke, who is speaking, who was named, who was
    // suggested. A named or suggested key is a voice even before it speaks.
    QStringList keys = finals.keys();
    QSet<QString> seen(keys.cbegin(), keys.cend());
    auto collect = [&](const QString& raw) {
        QString key = trimmedBlanks(raw);
        if (key.isEmpty() || seen.contains(key)) return;
        seen.insert(key);
        keys.append(std::move(key));
    };
    for (const Utterance& u : partials) collect(u.speaker);
    QStringList namedKeys = names.keys();
    std::sort(namedKeys.begin(), namedKeys.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    for (const QString& key : std::as_const(namedKeys)) collect(key);
    for (const SpeakerSuggestion& s : suggestions) collect(s.speaker);
    const qint64 totalMs = finals.totalMs();

    QSet<QString> speakingNow;
    for (const Utterance& u : partials) {
        const QString key = trimmedBlanks(u.speaker);
        if (!key.isEmpty()) speakingNow.insert(key);
    }

    // The suggestion is filed under the trimmed speaker like every other key, so that a
    // suggestion for " spk_1" reaches the voice spk_1.
    QHash<QString, const SpeakerSuggestion*> best;
    for (const SpeakerSuggestion& s : suggestions) {
        if (s.name.isEmpty()) continue;
        const QString key = trimmedBlanks(s.speaker);
        const auto it = best.constFind(key);
        if (it == best.cend() || (*it)->confidence < s.confidence) best.insert(key, &s);
    }

    const QList<QColor>& colors = palette();
    QList<Voice> voices;
    voices.reserve(keys.size());
    qsizetype paletteIndex = 0;
    for (const QString& key : std::as_const(keys)) {
        Voice voice;
        voice.key = key;
        if (voiceIsHostWord(key) || key.compare(hostKey, Qt::CaseInsensitive) == 0) {
            voice.color = hostColor;
        } else {
            voice.color = colors.at(paletteIndex % colors.size());
            ++paletteIndex;
        }
        if (!voice.color.isValid()) voice.color = fallbackColor();

        const auto named = names.constFind(key);
        const QString name = named == names.cend() ? QString() : trimmedBlanks(*named);
        if (!name.isEmpty()) {
            voice.name = name;
            voice.label = name;
            voice.isNamed = true;
        } else {
            voice.label = speakerLabel(key);
            voice.isNamed = !isGenericKey(key);
        }
        voice.isHost = key.toLower() == hostKey.toLower();

        if (const SpeakerTally::Speaker* stat = finals.speaker(key)) {
            voice.lineCount = stat->lines;
            voice.lastLines = stat->lastTexts;
            voice.talkSeconds = static_cast<qint64>(std::llround(static_cast<double>(stat->talkMs) / 1000.0));
            if (totalMs > 0) {
                voice.talkPercent =
                    std::round(static_cast<double>(stat->talkMs) / static_cast<double>(totalMs) * 1000.0) / 10.0;
            }
        }
        const auto suggestion = best.constFind(key);
        if (suggestion != best.cend()) voice.suggestion = **suggestion;
        voice.speakingNow = speakingNow.contains(key);
        voices.append(std::move(voice));
    }

    // Opening a collator costs more than the rest of a small meeting's voices: only when two
    // named keys need one.
    std::optional<QCollator> collator;
    auto compareNames = [&collator](const QString& a, const QString& b) {
        if (!collator) {
            collator.emplace(QLocale(L10n::language()));
            collator->setCaseSensitivity(Qt::CaseInsensitive);
        }
        return collator->compare(a, b);
    };
    QHash<QString, std::optional<qint64>> numbers;
    for (const Voice& v : std::as_const(voices)) numbers.insert(v.key, speakerNumber(v.key));
    std::stable_sort(voices.begin(), voices.end(), [&](const Voice& a, const Voice& b) {
        const std::optional<qint64> na = numbers.value(a.key);
        const std::optional<qint64> nb = numbers.value(b.key);
        if (na) return !nb || *na < *nb;
        if (nb) return false;
        return compareNames(a.key, b.key) < 0;
    });
    return voices;
}

QString Voice::initials(const QString& text) {
    const QString trimmed = trimmedBlanks(text);
    if (trimmed.isEmpty()) return QStringLiteral("?");
    if (voiceIsHostWord(trimmed)) return QStringLiteral("H");
    if (const auto n = VoiceModel::speakerNumber(trimmed)) return QString::number(*n);
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        const QString& word = words.at(i);
        // The first character, kept whole when it is a surrogate pair.
        const qsizetype width = word.size() > 1 && word.at(0).isHighSurrogate() ? 2 : 1;
        out += word.left(width).toUpper();
    }
    return out;
}

} // namespace pemmo
