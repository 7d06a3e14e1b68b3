// The model loader's scaling, wrapping and wrapper collapsing over small scenes, and the legacy
// orientation and lid markers.
#include "scene/assembly/CustomModelLoader.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/scenegraph/Constraint.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"

namespace pivora {
namespace {

std::shared_ptr<Node> box(double height, const std::string& name = "mesh") {
    return Node::make(BoxGeometry::make(0.1, height, 0.01, 0), name);
}

std::shared_ptr<Scene> targetScene() {
    auto scene = Scene::make();
    scene->rootNode()->addChildNode(Node::make("Devices"));
    return scene;
}

std::shared_ptr<Node> installedChild(const Scene& target, size_t index = 0) {
    return target.rootNode()->childNode("Devices", true)->childNodes().at(index);
}

TEST(CustomModelLoader, ScalesWrapsAndKeepsPreparedModels) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Node>()> model;
        const char* installedName;  // the node put into "Devices"
        float modelScale;           // scale of the clone of the model node
    };
    const std::vector<Case> cases{
        {"a single-mesh model 0.15 high is scaled by 100 and not wrapped",
         [] {
             auto model = Node::make("Phone");
             model->addChildNode(box(0.15));
             return model;
         },
         "Phone", 100},
        {"a model 3 high with two parts keeps its scale inside a new wrapper",
         [] {
             auto model = Node::make("Screen");
             model->addChildNode(box(3, "a"));
             model->addChildNode(box(3, "b"));
             return model;
         },
         "Custom reference", 1},
        {"a model already named \"Custom reference\" is neither scaled nor wrapped",
         [] {
             auto model = Node::make("Custom reference");
             model->addChildNode(box(0.1, "a"));
             model->addChildNode(box(0.1, "b"));
             return model;
         },
         "Custom reference", 1},
        {"a model with a label attachment is installed unchanged",
         [] {
             auto model = Node::make("Tablet");
             model->addChildNode(box(0.2));
             model->addChildNode(Node::make("Device Labels Attachment 42"));
             return model;
         },
         "Tablet", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto modelScene = Scene::make();
        modelScene->rootNode()->addChildNode(c.model());
        auto target = targetScene();
        ASSERT_EQ(CustomModelLoader::installModel(*modelScene, target, {}), target);
        auto installed = installedChild(*target);
        EXPECT_EQ(installed->name(), c.installedName);
        auto model = installed->name() == "Custom reference" && installed->childNodes().size() == 1
                         ? installed->childNodes().front()
                         : installed;
        EXPECT_FLOAT_EQ(model->scale().x, c.modelScale);
        EXPECT_FLOAT_EQ(model->scale().z, c.modelScale);
    }
}

TEST(CustomModelLoader, TargetWithoutDevicesIsLeftAlone) {
    auto modelScene = Scene::make();
    auto model = Node::make("Phone");
    model->addChildNode(box(0.15));
    modelScene->rootNode()->addChildNode(model);
    auto target = Scene::make();
    EXPECT_EQ(CustomModelLoader::installModel(*modelScene, target, {}), nullptr);
    EXPECT_TRUE(target->rootNode()->childNodes().empty());
}

// Three nested plain wrappers around a mesh, each moved.
std::shared_ptr<Node> nestedWrappers(std::shared_ptr<Node>* mesh, std::shared_ptr<Node>* attachment = nullptr,
                                     std::shared_ptr<Node>* emptyAttachment = nullptr) {
    auto top = Node::make("Custom reference");
    auto middle = Node::make("Custom reference");
    auto inner = Node::make("Custom reference");
    top->setPosition({1, 0, 0});
    middle->setPosition({0, 2, 0});
    inner->setPosition({0, 0, 3});
    inner->setScale(glm::vec3(2));
    top->addChildNode(middle);
    middle->addChildNode(inner);
    *mesh = box(0.5);
    (*mesh)->setPosition({0.5, 0, 0});
    inner->addChildNode(*mesh);
    if (attachment) {
        *attachment = Node::make("Device Labels Attachment A");
        (*attachment)->addChildNode(Node::make("Labels"));
        (*attachment)->setPosition({0, 1, 0});
        middle->addChildNode(*attachment);
    }
    if (emptyAttachment) {
        *emptyAttachment = Node::make("Device Labels Attachment B");
        inner->addChildNode(*emptyAttachment);
    }
    return top;
}

TEST(CustomModelLoader, NestedPlainWrappersCollapseIntoTheTop) {
    std::shared_ptr<Node> mesh, attachment, emptyAttachment;
    auto top = nestedWrappers(&mesh, &attachment, &emptyAttachment);
    const glm::vec3 meshWorld = mesh->worldPosition();
    const glm::vec3 attachmentWorld = attachment->worldPosition();
    const glm::mat4 innerWorld = mesh->parent()->worldTransform();
    CustomModelLoader::collapseWrapperChain(top);
    ASSERT_EQ(top->childNodes().size(), 2u);
    EXPECT_EQ(top->childNodes()[0], mesh);
    EXPECT_EQ(top->childNodes()[1], attachment);
    EXPECT_EQ(emptyAttachment->parent(), nullptr);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(top->transform()[col][row], innerWorld[col][row], 1e-5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mesh->worldPosition()[i], meshWorld[i], 1e-5);
        EXPECT_NEAR(attachment->worldPosition()[i], attachmentWorld[i], 1e-5);
    }
}

