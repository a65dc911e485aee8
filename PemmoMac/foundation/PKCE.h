#pragma once
// The random values and the challenge of the browser sign-in's proof key (RFC 7636, S256).
#include <QString>

namespace pemmo {

// `byteCount` bytes from the system's cryptographic random source, as base64url without padding
// (64 bytes give 86 characters, 24 bytes 32).
QString randomBase64URL(int byteCount);

// SHA-256 of the verifier's UTF-8 bytes, as base64url without padding (43 characters).
QString codeChallenge(const QString& verifier);

} // namespace pemmo
