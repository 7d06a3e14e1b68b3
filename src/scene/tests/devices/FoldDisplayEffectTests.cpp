// The foldable's display effect: it is built only for a device that qualifies, follows the opening
// effect and the fold, changes the rendered pixels of a half-open foldable (and leaves an open one
// as it was), and gives its materials back untouched when it goes.
#include "../RenderTestSupport.h"
#include "ScreenTestSupport.h"

#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/DeviceFoldDisplayEffect.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenCopies.h"
#include "state/DeviceState.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <functional>
#include <future>
#include <thread>

using namespace pivora;

namespace {

std::optional<float> floatArgument(const Material& material, const char* name) {
    const auto value = material.shaderArgument(name);
    if (!value) return std::nullopt;
    if (const auto* f = std::get_if<float>(&*value)) return *f;
    return std::nullopt;
}

bool carriesFoldHook(const Material& material) {
    return material.shaderHook(ShaderEntryPoint::Surface) == foldDisplayModifierSource();
}

// The left half of the picture red, the right half blue.
std::shared_ptr<const ImageData> splitPicture() {
    const int w = 64, h = 64;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bytes.insert(bytes.end(), {uint8_t(x < w / 2 ? 255 : 0), 0, uint8_t(x < w / 2 ? 0 : 255), 255});
    return ImageData::rgba8(w, h, std::move(bytes), "split");
}

class FoldEffectTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_EQ(f.device->deviceScreens().size(), 1u);
        cover = f.device->deviceScreens().front();
        setOpeningEffect(true);
    }
    void setOpeningEffect(std::optional<bool> on) {
        f.editDeviceState([&](DeviceState& s) { s.openingEffectEnabled = on; });
    }
    // The fold between closed (0) and open (1).
    void fold(double progress) {
        const auto& lid = *f.device->metadata().lidConfig;
        f.device->applyLidRotation(*lid.minRotation + progress * (*lid.maxRotation - *lid.minRotation));
    }
    std::shared_ptr<Material> inner() const { return f.screen(); }

    screentest::ScreenFixture f{"foldable"};
    std::shared_ptr<DeviceScreen> cover;
};

