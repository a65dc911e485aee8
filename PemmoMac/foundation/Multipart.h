#pragma once
// Text fields of a multipart/form-data body (RFC 7578). The caller owns the body and its
// boundary, writes its file parts and the closing delimiter; this writes one plain text field.
#include <QByteArray>
#include <QString>

namespace pemmo {

// A fresh boundary: random, so that it does not occur in the values of a body.
QString makeMultipartBoundary();

// Appends, as UTF-8: "--" boundary CRLF, `Content-Disposition: form-data; name="<name>"` CRLF CRLF,
// value CRLF. Refuses (returns false, body unchanged) a boundary that is empty or carries CR or LF,
// a name carrying CR, LF or a double quote, and a value carrying CR or LF or the boundary, any of
// which would change the structure of the body.
[[nodiscard]] bool appendMultipartField(QByteArray& body, const QString& boundary, const QString& name,
                                        const QString& value);

} // namespace pemmo
