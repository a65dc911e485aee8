#pragma once
// Shared by the application tests: a whole browser sign-in against the development service.
#include <functional>

namespace pemmo {
class AuthService;
}

namespace pemmo::test {

// Starts a browser sign-in, follows the development service's sign-in page and hands its callback
// back, as the browser and the desktop would; `whileInBrowser` runs before the callback. True when
// the service ends signed in.
bool signInThroughBrowser(AuthService& auth, const std::function<void()>& whileInBrowser = {});

} // namespace pemmo::test