TEST_F(FoldEffectTest, FollowsTheFoldAndTheOpeningEffect) {
    inner()->diffuse()->setContents(splitPicture());
    cover->material()->diffuse()->setContents(Color::srgb(0, 1, 0));
    fold(0.5);
    f.device->updateFoldDisplayEffect(0, false);
    ASSERT_TRUE(f.device->foldDisplayEffect) << "the built-in foldable qualifies";
    const auto& surfaces = f.device->foldDisplayEffect->surfaces();
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces.front().material, cover->material()) << "the cover is the outer display";
    EXPECT_EQ(surfaces.back().material, inner());
    EXPECT_EQ(floatArgument(*inner(), "foldHasProjection"), 1.0f) << "the main plane projects";
    EXPECT_EQ(floatArgument(*cover->material(), "foldHasProjection"), 0.0f) << "no outer plane";
    for (const auto& material : {inner(), cover->material()}) {
        EXPECT_TRUE(carriesFoldHook(*material));
        EXPECT_EQ(floatArgument(*material, "foldEnabled"), 1.0f);
        EXPECT_NEAR(*floatArgument(*material, "foldProgress"), 0.5f, 1e-5);
    }
    // A colour reaches the hook as a small picture of it.
    const auto coverTexture = cover->material()->shaderArgument("foldCurrentTexture");
    const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&std::get<MaterialPropertyContents>(*coverTexture));
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->width, 2);
    EXPECT_EQ(int((*image)->bytes[1]), 255);

    // Progress is clamped to the lid's range, and follows the fold.
    fold(1.7);
    f.device->updateFoldDisplayEffect(0, false);
    EXPECT_EQ(floatArgument(*inner(), "foldProgress"), 1.0f);
    fold(0);
    f.device->updateFoldDisplayEffect(0, false);
    EXPECT_EQ(floatArgument(*inner(), "foldProgress"), 0.0f);

    // Opening effect off: the effect stays, disabled, showing black.
    const auto effect = f.device->foldDisplayEffect;
    setOpeningEffect(false);
    f.device->updateFoldDisplayEffect(0, false);
    EXPECT_EQ(f.device->foldDisplayEffect, effect);
    EXPECT_EQ(floatArgument(*inner(), "foldEnabled"), 0.0f);
    const auto texture = inner()->shaderArgument("foldCurrentTexture");
    EXPECT_TRUE(sameContents(std::get<MaterialPropertyContents>(*texture), MaterialPropertyContents(effect->black())));
    setOpeningEffect(true);
    f.device->updateFoldDisplayEffect(0, false);
    EXPECT_EQ(floatArgument(*inner(), "foldEnabled"), 1.0f);

    // A non-blocking update while another thread holds the lock changes nothing.
    fold(0.25);
    {
        std::promise<void> locked, release;
        std::thread holder([&] {
            std::lock_guard lock(f.device->foldDisplayEffectLock);
            locked.set_value();
            release.get_future().wait();
        });
        locked.get_future().wait();
        f.device->updateFoldDisplayEffect(0, true);
        release.set_value();
        holder.join();
    }
    EXPECT_EQ(floatArgument(*inner(), "foldProgress"), 0.0f);
    f.device->updateFoldDisplayEffect(0, true);
    EXPECT_EQ(floatArgument(*inner(), "foldProgress"), 0.25f);

    // Copies for a duplicate carry neither the hook nor its arguments; the live materials keep them.
    const auto copies = snapshotMaterialReplacements(*f.device);
    for (const auto& material : {inner(), cover->material()}) {
        ASSERT_TRUE(copies.count(material.get()));
        const auto& copy = *copies.at(material.get());
        EXPECT_FALSE(copy.shaderHook(ShaderEntryPoint::Surface));
        EXPECT_FALSE(copy.shaderArgument("foldProgress"));
        EXPECT_TRUE(carriesFoldHook(*material));
    }

    // Released: the materials get their hooks back and lose every argument; updates do nothing.
    f.device->dropFoldDisplayEffect(true);
    f.device->updateFoldDisplayEffect(0, false);
    EXPECT_FALSE(f.device->foldDisplayEffect);
    for (const auto& material : {inner(), cover->material()}) {
        EXPECT_FALSE(material->shaderHook(ShaderEntryPoint::Surface));
        for (const char* name : foldDisplayArgumentNames) EXPECT_FALSE(material->shaderArgument(name)) << name;
    }
}

TEST_F(FoldEffectTest, IsOnlyBuiltForADeviceThatQualifies) {
    struct Case {
        const char* name;
        std::function<void(FoldEffectTest&)> change;
        bool built;
    };
    const std::vector<Case> cases = {
        {"as built", [](FoldEffectTest&) {}, true},
        {"equal lid limits",
         [](FoldEffectTest& t) {
             auto m = t.f.device->metadata();
             m.lidConfig->minRotation = m.lidConfig->maxRotation;
             t.f.device->publishedMetadata = m;
         },
         false},
        {"an infinite lid limit",
         [](FoldEffectTest& t) {
             auto m = t.f.device->metadata();
             m.lidConfig->maxRotation = INFINITY;
             t.f.device->publishedMetadata = m;
         },
         false},
        {"no inner display with the id",
         [](FoldEffectTest& t) {
             auto m = t.f.device->metadata();
             m.foldDisplayEffect->innerScreenID = "nowhere";
             t.f.device->publishedMetadata = m;
         },
         false},
        {"parallel plane edges",
         [](FoldEffectTest& t) {
             auto m = t.f.device->metadata();
             m.foldDisplayEffect->planeV = m.foldDisplayEffect->planeU;
             t.f.device->publishedMetadata = m;
         },
         false},
        {"another surface hook on the inner display",
         [](FoldEffectTest& t) { t.inner()->setShaderHook(ShaderEntryPoint::Surface, "#pragma body\n"); }, false},
        {"the fold hook left from an earlier effect",
         [](FoldEffectTest& t) { t.inner()->setShaderHook(ShaderEntryPoint::Surface, foldDisplayModifierSource()); },
         true},
        {"a degenerate outer plane (built, without its projection)",
         [](FoldEffectTest& t) {
             auto m = t.f.device->metadata();
             m.foldDisplayEffect->outerPlaneOrigin = FoldPlaneVector{0, 0, 0};
             m.foldDisplayEffect->outerPlaneU = FoldPlaneVector{1, 0, 0};
             m.foldDisplayEffect->outerPlaneV = FoldPlaneVector{2, 0, 0};
             t.f.device->publishedMetadata = m;
         },
         true},
    };
    const auto original = f.device->metadata();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.device->dropFoldDisplayEffect(false);
        f.device->publishedMetadata = original;
        inner()->setShaderHook(ShaderEntryPoint::Surface, std::nullopt);
        c.change(*this);
        fold(0.5);
        f.device->updateFoldDisplayEffect(0, false);
        EXPECT_EQ(bool(f.device->foldDisplayEffect), c.built);
        EXPECT_EQ(bool(f.device->makeFoldDisplayEffect()), c.built);
    }
    // A device whose effect stops qualifying loses it, and its materials their hook.
    f.device->publishedMetadata = original;
    f.device->updateFoldDisplayEffect(0, false);
    ASSERT_TRUE(f.device->foldDisplayEffect);
    auto m = original;
    m.foldDisplayEffect->innerScreenID = "nowhere";
    f.device->publishedMetadata = m;
    f.device->updateFoldDisplayEffect(0, false);
    EXPECT_FALSE(f.device->foldDisplayEffect);
    EXPECT_FALSE(inner()->shaderHook(ShaderEntryPoint::Surface));
}

