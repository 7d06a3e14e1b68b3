#include "model/materials/MaterialContents.h"

#include "platform/foundation/Codable.h"

#include <QImage>

#include <gtest/gtest.h>

namespace pivora {
namespace {

using json = nlohmann::json;
using CT = MaterialContents::ContentType;

json defaultJson() { return MaterialContents::fromRawValue(std::monostate{}).toJson(); }

std::string decodeFailure(const json& value) {
    try {
        MaterialContents::fromJson(value);
    } catch (const DecodingError& error) {
        return error.debugDescription();
    }
    return "decoded";
}

ImageRef picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return makeImageRef(image);
}

TEST(MaterialContents, DefaultContentsWriteTwelveMembersAndRoundTrip) {
    const json coded = defaultJson();
    EXPECT_EQ(coded.size(), 12u);
    EXPECT_FALSE(coded.contains("contentTypeBeforeTransparency"));
    EXPECT_EQ(coded["contentType"], json({{"color", json::object()}}));
    EXPECT_EQ(coded["imageSettings"], json::object());
    EXPECT_EQ(coded["desktopSettings"], json::object());
    EXPECT_EQ(coded["linearSettings"]["easing"], json({{"easeInCubic", json::object()}}));
    EXPECT_EQ(coded["linearSettings"]["startPoint"], json({{"x", 0.5}, {"y", 0.0}}));
    EXPECT_EQ(coded["gradientPresetSettings"]["presetId"], "Warm Flame");
    EXPECT_EQ(coded["environmentPresetSettings"]["environmentPresetId"], "ref.hdr");
    EXPECT_EQ(coded["gradientSettings"]["start"]["green"], 0.5);

    MaterialContents changed;
    changed.contentType = CT::radial;
    changed.contentTypeBeforeTransparency = CT::sky;
    changed.linearSettings.easing = ColorEasing::easeInOutSine;
    changed.radialSettings.startPoint = {0.25, 1};
    changed.skySettings.groundColor = Color::srgb(0.1, 0.2, 0.3);
    changed.videoSettings.url = "file:///tmp/a.mov";
    changed.gradientSettings.noise = true;
    const MaterialContents back = MaterialContents::decodeData(changed.encodedData());
    EXPECT_EQ(back.contentType, CT::radial);
    EXPECT_EQ(back.contentTypeBeforeTransparency, CT::sky);
    EXPECT_EQ(back.linearSettings, changed.linearSettings);
    EXPECT_EQ(back.radialSettings, changed.radialSettings);
    EXPECT_EQ(back.skySettings, changed.skySettings);
    EXPECT_EQ(back.videoSettings, changed.videoSettings);
    EXPECT_TRUE(back.gradientSettings.noise);
    EXPECT_EQ(back.skySettings.gamma, 0.45454547f);
}

TEST(MaterialContents, DecodingFailsForMissingOrMalformedMembers) {
    json missing = defaultJson();
    missing.erase("videoSettings");
    EXPECT_NE(decodeFailure(missing).find("videoSettings"), std::string::npos);

    struct Case {
        json contentType;
        std::string expected;
    };
    const Case cases[] = {
        {json({{"color", json::object()}, {"linear", json::object()}}), "Invalid number of keys found, expected one."},
        {json::object(), "Invalid number of keys found, expected one."},
        {json({{"other", json::object()}}), "Invalid number of keys found, expected one."},
        {json({{"color", json::object()}, {"extra", json::object()}}), "decoded"},
        {json({{"linear", json({{"ignored", 1}})}}), "decoded"},
    };
    for (const auto& c : cases) {
        json value = defaultJson();
        value["contentType"] = c.contentType;
        EXPECT_EQ(decodeFailure(value), c.expected) << c.contentType.dump();
    }
    json extra = defaultJson();
    extra["contentType"] = json({{"color", json::object()}, {"extra", json::object()}});
    EXPECT_EQ(MaterialContents::fromJson(extra).contentType, CT::color);

    json stringSize = defaultJson();
    stringSize["colorSettings"]["preferredPreviewSize"] = "small";
    EXPECT_NE(decodeFailure(stringSize), "decoded");

    json badEasing = defaultJson();
    badEasing["linearSettings"]["easing"] = json({{"linear", json::object()}, {"easeInSine", json::object()}});
    EXPECT_EQ(decodeFailure(badEasing), "Invalid number of keys found, expected one.");
    EXPECT_THROW(MaterialContents::decodeData("not json"), DecodingError);
}

TEST(MaterialContents, ImageSettingsReadLeniently) {
    struct Case {
        json imageSettings;
        PivoraContentMode mode;
        bool fails;
    };
    const Case cases[] = {
        {json::object(), PivoraContentMode::fit, false},
        {json({{"contentMode", 7}}), PivoraContentMode::fit, false},
        {json({{"contentMode", "fill"}}), PivoraContentMode::fit, false},
        {json({{"contentMode", 2}}), PivoraContentMode::stretch, false},
        {json({{"image", 12}, {"contentMode", 1}}), PivoraContentMode::fill, false},
        {json({{"scale", "big"}}), PivoraContentMode::fit, true},
    };
    for (const auto& c : cases) {
        json value = defaultJson();
        value["imageSettings"] = c.imageSettings;
        if (c.fails) {
            EXPECT_NE(decodeFailure(value), "decoded");
            continue;
        }
        const auto s = MaterialContents::fromJson(value).imageSettings;
        EXPECT_EQ(s.contentMode, c.mode) << c.imageSettings.dump();
        EXPECT_EQ(s.type, CT::image);
        EXPECT_EQ(s.previewSize, MaterialContents::PreviewSize::small);
        EXPECT_FALSE(s.image());
        EXPECT_EQ(s.blurRadius, 0.0);
        EXPECT_EQ(s.scale, 1.0);
        EXPECT_EQ(s.saturation, 1.0);
    }
}

TEST(MaterialContents, PicturesTravelAsEncodedBytes) {
    MaterialContents contents;
    contents.imageSettings.setImage(picture(6, 4));
    contents.imageSettings.contentMode = PivoraContentMode::stretch;
    contents.imageSettings.blurRadius = 3;
    contents.desktopSettings.setImage(picture(2, 2));
    const json coded = contents.toJson();
    EXPECT_TRUE(coded["imageSettings"]["image"].is_string());
    EXPECT_EQ(coded["imageSettings"]["contentMode"], 2);
    EXPECT_EQ(coded["desktopSettings"].size(), 1u);
    const auto back = MaterialContents::fromJson(coded);
    ASSERT_TRUE(back.imageSettings.image());
    EXPECT_EQ(back.imageSettings.image()->size(), QSize(6, 4));
    EXPECT_EQ(back.imageSettings.blurRadius, 3);
    EXPECT_TRUE(back.imageSettings.archive->storedData().has_value());
    EXPECT_EQ(back.desktopSettings.contentMode, PivoraContentMode::fill);
    EXPECT_FALSE(back.desktopSettings.archive->preserveHDR());

    // A picture whose archive cannot produce bytes is written empty and comes back without it.
    MaterialContents broken;
    broken.imageSettings.setImage(makeImageRef(QImage()));
    broken.imageSettings.blurRadius = 5;
    EXPECT_EQ(broken.toJson()["imageSettings"], json::object());
    EXPECT_FALSE(MaterialContents::fromJson(broken.toJson()).imageSettings.image());

    // Bytes that are no picture keep the archive but give no picture.
    json value = defaultJson();
    value["imageSettings"] = json({{"image", "aGVsbG8="}});
    const auto kept = MaterialContents::fromJson(value).imageSettings;
    EXPECT_FALSE(kept.image());
    EXPECT_TRUE(kept.archive->storedData().has_value());
}

TEST(MaterialContents, ImageSettingsCompareByPictureIdentityNotArchive) {
    MaterialContents::ImageSettings a;
    const ImageRef image = picture(3, 3);
    a.setImage(image);
    auto archive = a.archive;
    a.setImage(image);
    EXPECT_EQ(a.archive, archive);  // the same picture keeps its archive
    MaterialContents::ImageSettings b = a;
    b.archive = std::make_shared<ImageContentArchive>(false);
    EXPECT_EQ(a, b);
    b.setImage(picture(3, 3));  // an equal copy is still a new picture
    EXPECT_NE(b.archive, archive);
    EXPECT_FALSE(a == b);
}

TEST(MaterialContents, RawValuesBecomeContents) {
    EXPECT_EQ(MaterialContents::fromRawValue(std::monostate{}).contentType, CT::color);
    EXPECT_EQ(MaterialContents::fromRawValue(std::monostate{}).colorSettings.color, Color::white(1));
    const auto colour = MaterialContents::fromRawValue(Color::srgb(0, 1, 0));
    EXPECT_EQ(colour.colorSettings.color, Color::srgb(0, 1, 0));
    const auto empty = MaterialContents::fromRawValue(makeImageRef(QImage()));
    EXPECT_EQ(empty.contentType, CT::color);
    const auto thin = MaterialContents::fromRawValue(makeImageRef(QImage(10, 1, QImage::Format_ARGB32)));
    EXPECT_EQ(thin.contentType, CT::image);
    EXPECT_EQ(thin.imageSettings.contentMode, PivoraContentMode::fill);
    EXPECT_EQ(MaterialContents::fromRawValue(VideoURL{"file:///a.mp4"}).videoSettings.url, "file:///a.mp4");
    EXPECT_EQ(MaterialContents::fromRawValue(Bytes{1, 2, 3}).contentType, CT::transparent);
    EXPECT_EQ(MaterialContents::fromRawValue(MaterialContents::OtherValue{}).contentType, CT::transparent);
}

TEST(MaterialContents, CurrentSettingsIsTheFirstMatchInListOrder) {
    MaterialContents contents;
    contents.contentType = CT::transparent;
    EXPECT_EQ(contents.currentSettings()->contentType(), CT::transparent);
    EXPECT_EQ(contents.settingsList().size(), 10u);

    json value = defaultJson();
    value["contentType"] = json({{"linear", json::object()}});
    value["colorSettings"]["contentType"] = json({{"linear", json::object()}});
    const auto decoded = MaterialContents::fromJson(value);
    auto current = decoded.currentSettings();
    EXPECT_NE(dynamic_cast<MaterialContents::ColorSettings*>(current.get()), nullptr);

    contents.transparencySettings.type = CT::color;
    contents.colorSettings.type = CT::linear;
    contents.linearSettings.type = CT::color;
    EXPECT_EQ(contents.currentSettings(), nullptr);
}

TEST(MaterialContents, NamesAndPreviewSizes) {
    EXPECT_EQ(MaterialContents::displayName(CT::sky), "Sky (Beta)");
    EXPECT_EQ(MaterialContents::displayName(CT::gradientPreset), "Gradient Preset");
    EXPECT_EQ(MaterialContents::allContentTypes.back(), CT::environmentPreset);
    const Size requested{1920, 1080};
    EXPECT_EQ(MaterialContents::previewSize(MaterialContents::PreviewSize::small, requested), (Size{200, 112.5}));
    EXPECT_EQ(MaterialContents::previewSize(MaterialContents::PreviewSize::large, requested), (Size{800, 450}));
    EXPECT_EQ(MaterialContents::previewSize(MaterialContents::PreviewSize::none, requested), requested);
}

}  // namespace
}  // namespace pivora

