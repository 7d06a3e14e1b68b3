// The scene fade: presets and their matching, the stored form, the mask's geometry, the faded
// frame over a background, and the transparency tests of background contents.
#include "LightingTestSupport.h"

#include "../devices/PlacementFixture.h"
#include "scene/lighting/SceneFadePresets.h"
#include "scene/lighting/SceneFadeBackground.h"
#include "scene/lighting/SceneFadeImage.h"
#include "scene/lighting/SceneFadePass.h"
#include "platform/gpu/Renderer.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::test;

TEST(SceneFadeSettings, PresetsAndMatching) {
    const SceneFadeSettings fresh;
    EXPECT_FALSE(fresh.isEnabled);
    EXPECT_EQ(matchingPreset(fresh), SceneFadePreset::justEnough);
    EXPECT_EQ(sceneFadeSettings(SceneFadePreset::custom), std::nullopt);
    const auto lot = *sceneFadeSettings(SceneFadePreset::aLot);
    EXPECT_TRUE(lot.isEnabled);
    EXPECT_EQ(lot.start, -0.1);
    auto little = *sceneFadeSettings(SceneFadePreset::aLittle);
    little.blur = 0.0021;
    EXPECT_EQ(matchingPreset(little), SceneFadePreset::custom);
    little.blur = 0.002;
    little.isEnabled = false;
    EXPECT_EQ(matchingPreset(little), SceneFadePreset::aLittle);
    for (auto preset : allSceneFadePresets) EXPECT_EQ(sceneFadePresetFromRawValue(rawValue(preset)), preset);
    EXPECT_EQ(sceneFadePresetFromRawValue("ALittle"), std::nullopt);
    EXPECT_EQ(title(SceneFadePreset::justEnough), "Just enough");
}

TEST(SceneFadeSettings, StoredFormNeedsAllTenKeys) {
    const auto lot = *sceneFadeSettings(SceneFadePreset::aLot);
    const nlohmann::json json = lot;
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(json.get<SceneFadeSettings>(), lot);
    for (const char* key : {"blur", "isEnabled"}) {
        auto broken = json;
        broken.erase(key);
        EXPECT_ANY_THROW(broken.get<SceneFadeSettings>()) << key;
    }
    auto wrongType = json;
    wrongType["isEnabled"] = 1;
    EXPECT_ANY_THROW(wrongType.get<SceneFadeSettings>());
}

TEST(SceneFadeImage, MaskFollowsTheGeometry) {
    SceneFadeSettings s = *sceneFadeSettings(SceneFadePreset::justEnough);
    const int w = 1000, h = 800;
    const auto mask = sceneFadeMask(s, w, h);
    ASSERT_EQ(mask.size(), std::size_t(w * h));
    auto at = [&](double x, double yFromTop) { return mask[std::size_t(int(yFromTop)) * w + std::size_t(int(x))]; };
    // Fully kept at the focus (450, 280 from the top).
    EXPECT_NEAR(at(450, 280), 1.0f, 1e-3f);
    // Along the direction (65° below the horizontal): kept up to 40 units, gone past 680.
    const double c = std::cos(65 * M_PI / 180), sn = std::sin(65 * M_PI / 180);
    EXPECT_NEAR(at(450 + c * 30, 280 + sn * 30), 1.0f, 0.01f);
    EXPECT_LT(at(450 + c * 360, 280 + sn * 360), 0.8f);
    EXPECT_LT(at(450 + c * 470, 280 + sn * 470), 0.3f);
    // Away from the direction the ellipse (semi-axes 750 and 496, kept core 0.35) decides: 260 units
    // above the focus is 0.524 of the way out, so 1 - (0.524 - 0.35) / 0.65 of it is kept.
    EXPECT_NEAR(at(450, 20), 0.733f, 0.01f);
    EXPECT_NEAR(at(450 - 0.35 * 750 + 5, 280), 1.0f, 0.02f);
    EXPECT_NEAR(at(5, 280), 0.626f, 0.01f);
    EXPECT_EQ(sceneFadeBlurRadius(s, w, h), 800 * 0.006);
    s.blur = 0;
    EXPECT_EQ(sceneFadeBlurRadius(s, w, h), 0);
    // Off, or no area: no mask.
    EXPECT_TRUE(sceneFadeMask(SceneFadeSettings{}, w, h).empty());
    EXPECT_TRUE(sceneFadeMask(s, 0, h).empty());
    // Degenerate values stay finite: no length, no area, softness above 1.
    s.length = 0;
    s.width = 0;
    s.height = -1;
    s.softness = 3;
    for (float v : sceneFadeMask(s, 40, 30)) ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
}