// Detaching after someone else replaced the hook leaves their hook, and clears the arguments.
TEST_F(FoldEffectTest, DetachingKeepsAHookInstalledLater) {
    fold(0.5);
    f.device->updateFoldDisplayEffect(0, false);
    ASSERT_TRUE(f.device->foldDisplayEffect);
    inner()->setShaderHook(ShaderEntryPoint::Surface, "#pragma body\n_surface.diffuse = vec4(1.0);\n");
    f.device->dropFoldDisplayEffect(false);
    EXPECT_EQ(inner()->shaderHook(ShaderEntryPoint::Surface), "#pragma body\n_surface.diffuse = vec4(1.0);\n");
    EXPECT_FALSE(inner()->shaderArgument("foldEnabled"));
}

using rendertest::pixelAt;

// The inner display seen from in front, half folded and open, with the effect on and off.
TEST_F(FoldEffectTest, ChangesThePixelsOfAHalfFoldedDevice) {
    std::string failure;
    auto renderer = rendertest::makeRenderer(failure);
    if (!renderer) GTEST_SKIP() << "No headless GL context could be made: " << failure;
    inner()->setLightingModel(LightingModel::Constant);
    inner()->diffuse()->setContents(splitPicture());
    f.device->setShowGlass(false);
    auto scene = f.generated.scene;
    scene->background()->setContents(Color::srgb(0, 0.5, 0));
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->camera()->fieldOfView = 40;
    camera->camera()->zNear = 0.01;
    camera->camera()->zFar = 10;
    camera->setPosition({0.05f, 0.05f, 0.45f});
    camera->look({0, 0, 0}, {0, 1, 0});
    scene->rootNode()->addChildNode(camera);
    constexpr int kSize = 160;

    auto render = [&](double progress, bool effect) {
        setOpeningEffect(effect);
        fold(progress);
        f.device->updateFoldDisplayEffect(0, false);
        return renderer->snapshot(scene, camera, 0, kSize, kSize);
    };
    auto differingPixels = [](const ImageData& a, const ImageData& b) {
        int count = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (glm::any(glm::greaterThan(glm::abs(pixelAt(a, x, y) - pixelAt(b, x, y)), glm::ivec3(12)))) ++count;
        return count;
    };

    const auto plainHalf = render(0.6, false);
    const auto foldedHalf = render(0.6, true);
    ASSERT_TRUE(plainHalf && foldedHalf);
    EXPECT_GT(differingPixels(*plainHalf, *foldedHalf), kSize * kSize / 50) << "the fold effect shows";

    // Open (progress 1), the displays show their content unchanged.
    const auto plainOpen = render(1, false);
    const auto foldedOpen = render(1, true);
    EXPECT_EQ(differingPixels(*plainOpen, *foldedOpen), 0);
}

}  // namespace
