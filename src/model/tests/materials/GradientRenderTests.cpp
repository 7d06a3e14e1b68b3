#include "model/materials/ColorEasing.h"
#include "model/materials/GradientLayerPreset.h"
#include "model/materials/MaterialRenders.h"

#include "platform/foundation/Codable.h"

#include <QImage>

#include <gtest/gtest.h>

namespace pivora {
namespace {

using json = nlohmann::json;

TEST(ColorEasing, CurvesMatchTheirFormulas) {
    for (auto easing : allColorEasings) {
        const auto curve = colorEasingCurve(easing);
        EXPECT_DOUBLE_EQ(curve(0, 0, 1, 1), 0) << colorEasingDisplayName(easing);
        EXPECT_NEAR(curve(1, 0, 1, 1), 1, 1e-12) << colorEasingDisplayName(easing);
    }
    EXPECT_DOUBLE_EQ(colorEasingCurve(ColorEasing::easeInOutCubic)(0.5, 0, 1, 1), 0.5);
    EXPECT_DOUBLE_EQ(colorEasingCurve(ColorEasing::easeInOutSine)(0.5, 0, 1, 1), 0.5);
    EXPECT_DOUBLE_EQ(colorEasingCurve(ColorEasing::easeInCubic)(0.5, 0, 1, 1), 0.125);
    EXPECT_DOUBLE_EQ(colorEasingCurve(ColorEasing::easeOutCubic)(0.5, 0, 1, 1), 0.875);
    EXPECT_DOUBLE_EQ(colorEasingCurve(ColorEasing::linear)(3, 2, 4, 6), 4);
    EXPECT_EQ(colorEasingDisplayName(ColorEasing::easeInOutSine), "Ease In Out Sine");
}

TEST(ColorEasing, CodedFormIsAOneMemberObject) {
    EXPECT_EQ(toJSON(ColorEasing::easeInSine), json({{"easeInSine", json::object()}}));
    EXPECT_EQ(fromJSON<ColorEasing>(json({{"easeOutCubic", json({{"x", 1}})}})), ColorEasing::easeOutCubic);
    for (const json& bad : {json::object(), json({{"linear", json::object()}, {"easeInSine", json::object()}}),
                            json({{"bounce", json::object()}})}) {
        try {
            fromJSON<ColorEasing>(bad);
            ADD_FAILURE() << bad.dump();
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
        }
    }
}

TEST(ColorInterpolator, ExpandsStopsIntoEasedSegments) {
    const Color red = Color::srgb(1, 0, 0), green = Color::srgb(0, 1, 0), blue = Color::srgb(0, 0, 1);
    EXPECT_TRUE((ColorInterpolator{{}, ColorEasing::linear, 5}.interpolate().empty()));
    EXPECT_EQ((ColorInterpolator{{red}, ColorEasing::linear, 5}.interpolate()), std::vector<Color>{red});
    EXPECT_EQ((ColorInterpolator{{red, blue}, ColorEasing::linear, 0}.interpolate()), (std::vector<Color>{red, blue}));

    const auto three = ColorInterpolator{{red, blue}, ColorEasing::linear, 1}.interpolate();
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], red);
    EXPECT_EQ(three[1], Color::srgb(0.5, 0, 0.5));
    EXPECT_EQ(three[2], blue);

    const auto seven = ColorInterpolator{{red, green, blue}, ColorEasing::easeInOutCubic, 2}.interpolate();
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven[0], red);
    EXPECT_EQ(seven[3], green);
    EXPECT_EQ(seven[6], blue);

    const auto mid = ColorInterpolator{{Color::srgb(0, 0, 0), Color::srgb(1, 1, 1)}, ColorEasing::linear, 1}.interpolate();
    EXPECT_NEAR(mid[1].red, 0.5, 1e-12);

    for (auto easing : allColorEasings) {
        const auto list = ColorInterpolator{{Color::srgb(0.2, 0.9, 0), Color::srgb(0.8, 0.1, 1)}, easing, 100}.interpolate();
        ASSERT_EQ(list.size(), 102u);
        for (const auto& c : list) {
            EXPECT_GE(c.red, 0.2 - 1e-9);
            EXPECT_LE(c.red, 0.8 + 1e-9);
            EXPECT_GE(c.green, 0.1 - 1e-9);
            EXPECT_LE(c.green, 0.9 + 1e-9);
        }
    }
}

