#pragma once
// Logging for the services: the seven categories, the lines and the Public()/Private() markers
// come from platform/Log.h. Levels map as: debug → pemmoDebug, info and default → pemmoInfo,
// error → pemmoWarning, fault → pemmoCritical. Numbers and booleans are public; text is private
// unless marked Public().
//
// MaskHash(v) prints a value that must stay private but still be recognisable across lines (the
// same user gives the same mark): "<mask.hash: 'xxxx'>", a salted SHA-256 of the text. The salt
// is this boot's identity, so marks match across restarts of the application within one boot and
// cannot be looked up in a table of known addresses.
#include <QDebug>
#include <QString>

#include "platform/Log.h"

namespace pemmo {

struct MaskHashValue {
    QString text;
};

inline MaskHashValue MaskHash(const QString& text) {
    return {text};
}

// The mark that MaskHash(text) prints.
QString maskHash(const QString& text);

// A line prints MaskHash(text) as its mark.
void logPublicForm(QDebug& d, const MaskHashValue& v);

} // namespace pemmo
