// Shared pieces of the lighting tests: one headless renderer, a grey sphere in front of a camera,
// and the brightness of the sphere's sides in a rendered picture.
#pragma once

#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"

#include <glm/vec3.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace pivora::test {

inline OffscreenRenderer& lightingRenderer() {
    static OffscreenRenderer* renderer = [] {
        RendererSettings s;
        s.defaultShadowMapSize = 512;
        s.maxShadowMapSize = 512;
        s.defaultShadowSampleCount = 8;
        s.maxShadowSampleCount = 8;
        s.environmentWidth = 64;
        s.environmentSampleCount = 16;
        return new OffscreenRenderer(s);
    }();
    renderer->makeCurrent();
    return *renderer;
}

inline std::shared_ptr<Node> addCamera(Scene& scene, glm::vec3 eye, glm::vec3 target, double fieldOfView = 40) {
    auto node = Node::make("camera");
    node->setCamera(Camera::make());
    node->camera()->zNear = 0.05;
    node->camera()->fieldOfView = fieldOfView;
    node->setPosition(eye);
    node->look(target);
    scene.rootNode()->addChildNode(node);
    return node;
}

inline std::shared_ptr<Material> greyMaterial(double grey = 0.5) {
    auto m = Material::make();
    m->setLightingModel(LightingModel::PhysicallyBased);
    m->diffuse()->setContents(Color::srgb(grey, grey, grey));
    m->roughness()->setContents(1.0);
    m->metalness()->setContents(0.0);
    return m;
}

// Mean sRGB values (0...255) of the sphere's disc and of eight sectors around its centre, in a
// picture of a unit sphere at the origin seen from (0, 0, 3.2) with a 40° field of view.
struct SphereLook {
    glm::vec3 mean{0};
    std::array<glm::vec3, 8> sectors{};  // sector 0 points right, counting clockwise (2: down)

    static float luma(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }
    float meanBrightness() const { return luma(mean); }
    float litSide() const {
        float best = 0;
        for (const auto& s : sectors) best = std::max(best, luma(s));
        return best;
    }
    float shadowSide() const {
        float worst = 1e9f;
        for (const auto& s : sectors) worst = std::min(worst, luma(s));
        return worst;
    }
    glm::vec3 sector(int i) const { return sectors[std::size_t(i)]; }
};

inline SphereLook measureSphere(const ImageData& image) {
    SphereLook look;
    const int size = image.width;
    const float c = (size - 1) * 0.5f;
    // The sphere's radius on screen: asin(1 / 3.2) against half the 40° field.
    const float radius = std::tan(std::asin(1.0f / 3.2f)) / std::tan(20.0f * float(M_PI) / 180.0f) * size * 0.5f;
    std::array<int, 8> counts{};
    int total = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = x - c, dy = y - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r > radius * 0.92f) continue;
            const std::size_t i = (std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4;
            const glm::vec3 p{image.bytes[i], image.bytes[i + 1], image.bytes[i + 2]};
            look.mean += p;
            ++total;
            if (r < radius * 0.45f) continue;
            float angle = std::atan2(dy, dx);
            if (angle < 0) angle += 2 * float(M_PI);
            const int s = int(angle / (2 * float(M_PI)) * 8 + 0.5f) % 8;
            look.sectors[std::size_t(s)] += p;
            ++counts[std::size_t(s)];
        }
    if (total) look.mean /= float(total);
    for (std::size_t s = 0; s < 8; ++s)
        if (counts[s]) look.sectors[s] /= float(counts[s]);
    return look;
}

struct SphereScene {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> camera = addCamera(*scene, {0, 0, 3.2f}, {0, 0, 0});
    std::shared_ptr<Node> sphere;

    SphereScene() {
        auto geometry = SphereGeometry::make(1);
        geometry->setFirstMaterial(greyMaterial());
        sphere = Node::make(geometry, "sphere");
        scene->rootNode()->addChildNode(sphere);
    }

    std::shared_ptr<const ImageData> render(int size = 64) {
        return lightingRenderer().snapshot(scene, camera, 0, size, size);
    }
};

}  // namespace pivora::test
