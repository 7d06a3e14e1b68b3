#include "canvas/operations/SceneContextTarget.h"

#include "export/NeighbourHelpers.h"
#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

constexpr unsigned kShadowReceiverCategory = 8;

bool endsWithShadow(const std::string& name) {
    const std::string lower = QString::fromStdString(name).toLower().toStdString();
    return lower.size() >= 7 && lower.compare(lower.size() - 7, 7, "_shadow") == 0;
}

std::shared_ptr<Node> modelShadowNode(const Device& device) {
    const auto& model = device.deviceModel();
    return model && model->nodes ? model->nodes->shadow : nullptr;
}

bool isShadowMarker(const std::shared_ptr<Node>& node, const std::vector<std::shared_ptr<Device>>& devices) {
    for (auto current = node; current; current = current->parent()) {
        for (const auto& device : devices)
            if (auto shadow = modelShadowNode(*device); shadow && shadow == current) return true;
        if (current->categoryBitMask() & kShadowReceiverCategory) return true;
        const auto& name = current->name();
        if (name == "Shadows" || name == "fauxShadowPlane" || endsWithShadow(name)) return true;
    }
    return false;
}

// The device whose device node or transform node is the node or its closest such ancestor.
std::shared_ptr<Device> owningDevice(const std::shared_ptr<Node>& node, const std::vector<std::shared_ptr<Device>>& devices) {
    for (auto current = node; current; current = current->parent()) {
        for (const auto& device : devices) {
            const auto& deviceNode = device->deviceNode();
            if (!deviceNode) continue;
            if (deviceNode == current || deviceNode->parent() == current) return device;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Uuid> overlayUnitIDForNode(const std::shared_ptr<Node>& node) {
    static const std::string prefix = "Overlay3D:";
    for (auto current = node; current; current = current->parent())
        if (current->name().rfind(prefix, 0) == 0) return Uuid::fromString(current->name().substr(prefix.size()));
    return std::nullopt;
}

double bitmapAlpha(const ImageData& image, double u, double v) {
    if (!std::isfinite(u) || !std::isfinite(v) || image.width <= 0 || image.height <= 0) return 0;
    const int x = std::clamp(static_cast<int>(u * image.width), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>(image.height * (1 - v)), 0, image.height - 1);
    const std::size_t index = (std::size_t(y) * image.width + x) * 4 + 3;
    if (image.format == ImageData::Format::RGBA8)
        return index < image.bytes.size() ? image.bytes[index] / 255.0 : 0;
    return index < image.floats.size() ? image.floats[index] : 0;
}

bool isHitVisible(const HitTestResult& hit) {
    const auto& geometry = hit.node->geometry();
    if (!geometry || geometry->materials().empty()) return false;
    double opacity = 1;
    for (auto current = hit.node; current; current = current->parent()) {
        if (current->isHidden()) return false;
        opacity *= current->opacity();
    }
    if (opacity <= 0.01) return false;
    const auto& materials = geometry->materials();
    const auto& material = materials[hit.geometryIndex % materials.size()];
    if (material->transparency() <= 0.01) return false;
    const auto& diffuse = material->diffuse();
    const auto contents = diffuse->contents();
    if (std::holds_alternative<std::monostate>(contents)) return false;
    if (const auto* color = std::get_if<Color>(&contents)) return color->alpha > 0.01;
    if (const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&contents)) {
        if (!*image) return true;
        const glm::vec4 point = diffuse->contentsTransform() *
                                glm::vec4(hit.textureCoordinates.x, hit.textureCoordinates.y, 0, 1);
        return bitmapAlpha(**image, point.x, point.y) > 0.01;
    }
    return true;
}

std::shared_ptr<Device> findCustomShadowCaster(const Scene& scene, const std::vector<std::shared_ptr<Device>>& devices,
                                               const glm::vec3& worldPoint) {
    auto lightNode = scene.rootNode()->childNode("Custom Shadow Light", true);
    if (!lightNode || !lightNode->light() || !lightNode->light()->castsShadow) return nullptr;
    if (lightNode->light()->shadowColor.alpha <= 0.01) return nullptr;
    const glm::vec3 front = lightNode->worldFront();
    HitTestOptions options;
    options.searchMode = HitTestOptions::SearchMode::All;
    options.ignoreHiddenNodes = true;
    options.categoryBitMask = ~(2u | kShadowReceiverCategory);
    const auto hits = hitTestWithSegment(scene.rootNode(), worldPoint - 0.001f * front, worldPoint - 1000.0f * front,
                                         options);
    for (const auto& hit : hits) {
        if (!hit.node->castsShadow() || isShadowMarker(hit.node, devices)) continue;
        if (auto device = owningDevice(hit.node, devices)) return device;
    }
    return nullptr;
}

SceneContextTarget resolveSceneContextTarget(const std::vector<HitTestResult>& hits,
                                             const std::vector<std::shared_ptr<Device>>& devices,
                                             const std::shared_ptr<Scene>& scene) {
    for (const auto& hit : hits) {
        if (!hit.node || isShadowMarker(hit.node, devices)) continue;
        if (auto overlay = overlayUnitIDForNode(hit.node)) return {SceneContextTarget::Overlay3D{*overlay}};
        if (auto device = owningDevice(hit.node, devices)) {
            const auto found = firstDeviceNodeAmongHits({hit.node});
            if (found && found->device && found->labelName)
                return {SceneContextTarget::Label3D{device, *found->labelName}};
            return {SceneContextTarget::DeviceTarget{device}};
        }
    }
    for (const auto& hit : hits) {
        if (!hit.node || !isShadowMarker(hit.node, devices)) continue;
        if (hit.node->categoryBitMask() & kShadowReceiverCategory) {
            if (!scene) continue;
            if (auto caster = findCustomShadowCaster(*scene, devices, hit.worldCoordinates))
                return {SceneContextTarget::Shadow{caster}};
            continue;
        }
        if (!isHitVisible(hit)) continue;
        for (auto current = hit.node; current; current = current->parent())
            for (const auto& device : devices)
                if (auto shadow = modelShadowNode(*device); shadow && shadow == current)
                    return {SceneContextTarget::Shadow{device}};
        return {SceneContextTarget::Shadow{owningDevice(hit.node, devices)}};
    }
    return {SceneContextTarget::Background{}};
}

}  // namespace pivora
