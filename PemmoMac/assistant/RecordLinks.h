#pragma once
// Links into the web application made from what the assistant sends: a record's page, and the
// checks that keep a link from the service inside the web application.
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace pemmo {

// The web application's path of a record: "/accounts?id=…", "/contacts?id=…",
// "/sales-pipeline?id=…" (opportunity or deal), "/tasks?id=…", "/orders", "/reports?report=…",
// "/files?file=…", "/whiteboard/…", "/projects?id=…" (each without the query when there is no id;
// "/reports", "/files", "/whiteboards"). The type matches exactly; any other type gives nothing.
std::optional<QString> recordWebPath(const std::optional<QString>& type, const std::optional<QString>& id);

// The localized name of a record type: "Account", "Contact", "Task", "Meeting" (meeting, event),
// "Deal" (opportunity, deal), and "Record" for anything else or nothing.
QString recordTypeLabel(const std::optional<QString>& type);

// `text` with every character that is not a Unicode letter or digit written as UTF-8 percent
// escapes ("a b" → "a%20b", "é" kept); nothing when the text holds an unpaired surrogate.
std::optional<QString> alphanumericPercentEncoded(const QString& text);

// Whether `path` can only name a page of the web application itself: it begins with exactly one
// "/" (not "//", not "/\", which browsers read as another host), holds no control character (which
// browsers drop, joining what is around them) and reads as a bare path, with no scheme or host.
bool isWebApplicationPath(QStringView path);

// Whether `url` is an absolute URL on the web application's origin: the scheme, host and port of
// `appBase`, and no user information (browsers and Qt disagree on where such a URL's host begins:
// "https://evil.example\@app.pemmo.app/" is app.pemmo.app to Qt and evil.example to a browser).
bool hasWebApplicationOrigin(const QString& url, const QUrl& appBase);
// The URL as it was checked by hasWebApplicationOrigin, re-serialised (fully encoded), so that
// what is opened is what was checked and not the raw text; nothing when the check fails.
std::optional<QString> webApplicationLink(const QString& url, const QUrl& appBase);

} // namespace pemmo
