#include "scene/lighting/RealShadowController.h"

#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Constraint.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace pivora {

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr float kFloatMax = 3.4028235e38f;

// The world position of each vertex, for the fade.
const char* const kFadeGeometryHook =
    "varying vec3 shadowFadeWorldPosition;\n"
    "#pragma body\n"
    "shadowFadeWorldPosition = (pv_modelTransform * _geometry.position).xyz;\n";

// Full strength over each device's footprint, falling off smoothly within the fade distance of
// the nearest one.
const char* const kFadeFragmentHook =
    "struct ShadowFadeRectangles { vec4 rects[64]; };\n"
    "#pragma arguments\n"
    "ShadowFadeRectangles shadowFadeRectangles;\n"
    "int shadowFadeCount;\n"
    "float shadowFadeDistance;\n"
    "int shadowFadeFloor;\n"
    "#pragma transparent\n"
    "#pragma body\n"
    "vec2 point = shadowFadeFloor == 0 ? shadowFadeWorldPosition.xy : shadowFadeWorldPosition.xz;\n"
    "float distance = shadowFadeDistance;\n"
    "for (int i = 0; i < shadowFadeCount; ++i) {\n"
    "    vec4 rect = shadowFadeRectangles.rects[i];\n"
    "    vec2 outside = max(max(rect.xy - point, point - rect.zw), vec2(0.0));\n"
    "    distance = min(distance, length(outside));\n"
    "}\n"
    "float fade = 1.0 - smoothstep(0.0, max(shadowFadeDistance, 0.0001), distance);\n"
    "_output.color *= fade;\n";

bool neverCastsByName(const std::string& name) {
    return name == "Shadows" || name == "fauxShadowPlane" || name == "pivoraTag" || name == "Labels" ||
           name.rfind("sceneLabel", 0) == 0 || name.rfind("Device Labels Attachment ", 0) == 0;
}

