#pragma once
// A privacy setting a notice can point to (the microphone or the camera): the desktop's own
// settings page for it, where the desktop has one (platform/SettingsPages). Views offer to open a
// page only when canOpen() says one opens; open() elsewhere only logs.
namespace pemmo {

struct PrivacyPane {
    enum class Kind { microphone, camera };

    static bool canOpen(Kind pane);
    static void open(Kind pane);
};

} // namespace pemmo
