#pragma once
// A 256-bit difference hash of an image: which of 16 × 16 cells is brighter than its right-hand
// neighbour. Near-identical pictures hash within a few bits of each other, so the screen capture
// uses it to tell a changed window from a still one and to see a change settle. The same drawing
// routine gives the small luminance grids of the activity mask.
//
// Pure functions; safe on any thread.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QImage;

namespace pemmo {

struct DHash {
    // Bit k is bit (7 − k mod 8) of byte k / 8: the first bit is the top bit of the first byte.
    std::vector<std::uint8_t> bytes;

    // The image drawn onto white at width × height with bilinear sampling, as bytes R, G, B, A
    // per pixel, rows top first. None when the surface cannot be made (an empty size).
    static std::optional<QByteArray> renderRGBA(const QImage& image, int width, int height);
    // BT.601 luma (0–255) of each pixel of that rendering, row-major, row 0 at the top.
    static std::optional<std::vector<float>> luminanceGrid(const QImage& image, int width, int height);
    // The hash of `image`; none when it cannot be drawn.
    static std::optional<DHash> compute(const QImage& image);

    // 64 lower-case hexadecimal digits.
    QString hex() const;
    // Almost uniform pictures (blank, one colour, a smooth gradient): at most 3 or more than 252
    // bits set, or no bytes at all.
    bool isDegenerate() const;
    // Hamming distance over the bytes both hashes have.
    int distance(const DHash& other) const;

    bool operator==(const DHash&) const = default;
};

} // namespace pemmo
