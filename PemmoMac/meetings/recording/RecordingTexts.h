#pragma once
// The recording's user texts: looked up in the text tables by their English text.
#include <QString>

#include "foundation/L10n.h"

namespace pemmo {

inline QString recordingText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

} // namespace pemmo
