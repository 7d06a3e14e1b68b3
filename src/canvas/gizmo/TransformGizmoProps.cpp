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

// The axis an edge's handle stretches: the edge runs along one axis; of the other two, the one the
// edge's first corner has on equal sides picks the stretch axis.
TransformGizmoAxis stretchAxis(int a, int b) {
    const bool x = a & 4, y = a & 2, z = a & 1;
    switch (a ^ b) {
        case 1: return x == y ? TransformGizmoAxis::x : TransformGizmoAxis::y;  // along z
        case 2: return x == z ? TransformGizmoAxis::z : TransformGizmoAxis::x;  // along y
        default: return y == z ? TransformGizmoAxis::y : TransformGizmoAxis::z; // along x
    }
}

bool isBoxEdge(int a, int b) { return a < b && ((a ^ b) == 1 || (a ^ b) == 2 || (a ^ b) == 4); }

// The kept stretch handles of a box, nearest first: none on top of a kept corner or of a nearer
// handle (12 points), nor too short on screen to drag (6 points).
std::vector<TransformGizmoPropMidpoint> propMidpoints(const std::map<int, TransformGizmoPropBounds::Corner>& table,
                                                     const std::vector<TransformGizmoPropBounds::Corner>& kept,
                                                     const SnapProjection& projection, const glm::mat4& m,
                                                     glm::vec3 minimum, glm::vec3 maximum) {
    std::vector<TransformGizmoPropMidpoint> recorded;
    const glm::mat3 linear(m);
    for (const auto& [a, ca] : table)
        for (const auto& [b, cb] : table) {
            if (!isBoxEdge(a, b)) continue;
            const auto axis = stretchAxis(a, b);
            const int i = int(axis);
            const glm::dvec3 world = (ca.world + cb.world) / 2.0;
            const float depth = -(projection.worldToCamera * glm::vec4(glm::vec3(world), 1)).z;
            if (!(depth > projection.near && depth < projection.far)) continue;
            const float half = (maximum[i] - minimum[i]) / 2;
            const double dimension = 2.0 * double(half);
            if (!(dimension > 0) || !std::isfinite(dimension)) continue;
            const auto point = projection.project(world);
            if (!point) continue;
            const int bit = i == 0 ? 4 : i == 1 ? 2 : 1;
            glm::vec3 h(0);
            h[i] = (a & bit) ? half : -half;
            const glm::dvec3 ray(linear * h);
            const auto inner = projection.project(world - ray);
            if (!inner || glm::length(*point - *inner) < 6) continue;
            recorded.push_back({{TransformGizmoPropCorner(a), TransformGizmoPropCorner(b)}, axis, *point, world, ray,
                                depth, dimension});
        }
    std::sort(recorded.begin(), recorded.end(), [](const auto& l, const auto& r) {
        if (l.depth != r.depth) return l.depth < r.depth;
        return l.id.identifier() < r.id.identifier();
    });
    std::vector<TransformGizmoPropMidpoint> result;
    for (const auto& midpoint : recorded) {
        const auto near = [&](glm::dvec2 p) { return glm::length(p - midpoint.point) < 12; };
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& c) { return near(c.point); })) continue;
        if (std::any_of(result.begin(), result.end(), [&](const auto& k) { return near(k.point); })) continue;
        result.push_back(midpoint);
    }
    return result;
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
            if (isBoxEdge(a, b)) bounds.edges.push_back({ca.point, cb.point});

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
    if (kind == ScenePropKind::box) bounds.midpoints = propMidpoints(table, bounds.corners, *projection, m, minimum, maximum);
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

std::optional<TransformGizmoPropProjectedDrag> TransformGizmoPropStretchDrag::projectedDrag(
    const TransformGizmoPropMidpoint& midpoint, const SnapProjection& projection, glm::dvec2 pointer) {
    if (!(midpoint.dimension > 0) || !std::isfinite(midpoint.dimension)) return std::nullopt;
    const glm::dvec3 fixed = midpoint.world - midpoint.dimensionRay;
    const auto projectedFixed = projection.project(fixed);
    const auto projectedHandle = projection.project(midpoint.world);
    if (!projectedFixed || !projectedHandle || glm::length(*projectedHandle - *projectedFixed) < 6) return std::nullopt;
    TransformGizmoPropProjectedDrag drag;
    drag.startValue = midpoint.dimension;
    drag.projection = projection;
    drag.origin = projection.worldToCamera * glm::vec4(glm::vec3(fixed), 1);
    drag.ray = projection.worldToCamera * glm::vec4(glm::vec3(midpoint.dimensionRay), 0);
    drag.projectedOrigin = *projectedFixed;
    drag.projectedCorner = *projectedHandle;
    drag.pointerOffset = pointer - *projectedHandle;
    return drag;
}

SceneBoxDimensions TransformGizmoPropStretchDrag::sizeFor(double value) const {
    SceneBoxDimensions size = start;
    switch (axis) {
        case TransformGizmoAxis::x: size.width = value; break;
        case TransformGizmoAxis::y: size.height = value; break;
        case TransformGizmoAxis::z: size.depth = value; break;
    }
    return size;
}

}  // namespace pivora
