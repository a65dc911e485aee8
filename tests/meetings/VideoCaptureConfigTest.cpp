// The lenient reading of the video-capture settings and the MP4 test.
#include <gtest/gtest.h>

#include "records/VideoCaptureConfig.h"

namespace pemmo {
namespace {

VideoCaptureConfig read(const char* text) {
    auto json = parseJSON(QByteArray(text));
    EXPECT_TRUE(json.has_value()) << text;
    return VideoCaptureConfig::fromJson(json.value_or(JSONValue()));
}

TEST(VideoCaptureConfigTest, MalformedMembersFallBackToTheirDefaults) {
    const VideoCaptureConfig off = read(R"({"available": false, "enabled": true, "preference": true})");
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(off.preference);
    const VideoCaptureConfig stringy = read(R"({"available": true, "enabled": "true", "max_bytes": 1.5,
        "max_parts": "10", "part_size_bytes": 5242880, "reason": 3})");
    EXPECT_TRUE(stringy.available);
    EXPECT_FALSE(stringy.enabled);
    EXPECT_FALSE(stringy.preference);
    EXPECT_EQ(stringy.maxBytes, std::nullopt);
    EXPECT_EQ(stringy.maxParts, std::nullopt);
    EXPECT_EQ(stringy.partSizeBytes, 5242880);
    EXPECT_EQ(stringy.reason, std::nullopt);
    EXPECT_EQ(read(R"("on")"), VideoCaptureConfig());
    EXPECT_EQ(read("42"), VideoCaptureConfig());
}

TEST(VideoCaptureConfigTest, AcceptedTypesAndMP4) {
    struct Case {
        const char* accepted;
        std::optional<QStringList> types;
        bool mp4;
    } cases[] = {
        {R"([{"mime_type": "VIDEO/MP4; codecs=avc1"}])", QStringList{"VIDEO/MP4; codecs=avc1"}, true},
        {R"([{"mime_type": "video/webm"}])", QStringList{"video/webm"}, false},
        {"[]", QStringList{}, true},
        {"[{}]", QStringList{}, true},
        {R"([{"mime_type": null}, {"mime_type": "video/webm"}, {"mime_type": "video/mp4"}])", QStringList{"video/webm", "video/mp4"}, true},
        {R"([{"mime_type": 4}])", std::nullopt, true},
        {R"(["video/mp4"])", std::nullopt, true},
        {R"({"mime_type": "video/webm"})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        const VideoCaptureConfig config = read(QByteArray(QByteArray(R"({"accepted": )") + c.accepted + "}").constData());
        EXPECT_EQ(config.acceptedMimeTypes, c.types) << c.accepted;
        EXPECT_EQ(config.acceptsMP4(), c.mp4) << c.accepted;
    }
}

TEST(VideoCaptureConfigTest, WritingAndReadingAgainGivesAnEqualConfiguration) {
    const VideoCaptureConfig config = read(R"({"available": true, "enabled": true, "preference": true, "reason": "policy",
        "part_size_bytes": 8388608, "min_part_size_bytes": 5242880, "max_parts": 10000, "max_bytes": 2147483648,
        "accepted": [{"mime_type": "video/mp4"}, {}]})");
    EXPECT_EQ(config.acceptedMimeTypes, QStringList{"video/mp4"});
    EXPECT_EQ(VideoCaptureConfig::fromJson(config.toJson()), config);
    const JSONValue written = VideoCaptureConfig().toJson();
    EXPECT_EQ(written, JSONValue::object({{"available", false}, {"enabled", false}, {"preference", false}}));
}

} // namespace
} // namespace pemmo
