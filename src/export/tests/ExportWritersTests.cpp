#include "export/BodyMovinExport.h"
#include "export/SnapshotEncoding.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"

#include <gtest/gtest.h>

#include <QImage>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <unistd.h>
#include <fstream>
#include <sstream>

using namespace pivora;
namespace fs = std::filesystem;

namespace {

fs::path scratchFolder(const char* name) {
    const fs::path folder = fs::temp_directory_path() / ("pivora-export-" + std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Thirds: opaque red, fully transparent, half-transparent blue.
QImage threeBands(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < width / 3       ? QColor(255, 0, 0, 255)
                                      : x < 2 * width / 3 ? QColor(0, 0, 0, 0)
                                                          : QColor(0, 0, 255, 128));
    return image;
}

}  // namespace

TEST(BodyMovinExport, FramesBecomeAssetsAndLayers) {
    struct Case {
        int frames;
        double width, height;
    } cases[] = {{0, 1280, 720}, {1, 1280, 720}, {10, 720.9, 405.2}, {11, 64, 64}};
    for (const auto& c : cases) {
        std::vector<std::string> frames;
        for (int i = 0; i < c.frames; ++i) frames.push_back("data:image/png;base64,F" + std::to_string(i));
        const auto document = BodyMovinExport::makeFromFrames(29, frames, c.width, c.height);
        const auto json = nlohmann::json::parse(document.jsonText());
        EXPECT_EQ(json["v"], "5.5.8");
        EXPECT_EQ(json["fr"], 29);
        EXPECT_EQ(json["ip"], 0);
        EXPECT_EQ(json["op"], c.frames);
        EXPECT_EQ(json["w"], std::int64_t(c.width));
        EXPECT_EQ(json["h"], std::int64_t(c.height));
        EXPECT_EQ(json["ddd"], 0);
        EXPECT_TRUE(json["markers"].is_array() && json["markers"].empty());
        ASSERT_EQ(json["assets"].size(), size_t(c.frames));
        ASSERT_EQ(json["layers"].size(), size_t(c.frames));
        for (int i = 0; i < c.frames; ++i) {
            const auto& asset = json["assets"][size_t(i)];
            const auto& layer = json["layers"][size_t(i)];
            EXPECT_EQ(asset, (nlohmann::json{{"id", "frame" + std::to_string(i)}, {"w", std::int64_t(c.width)},
                                             {"h", std::int64_t(c.height)}, {"u", ""}, {"p", frames[size_t(i)]}, {"e", 1}}));
            EXPECT_EQ(layer["ind"], i + 1);
            EXPECT_EQ(layer["ty"], 2);
            EXPECT_EQ(layer["nm"], "image" + std::to_string(i));
            EXPECT_EQ(layer["cl"], "jpg");
            EXPECT_EQ(layer["refId"], "frame" + std::to_string(i));
            EXPECT_EQ(layer["ip"], i);
            EXPECT_EQ(layer["op"], i + 1);
            EXPECT_EQ(layer["st"], i + 1);
            EXPECT_EQ(layer["ks"], json["layers"][0]["ks"]);
        }
        if (c.frames > 0) {
            EXPECT_EQ(json["layers"][0]["ks"],
                      nlohmann::json::parse(R"({"o":{"a":0,"k":100,"ix":11},"r":{"a":0,"k":0,"ix":10},)"
                                            R"("p":{"a":0,"k":[500,200,0],"ix":2},"a":{"a":0,"k":[500,200,0],"ix":1},)"
                                            R"("s":{"a":0,"k":[100,100,100],"ix":6}})"));
        }
        // No floating-point number anywhere, and the text reads back as the same document.
        std::function<bool(const nlohmann::json&)> hasFloat = [&](const nlohmann::json& j) {
            if (j.is_number_float()) return true;
            for (const auto& item : j)
                if ((j.is_object() || j.is_array()) && hasFloat(item)) return true;
            return false;
        };
        EXPECT_FALSE(hasFloat(json));
        EXPECT_EQ(BodyMovinExport::fromJSONText(document.jsonText()).jsonText(), document.jsonText());
    }
    const std::string name = BodyMovinExport::documentName();
    EXPECT_EQ(name.size(), 20u);
    EXPECT_EQ(name, "Pivora \u2764\uFE0E Lottie");
    EXPECT_EQ(name.find("\uFE0F"), std::string::npos);
}

TEST(BodyMovinExport, WritesAtomicallyAndReportsFailure) {
    const fs::path folder = scratchFolder("lottie");
    const fs::path file = folder / "Demo.json";
    std::ofstream(file) << "an older, much longer file that must be replaced whole by the new document";
    const auto document = BodyMovinExport::makeFromFrames(30, {"data:image/jpeg;base64,AA=="}, 10, 10);
    document.write(file);
    EXPECT_EQ(readText(file), document.jsonText());
    EXPECT_THROW(document.write(folder / "missing" / "Demo.json"), Error);
    EXPECT_FALSE(fs::exists(folder / "missing"));
    fs::remove_all(folder);
}

TEST(SnapshotEncoding, EveryFormatDecodesBackWithSizeAndAlpha) {
    const fs::path folder = scratchFolder("stills");
    const QImage source = threeBands(96, 48);
    struct Case {
        SnapshotFormat format;
        const char* extension;
        bool keepsAlpha;
        bool lossless;
    } cases[] = {
        {SnapshotFormat::png, "png", true, true},     {SnapshotFormat::jpeg, "jpg", false, false},
        {SnapshotFormat::gif, "gif", true, false},    {SnapshotFormat::tiff, "tiff", true, true},
        {SnapshotFormat::webp, "webp", true, false},  {SnapshotFormat::avif, "avif", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        SnapshotConfig config;
        config.format = c.format;
        config.jpegCompressionFactor = 0.9;
        const fs::path written = encodeSnapshotImage(source, folder / "shot.png", config);
        EXPECT_EQ(written, folder / (std::string("shot.") + c.extension));
        const QImage back = readImageFile(written.string()).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(back.size(), source.size());
        const QColor left = back.pixelColor(8, 24);
        const QColor middle = back.pixelColor(48, 24);
        const QColor right = back.pixelColor(88, 24);
        EXPECT_NEAR(left.red(), 255, 12);
        EXPECT_NEAR(left.alpha(), 255, 2);
        if (c.keepsAlpha) {
            EXPECT_NEAR(middle.alpha(), 0, 2);
            // GIF has one fully transparent colour only: half-transparent pixels come out opaque.
            EXPECT_NEAR(right.alpha(), c.format == SnapshotFormat::gif ? 255 : 128, c.lossless ? 1 : 12);
            EXPECT_GT(right.blue(), 200);
        } else {
            EXPECT_EQ(middle.alpha(), 255);
            EXPECT_EQ(right.alpha(), 255);
        }
    }
    // A JPEG still aimed at shot.png is written as shot.jpg; an existing file is replaced.
    EXPECT_TRUE(fs::exists(folder / "shot.jpg"));
    EXPECT_THROW(encodeSnapshotImage(QImage(), folder / "empty.png", SnapshotConfig{}), Error);
    EXPECT_THROW(encodeSnapshotImage(source, folder / "missing" / "shot.png", SnapshotConfig{}), Error);
    fs::remove_all(folder);
}