TEST(SceneFadeImage, FadesToTransparencyOrOverTheBackground) {
    QImage frame(200, 100, QImage::Format_RGBA8888);
    frame.fill(QColor(255, 0, 0));
    const SceneFadeSettings off;
    EXPECT_TRUE(applySceneFade(frame, off).constBits() == frame.constBits());  // the very same pixels

    auto s = *sceneFadeSettings(SceneFadePreset::aLot);
    s.focusX = 0.5;
    s.focusY = 0.5;
    s.direction = 0;  // fading towards the right edge
    const QImage faded = applySceneFade(frame, s).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(faded.size(), frame.size());
    EXPECT_GT(qAlpha(faded.pixel(85, 50)), 240);  // inside the kept core, before the ramp
    EXPECT_EQ(qAlpha(faded.pixel(195, 50)), 0);

    // Over a background of another aspect ratio: stretched to fill, so the faded side is blue.
    QImage background(10, 40, QImage::Format_RGB32);
    background.fill(QColor(0, 0, 255));
    const QImage over = applySceneFade(frame, s, &background).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(over.pixel(199, 0)), 255);
    EXPECT_EQ(qBlue(over.pixel(195, 50)), 255);
    EXPECT_GT(qRed(over.pixel(85, 50)), 240);
}

namespace {

// A white unlit card filling a 160 × 100 view in front of the given background.
std::shared_ptr<const ImageData> renderCard(const SceneFadeSettings& fade, Color background) {
    auto scene = Scene::make();
    scene->background()->setContents(background);
    auto card = Node::make("card");
    card->setGeometry(PlaneGeometry::make(40, 40));
    auto white = Material::make();
    white->setLightingModel(LightingModel::Constant);
    white->diffuse()->setContents(Color::srgb(1, 1, 1));
    card->geometry()->setMaterials({white});
    scene->rootNode()->addChildNode(card);
    auto camera = addCamera(*scene, {0, 0, 5}, {0, 0, 0});
    auto& renderer = lightingRenderer();
    applySceneFadePass(renderer.renderer(), fade);
    auto image = renderer.snapshot(scene, camera, 0, 160, 100, 1);
    applySceneFadePass(renderer.renderer(), SceneFadeSettings{});
    return image;
}

std::array<int, 4> pixelAt(const ImageData& image, int x, int y) {
    const auto* p = image.bytes.data() + (std::size_t(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

// The fade drawn by the renderer follows the same mask as the faded frames: the card keeps where the
// mask keeps and gives way to the background where it fades, in frame coordinates with y down.
TEST(SceneFadePass, FadesTheFrameIntoTheBackgroundLikeTheMask) {
    SceneFadeSettings s = *sceneFadeSettings(SceneFadePreset::justEnough);
    s.blur = 0;
    const auto image = renderCard(s, Color::srgb(0, 0, 0));
    ASSERT_TRUE(image && image->isValid());
    const auto mask = sceneFadeMask(s, 160, 100);
    int compared = 0;
    for (int y = 5; y < 100; y += 15)
        for (int x = 5; x < 160; x += 15) {
            const double keep = mask[std::size_t(y) * 160 + std::size_t(x)];
            // White over black in linear light, written as sRGB.
            const double expected = 255 * (keep <= 0.0031308 ? 12.92 * keep : 1.055 * std::pow(keep, 1 / 2.4) - 0.055);
            EXPECT_NEAR(pixelAt(*image, x, y)[0], expected, 6) << x << "," << y << " keep " << keep;
            ++compared;
        }
    EXPECT_GT(compared, 50);
    // The default fade keeps the upper left and fades towards the lower right.
    EXPECT_EQ(pixelAt(*image, 60, 25)[0], 255);
    EXPECT_EQ(pixelAt(*image, 155, 98)[0], 0);

    struct Case {
        const char* name;
        bool enabled;
        Color background;
        std::array<int, 4> fadedCorner;  // lower right
    } cases[] = {
        {"off: the card everywhere", false, Color::srgb(1, 0, 0), {255, 255, 255, 255}},
        {"on: the background shows", true, Color::srgb(1, 0, 0), {255, 0, 0, 255}},
        {"on, transparent background: transparent", true, Color::srgb(0, 0, 0, 0), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SceneFadeSettings fade = *sceneFadeSettings(SceneFadePreset::justEnough);
        fade.isEnabled = c.enabled;
        const auto picture = renderCard(fade, c.background);
        ASSERT_TRUE(picture && picture->isValid()) << c.name;
        const auto corner = pixelAt(*picture, 158, 98);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(corner[std::size_t(i)], c.fadedCorner[std::size_t(i)], 2) << c.name;
        EXPECT_EQ(pixelAt(*picture, 60, 25), (std::array<int, 4>{255, 255, 255, 255})) << c.name;
    }
}

TEST(SceneFadeBackground, TransparencyTests) {
    QImage opaquePng(4, 4, QImage::Format_ARGB32);
    opaquePng.fill(QColor(10, 20, 30, 255));
    QImage onePixel = opaquePng;
    onePixel.setPixelColor(2, 3, QColor(10, 20, 30, 254));
    QImage noAlpha(4, 4, QImage::Format_RGB32);
    noAlpha.fill(Qt::black);
    struct Case {
        const char* what;
        std::optional<MaterialPropertyContents> contents;
        bool mayBeTransparent;
    };
    const Case cases[] = {
        {"no contents", std::nullopt, true},
        {"nothing set", MaterialPropertyContents{}, true},
        {"opaque white", Color::white(1), false},
        {"clear", Color::white(0, 0), true},
        {"half see-through red", Color::srgb(1, 0, 0, 0.5), true},
        {"opaque picture", ImageData::rgba8(2, 1, {1, 2, 3, 255, 4, 5, 6, 255}), false},
        {"picture with one clear pixel", ImageData::rgba8(2, 1, {1, 2, 3, 255, 4, 5, 6, 0}), true},
        {"opaque float picture", ImageData::rgba32f(1, 1, {2, 2, 2, 1}), false},
        {"a number", MaterialPropertyContents{0.5}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(contentsMayBeTransparent(c.contents ? &*c.contents : nullptr), c.mayBeTransparent) << c.what;
    EXPECT_FALSE(imageMayBeTransparent(opaquePng));
    EXPECT_TRUE(imageMayBeTransparent(onePixel));
    EXPECT_FALSE(imageMayBeTransparent(noAlpha));
}

TEST(SceneFadeBackground, ProjectionNeedsTheFadeAndSnapshotsAtAnySize) {
    ensureApplication();
    auto state = PivoraState::make();
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    const std::optional<MaterialPropertyContents> saved = MaterialPropertyContents{Color::srgb(0, 0.5, 1)};
    EXPECT_FALSE(SceneFadeBackgroundProjection::make(*state, camera.get(), saved, glm::mat4(1)));
    state->mutableValues().sceneFade.isEnabled = true;
    EXPECT_FALSE(SceneFadeBackgroundProjection::make(*state, camera.get(), std::nullopt, glm::mat4(1)));
    EXPECT_FALSE(SceneFadeBackgroundProjection::make(*state, nullptr, saved, glm::mat4(1)));
    const auto projection = SceneFadeBackgroundProjection::make(*state, camera.get(), saved, glm::mat4(1));
    ASSERT_TRUE(projection);
    EXPECT_NE(projection->camera, camera->camera());  // a private copy
    const auto image = projection->snapshotBackground(192, 108);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 192);
    EXPECT_EQ(image->height, 108);
    EXPECT_NEAR(image->bytes[2], 255, 2);
    EXPECT_NEAR(image->bytes[1], 128, 3);
}

TEST(SceneFadePreview, OneDragIsOneChangeFadeStep) {
    ensureApplication();
    auto hub = std::make_shared<PlacementHub>();
    auto state = PivoraState::make();
    state->setDelegate(hub);
    const auto start = state->values().sceneFade;

    auto commitPreview = [&] {
        hub->undo->beginUndoGrouping();
        setSceneFadePreviewing(*state, false);
        hub->undo->endUndoGrouping();
    };
    commitPreview();  // never started: nothing
    EXPECT_FALSE(hub->undo->canUndo());
    setSceneFadePreviewing(*state, true);
    auto moved = start;
    for (double x : {0.5, 0.55, 0.6}) {
        moved.focusX = x;
        setEffectiveSceneFade(*state, moved);
    }
    setSceneFadePreviewing(*state, true);  // a second start keeps the preview's values
    EXPECT_EQ(effectiveSceneFade(*state).focusX, 0.6);
    EXPECT_EQ(state->values().sceneFade, start);
    EXPECT_FALSE(hub->undo->canUndo());
    commitPreview();
    EXPECT_EQ(state->values().sceneFade.focusX, 0.6);
    EXPECT_FALSE(state->values().sceneFadePreview->settings.get());
    EXPECT_EQ(hub->undo->undoActionName(), "Change Fade");
    hub->undo->undo();
    EXPECT_EQ(state->values().sceneFade, start);
    EXPECT_FALSE(hub->undo->canUndo());

    // A preview that ends where it began leaves no step.
    setSceneFadePreviewing(*state, true);
    setEffectiveSceneFade(*state, start);
    commitPreview();
    EXPECT_FALSE(hub->undo->canUndo());
}
