#include "platform/foundation/Error.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

using namespace pivora;

TEST(SceneArchive, ScenesComeBackWithSharingShapesContentsAndPlayers) {
    auto scene = Scene::make();
    scene->background()->setContents(Color::srgb(0.1, 0.2, 0.3));
    scene->lightingEnvironment()->setIntensity(2.5);

    auto shared = Material::make();
    shared->setName("Body_clayable");
    shared->setLightingModel(LightingModel::PhysicallyBased);
    shared->setWritesToDepthBuffer(false);
    shared->setColorBufferWriteMask(ColorMaskRed | ColorMaskAlpha);
    shared->setShaderHook(ShaderEntryPoint::Surface, std::string("_surface.diffuse.rgb *= tint;"));
    shared->setShaderArgument("tint", glm::vec3(1, 0.5f, 0.25f));
    shared->setShaderArgument("rects", std::vector<glm::vec4>{{1, 2, 3, 4}});
    shared->roughness()->setContents(0.7);
    shared->diffuse()->setContents(ImageData::rgba8(1, 2, {10, 20, 30, 255, 40, 50, 60, 128}, "tiny"));
    glm::mat4 scroll(1);
    scroll[3][1] = 0.5f;
    shared->diffuse()->setContentsTransform(scroll);
    shared->diffuse()->setWrapS(WrapMode::Repeat);

    auto plane = PlaneGeometry::make(2, 3);
    plane->setCornerRadius(0.25);
    plane->setMaterials({shared});
    auto box = BoxGeometry::make(1, 2, 3, 0.1);
    box->setMaterials({shared});

    auto a = Node::make(plane, "Screen");
    a->setPosition({1, 2, 3});
    a->setEulerAngles({0.1f, 4.0f, 0.2f});
    a->setPivot(glm::translate(glm::mat4(1), glm::vec3(0, 1, 0)));
    a->setOpacity(0.5);
    a->setCategoryBitMask(8);
    a->setRenderingOrder(-3);
    a->setCastsShadow(false);
    auto b = Node::make(box, "Main");
    b->setHidden(true);
    auto cam = Node::make("Camera");
    cam->setCamera(Camera::make());
    cam->camera()->focusDistance = 7;
    cam->camera()->wantsDepthOfField = true;
    cam->setLight(Light::make(Light::Type::Spot));
    cam->light()->temperature = 3200;
    cam->light()->castsShadow = true;
    scene->rootNode()->addChildNode(a);
    scene->rootNode()->addChildNode(b);
    b->addChildNode(cam);

    auto anim = std::make_shared<KeyframeAnimation>("position.x");
    anim->values = {0.0, 4.0, 8.0};
    anim->keyTimes = {0, 0.5, 1};
    anim->timingFunctions = {TimingFunction::easeIn(), TimingFunction::jumpCut()};
    anim->duration = 2;
    anim->usesSceneTimeBase = true;
    anim->appliedOnCompletion = true;
    a->addAnimation(anim, "device-1-position-x")->setSpeed(2);

    auto back = unarchiveScene(archiveScene(scene));
    auto screen = back->findNode("Screen");
    auto main = back->findNode("Main");
    auto camera = back->findNode("Camera");
    ASSERT_TRUE(screen && main && camera);
    EXPECT_EQ(camera->parent(), main);
    EXPECT_EQ(screen->position(), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(screen->eulerAngles().y, 4.0f);  // kept as set
    EXPECT_EQ(screen->pivot(), a->pivot());
    EXPECT_EQ(screen->opacity(), 0.5);
    EXPECT_EQ(screen->categoryBitMask(), 8u);
    EXPECT_EQ(screen->renderingOrder(), -3);
    EXPECT_FALSE(screen->castsShadow());
    EXPECT_TRUE(main->isHidden());
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(screen->worldTransform()[c][r], a->worldTransform()[c][r], 1e-5f);

    ASSERT_EQ(screen->geometry()->kind(), Geometry::Kind::Plane);
    EXPECT_EQ(std::static_pointer_cast<PlaneGeometry>(screen->geometry())->cornerRadius(), 0.25);
    EXPECT_EQ(screen->geometry()->vertexCount(), plane->vertexCount());
    EXPECT_EQ(std::static_pointer_cast<BoxGeometry>(main->geometry())->chamferRadius(), 0.1);
    auto m = screen->geometry()->firstMaterial();
    EXPECT_EQ(m, main->geometry()->firstMaterial());  // still one material object
    EXPECT_EQ(m->name(), "Body_clayable");
    EXPECT_FALSE(m->writesToDepthBuffer());
    EXPECT_EQ(m->colorBufferWriteMask(), unsigned(ColorMaskRed | ColorMaskAlpha));
    EXPECT_EQ(m->shaderHook(ShaderEntryPoint::Surface), "_surface.diffuse.rgb *= tint;");
    EXPECT_EQ(std::get<glm::vec3>(*m->shaderArgument("tint")), glm::vec3(1, 0.5f, 0.25f));
    EXPECT_EQ(std::get<std::vector<glm::vec4>>(*m->shaderArgument("rects")).at(0), glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(std::get<double>(m->roughness()->contents()), 0.7);
    const auto img = std::get<std::shared_ptr<const ImageData>>(m->diffuse()->contents());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->height, 2);
    EXPECT_EQ(img->bytes, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 128}));
    EXPECT_EQ(m->diffuse()->contentsTransform(), scroll);
    EXPECT_EQ(m->diffuse()->wrapS(), WrapMode::Repeat);
    EXPECT_EQ(std::get<Color>(back->background()->contents()), Color::srgb(0.1, 0.2, 0.3));
    EXPECT_EQ(back->lightingEnvironment()->intensity(), 2.5);

    EXPECT_EQ(camera->camera()->focusDistance, 7);
    EXPECT_TRUE(camera->camera()->wantsDepthOfField);
    EXPECT_EQ(camera->light()->type, Light::Type::Spot);
    EXPECT_EQ(camera->light()->temperature, 3200);

    auto player = screen->animationPlayer("device-1-position-x");
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->speed(), 2);
    // Same values at the same times as the original; the jump cut of the second half still holds
    // its start value up to the end of the interval.
    for (double t : {0.0, 0.3, 0.5, 0.75, 0.99, 2.0})
        EXPECT_NEAR(std::get<double>(*screen->presentationValue("position.x", t)),
                    std::get<double>(*a->presentationValue("position.x", t)), 1e-9);
    EXPECT_EQ(std::get<double>(*screen->presentationValue("position.x", 0.99)), 4.0);
}

