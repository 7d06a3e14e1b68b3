#include "canvas/gizmo/TransformGizmoProps.h"

#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/contact/SceneSurfaceSnapFace.h"
#include "scene/devices/Device.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace pivora {

namespace {

bool isSkipped(const Node& node) {
    const auto& name = node.name();
    return node.isHidden() || node.opacity() <= 0 || name == "Shadows" || name == "pivoraTag" || name == "Labels" ||
           name.starts_with("sceneLabel") || name.starts_with("Device Labels Attachment");
}

// The prop's drawable node: depth first, a node before its children.
std::shared_ptr<Node> propGeometryNode(const std::shared_ptr<Node>& node, ScenePropKind kind) {
    if (isSkipped(*node)) return nullptr;
    const auto& geometry = node->geometry();
    if (kind == ScenePropKind::box && std::dynamic_pointer_cast<BoxGeometry>(geometry)) return node;
    if (kind == ScenePropKind::floor && std::dynamic_pointer_cast<FloorGeometry>(geometry)) return node;
    for (const auto& child : node->childNodes())
        if (auto found = propGeometryNode(child, kind)) return found;
    return nullptr;
}

glm::vec3 propOrigin(const Node& target) {
    auto parent = target.parent();
    return parent ? glm::vec3(parent->worldTransform() * glm::vec4(target.position(), 1)) : target.position();
}

}  // namespace

std::optional<TransformGizmoPropBounds> transformGizmoPropBounds(const std::vector<std::shared_ptr<Device>>& devices,
                                                                 const std::shared_ptr<Node>& target,
                                                                 const GizmoViewport& viewport, bool modelTransform) {
    if (!target) return std::nullopt;
    std::shared_ptr<Device> device;
    for (const auto& d : devices)
        if (d->deviceNode() && d->deviceNode()->parent() == target) {
            device = d;
            break;
        }
    if (!device || !device->metadata().propKind) return std::nullopt;
    const auto kind = *device->metadata().propKind;
    const auto projection = SnapProjection::make(viewport, glm::dvec3(target->worldPosition()));
    if (!projection) return std::nullopt;
    auto geometryNode = propGeometryNode(device->deviceNode(), kind);
    if (!geometryNode) return std::nullopt;

    const bool animated = needsPresentation(*device->deviceNode());
    const double time = viewport.sceneTime;
    const glm::mat4 targetWorld = animated ? target->presentationWorldTransform(time) : target->worldTransform();
    const glm::mat4 geometryWorld = animated ? geometryNode->presentationWorldTransform(time) : geometryNode->worldTransform();
    const glm::mat4 local = glm::inverse(targetWorld) * geometryWorld;
    const glm::mat4 t = modelTransform || !animated ? target->worldTransform() : targetWorld;
    const glm::mat4 m = t * local;

    glm::vec3 minimum(-6, 0, -6), maximum(6, 0, 6);
    if (auto box = std::dynamic_pointer_cast<BoxGeometry>(geometryNode->geometry())) {
        const auto bounds = geometryNode->geometryBoundingBox();
        minimum = bounds.min, maximum = bounds.max;
    }
    std::map<int, TransformGizmoPropBounds::Corner> table;
    for (int raw = 0; raw < 8; ++raw) {
        if (kind == ScenePropKind::floor && (raw & 2)) continue;
        const glm::vec3 p((raw & 4) ? maximum.x : minimum.x, (raw & 2) ? maximum.y : minimum.y,
                          (raw & 1) ? maximum.z : minimum.z);
        const glm::vec3 world(m * glm::vec4(p, 1));
        const float depth = -(projection->worldToCamera * glm::vec4(world, 1)).z;
        const auto point = projection->project(glm::dvec3(world));
        if (!point) continue;
        table[raw] = {TransformGizmoPropCorner(raw), *point, glm::dvec3(world), depth};
    }
    TransformGizmoPropBounds bounds;
    for (const auto& [a, ca] : table)
        for (const auto& [b, cb] : table)
            if (a < b && ((a ^ b) == 1 || (a ^ b) == 2 || (a ^ b) == 4)) bounds.edges.push_back({ca.point, cb.point});

    std::vector<TransformGizmoPropBounds::Corner> ordered;
    for (const auto& [raw, corner] : table) ordered.push_back(corner);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
    const glm::vec3 s = target->scale();
    const bool scalable = s.x > 0 && s.y > 0 && s.z > 0 && std::isfinite(s.x);
    const auto origin = projection->project(glm::dvec3(propOrigin(*target)));
    for (const auto& corner : ordered) {
        const bool crowded = std::any_of(bounds.corners.begin(), bounds.corners.end(),
                                         [&](const auto& kept) { return glm::length(kept.point - corner.point) < 12; });
        if (crowded || !scalable || !origin) continue;
        if (glm::length(corner.point - *origin) < 6) continue;
        bounds.corners.push_back(corner);
    }
    bounds.objectName = device->displayName(devices);
    bounds.scale = target->scale().x;
    return bounds;
}

