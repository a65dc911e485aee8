#include "ui/Avatar.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QImageReader>
#include <QLinearGradient>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/HTTPSession.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"

namespace pemmo {

const std::array<quint32, kAvatarPaletteSize>& avatarPalette() {
    static const std::array<quint32, kAvatarPaletteSize> palette{0x2563EB, 0x7C3AED, 0xA21CAF, 0xBE185D, 0xB91C1C,
                                                                 0xC2410C, 0xA16207, 0x15803D, 0x0F766E, 0x0369A1};
    return palette;
}

quint64 avatarNameHash(const QString& name) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : name.toLower().toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

int avatarPaletteIndex(const QString& name, int count) {
    const quint64 modulus = count < 2 ? 1 : quint64(count);
    return int(avatarNameHash(name) % modulus);
}

QString avatarInitials(const QString& name) {
    QString out;
    int words = 0;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (words++ == 2) break;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = graphemes.toNextBoundary();
        out += word.left(end > 0 ? end : 1).toUpper();
    }
    return out;
}

namespace AvatarPictures {

namespace {

std::shared_ptr<HTTPSession>& avatarSessionSlot() {
    static std::shared_ptr<HTTPSession> session;
    return session;
}

SerialQueue*& avatarDecodeQueueSlot() {
    static SerialQueue* queue = nullptr;
    return queue;
}

// Made on first use and stopped with the application object: a queue left to static destruction
// would outlive the event machinery its thread needs to stop.
SerialQueue& avatarDecodeQueue() {
    SerialQueue*& queue = avatarDecodeQueueSlot();
    if (!queue) {
        queue = new SerialQueue(QStringLiteral("app.pemmo.mac.avatar"));
        qAddPostRoutine([] {
            delete avatarDecodeQueueSlot();
            avatarDecodeQueueSlot() = nullptr;
        });
    }
    return *queue;
}

// Decoded photos by address and side, so lists that rebuild their rows fetch each photo once.
QHash<QString, QImage>& avatarPhotoCache() {
    static QHash<QString, QImage> cache;
    return cache;
}

QString avatarCacheKey(const QUrl& url, int side) {
    return url.toString(QUrl::FullyEncoded) + u'|' + QString::number(side);
}

} // namespace

bool isAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {

// The format of a photo from its first bytes, for the formats photos come in. Without one the
// reader loads every image plugin there is to ask each whether it reads the data, and they all
// stay loaded; the rest (a rare format) is still found that way.
QByteArray photoFormat(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return QByteArrayLiteral("png");
    if (bytes.startsWith("\xFF\xD8\xFF")) return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return QByteArrayLiteral("gif");
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QByteArrayLiteral("webp");
    return {};
}

} // namespace

std::optional<QImage> decode(const QByteArray& bytes, int side) {
    if (bytes.isEmpty() || side <= 0) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, photoFormat(bytes));
    reader.setAutoTransform(true);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    // The header's size is all that is read before refusing a picture too large to decode.
    if (!size.isValid() || qint64(size.width()) * qint64(size.height()) > kMaxPixels) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    return image.copy(crop).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void setSession(std::shared_ptr<HTTPSession> session) {
    avatarSessionSlot() = std::move(session);
}

QCoro::Task<std::optional<QImage>> load(QUrl url, int side, CancellationToken token) {
    if (!isAllowed(url)) co_return std::nullopt;
    const QString key = avatarCacheKey(url, side);
    if (auto it = avatarPhotoCache().constFind(key); it != avatarPhotoCache().constEnd()) co_return *it;

    std::shared_ptr<HTTPSession>& session = avatarSessionSlot();
    if (!session) session = HTTPSession::forService();
    const std::shared_ptr<HTTPSession> keep = session;
    HTTPRequest request;
    request.url = url;
    request.setHeader("Accept", "image/*");
    QNetworkReply* reply = keep->start(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    auto finished = std::make_shared<AsyncEvent>();
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished->set(); });

