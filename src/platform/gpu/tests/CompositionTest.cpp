// How surfaces combine in the image: blending of transparent surfaces in depth order, multisampled
// edges, and depth of field.
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pivora;
using namespace pivora::test;

TEST(Composition, TransparentObjectBlendsWithWhatIsBehindIt) {
    Rig rig;
    // The transparent plane is added first, so drawing in tree order would hide it.
    auto front = material(LightingModel::Constant, Color::srgb(0, 0, 1));
    front->setTransparency(0.5);
    rig.add(withMaterial(PlaneGeometry::make(2, 2), front), {0, 0, 1});
    rig.add(withMaterial(PlaneGeometry::make(4, 4), material(LightingModel::Constant, Color::srgb(1, 0, 0))), {0, 0, 0});
    auto img = rig.render(32);
    const glm::vec4 mixed = pixel(*img, 16, 16);
    EXPECT_GT(mixed.r, 120);
    EXPECT_GT(mixed.b, 120);
    EXPECT_EQ(mixed.a, 255);
    const glm::vec4 redOnly = pixel(*img, 2, 2);
    EXPECT_GT(redOnly.r, 240);
    EXPECT_LT(redOnly.b, 10);

    // Over a transparent background the result keeps partial coverage (straight alpha).
    Rig alone;
    alone.add(withMaterial(PlaneGeometry::make(2, 2), front));
    img = alone.render(32);
    EXPECT_NEAR(pixel(*img, 16, 16).a, 128, 6);
    EXPECT_GT(pixel(*img, 16, 16).b, 240);
}

TEST(Composition, TransparentSurfacesSortBackToFront) {
    // Two half-transparent planes: the nearer colour dominates whatever order the tree holds.
    for (bool nearFirst : {true, false}) {
        Rig rig;
        auto green = material(LightingModel::Constant, Color::srgb(0, 1, 0));
        green->setTransparency(0.6);
        auto red = material(LightingModel::Constant, Color::srgb(1, 0, 0));
        red->setTransparency(0.6);
        if (nearFirst) {
            rig.add(withMaterial(PlaneGeometry::make(2, 2), green), {0, 0, 1});
            rig.add(withMaterial(PlaneGeometry::make(2, 2), red), {0, 0, 0});
        } else {
            rig.add(withMaterial(PlaneGeometry::make(2, 2), red), {0, 0, 0});
            rig.add(withMaterial(PlaneGeometry::make(2, 2), green), {0, 0, 1});
        }
        auto img = rig.render(32);
        const glm::vec4 p = pixel(*img, 16, 16);
        SCOPED_TRACE(nearFirst);
        EXPECT_GT(p.g, p.r);
    }
}

TEST(Composition, NodeOpacityAndBlendModes) {
    Rig rig;
    rig.add(withMaterial(PlaneGeometry::make(4, 4), material(LightingModel::Constant, Color::srgb(0.5, 0, 0))));
    auto addMat = material(LightingModel::Constant, Color::srgb(0, 0.5, 0));
    addMat->setBlendMode(BlendMode::Add);
    auto n = rig.add(withMaterial(PlaneGeometry::make(2, 2), addMat), {0, 0, 1});
    auto img = rig.render(32);
    glm::vec4 p = pixel(*img, 16, 16);
    EXPECT_NEAR(p.r, 128, 8);  // both colours, each as it was
    EXPECT_NEAR(p.g, 128, 8);

    addMat->setBlendMode(BlendMode::Alpha);
    n->setOpacity(0);
    img = rig.render(32);
    p = pixel(*img, 16, 16);
    EXPECT_LT(p.g, 5);
}

namespace {

// Pixels that are neither background nor the shape along a row crossing a tilted edge.
int partialPixels(const ImageData& img) {
    int count = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const float l = luminance(pixel(img, x, y));
            if (l > 20 && l < 235) ++count;
        }
    return count;
}

// One sample per pixel, a square frame, with or without edge smoothing.
std::shared_ptr<const ImageData> renderOneSample(const Rig& rig, int size, bool smoothsEdges) {
    FrameRequest request;
    request.scene = rig.scene;
    request.pointOfView = rig.cameraNode;
    request.width = request.height = size;
    request.smoothsEdges = smoothsEdges;
    return sharedRenderer().render(request);
}

}  // namespace

TEST(Composition, MultisamplingSmoothsAnEdge) {
    Rig rig;
    rig.scene->background()->setContents(Color::white(0));
    auto n = rig.add(withMaterial(PlaneGeometry::make(1.5, 1.5), material(LightingModel::Constant, Color::white(1))));
    n->setEulerAngles({0, 0, 0.3f});
    const int aliased = partialPixels(*rig.render(48, 1));
    const int four = partialPixels(*rig.render(48, 4));
    const int sixteen = partialPixels(*rig.render(48, 16));
    EXPECT_LT(aliased, 4);
    EXPECT_GT(four, 40);
    EXPECT_GE(sixteen, four * 8 / 10);
}

