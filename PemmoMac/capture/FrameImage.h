#pragma once
// The two image operations of the screen capture: the JPEG of a frame (downscaled, never
// enlarged, with the moving cells of the activity mask pixelated) and the copy of a frame with
// those cells painted grey, which is what gets hashed so that moving faces do not count as new
// content.
//
// Pure functions; safe on any thread.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <optional>

namespace pemmo {

class ActivityMask;

namespace FrameImage {

struct Encoded {
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

// The frame drawn onto white at most `maxWidth` pixels wide (aspect kept) and encoded as JPEG at
// `quality` (0–1). The mask's active cells are pixelated with the cell's own average colour once
// the mask is warmed up at `now`. None when drawing or encoding fails.
std::optional<Encoded> jpeg(const QImage& image, int maxWidth, const ActivityMask* mask, double quality,
                            const QDateTime& now);

// The frame at its own size with every active cell of the mask painted mid-grey, whatever the
// mask's warm-up. None when the image is empty.
std::optional<QImage> hashImage(const QImage& image, const ActivityMask& mask);

} // namespace FrameImage
} // namespace pemmo
