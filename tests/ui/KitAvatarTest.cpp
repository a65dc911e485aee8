// Avatars against the development service's pictures: the photo once loaded, the initials for a
// missing picture, a body that is not an image, a slow picture, an oversized one, and addresses
// that are never read.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "devservice/DevServiceTestHarness.h"
#include "support/TestSupport.h"
#include "ui/Avatar.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

class KitAvatarTest : public ::testing::Test {
protected:
    std::unique_ptr<Avatar> shown(const QString& url) {
        auto avatar = std::make_unique<Avatar>(QStringLiteral("Ann Lee"), url, 40);
        avatar->show();
        return avatar;
    }
    QString picture(const QString& name) { return dev.restUrl(QStringLiteral("/pictures/") + name).toString(); }
    // Waits until an avatar shown now has its photo: what was asked before it has been answered
    // and handled by then, so a photo that should not be there would show.
    bool laterPhotoArrives(const QString& name) {
        auto later = shown(picture(name));
        return test::waitUntil([&] { return later->hasPhoto(); });
    }

    dev::DevServiceTestHarness dev;
};

TEST_F(KitAvatarTest, PhotoAfterLoadingWithoutABearerToken) {
    auto avatar = shown(picture(QStringLiteral("avatar.png")));
    EXPECT_FALSE(avatar->hasPhoto()); // initials until it arrives
    ASSERT_TRUE(test::waitUntil([&] { return avatar->hasPhoto(); }));
    const auto request = dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/pictures/{name}"));
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->header("Authorization").isEmpty());

    // The photo covers the disc: the centre pixel is the picture's face colour, not the initials disc.
    QImage image(avatar->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    avatar->render(&image);
    const QColor centre = image.pixelColor(20, 14);
    EXPECT_NEAR(centre.red(), 236, 12);
    EXPECT_NEAR(centre.green(), 188, 12);
}

TEST_F(KitAvatarTest, FailuresLeaveTheInitials) {
    for (const char* name : {"missing.png", "not-an-image.png", "huge.png", "bulky.png"}) {
        const QString url = picture(QString::fromLatin1(name));
        const std::optional<QImage> image = test::runTask(AvatarPictures::load(QUrl(url), 40, CancellationToken()));
        EXPECT_FALSE(image.has_value()) << name;
        auto avatar = shown(url);
        const int before = dev->requestCount(QStringLiteral("GET"), QStringLiteral("/pictures/{name}"));
        ASSERT_TRUE(test::waitUntil([&] {
            return dev->requestCount(QStringLiteral("GET"), QStringLiteral("/pictures/{name}")) > before;
        })) << name;
        ASSERT_TRUE(laterPhotoArrives(QStringLiteral("avatar.png?after=") + QString::fromLatin1(name)));
        EXPECT_FALSE(avatar->hasPhoto()) << name;
        EXPECT_EQ(avatar->initials(), QStringLiteral("AL"));
    }
}

TEST_F(KitAvatarTest, SlowPictureShowsInitialsUntilItArrivesAndGoingAwayCancelsIt) {
    auto slow = shown(picture(QStringLiteral("slow.png?delay_ms=400")));
    ASSERT_TRUE(dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/pictures/{name}")));
    EXPECT_FALSE(slow->hasPhoto());
    ASSERT_TRUE(test::waitUntil([&] { return slow->hasPhoto(); }));

    // An avatar destroyed while its picture is on the way leaves nothing behind to crash on.
    auto gone = shown(picture(QStringLiteral("slow.png?delay_ms=300&n=2")));
    ASSERT_TRUE(dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/pictures/{name}"), 2));
    gone.reset();
    // A third picture, asked for after it with the same delay, arrives after the gone one's.
    EXPECT_TRUE(laterPhotoArrives(QStringLiteral("slow.png?delay_ms=300&n=3")));
}

TEST_F(KitAvatarTest, AddressesOtherThanHttpsOrLoopbackAreNeverRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("face.png"));
    QImage face(32, 32, QImage::Format_RGB32);
    face.fill(Qt::red);
    ASSERT_TRUE(face.save(path));

    const std::pair<const char*, bool> rules[] = {
        {"https://cdn.example.com/a.png", true},  {"http://127.0.0.1:8000/a.png", true},
        {"http://localhost/a.png", true},          {"http://[::1]:9/a.png", true},
        {"http://cdn.example.com/a.png", false},   {"http://127.0.0.1.example.com/a.png", false},
        {"ftp://127.0.0.1/a.png", false},          {"qrc:/icons/pin.svg", false},
        {"data:image/png;base64,iVBORw0KGgo=", false}, {"not a url", false},
    };
    for (const auto& [url, allowed] : rules) EXPECT_EQ(AvatarPictures::isAllowed(QUrl(QString::fromLatin1(url))), allowed) << url;
    EXPECT_FALSE(AvatarPictures::isAllowed(QUrl::fromLocalFile(path)));

    EXPECT_FALSE(test::runTask(AvatarPictures::load(QUrl::fromLocalFile(path), 40, CancellationToken())).has_value());
    auto avatar = shown(QUrl::fromLocalFile(path).toString());
    ASSERT_TRUE(laterPhotoArrives(QStringLiteral("avatar.png")));
    EXPECT_FALSE(avatar->hasPhoto());
    EXPECT_EQ(avatar->initials(), QStringLiteral("AL"));
}

TEST(KitAvatarDecode, ScalesToCoverAndRefusesWhatIsNotAPicture) {
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // The formats photos come in are known from their first bytes; the rest is found by content.
    for (const char* format : {"PNG", "JPEG", "WEBP", "BMP"}) {
        SCOPED_TRACE(format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(wide.save(&buffer, format));
        const std::optional<QImage> decoded = AvatarPictures::decode(bytes, 40);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), QSize(40, 40));
    }
    EXPECT_FALSE(AvatarPictures::decode("GIF89a but not really", 40));
    EXPECT_FALSE(AvatarPictures::decode({}, 40));
}

} // namespace
} // namespace pemmo