// One sample with smoothed edges (the canvas on a software rasteriser): the edge of a tilted white
// plane on black gets in-between pixels as multisampling gives it, a pixel-thin white sliver is
// softened, and flat areas keep their colour.
TEST(Composition, OneSampleWithSmoothedEdgesSoftensEdgesAndSlivers) {
    Rig rig;
    rig.scene->background()->setContents(Color::white(0));
    auto plane = rig.add(withMaterial(PlaneGeometry::make(1.5, 1.5), material(LightingModel::Constant, Color::white(1))));
    plane->setEulerAngles({0, 0, 0.3f});
    auto render = [&](bool smooth) { return renderOneSample(rig, 48, smooth); };
    const auto aliased = render(false);
    const auto smoothed = render(true);
    EXPECT_LT(partialPixels(*aliased), 4);
    EXPECT_GT(partialPixels(*smoothed), 30);
    EXPECT_EQ(pixel(*smoothed, 24, 24), pixel(*aliased, 24, 24)) << "inside the plane nothing changes";
    EXPECT_EQ(pixel(*smoothed, 1, 1), pixel(*aliased, 1, 1)) << "nor on the flat background";

    // A vertical sliver under half a pixel wide (a pixel is about 0.076 units here) over one
    // column of pixel centres, alone in the picture.
    plane->removeFromParentNode();
    rig.add(withMaterial(PlaneGeometry::make(0.03, 1.0), material(LightingModel::Constant, Color::white(1))),
            {0.038f, 0, 0});
    auto brightest = [](const ImageData& image) {
        float most = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) most = std::max(most, luminance(pixel(image, x, y)));
        return most;
    };
    const float hard = brightest(*render(false));
    ASSERT_GT(hard, 200) << "one sample draws the sliver at full strength where it hits a pixel centre";
    EXPECT_LT(brightest(*render(true)), hard * 0.6f);
}

TEST(Composition, EdgeSmoothingStaysAroundSurfacesWhereverTheyAreDrawn) {
    Rig rig;
    auto plane = rig.add(withMaterial(PlaneGeometry::make(0.8, 0.8), material(LightingModel::Constant, Color::white(1))));
    plane->setEulerAngles({0, 0, 0.3f});
    auto render = [&](bool smooth) { return renderOneSample(rig, 160, smooth); };
    auto changed = [](const ImageData& a, const ImageData& b, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pixel(a, x, y) != pixel(b, x, y);
        return n;
    };

    // A background picture of black and white speckles about a pixel large on screen: its hard
    // edges and dots are the picture, not stair steps.
    std::vector<uint8_t> bytes(1024 * 512 * 4, 255);
    uint32_t seed = 1;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        if (seed & 0x80000000u) bytes[i] = bytes[i + 1] = bytes[i + 2] = 0;
    }
    rig.scene->background()->setContents(ImageData::rgba8(1024, 512, bytes, "speckles"));
    auto aliased = render(false);
    auto smoothed = render(true);
    EXPECT_GT(changed(*aliased, *smoothed, 40, 120, 40, 120), 20) << "the plane's edges are smoothed";
    EXPECT_EQ(changed(*aliased, *smoothed, 0, 160, 0, 24), 0) << "the picture far from any surface is left alone";

    // A geometry hook draws the plane far from its own box: its edges are smoothed there too.
    rig.scene->background()->setContents(Color::white(0));
    plane->geometry()->setShaderHook(ShaderEntryPoint::Geometry, "_geometry.position.x += 1.5;");
    aliased = render(false);
    smoothed = render(true);
    EXPECT_GT(changed(*aliased, *smoothed, 122, 160, 40, 120), 20);
}

TEST(Composition, DepthOfFieldBlursOutOfFocusPixelsMore) {
    // Two white bars on black, one at the focus distance and one far behind it. Across each bar's
    // edge, count the grey pixels: the far bar's edge is wider.
    Rig rig({0, 0, 4});
    rig.scene->background()->setContents(Color::white(0));
    auto white = material(LightingModel::Constant, Color::white(1));
    rig.add(withMaterial(BoxGeometry::make(0.3, 3, 0.01), white), {-0.6f, 0, 0});
    // Three times as far and three times as large: it looks as wide on screen as the near bar.
    rig.add(withMaterial(BoxGeometry::make(0.3 * 3, 9, 0.01), white), {0.6f * 3, 0, -8});
    Camera& cam = *rig.cameraNode->camera();
    cam.wantsDepthOfField = true;
    cam.focusDistance = 4;
    cam.fStop = 0.08;  // a wide aperture, so a tiny image shows the blur
    cam.focalBlurSampleCount = 24;
    auto img = rig.render(128);
    auto greyRun = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const float l = luminance(pixel(*img, x, 64));
            if (l > 25 && l < 230) ++n;
        }
        return n;
    };
    const int nearBar = greyRun(0, 64);
    const int farBar = greyRun(64, 128);
    EXPECT_GT(farBar, nearBar + 4);

    cam.wantsDepthOfField = false;
    img = rig.render(128);
    EXPECT_LE(greyRun(64, 128), 4);
}

TEST(Composition, CloseLayersFarFromTheCameraDoNotFight) {
    // A document camera: near plane a hundredth of a unit, far plane a thousand units. Sixty units
    // away, a layer two thousandths in front of another (a screen's glass over its picture) must
    // cover it whole, whichever is drawn first.
    for (bool backFirst : {true, false}) {
        Rig rig({0, 0, 60});
        rig.cameraNode->camera()->zNear = 0.01;
        rig.cameraNode->camera()->zFar = 1000;
        rig.cameraNode->camera()->fieldOfView = 4;
        auto back = withMaterial(PlaneGeometry::make(8, 8), material(LightingModel::Constant, Color::srgb(1, 0, 0)));
        auto front = withMaterial(PlaneGeometry::make(8, 8), material(LightingModel::Constant, Color::srgb(0, 1, 0)));
        if (backFirst) {
            rig.add(back, {0, 0, 0});
            rig.add(front, {0, 0, 0.002f});
        } else {
            rig.add(front, {0, 0, 0.002f});
            rig.add(back, {0, 0, 0});
        }
        auto img = rig.render(64);
        int red = 0;
        for (int y = 8; y < 56; ++y)
            for (int x = 8; x < 56; ++x) red += pixel(*img, x, y).r > pixel(*img, x, y).g;
        EXPECT_EQ(red, 0) << (backFirst ? "back drawn first" : "front drawn first");
    }
}