TEST(LinearGradient, EasedLayerCarries102ColoursWithFlippedPoints) {
    MaterialContents::LinearSettings settings;
    const Color start = Color::srgb(1, 0.5, 0), end = Color::srgb(1, 0, 0);
    const GradientLayer layer = makeEasedGradientLayer(settings, start, end, 300, 200);
    ASSERT_EQ(layer.colors.size(), 102u);
    EXPECT_EQ(layer.colors.front(), start);
    EXPECT_EQ(layer.colors.back(), end);
    EXPECT_TRUE(layer.locations.empty());
    EXPECT_EQ(layer.startPoint, (Point{0.5, 1}));
    EXPECT_EQ(layer.endPoint, (Point{0.5, 0}));
    EXPECT_EQ(layer.frame, (Size{300, 200}));
}

ImageRef renderedImage(std::optional<SceneRenderable> r) {
    const ImageRef* image = r ? std::get_if<ImageRef>(&r.value()) : nullptr;
    return image ? *image : nullptr;
}

std::optional<Color> renderedColor(std::optional<SceneRenderable> r) {
    const Color* color = r ? std::get_if<Color>(&r.value()) : nullptr;
    return color ? std::optional<Color>(*color) : std::nullopt;
}

TEST(LinearGradient, RendersAtPreviewOrFullSize) {
    MaterialContents contents;
    contents.gradientSettings.start = Color::srgb(0, 0, 0);
    contents.gradientSettings.end = Color::srgb(1, 1, 1);
    contents.linearSettings.easing = ColorEasing::linear;
    auto preview = renderedImage(contents.linearSettings.makeRenderable(true, contents, {1920, 1080}));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(200, 112));
    auto full = renderedImage(contents.linearSettings.makeRenderable(false, contents, {64, 100}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(64, 100));
    EXPECT_LT(full->pixelColor(10, 0).red(), 8);     // start colour on the top row
    EXPECT_GT(full->pixelColor(10, 99).red(), 247);  // end colour on the bottom row

    // Noise only on full renders.
    contents.gradientSettings.start = contents.gradientSettings.end = Color::srgb(0.5, 0.5, 0.5);
    contents.gradientSettings.noise = true;
    auto noisy = renderedImage(contents.linearSettings.makeRenderable(false, contents, {32, 32}));
    auto calm = renderedImage(contents.linearSettings.makeRenderable(true, contents, {32, 32}));
    EXPECT_NE(noisy->pixel(1, 1), noisy->pixel(20, 9));
    EXPECT_EQ(calm->pixel(1, 1), calm->pixel(150, 90));
}

