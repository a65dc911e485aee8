#pragma once
// Set-up shared by the programs that upload a real meeting video outside the unit tests (the
// crash-and-resume driver and the video upload benchmark).
#include <QString>
#include <memory>

namespace pemmo {
class APIClient;
}

namespace pemmo::videofixture {

// A REST client of the development environment at `restBase` that signs every request with
// `token` and cannot refresh it.
std::unique_ptr<APIClient> tokenClient(const QString& restBase, const QString& token);

} // namespace pemmo::videofixture
