#include "capture/DifferenceHash.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <cstring>

namespace pemmo {

std::optional<QByteArray> DHash::renderRGBA(const QImage& image, int width, int height) {
    if (width <= 0 || height <= 0 || image.isNull()) return std::nullopt;
    QImage surface(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (surface.isNull()) return std::nullopt;
    surface.fill(Qt::white);
    {
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, 0, width, height), image);
    }
    QByteArray bytes(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(bytes.data() + qsizetype(y) * width * 4, surface.constScanLine(y), size_t(width) * 4);
    return bytes;
}

std::optional<std::vector<float>> DHash::luminanceGrid(const QImage& image, int width, int height) {
    const auto rgba = renderRGBA(image, width, height);
    if (!rgba) return std::nullopt;
    std::vector<float> grid(size_t(width) * height);
    const auto* p = reinterpret_cast<const std::uint8_t*>(rgba->constData());
    for (size_t i = 0; i < grid.size(); ++i, p += 4)
        grid[i] = 0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]);
    return grid;
}

std::optional<DHash> DHash::compute(const QImage& image) {
    const auto grid = luminanceGrid(image, 17, 16);
    if (!grid) return std::nullopt;
    DHash hash;
    hash.bytes.assign(32, 0);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const int k = r * 16 + c;
            if ((*grid)[size_t(r * 17 + c)] > (*grid)[size_t(r * 17 + c + 1)])
                hash.bytes[size_t(k / 8)] |= std::uint8_t(0x80u >> (k % 8));
        }
    }
    return hash;
}

QString DHash::hex() const {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

bool DHash::isDegenerate() const {
    if (bytes.empty()) return true;
    int set = 0;
    for (std::uint8_t b : bytes) set += std::popcount(b);
    return set <= 3 || set > 252;
}

int DHash::distance(const DHash& other) const {
    const size_t n = std::min(bytes.size(), other.bytes.size());
    int d = 0;
    for (size_t i = 0; i < n; ++i) d += std::popcount(std::uint8_t(bytes[i] ^ other.bytes[i]));
    return d;
}

} // namespace pemmo
