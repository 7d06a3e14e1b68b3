// A grid of built-in device designs (phones, tablets and laptops) under the export scene's lights,
// framed by one camera: the scene the render benchmarks measure.
#pragma once

#include "BenchLights.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"

#include <cmath>

namespace pivora {

struct GridScene {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera;
};

inline GridScene gridScene(int devices) {
    GridScene out;
    out.scene->background()->setContents(Color::srgb(0.92, 0.93, 0.95));
    const char* names[] = {"phone", "tablet", "laptop"};
    std::shared_ptr<Node> designs[3];
    for (int k = 0; k < 3; ++k) {
        auto built = generateBuiltInDeviceScene(names[k]);
        designs[k] = Node::make(names[k]);
        for (const auto& child : built.scene->rootNode()->childNodes()) designs[k]->addChildNode(child->clone());
    }
    const int columns = int(std::ceil(std::sqrt(double(devices))));
    for (int i = 0; i < devices; ++i) {
        auto device = designs[i % 3]->clone();
        device->setPosition({float(i % columns) * 0.5f, float(i / columns) * 0.5f, 0});
        out.scene->rootNode()->addChildNode(device);
    }
    const float middle = (columns - 1) * 0.25f;
    out.camera = Node::make("camera");
    out.camera->setCamera(Camera::make());
    out.camera->camera()->fieldOfView = 40;
    out.camera->camera()->zNear = 0.01;
    out.camera->camera()->zFar = 1000;
    out.camera->setPosition({middle, middle, 0.9f + columns * 0.7f});
    out.camera->look({middle, middle, 0});
    out.scene->rootNode()->addChildNode(out.camera);
    addKeyAndFillLights(*out.scene->rootNode());
    out.scene->updateAtTime(0, out.camera.get());
    return out;
}

}  // namespace pivora
