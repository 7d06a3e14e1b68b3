// Shared helpers of the renderer tests: one headless renderer for the whole test program (contexts
// are cheap, but compiling the programs on a software rasteriser is not), small scenes, and pixel
// reading with straight-alpha RGBA8 images.
#pragma once

#include "platform/gpu/OffscreenRenderer.h"
#include "platform/gpu/Renderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"

#include <glm/vec4.hpp>

#include <memory>

namespace pivora::test {

inline OffscreenRenderer& sharedRenderer() {
    static OffscreenRenderer* renderer = [] {
        RendererSettings s;
        s.defaultShadowMapSize = 256;
        s.defaultShadowSampleCount = 8;
        s.environmentWidth = 32;
        s.environmentSampleCount = 8;
        s.maxDepthOfFieldSamples = 24;
        return new OffscreenRenderer(s);
    }();
    renderer->makeCurrent();
    return *renderer;
}

struct Rig {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> cameraNode = Node::make("camera");

    explicit Rig(glm::vec3 eye = {0, 0, 5}, glm::vec3 target = {0, 0, 0}) {
        cameraNode->setCamera(Camera::make());
        cameraNode->camera()->zNear = 0.1;
        cameraNode->camera()->fieldOfView = 40;
        cameraNode->setPosition(eye);
        cameraNode->look(target);
        scene->rootNode()->addChildNode(cameraNode);
    }

    std::shared_ptr<Node> add(std::shared_ptr<Geometry> g, glm::vec3 position = {0, 0, 0}) {
        auto n = Node::make(std::move(g));
        n->setPosition(position);
        scene->rootNode()->addChildNode(n);
        return n;
    }

    std::shared_ptr<Node> addLight(Light::Type type, glm::vec3 position, glm::vec3 target, double intensity = 1000) {
        auto n = Node::make("light");
        auto l = Light::make(type);
        l->intensity = intensity;
        n->setLight(l);
        n->setPosition(position);
        if (position != target) n->look(target, std::abs(glm::normalize(target - position).y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0));
        scene->rootNode()->addChildNode(n);
        return n;
    }

    std::shared_ptr<const ImageData> render(int size = 64, int samples = 1, double time = 0,
                                            PixelFormat format = PixelFormat::RGBA8) {
        return sharedRenderer().snapshot(scene, cameraNode, time, size, size, samples, format);
    }
};

inline std::shared_ptr<Material> material(LightingModel model, Color diffuse) {
    auto m = Material::make();
    m->setLightingModel(model);
    m->diffuse()->setContents(diffuse);
    return m;
}

inline std::shared_ptr<Geometry> withMaterial(std::shared_ptr<Geometry> g, std::shared_ptr<Material> m) {
    g->setFirstMaterial(std::move(m));
    return g;
}

// RGBA 0...255 of an RGBA8 image, rows from the top.
inline glm::vec4 pixel(const ImageData& image, int x, int y) {
    const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {image.bytes[i], image.bytes[i + 1], image.bytes[i + 2], image.bytes[i + 3]};
}

inline float luminance(const glm::vec4& p) { return 0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b; }

}  // namespace pivora::test