TEST(GradientPresets, NamesLookupAndLayers) {
    ASSERT_EQ(allGradientLayerPresets().size(), 180u);
    EXPECT_EQ(gradientLayerPresetName(GradientLayerPreset::warmFlame), "Warm Flame");
    EXPECT_EQ(gradientLayerPresetName(GradientLayerPreset::nightFade), "Nigh tFade");
    EXPECT_EQ(gradientLayerPresetName(GradientLayerPreset::ladyLips), "LadyLips");
    EXPECT_EQ(gradientLayerPresetName(GradientLayerPreset::coupDeGrace), "Coup De Grace");
    EXPECT_EQ(gradientLayerPresetName(GradientLayerPreset::aboveTheSky), "Above The Sky");
    EXPECT_EQ(gradientLayerPresetNamed("Warm Flame"), GradientLayerPreset::warmFlame);
    EXPECT_FALSE(gradientLayerPresetNamed("warm flame"));

    const auto warm = makeGradientPresetLayer(GradientLayerPreset::warmFlame);
    EXPECT_NEAR(warm.startPoint.x, 0.854, 1e-3);
    EXPECT_NEAR(warm.startPoint.y, 0.146, 1e-3);
    EXPECT_NEAR(warm.endPoint.x, 0.146, 1e-3);
    EXPECT_NEAR(warm.endPoint.y, 0.854, 1e-3);
    const auto a = GradientDirection::degree(-225).points(), b = GradientDirection::degree(135).points();
    EXPECT_NEAR(a.first.x, b.first.x, 1e-12);
    EXPECT_NEAR(a.second.y, b.second.y, 1e-12);
    EXPECT_EQ(makeGradientPresetLayer(GradientLayerPreset::coldEvening).locations, (std::vector<double>{0, 1, 1, 1}));
    EXPECT_EQ(makeGradientPresetLayer(GradientLayerPreset::oldHat).locations, (std::vector<double>{0, 0, 0, 0.3, 0.64, 1}));

    int containers = 0;
    for (auto preset : allGradientLayerPresets()) {
        const auto layer = makeGradientPresetLayer(preset);
        if (layer.kind == GradientLayer::Kind::container) {
            ++containers;
            EXPECT_GE(layer.sublayers.size(), 2u);
        } else {
            EXPECT_EQ(layer.colors.size(), layer.locations.size()) << gradientLayerPresetName(preset);
        }
    }
    EXPECT_EQ(containers, 9);
    EXPECT_EQ(makeGradientPresetLayer(GradientLayerPreset::sorvendSmile).kind, GradientLayer::Kind::radial);
    const auto metal = makeGradientPresetLayer(GradientLayerPreset::fullMetal);
    EXPECT_FALSE(metal.sublayers[1].blendMode);
    EXPECT_EQ(metal.sublayers[1].locations.front(), 0.5);
    EXPECT_EQ(makeGradientPresetLayer(GradientLayerPreset::slickCarbon).sublayers[0].locations.back(), 1.5);
}

TEST(GradientPresets, UnknownPresetRendersBlack) {
    MaterialContents contents;
    contents.gradientPresetSettings.presetId = "warm flame";
    EXPECT_EQ(renderedColor(contents.gradientPresetSettings.makeRenderable(false, contents, {100, 50})),
              Color::srgb(0, 0, 0));
    contents.gradientPresetSettings.presetId = "Warm Flame";
    auto image = renderedImage(contents.gradientPresetSettings.makeRenderable(false, contents, {100, 50}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(100, 50));
    EXPECT_GT(image->pixelColor(99, 0).red(), 240);
}

TEST(ImageRender, PicturesFitFillAndPreviewBlur) {
    MaterialContents contents;
    EXPECT_EQ(renderedColor(contents.imageSettings.makeRenderable(false, contents, {100, 100})), Color::srgb(0, 0, 0));
    EXPECT_EQ(renderedColor(contents.imageSettings.makeRenderable(true, contents, {100, 100})), Color::srgb(0, 0, 0));

    QImage wide(400, 100, QImage::Format_ARGB32);
    wide.fill(Qt::white);
    contents.imageSettings.setImage(makeImageRef(wide));
    auto fit = renderedImage(contents.imageSettings.makeRenderable(false, contents, {100, 100}));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->pixelColor(50, 5).red(), 0);
    EXPECT_EQ(fit->pixelColor(50, 50).red(), 255);
    contents.imageSettings.contentMode = PivoraContentMode::fill;
    auto fill = renderedImage(contents.imageSettings.makeRenderable(false, contents, {100, 100}));
    EXPECT_EQ(fill->pixelColor(50, 5).red(), 255);
    auto preview = renderedImage(contents.imageSettings.makeRenderable(true, contents, {1920, 1080}));
    EXPECT_EQ(preview->size(), QSize(200, 113));
}

}  // namespace
}  // namespace pivora