    bool refused = false;
    const auto refuse = [reply, &refused] {
        refused = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [refuse](const QUrl& target) {
        if (!isAllowed(target)) refuse();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes) refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, refuse] {
        if (reply->bytesAvailable() > kMaxBytes) refuse();
    });
    // No bytes moving for the session's timeout ends the fetch.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(int(keep->timeoutFor(request).count()));
    QObject::connect(idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, qOverload<>(&QTimer::start));
    idle->start();
    // Aborted from the event loop, never inside the canceller (an avatar being destroyed).
    CancelRegistration onCancel(token, [reply] {
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });

    if (!reply->isFinished()) co_await *finished;
    token.throwIfCancelled();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (refused || reply->error() != QNetworkReply::NoError || status < 200 || status > 299 ||
        !isAllowed(reply->url()))
        co_return std::nullopt;
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > kMaxBytes) co_return std::nullopt;

    // Decoding a photo can take tens of milliseconds: it runs off the main thread.
    struct Outcome {
        AsyncEvent done;
        std::optional<QImage> image;
    };
    auto outcome = std::make_shared<Outcome>();
    avatarDecodeQueue().async([outcome, bytes, side, back = postBackHere()] {
        std::optional<QImage> image = decode(bytes, side);
        back([outcome, image = std::move(image)]() mutable {
            outcome->image = std::move(image);
            outcome->done.set();
        });
    });
    co_await waitFor(outcome->done, token);
    if (outcome->image) {
        QHash<QString, QImage>& cache = avatarPhotoCache();
        if (cache.size() >= 128) cache.clear();
        cache.insert(key, *outcome->image);
    }
    co_return outcome->image;
}

} // namespace AvatarPictures

Avatar::Avatar(const QString& name, std::optional<QString> imageURL, qreal size, QWidget* parent)
    : QWidget(parent), name_(name), imageURL_(std::move(imageURL)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

Avatar::~Avatar() {
    cancel_.cancel();
}

QSize Avatar::sizeHint() const {
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

QColor Avatar::discColor() const {
    return Color::fromHex(avatarPalette()[size_t(avatarPaletteIndex(name_, kAvatarPaletteSize))]);
}

void Avatar::setPicture(const QImage& picture) {
    const int side = int(std::ceil(size_ * devicePixelRatioF()));
    QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    photo_ = scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
    update();
}

void Avatar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (requested_ || !imageURL_) return;
    requested_ = true;
    const QUrl url(*imageURL_, QUrl::StrictMode);
    if (!url.isValid() || !AvatarPictures::isAllowed(url)) {
        if (url.isValid() && !url.scheme().isEmpty())
            pemmoDebug(logApp) << "avatar picture address refused, scheme" << Public(url.scheme());
        return;
    }
    spawn(this, fetchPhoto(url, int(std::ceil(size_ * devicePixelRatioF()))), "avatar picture");
}

QCoro::Task<void> Avatar::fetchPhoto(QUrl url, int side) {
    auto guard = guardOf(this);
    const CancellationToken token = cancel_;
    const std::optional<QImage> image = co_await AvatarPictures::load(std::move(url), side, token);
    if (!guard || !image) co_return;
    photo_ = *image;
    update();
}

void Avatar::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    p.setPen(Qt::NoPen);
    p.setBrush(discColor());
    p.drawEllipse(disc);
    QLinearGradient shade(disc.topLeft(), disc.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.14f));
    p.setBrush(shade);
    p.drawEllipse(disc);
    const QString text = initials();
    if (!text.isEmpty()) {
        p.setFont(readingFont(this, 0.4 * size_, FontWeight::Semibold));
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, text);
    }
    if (!photo_.isNull()) {
        p.save();
        QPainterPath clip;
        clip.addEllipse(disc);
        p.setClipPath(clip);
        p.drawImage(disc, photo_);
        p.restore();
    }
    Kit::strokeInside(p, disc, Color::ink().opacity(0.25).resolve(env), 0.5, true);
}

} // namespace pemmo
