// The camera's photographic effects, and passes added over the finished image.
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::test;

namespace {

Rig planeRig(Color colour, double size = 4) {
    Rig rig;
    rig.add(withMaterial(PlaneGeometry::make(size, size), material(LightingModel::Constant, colour)));
    return rig;
}

}  // namespace

TEST(CameraEffects, ChangeTheImageAsTheCameraAsks) {
    {
        Rig rig = planeRig(Color::srgb(1, 0, 0));
        rig.cameraNode->camera()->saturation = 0;
        const glm::vec4 p = pixel(*rig.render(16), 8, 8);
        EXPECT_NEAR(p.r, p.g, 3);
        EXPECT_NEAR(p.g, p.b, 3);
        EXPECT_GT(p.r, 60);
    }
    {
        Rig rig = planeRig(Color::white(0.3));
        const float plain = luminance(pixel(*rig.render(16), 8, 8));
        rig.cameraNode->camera()->contrast = 1;
        EXPECT_LT(luminance(pixel(*rig.render(16), 8, 8)), plain - 10);  // below mid grey gets darker
    }
    {
        Rig rig = planeRig(Color::white(1));
        rig.cameraNode->camera()->vignettingIntensity = 1;
        rig.cameraNode->camera()->vignettingPower = 1;
        auto img = rig.render(32);
        EXPECT_GT(luminance(pixel(*img, 16, 16)), 240);
        EXPECT_LT(luminance(pixel(*img, 0, 0)), 120);
    }
    {
        Rig rig = planeRig(Color::white(0.5));
        const float plain = luminance(pixel(*rig.render(16), 8, 8));
        Camera& cam = *rig.cameraNode->camera();
        cam.wantsHDR = true;
        cam.exposureOffset = -2;
        const float darker = luminance(pixel(*rig.render(16), 8, 8));
        cam.exposureOffset = 2;
        const float brighter = luminance(pixel(*rig.render(16), 8, 8));
        EXPECT_LT(darker, plain - 20);
        EXPECT_GT(brighter, plain + 20);
        EXPECT_LE(brighter, 255);
    }
}

TEST(CameraEffects, BloomSpreadsBrightLightAndFringeSplitsColours) {
    Rig rig;
    rig.scene->background()->setContents(Color::white(0));
    auto m = material(LightingModel::Constant, Color::white(1));
    m->emission()->setContents(Color::white(1));
    m->emission()->setIntensity(8);
    rig.add(withMaterial(PlaneGeometry::make(0.6, 0.6), m));
    const float outside = luminance(pixel(*rig.render(64), 32, 42));
    Camera& cam = *rig.cameraNode->camera();
    cam.bloomIntensity = 1;
    cam.bloomThreshold = 1;
    cam.bloomBlurRadius = 8;
    EXPECT_GT(luminance(pixel(*rig.render(64), 32, 42)), outside + 20);

    cam.bloomIntensity = 0;
    cam.colorFringeStrength = 2;
    cam.colorFringeIntensity = 1;
    // Move the square towards a corner, where the fringe is widest.
    rig.scene->rootNode()->childNodes()[1]->setPosition({1.2f, 1.2f, 0});
    auto img = rig.render(64);
    int split = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const glm::vec4 p = pixel(*img, x, y);
            if (std::abs(p.r - p.b) > 60) ++split;
        }
    EXPECT_GT(split, 10);
}

namespace {

// Outlines nodes of category 4: a mask of them, widened, then painted over the image where the
// widened mask is and the plain one is not.
class OutlinePass : public RenderPass {
public:
    std::string name() const override { return "outline"; }
    void execute(PassContext& c) override {
        DrawSceneOptions outer;
        outer.includeCategoryMask = 4;
        outer.flatColor = true;
        outer.normalExtrusionPixels = 3;
        c.drawScene("outer", outer);
        DrawSceneOptions inner = outer;
        inner.normalExtrusionPixels = 0;
        c.drawScene("inner", inner);
        c.drawQuad(R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D colorSampler;
uniform sampler2D outerMask;
uniform sampler2D innerMask;
uniform vec3 outlineColor;
void main() {
    float rim = texture(outerMask, vTexcoord).a * (1.0 - texture(innerMask, vTexcoord).a);
    vec4 c = texture(colorSampler, vTexcoord);
    fragColor = mix(c, vec4(outlineColor, 1.0), rim);
}
)",
                   {{"colorSampler", "COLOR"}, {"outerMask", "outer"}, {"innerMask", "inner"}},
                   {{"outlineColor", glm::vec3(0, 0.2f, 1)}}, "COLOR");
    }
};

}  // namespace

TEST(RenderPasses, AnOutlinePassDrawsAroundTheSelectedNodeOnly) {
    Rig rig;
    rig.scene->background()->setContents(Color::white(0));
    auto selected = rig.add(withMaterial(BoxGeometry::make(1, 1, 1), material(LightingModel::Constant, Color::white(1))),
                            {-1, 0, 0});
    selected->setCategoryBitMask(4);
    rig.add(withMaterial(BoxGeometry::make(1, 1, 1), material(LightingModel::Constant, Color::white(1))), {1, 0, 0});
    Renderer& r = sharedRenderer().renderer();
    r.addPass(std::make_shared<OutlinePass>());
    auto img = rig.render(64);
    r.removePass("outline");
    EXPECT_TRUE(r.passes().empty());

    auto blueRim = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = x0; x < x1; ++x) {
                const glm::vec4 p = pixel(*img, x, y);
                if (p.b > 200 && p.r < 60) ++n;
            }
        return n;
    };
    EXPECT_GT(blueRim(0, 32), 30);   // around the selected box
    EXPECT_EQ(blueRim(32, 64), 0);   // none around the other
    // The selected box itself keeps its colour inside the rim.
    EXPECT_GT(pixel(*img, 32 - 17, 32).r, 240);  // one unit left of the centre
}
