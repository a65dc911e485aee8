#pragma once
// Shared by the application tests: a whole browser sign-in against the development service, and
// how a window of the application stands with the window manager.
#include <functional>

class QWidget;

namespace pemmo {
class AuthService;
}

namespace pemmo::test {

// Starts a browser sign-in, follows the development service's sign-in page and hands its callback
// back, as the browser and the desktop would; `whileInBrowser` runs before the callback. True when
// the service ends signed in.
bool signInThroughBrowser(AuthService& auth, const std::function<void()>& whileInBrowser = {});

// The application's top-level window of that object name, or null.
QWidget* topLevelNamed(const char* name);
// Shown, not minimized, exposed and holding the keyboard focus.
bool windowIsUp(QWidget* window);
// Minimized as the window manager has it: unmapped, so no longer exposed.
bool windowIsIconic(QWidget* window);

} // namespace pemmo::test
