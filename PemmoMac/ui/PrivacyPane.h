#pragma once
// A privacy setting a notice can point to (the microphone or the camera). This desktop has no
// per-application privacy pages to open, so open() only logs and views leave out the offer to
// open them (canOpen is false).
namespace pemmo {

struct PrivacyPane {
    enum class Kind { microphone, camera };

    static constexpr bool canOpen = false;
    static void open(Kind pane);
};

} // namespace pemmo
