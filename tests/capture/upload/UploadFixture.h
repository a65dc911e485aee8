#pragma once
// Set-up shared by the programs that upload a real recording stream outside the unit tests (the
// crash-and-resume driver and the upload benchmark): a WebM stream encoded by ffmpeg, a REST
// client with a fixed token, and spinning the event loop until a condition holds.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace pemmo {
class APIClient;
}

namespace pemmo::uploadfixture {

// A mono 16 kHz Opus WebM of a `seconds` long tone, written to `dir`/input.webm; empty (with a
// line on stderr) when ffmpeg cannot make it.
QByteArray prepareWebM(const QString& dir, int seconds);
// A REST client for `restBase` that signs every request with the token "token-1" and cannot
// refresh it.
std::unique_ptr<APIClient> fixedTokenClient(const QString& restBase);
// Spins the event loop until `done()` holds or `ms` pass; false on time-out.
bool spinUntil(const std::function<bool()>& done, qint64 ms);
// One line on stderr, flushed.
void say(const QString& text);

} // namespace pemmo::uploadfixture