std::optional<double> TransformGizmoPropProjectedDrag::value(glm::dvec2 p) const {
    const glm::dvec2 o = projectedOrigin, c = projectedCorner;
    const glm::dvec2 axis = c - o;
    const double h = glm::dot(p - pointerOffset - o, axis) / glm::dot(axis, axis);
    double lambda = h;
    if (!projection.orthographic) {
        const glm::dvec2 q = o + h * axis - projection.origin;
        const glm::dvec2 scale = projection.scale;
        const glm::dvec2 r = -(double(ray.z) * q + scale * glm::dvec2(ray.x, ray.y));
        const glm::dvec2 b = double(origin.z) * q + scale * glm::dvec2(origin.x, origin.y);
        if (glm::dot(r, r) <= 1e-8) return std::nullopt;
        lambda = glm::dot(r, b) / glm::dot(r, r);
    }
    if (!std::isfinite(lambda)) return std::nullopt;
    if (h > 0 && lambda <= 0) return std::nullopt;
    const double v = std::max(std::min(startValue, 0.01), lambda * startValue);
    if (!std::isfinite(v)) return std::nullopt;
    const float f = float(v / startValue);
    const float depth = -(f * ray.z + origin.z);
    if (!(depth > projection.near && depth < projection.far)) return std::nullopt;
    return v;
}

std::optional<TransformGizmoPropScaleDrag> TransformGizmoPropScaleDrag::begin(const TransformGizmoPropBounds& bounds,
                                                                             TransformGizmoPropCorner corner,
                                                                             const Node& target,
                                                                             const GizmoViewport& viewport,
                                                                             glm::dvec2 pointer) {
    auto it = std::find_if(bounds.corners.begin(), bounds.corners.end(), [&](const auto& c) { return c.id == corner; });
    if (it == bounds.corners.end()) return std::nullopt;
    const auto projection = SnapProjection::make(viewport, glm::dvec3(target.worldPosition()));
    if (!projection) return std::nullopt;
    const glm::vec3 origin = propOrigin(target);
    const glm::vec3 s = target.scale();
    if (!(s.x > 0 && s.y > 0 && s.z > 0 && std::isfinite(s.x))) return std::nullopt;
    const auto projectedOrigin = projection->project(glm::dvec3(origin));
    const auto projectedCorner = projection->project(it->world);
    if (!projectedOrigin || !projectedCorner || glm::length(*projectedCorner - *projectedOrigin) < 6) return std::nullopt;
    TransformGizmoPropScaleDrag drag;
    drag.startScale = glm::dvec3(s);
    auto& projected = drag.projected;
    projected.startValue = s.x;
    projected.projection = *projection;
    projected.origin = projection->worldToCamera * glm::vec4(origin, 1);
    projected.ray = projection->worldToCamera * glm::vec4(glm::vec3(it->world) - origin, 0);
    projected.projectedOrigin = *projectedOrigin;
    projected.projectedCorner = *projectedCorner;
    projected.pointerOffset = pointer - *projectedCorner;
    return drag;
}

}  // namespace pivora
