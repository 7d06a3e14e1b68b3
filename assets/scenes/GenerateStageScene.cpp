// Writes the stage scene that documents are assembled on ("Custom Model.glb"): an empty "Devices"
// group that receives the device models and a "Shadows" group with the soft baked shadow plane under
// the devices. Usage: pivora_stage_scene_generator <output folder>.
#include <cstdio>
#include <filesystem>
#include <glm/gtc/constants.hpp>

#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"

using namespace pivora;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    auto scene = Scene::make();
    scene->rootNode()->addChildNode(Node::make("Devices"));
    auto shadows = Node::make("Shadows");
    auto plane = PlaneGeometry::make(0.6, 0.6);
    auto material = Material::make();
    material->setName("long_and_smooth_shadow");
    material->diffuse()->setContents(Color::srgb(0, 0, 0, 0.25));
    plane->setMaterials({material});
    auto shadow = Node::make(plane, "long_and_smooth_shadow");
    shadow->setEulerAngles({-glm::half_pi<float>(), 0, 0});
    shadows->addChildNode(shadow);
    scene->rootNode()->addChildNode(shadows);
    const auto out = std::filesystem::path(argv[1]) / "Custom Model.glb";
    writeScene(*scene, out.string());
    return 0;
}