TEST(SceneArchive, SkinnedNodesKeepTheirJointsAndDamageIsReported) {
    auto root = Node::make("root");
    auto joint = Node::make("joint");
    root->addChildNode(joint);
    GeometryElement e;
    e.indices = {0, 1, 2};
    auto g = Geometry::make({GeometrySource::positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})}, {e});
    auto skinned = Node::make(g, "skinned");
    root->addChildNode(skinned);
    auto skinner = Skinner::make();
    skinner->baseGeometry = g;
    skinner->setBones({joint});
    skinner->boneInverseBindTransforms = {glm::mat4(1)};
    skinned->setSkinner(skinner);

    auto back = unarchiveNode(archiveNode(root));
    auto s = back->childNode("skinned", false);
    ASSERT_TRUE(s && s->skinner());
    EXPECT_EQ(s->skinner()->bones().at(0), back->childNode("joint", false));
    EXPECT_EQ(s->skinner()->baseGeometry, s->geometry());

    // A triangle that points past the vertex list cannot come from a sound document.
    GeometryElement bad;
    bad.indices = {0, 1, 7};
    auto broken = Node::make(Geometry::make({GeometrySource::positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})}, {bad}));
    const auto bytes = archiveNode(broken);
    EXPECT_THROW(unarchiveNode(bytes), Error);
    // Bytes that are not an archive at all.
    EXPECT_THROW(unarchiveNode({1, 2, 3, 4}), Error);
    // An archive whose root is not a node.
    EXPECT_THROW(unarchiveNode(archiveScene(Scene::make())), Error);
}

TEST(SceneArchive, APlaneShowingPartOfItsPictureKeepsItsSpanInCopiesAndArchives) {
    auto scene = Scene::make();
    auto plane = PlaneGeometry::make(2, 1);
    plane->setCornerRadius(0.1);
    plane->setTextureSpanU(0.5, 1);
    scene->rootNode()->addChildNode(Node::make(plane, "Right"));
    auto uRange = [](const Geometry& geometry) {
        const auto* uv = geometry.source(GeometrySemantic::Texcoord);
        float lo = 1e9f, hi = -1e9f;
        for (size_t i = 0; uv && i < uv->vertexCount(); ++i) {
            lo = std::min(lo, uv->vec2At(i).x);
            hi = std::max(hi, uv->vec2At(i).x);
        }
        return std::pair{lo, hi};
    };
    EXPECT_EQ(uRange(*plane), (std::pair{0.5f, 1.0f}));
    EXPECT_EQ(uRange(*plane->copy()), (std::pair{0.5f, 1.0f}));
    auto back = unarchiveScene(archiveScene(scene))->findNode("Right");
    ASSERT_TRUE(back);
    EXPECT_EQ(uRange(*back->geometry()), (std::pair{0.5f, 1.0f}));
    // Planes archived before the span existed show their whole picture.
    EXPECT_EQ(uRange(*PlaneGeometry::make(2, 1)), (std::pair{0.0f, 1.0f}));
}
