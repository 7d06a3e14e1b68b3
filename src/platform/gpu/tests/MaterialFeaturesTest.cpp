// Textures from images and live sources, shader hooks with their arguments, and what stays on the
// GPU from frame to frame.
#include "RenderTestSupport.h"

#include "platform/scenegraph/Skinning.h"

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::test;

namespace {

std::shared_ptr<const ImageData> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> bytes(size_t(w * h * 4));
    for (size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = r;
        bytes[i + 1] = g;
        bytes[i + 2] = b;
        bytes[i + 3] = a;
    }
    return ImageData::rgba8(w, h, std::move(bytes));
}

// A video that is red for the first second and blue after it; each call makes a new frame.
class TwoColourVideo : public VideoFrameSource {
public:
    std::shared_ptr<const ImageData> frameAt(double t) override {
        ++calls;
        return t < 1 ? solid(8, 8, 255, 0, 0) : solid(8, 8, 0, 0, 255);
    }
    int width() const override { return 8; }
    int height() const override { return 8; }
    int calls = 0;
};

}  // namespace

TEST(MaterialFeatures, ImageTexturesAreSampledUprightWithTheirTransform) {
    // Top half red, bottom half green.
    std::vector<uint8_t> bytes(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &bytes[size_t((y * 16 + x) * 4)];
            p[y < 8 ? 0 : 1] = 255;
            p[3] = 255;
        }
    Rig rig;
    auto m = material(LightingModel::Constant, Color::white(1));
    m->diffuse()->setContents(ImageData::rgba8(16, 16, bytes));
    rig.add(withMaterial(PlaneGeometry::make(3.6, 3.6), m));
    auto img = rig.render(32);
    EXPECT_GT(pixel(*img, 16, 6).r, 240);
    EXPECT_GT(pixel(*img, 16, 26).g, 240);

    // A contents transform that shifts v by half flips which colour shows where (with repeat).
    m->diffuse()->setWrapT(WrapMode::Repeat);
    m->diffuse()->setContentsTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.5f, 0)));
    img = rig.render(32);
    EXPECT_GT(pixel(*img, 16, 6).g, 240);
    EXPECT_GT(pixel(*img, 16, 26).r, 240);
}

TEST(MaterialFeatures, VideoSourcesAreUpdatedEachFrameWithoutNewAllocations) {
    Rig rig;
    auto video = std::make_shared<TwoColourVideo>();
    auto m = material(LightingModel::Constant, Color::white(1));
    m->diffuse()->setContents(std::shared_ptr<VideoFrameSource>(video));
    rig.add(withMaterial(PlaneGeometry::make(4, 4), m));
    EXPECT_GT(pixel(*rig.render(16, 1, 0.0), 8, 8).r, 240);
    EXPECT_GT(pixel(*rig.render(16, 1, 2.0), 8, 8).b, 240);
    EXPECT_GT(pixel(*rig.render(16, 1, 0.5), 8, 8).r, 240);
    EXPECT_EQ(video->calls, 3);
}

TEST(MaterialFeatures, RepeatedFramesAllocateNothingOnTheGpu) {
    // A scene that uses every cache: a shadowed light, an environment, an image texture, a live
    // source, a skinned mesh, camera effects and multisampling.
    Rig rig({0, 2, 5});
    rig.scene->lightingEnvironment()->setContents(solid(16, 8, 200, 200, 255));
    auto m = material(LightingModel::PhysicallyBased, Color::white(1));
    m->diffuse()->setContents(solid(4, 4, 255, 128, 0));
    m->emission()->setContents(std::shared_ptr<VideoFrameSource>(std::make_shared<TwoColourVideo>()));
    rig.add(withMaterial(SphereGeometry::make(0.5), m));
    auto floor = rig.add(withMaterial(PlaneGeometry::make(4, 4), material(LightingModel::PhysicallyBased, Color::white(1))),
                         {0, -0.5f, 0});
    floor->setEulerAngles({-float(M_PI) / 2, 0, 0});
    auto joint = Node::make();
    rig.scene->rootNode()->addChildNode(joint);
    auto skinnedBox = BoxGeometry::make(0.3, 0.3, 0.3);
    auto skinned = rig.add(skinnedBox, {1, 0, 0});
    auto skinner = Skinner::make();
    skinner->boneIndices = GeometrySource::boneIndices(std::vector<glm::vec4>(skinnedBox->vertexCount(), glm::vec4(0)));
    skinner->boneWeights = GeometrySource::boneWeights(std::vector<glm::vec4>(skinnedBox->vertexCount(), glm::vec4(1, 0, 0, 0)));
    skinner->setBones({joint});
    skinned->setSkinner(skinner);
    auto light = rig.addLight(Light::Type::Directional, {2, 4, 2}, {0, 0, 0});
    light->light()->castsShadow = true;
    Camera& cam = *rig.cameraNode->camera();
    cam.wantsHDR = true;
    cam.bloomIntensity = 0.5;
    cam.wantsDepthOfField = true;

    Renderer& r = sharedRenderer().renderer();
    rig.render(48, 4, 0.0);
    const size_t before = r.gpuAllocationCount();
    for (double t : {0.5, 1.5, 2.5}) {
        joint->setPosition({0, float(t) * 0.1f, 0});
        rig.render(48, 4, t);
    }
    EXPECT_EQ(r.gpuAllocationCount(), before);
}

TEST(MaterialFeatures, ShaderHooksWithNamedArguments) {
    Rig rig;
    auto m = material(LightingModel::Constant, Color::white(1));
    m->setShaderHook(ShaderEntryPoint::Surface, "#pragma arguments\nvec4 tint;\n#pragma body\n_surface.diffuse = tint;\n");
    m->setShaderArgument("tint", glm::vec4(0, 1, 0, 1));
    auto g = PlaneGeometry::make(3.6, 3.6);
    auto node = rig.add(withMaterial(g, m));
    auto img = rig.render(32);
    EXPECT_GT(pixel(*img, 16, 16).g, 240);
    EXPECT_LT(pixel(*img, 16, 16).r, 10);

    // A geometry hook hands the world position to a fragment hook, which clears everything right
    // of a cut-off; the cut-off arrives as a struct argument from a list of vectors, and the
    // fragment hook's transparent pragma makes the surface blend.
    m->clearShaderHooks();
    m->setShaderHook(ShaderEntryPoint::Geometry,
                     "varying vec3 hookWorld;\n#pragma body\nhookWorld = (pv_modelTransform * _geometry.position).xyz;\n");
    m->setShaderHook(ShaderEntryPoint::Fragment,
                     "struct Cut { vec4 edges[2]; };\n#pragma arguments\nCut cut;\n#pragma transparent\n#pragma body\n"
                     "if (hookWorld.x > cut.edges[1].x) _output.color = vec4(0.0);\n");
    m->setShaderArgument("cut", std::vector<glm::vec4>{glm::vec4(0), glm::vec4(0.0f)});
    img = rig.render(32);
    EXPECT_EQ(pixel(*img, 8, 16).a, 255);
    EXPECT_EQ(pixel(*img, 24, 16).a, 0);

    // Geometry hooks on the geometry itself move the vertices.
    m->clearShaderHooks();
    g->setShaderHook(ShaderEntryPoint::Geometry, "_geometry.position.x += 100.0;");
    img = rig.render(32);
    EXPECT_EQ(pixel(*img, 16, 16).a, 0);
    g->clearShaderHooks();
    (void)node;
}
