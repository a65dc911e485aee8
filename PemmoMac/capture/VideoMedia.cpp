#include "capture/VideoMedia.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

#include "platform/Log.h"

namespace pemmo {

VideoMedia* videoMedia() {
    // One module for the process, kept loaded: frames it made may outlive any one video. Looked
    // for where the build or the installation put it.
    static VideoMedia* const media = []() -> VideoMedia* {
        QStringList candidates;
        if (const QString named = qEnvironmentVariable("PEMMO_VIDEO_MEDIA_MODULE"); !named.isEmpty()) candidates << named;
        if (QCoreApplication::instance()) {
            const QString dir = QCoreApplication::applicationDirPath();
            candidates << dir + QStringLiteral("/libpemmo_capture_media.so")
                       << dir + QStringLiteral("/../lib/pemmo/libpemmo_capture_media.so");
        }
        candidates << QStringLiteral(PEMMO_VIDEO_MEDIA_MODULE);
        for (const QString& path : std::as_const(candidates)) {
            QLibrary library(path);
            if (!library.load()) continue;
            if (auto create = reinterpret_cast<CreateVideoMedia>(library.resolve("pemmoCreateVideoMedia"))) return create();
        }
        pemmoCritical(logScreen) << "the video media module could not be loaded";
        return nullptr;
    }();
    return media;
}

} // namespace pemmo
