#include "capture/VideoMedia.h"

#include "platform/Log.h"
#include "platform/Module.h"

namespace pemmo {

VideoMedia* videoMedia() {
    // One module for the process, kept loaded: frames it made may outlive any one video.
    static VideoMedia* const media = []() -> VideoMedia* {
        const auto create = reinterpret_cast<CreateVideoMedia>(resolveModuleSymbol(
            "libpemmo_capture_media.so", "PEMMO_VIDEO_MEDIA_MODULE", PEMMO_VIDEO_MEDIA_MODULE, "pemmoCreateVideoMedia"));
        if (create) return create();
        pemmoCritical(logScreen) << "the video media module could not be loaded";
        return nullptr;
    }();
    return media;
}

} // namespace pemmo