std::array<glm::vec3, 8> corners(const glm::vec3& lo, const glm::vec3& hi) {
    return {glm::vec3{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
            {lo.x, lo.y, hi.z},          {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::shared_ptr<RealShadowController> RealShadowController::make(const std::shared_ptr<Scene>& scene) {
    return std::make_shared<RealShadowController>(scene);
}

RealShadowController::RealShadowController(const std::shared_ptr<Scene>& scene) : m_scene(scene) {
    auto material = Material::make();
    material->setLightingModel(LightingModel::ShadowOnly);
    material->setDoubleSided(false);
    material->setWritesToDepthBuffer(false);
    auto plane = PlaneGeometry::make(200, 200);
    plane->setFirstMaterial(material);
    m_receiverNode = Node::make(plane, "Custom Shadow Receiver");
    m_receiverNode->setRenderingOrder(-1);
    m_receiverNode->setCategoryBitMask(receiverCategory);
    m_receiverNode->setCastsShadow(false);
    m_receiverNode->setHidden(true);

    auto light = Light::make(Light::Type::Directional);
    light->intensity = 0;
    light->castsShadow = false;
    light->shadowMode = Light::ShadowMode::Forward;
    light->shadowMapSize = 2048;
    light->shadowSampleCount = 32;
    light->shadowBias = 0.1;
    light->orthographicScale = 60;
    light->categoryBitMask = lightCategory;
    m_lightNode = Node::make("Custom Shadow Light");
    m_lightNode->setLight(light);
    if (scene) {
        scene->rootNode()->addChildNode(m_receiverNode);
        scene->rootNode()->addChildNode(m_lightNode);
    }
}

RealShadowController::~RealShadowController() {
    restoreExcludedCasters();
    m_receiverNode->setConstraints({});
    m_receiverNode->removeFromParentNode();
    m_lightNode->removeFromParentNode();
}

void RealShadowController::activate() {
    m_receiverNode->setHidden(false);
    m_lightNode->light()->castsShadow = true;
}

void RealShadowController::deactivate() {
    m_receiverNode->setHidden(true);
    m_lightNode->light()->castsShadow = false;
}

void RealShadowController::excludeNonCasters(const Scene& scene, const std::vector<std::shared_ptr<Device>>& devices) {
    restoreExcludedCasters();
    std::set<const Node*> deviceShadows;
    for (const auto& device : devices) {
        if (!device) continue;
        const auto& model = device->deviceModel();
        if (model && model->nodes && model->nodes->shadow) {
            deviceShadows.insert(model->nodes->shadow.get());
        } else if (device->deviceNode()) {
            if (auto shadows = device->deviceNode()->childNode("Shadows", true)) deviceShadows.insert(shadows.get());
        }
    }
    std::function<void(const std::shared_ptr<Node>&, bool)> walk = [&](const std::shared_ptr<Node>& node, bool inside) {
        const bool excluded = inside || deviceShadows.count(node.get()) || neverCastsByName(node->name()) ||
                              node->categoryBitMask() == nonCasterCategory;
        if (excluded && node->castsShadow()) {
            m_excludedCasters[node.get()] = node;
            node->setCastsShadow(false);
        }
        for (const auto& child : node->childNodes()) walk(child, excluded);
    };
    walk(scene.rootNode(), false);
}

void RealShadowController::restoreExcludedCasters() {
    for (const auto& [identity, weak] : m_excludedCasters)
        if (auto node = weak.lock()) node->setCastsShadow(true);
    m_excludedCasters.clear();
}

void RealShadowController::apply(const RealShadowSettings& settings, double rearZ, double bottomY) {
    const bool floor = settings.placement == RealShadowSettings::Placement::bottom;
    if (floor) {
        m_receiverNode->setEulerAngles({-float(M_PI) / 2, 0, 0});
        m_receiverNode->setPosition({0, float(bottomY + settings.bottomPlaneYOffset), 0});
        m_lightNode->setEulerAngles({(float(settings.verticalAngle) - 90.0f) * kDegrees, 0, float(settings.horizontalAngle) * kDegrees});
    } else {
        m_receiverNode->setEulerAngles({0, 0, 0});
        m_receiverNode->setPosition({0, 0, float(rearZ + settings.rearPlaneZOffset)});
        m_lightNode->setEulerAngles({float(settings.verticalAngle) * kDegrees, float(settings.horizontalAngle) * kDegrees, 0});
    }
    updateFade(settings, false);
    if (settings.fadeDistance > 0) {
        std::weak_ptr<RealShadowController> weak = weak_from_this();
        const RealShadowSettings captured = settings;
        m_receiverNode->setConstraints({TransformConstraint::make(true, [weak, captured](const Node&, const glm::mat4& transform) {
            if (auto controller = weak.lock()) controller->updateFade(captured, true);
            return transform;
        })});
    } else {
        m_receiverNode->setConstraints({});
    }
    auto& light = *m_lightNode->light();
    light.shadowRadius = settings.softness >= 0 ? settings.softness : 0;
    light.shadowColor = Color::srgb(0, 0, 0, std::clamp(settings.opacity, 0.0, 1.0));
}

void RealShadowController::removeFade() {
    const auto material = m_receiverNode->geometry()->firstMaterial();
    if (material) material->clearShaderHooks();
    m_lightNode->light()->shadowSampleCount = 32;
}

void RealShadowController::updateFade(const RealShadowSettings& settings, bool usePresentation) {
    const auto material = m_receiverNode->geometry() ? m_receiverNode->geometry()->firstMaterial() : nullptr;
    if (!material) return;
    const auto scene = m_scene.lock();
    if (settings.fadeDistance <= 0 || !scene) return removeFade();
    const bool floor = settings.placement == RealShadowSettings::Placement::bottom;
    const auto devices = scene->rootNode()->childNode("Devices", true);
    // Keyed by the device root (the child of "Devices") in first-seen order.
    std::vector<std::pair<const Node*, glm::vec4>> rectangles;
    for (const auto& mesh : casterMeshes(*scene)) {
        glm::vec2 lo{kFloatMax, kFloatMax}, hi{-kFloatMax, -kFloatMax};
        const glm::mat4 world = usePresentation ? mesh.node->cachedPresentationWorldTransform() : mesh.node->worldTransform();
        for (const auto& corner : corners(mesh.minimum, mesh.maximum)) {
            const glm::vec4 w = world * glm::vec4(corner, 1);
            const float u = w.x, v = floor ? w.z : w.y;
            if (!std::isfinite(u) || !std::isfinite(v)) continue;
            lo = glm::min(lo, glm::vec2(u, v));
            hi = glm::max(hi, glm::vec2(u, v));
        }
        if (!(lo.x <= hi.x && lo.y <= hi.y)) continue;
        const Node* key = mesh.node.get();
        for (auto parent = mesh.node->parent(); parent; parent = parent->parent()) {
            if (parent == devices) break;
            key = parent.get();
        }
        auto found = std::find_if(rectangles.begin(), rectangles.end(), [&](const auto& entry) { return entry.first == key; });
        if (found == rectangles.end()) {
            rectangles.push_back({key, glm::vec4(lo, hi)});
        } else {
            found->second = glm::vec4(glm::min(glm::vec2(found->second), lo),
                                      glm::max(glm::vec2(found->second.z, found->second.w), hi));
        }
    }
    if (rectangles.empty() || int(rectangles.size()) > maximumFadeRectangles) return removeFade();
    std::vector<glm::vec4> packed(maximumFadeRectangles, glm::vec4(0));
    for (std::size_t i = 0; i < rectangles.size(); ++i) packed[i] = rectangles[i].second;
    material->setShaderArgument("shadowFadeRectangles", packed);
    material->setShaderArgument("shadowFadeCount", int(rectangles.size()));
    material->setShaderArgument("shadowFadeDistance", float(settings.fadeDistance));
    material->setShaderArgument("shadowFadeFloor", floor ? 1 : 0);
    if (material->shaderHooks().empty()) {
        material->setShaderHook(ShaderEntryPoint::Geometry, std::string(kFadeGeometryHook));
        material->setShaderHook(ShaderEntryPoint::Fragment, std::string(kFadeFragmentHook));
    }
    auto& light = *m_lightNode->light();
    if (light.shadowSampleCount != 128) light.shadowSampleCount = 128;
}

std::vector<RealShadowController::CasterMesh> RealShadowController::casterMeshes(const Scene& scene) {
    std::vector<CasterMesh> meshes;
    const auto devices = scene.rootNode()->childNode("Devices", true);
    if (!devices) return meshes;
    std::function<void(const std::shared_ptr<Node>&)> walk = [&](const std::shared_ptr<Node>& node) {
        if (node->isHidden()) return;
        const auto& geometry = node->geometry();
        if (geometry && !dynamic_cast<const FloorGeometry*>(geometry.get()) && node->castsShadow()) {
            const auto box = geometry->boundingBox();
            if (finite(box.min) && finite(box.max)) meshes.push_back({node, box.min, box.max});
        }
        for (const auto& child : node->childNodes()) walk(child);
    };
    for (const auto& child : devices->childNodes()) walk(child);
    return meshes;
}

std::optional<ShadowPlaneAnchors> RealShadowController::computePlaneAnchors(const std::vector<CasterMesh>& meshes) {
    constexpr double largest = std::numeric_limits<double>::max();
    double lowestY = largest, lowestZ = largest;
    for (const auto& mesh : meshes)
        for (const auto& corner : corners(mesh.minimum, mesh.maximum)) {
            const glm::vec3 world = mesh.node->convertPositionTo(corner, nullptr);
            if (std::isfinite(world.y)) lowestY = std::min(lowestY, double(world.y));
            if (std::isfinite(world.z)) lowestZ = std::min(lowestZ, double(world.z));
        }
    if (lowestY == largest || lowestZ == largest) return std::nullopt;
    return ShadowPlaneAnchors{lowestZ - 0.05, lowestY - 0.05};
}

std::shared_ptr<Node> RealShadowController::visibleCustomShadowReceiver(const Scene* scene) {
    if (!scene) return nullptr;
    auto node = scene->rootNode()->childNode("Custom Shadow Receiver", true);
    if (!node || node->categoryBitMask() != receiverCategory || !dynamic_cast<const PlaneGeometry*>(node->geometry().get()))
        return nullptr;
    for (auto n = node; n; n = n->parent())
        if (n->isHidden()) return nullptr;
    return node;
}

const std::array<std::string, 4>& RealShadowController::shadowFadeUniformNames() {
    static const std::array<std::string, 4> names{"shadowFadeRectangles", "shadowFadeCount", "shadowFadeDistance",
                                                  "shadowFadeFloor"};
    return names;
}

}  // namespace pivora
