#pragma once
// Shared by the sign-in tests: an environment that points at a development service, and a
// browser stand-in that asks the service's sign-in page where it sends the browser back to.
#include <QUrl>
#include <optional>

#include "devservice/DevServiceTestHarness.h"
#include "foundation/Environment.h"

namespace pemmo::test {

Environment environmentFor(dev::DevServiceTestHarness& dev);

// Loads `authorizeURL` without following its redirect; the "Location" it names, or absent.
std::optional<QUrl> followSignInPage(const QUrl& authorizeURL);

} // namespace pemmo::test
