#pragma once
// Machine values of the service ("closed-won", "negotiation_review", "poc") as title-cased labels
// ("Closed Won", "Negotiation Review", "POC"). Pure text; no localisation.
#include <QString>
#include <optional>

namespace pemmo {

// "-" and "_" separate words; empty words are dropped; each word goes through
// capitalizeLabelWord; the words are joined with single spaces. None gives the empty text.
QString humanizeLabel(const std::optional<QString>& text);

// A lower-case word of 2 to 4 letters that has no vowel ("aeiouy") or is a known acronym ("poc",
// "roi", ...) is upper-cased whole; any other word gets its first character upper-cased.
QString capitalizeLabelWord(const QString& word);

} // namespace pemmo
