#pragma once
// Qt reads a single "&" in the text of a menu item, a menu's title, a message box's button, a
// push button, a check box or a radio button as a keyboard mnemonic marker: it hides the "&" and
// binds Alt+<the next letter>. This program has no mnemonics, and its texts come from the tables
// and from outside ("Stop & Quit", "Join & listen", an account named "R&D Team"): every text
// given to one of those Qt widgets passes through literalText() so that Qt shows it as written
// and binds no key. The kit's own buttons (PemmoButton and its kinds) draw their text themselves
// and never take a mnemonic, so their texts stay as they are.
#include <QString>

namespace pemmo {

inline QString literalText(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// What Qt shows for a text it reads with mnemonics: "&&" is one "&", a single "&" is dropped.
inline QString shownMnemonicText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            shown.append(text.at(i));
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            shown.append(QLatin1Char('&'));
            ++i;
        }
    }
    return shown;
}

} // namespace pemmo
