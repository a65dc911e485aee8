#pragma once
// Canonical (NFC) form of text that enters from outside, so that == on texts is canonical
// equality. Linear in the length of the text, whatever it holds: text that is already canonical
// (nearly all of it) is recognised by a quick scan and returned as it is, and the rest is
// decomposed, reordered and composed in one pass each. Qt's own normaliser is quadratic on
// decomposed text and on long runs of combining marks, which a body or a socket frame can carry.
#include <QString>

namespace pemmo {

// NFC form of `text`, returning it unchanged (without copying) when it is already canonical.
// Unpaired surrogates, which no canonical text holds, come out as U+FFFD.
QString normalizedText(const QString& text);

// The characters a person counts in `text`: its grapheme clusters ("👍🏽" is one, not four UTF-16
// units).
qsizetype characterCount(const QString& text);

} // namespace pemmo
