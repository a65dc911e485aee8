#pragma once
// A person's round picture: a disc in a colour chosen from the name with the name's initials,
// and, once it has loaded, the person's photo over it, cropped to fill the circle.
//
// The photo address comes from service data, so it is fetched only over https (plain http only
// from this machine's loopback, where the development service runs); no other scheme (file:,
// qrc:, data:) is ever read. At most 5 MB are read and a picture over 25 megapixels is refused
// before it is decoded. Any failure leaves the initials showing.
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "platform/Async.h"

namespace pemmo {

class HTTPSession;

inline constexpr int kAvatarPaletteSize = 10;
// #2563EB, #7C3AED, … #0369A1, in slot order.
const std::array<quint32, kAvatarPaletteSize>& avatarPalette();
// FNV-1a (64 bit) of the lower-cased name's UTF-8 bytes.
quint64 avatarNameHash(const QString& name);
// The palette slot of `name`: its hash modulo `count` (a count below 2 gives 0).
int avatarPaletteIndex(const QString& name, int count);
// The first character (a whole grapheme, upper-cased) of each of the first two space-separated
// words; empty for a name without words.
QString avatarInitials(const QString& name);

// The fetching and decoding of avatar photos, shared by every avatar.
namespace AvatarPictures {
inline constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
inline constexpr qint64 kMaxPixels = 25'000'000;

// Whether a photo may be fetched from `url`.
bool isAllowed(const QUrl& url);
// `bytes` decoded and scaled to cover a `side` × `side` square, cropped to it; absent when the
// bytes are not an image or the picture has more than kMaxPixels.
std::optional<QImage> decode(const QByteArray& bytes, int side);
// The session photos are fetched on (no bearer token is ever added to it). The application sets
// its own; until then one is made on first use.
void setSession(std::shared_ptr<HTTPSession> session);
// Fetches and decodes `url` for a `side`-pixel square; absent for a refused address, a failed
// download, too many bytes or a picture that cannot be used. Throws Cancelled when `token` is.
QCoro::Task<std::optional<QImage>> load(QUrl url, int side, CancellationToken token);
} // namespace AvatarPictures

class Avatar final : public QWidget {
    Q_OBJECT

public:
    Avatar(const QString& name, std::optional<QString> imageURL, qreal size, QWidget* parent = nullptr);
    ~Avatar() override;

    const QString& name() const { return name_; }
    QString initials() const { return avatarInitials(name_); }
    QColor discColor() const;
    // True once a photo is shown over the initials.
    bool hasPhoto() const { return !photo_.isNull(); }
    // Shows a picture already at hand (scaled and cropped like a fetched one).
    void setPicture(const QImage& picture);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> fetchPhoto(QUrl url, int side);

    QString name_;
    std::optional<QString> imageURL_;
    qreal size_;
    QImage photo_;
    bool requested_ = false;
    CancellationToken cancel_;
};

} // namespace pemmo
