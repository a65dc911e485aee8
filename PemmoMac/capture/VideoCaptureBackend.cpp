// The desktop's way of making meeting videos, kept apart from the controller's rules: the only
// place that knows the concrete file writer, capture core and window capture.
#include "capture/VideoCaptureController.h"

namespace pemmo {

VideoCaptureController::Backend VideoCaptureController::desktopBackend() {
    // Without a writer every start answers "no video" and recordings stay audio only.
    return {};
}

} // namespace pemmo
