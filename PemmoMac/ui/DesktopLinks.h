#pragma once
// Handing text and links to the desktop: the clipboard and the browser. Main thread.
#include <QString>

class QUrl;

namespace pemmo {

// Replaces whatever the clipboard held (images included) with `text` as plain text.
void copyPlainText(const QString& text);
// Opens a web link in the desktop's browser; anything but http and https is refused (false).
bool openInBrowser(const QUrl& url);

} // namespace pemmo