TEST(CustomModelLoader, AWrapperThatIsNotPlainEndsTheChain) {
    struct Case {
        const char* what;
        std::function<void(Node&)> spoil;
    };
    const std::vector<Case> cases{
        {"pivot", [](Node& n) { n.setPivot(glm::translate(glm::mat4(1), glm::vec3(0, 1, 0))); }},
        {"opacity", [](Node& n) { n.setOpacity(0.5); }},
        {"hidden", [](Node& n) { n.setHidden(true); }},
        {"constraint", [](Node& n) { n.setConstraints({std::make_shared<BillboardConstraint>()}); }},
        {"name", [](Node& n) { n.setName("Wrapper"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Node> mesh;
        auto top = nestedWrappers(&mesh);
        auto middle = top->childNodes().front();
        c.spoil(*middle);
        CustomModelLoader::collapseWrapperChain(top);
        ASSERT_EQ(top->childNodes().size(), 1u);
        EXPECT_EQ(top->childNodes().front(), middle);
        EXPECT_EQ(mesh->parent()->parent(), middle);
    }
}

TEST(CustomModelLoader, KeptIndicesKeepTheirWrapperChain) {
    auto modelScene = Scene::make();
    std::shared_ptr<Node> meshA, meshB;
    modelScene->rootNode()->addChildNode(nestedWrappers(&meshA));
    modelScene->rootNode()->addChildNode(nestedWrappers(&meshB));
    auto target = targetScene();
    CustomModelLoader::installModel(*modelScene, target, {1});
    // The clones: the first collapsed (mesh directly under the top), the second kept whole.
    EXPECT_EQ(installedChild(*target, 0)->childNodes().front()->name(), "mesh");
    EXPECT_EQ(installedChild(*target, 1)->childNodes().front()->name(), "Custom reference");
}

TEST(CustomModelLoader, LegacyOrientationMarkers) {
    struct Case {
        std::vector<std::string> children;
        std::optional<std::vector<Orientation>> supported;
    };
    using O = Orientation;
    const std::vector<Case> cases{
        {{"orientation_portrait_landscape"}, std::vector{O::landscape, O::portrait}},
        {{"Orientation-Landscape-Portrait"}, std::vector{O::landscape, O::portrait}},
        {{"orientationPortrait"}, std::vector{O::portrait}},
        {{"orientation"}, std::nullopt},
        {{"portrait"}, std::nullopt},
        {{"orientationPortrait", "orientationLandscape", "other"}, std::vector{O::landscape}},
    };
    for (const auto& c : cases) {
        auto root = Node::make("model");
        auto config = Node::make("Config");
        root->addChildNode(config);
        for (const auto& name : c.children) config->addChildNode(Node::make(name));
        ASSERT_EQ(CustomModelLoader::configNode(root), config);
        const auto result = CustomModelLoader::orientationConfig(*config);
        ASSERT_EQ(result.has_value(), c.supported.has_value()) << c.children.front();
        if (!result) continue;
        EXPECT_EQ(result->supported, *c.supported);
        EXPECT_EQ(result->defaultOrientation, c.supported->front());
    }
    auto lower = Node::make("config");
    EXPECT_EQ(CustomModelLoader::configNode(lower), lower);
    EXPECT_EQ(CustomModelLoader::configNode(Node::make("model")), nullptr);
}

TEST(CustomModelLoader, LegacyLidMarkersNeedAllThree) {
    auto root = Node::make("laptop");
    auto inner = Node::make("body");
    root->addChildNode(inner);
    for (auto [name, angle] : {std::pair{"lid_min", -0.2f}, std::pair{"lid_max", 1.9f}}) {
        auto marker = Node::make(name);
        marker->setEulerAngles({angle, 0, 0});
        inner->addChildNode(marker);
    }
    EXPECT_FALSE(CustomModelLoader::lidSettings(*root));
    auto def = Node::make("lid_default");
    def->setEulerAngles({1.2f, 0.3f, 0});
    inner->addChildNode(def);
    const auto lid = CustomModelLoader::lidSettings(*root);
    ASSERT_TRUE(lid);
    EXPECT_FLOAT_EQ(float(*lid->defaultRotation), 1.2f);
    EXPECT_FLOAT_EQ(float(*lid->maxRotation), 1.9f);
    EXPECT_FLOAT_EQ(float(*lid->minRotation), -0.2f);
    EXPECT_FALSE(lid->joints);
    EXPECT_FALSE(lid->controlName);
}

}  // namespace
}  // namespace pivora
