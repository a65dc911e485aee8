#pragma once
// The desktop tour's keyboard-only pass: what a person who uses no pointer does, with keys alone
// once the status item is activated (the panel's Enter on the icon): Tab through the popover
// (each control marked as it is reached, in the order they are seen), switch its tab with Space,
// start a recording and end it, open the command bar with its global key and use it, and change a
// setting. Each step's picture (the focus mark in it) is taken through the tour's look.
#include <QStringList>
#include <functional>

namespace pemmo {
class StatusItemController;
}

namespace pemmo::test {

class SignedInApp;
class TrayHostClient;

struct KeyboardPassRig {
    SignedInApp& app;
    StatusItemController& item;
    TrayHostClient& host;
    std::function<void(const QString& stop)> look;
};

// What went wrong, one line each; empty when every step worked.
QStringList keyboardPass(KeyboardPassRig& rig);

} // namespace pemmo::test
