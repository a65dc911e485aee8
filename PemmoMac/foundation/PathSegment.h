#pragma once
// Identifiers spliced into REST paths.
#include <QString>

namespace pemmo {

// Percent-encodes `text` as one path segment: only A–Z, a–z, 0–9 and "-._~" stay, every other
// character becomes %XX per UTF-8 byte (upper-case hex), "/" included. "." and ".." become "%2E"
// and "%2E%2E" so they cannot climb the path. Text that is not valid UTF-16 gives the empty text.
QString pathSegment(const QString& text);

} // namespace pemmo