namespace pivora {
namespace {

Size renderedSize(const std::optional<SceneRenderable>& renderable) {
    const auto* image = renderable ? std::get_if<ImageRef>(&*renderable) : nullptr;
    return image && *image ? Size{double((*image)->width()), double((*image)->height())} : Size{};
}

TEST(MaterialContentsRenders, ColoursVideosAndTransparencyRenderAsTheirKindsSay) {
    const MaterialContents contents;
    struct Case {
        const char* name;
        Color colour;
        Color expected;
    } cases[] = {
        {"clear whatever its red, green and blue", Color::srgb(0.9, 0.2, 0.4, 0), Color::srgb(0, 0, 0, 0)},
        {"nearly clear keeps its colour", Color::srgb(0.9, 0.2, 0.4, 0.01), Color::srgb(0.9, 0.2, 0.4, 0.01)},
        {"opaque", Color::srgb(0.1, 0.2, 0.3), Color::srgb(0.1, 0.2, 0.3)},
    };
    for (const auto& c : cases) {
        MaterialContents::ColorSettings settings;
        settings.color = c.colour;
        const auto rendered = settings.makeRenderable(false, contents, {10, 10});
        ASSERT_TRUE(rendered && std::holds_alternative<Color>(*rendered)) << c.name;
        EXPECT_EQ(std::get<Color>(*rendered), c.expected) << c.name;
    }

    MaterialContents::VideoSettings video;
    const auto black = video.makeRenderable(false, contents, {10, 10});
    ASSERT_TRUE(black && std::holds_alternative<Color>(*black)) << "a video record without a file is black";
    EXPECT_EQ(std::get<Color>(*black), Color::srgb(0, 0, 0));
    MaterialContents::VideoSettings withFile = video;
    withFile.url = "file:///clip.mov";
    EXPECT_FALSE(withFile == video);
    EXPECT_EQ(std::get<VideoURL>(*withFile.makeRenderable(false, contents, {10, 10})).url, "file:///clip.mov");
    const json coded = MaterialContents::fromRawValue(std::monostate{}).toJson();
    EXPECT_FALSE(coded["videoSettings"].contains("url")) << "no file, no key";

    const auto clear = MaterialContents::TransparencySettings().makeRenderable(false, contents, {10, 10});
    EXPECT_EQ(std::get<Color>(*clear), Color::srgb(0, 0, 0, 0));
}

TEST(MaterialContentsRenders, RadialGradientsRenderAtPreviewOrFullSize) {
    using PS = MaterialContents::PreviewSize;
    struct Case {
        PS preview;
        bool isPreview, cubeMap;
        Size expected;
    } cases[] = {
        {PS::medium, true, false, {400, 225}},
        {PS::small, true, false, {200, 112.5}},
        {PS::none, true, false, {1600, 900}},
        {PS::medium, false, false, {1600, 900}},
    };
    for (const auto& c : cases) {
        MaterialContents contents;
        contents.gradientSettings.isCubeMap = c.cubeMap;
        MaterialContents::RadialSettings radial;
        radial.previewSize = c.preview;
        const Size size = renderedSize(radial.makeRenderable(c.isPreview, contents, {1600, 900}));
        EXPECT_NEAR(size.width, c.expected.width, 1) << int(c.preview) << c.isPreview << c.cubeMap;
        EXPECT_NEAR(size.height, c.expected.height, 1) << int(c.preview) << c.isPreview << c.cubeMap;
    }
}

}  // namespace
}  // namespace pivora
