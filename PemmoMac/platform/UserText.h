#pragma once
// Texts the platform layer hands to people, such as a failure's description: each is a key of the
// L10n tables, which live above this layer. The tables' owner installs their lookup when it is
// loaded; a program without the tables shows the English key. Any thread.
#include <QString>

namespace pemmo {

using UserTextLookup = QString (*)(const char* key);
void setUserTextLookup(UserTextLookup lookup);

// `key` in the interface language.
QString userText(const char* key);

} // namespace pemmo
