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

// One request to the service on the application's shared network session, from a client of its
// own: what was cancelled or posted before (requests of an application just torn down, their
// deletions) has run its course when this returns, with the service still there.
void roundTripTo(dev::DevServiceTestHarness& dev);

} // namespace pemmo::test
