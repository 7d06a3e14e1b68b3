#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"

#include "platform/scenegraph/HitTest.h"
#include "platform/scenegraph/Node.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <numbers>

namespace pivora {

namespace {

glm::vec3 normalisedOrSame(const glm::vec3& v) {
    const float length = glm::length(v);
    return length != 0 ? v / length : v;
}

glm::vec3 unitOf(TransformGizmoAxis axis) {
    switch (axis) {
        case TransformGizmoAxis::x: return {1, 0, 0};
        case TransformGizmoAxis::y: return {0, 1, 0};
        case TransformGizmoAxis::z: return {0, 0, 1};
    }
    return {0, 1, 0};
}

// A direction in the parent's space, in world space.
glm::vec3 parentToWorld(const Node& node, const glm::vec3& v) {
    auto parent = node.parent();
    const glm::vec3 world = parent ? parent->convertVectorTo(v, nullptr) : v;
    return normalisedOrSame(world);
}

struct AxisProjection {
    TransformGizmoAxis axis;
    glm::dvec2 point;
    float depth;
};

// The projection of center + s·e, or the mirror image of center − s·e through the centre.
std::optional<std::pair<glm::dvec2, float>> projectStick(const GizmoViewport& viewport, const glm::vec3& center,
                                                         const glm::vec3& e, float s, glm::dvec2 c, float dc) {
    if (auto forward = viewport.project(center + s * e)) return forward;
    if (auto backward = viewport.project(center - s * e))
        return std::pair(2.0 * c - backward->first, 2 * dc - backward->second);
    return std::nullopt;
}

}  // namespace

std::optional<glm::vec3> GizmoViewport::projectRaw(const glm::vec3& world) const {
    if (!pointOfView || width <= 0 || height <= 0) return std::nullopt;
    return projectPoint(world, *pointOfView, Viewport{0, 0, width, height}, sceneTime);
}

std::optional<std::pair<glm::dvec2, float>> GizmoViewport::project(const glm::vec3& world) const {
    const auto p = projectRaw(world);
    if (!p || !std::isfinite(p->x) || !std::isfinite(p->y) || !(p->z >= 0 && p->z <= 1)) return std::nullopt;
    return std::pair(glm::dvec2(p->x, p->y), p->z);
}

std::optional<glm::vec3> GizmoViewport::unproject(const glm::vec3& viewPoint) const {
    if (!pointOfView) return std::nullopt;
    return unprojectPoint(viewPoint, *pointOfView, Viewport{0, 0, width, height}, sceneTime);
}

std::optional<glm::mat4> GizmoViewport::pointOfViewWorld() const {
    if (!pointOfView) return std::nullopt;
    return pointOfView->presentationWorldTransform(sceneTime);
}

std::optional<glm::vec3> GizmoViewport::pointOfViewPosition() const {
    const auto world = pointOfViewWorld();
    if (!world) return std::nullopt;
    return glm::vec3((*world)[3]);
}

double GizmoViewport::gizmoScreenSize(double smallerSide) {
    const double t = (smallerSide - 320) / 580;
    return t < 1 ? (std::max(t, 0.0) * 40 + 92) / 1.35 : 132 / 1.35;
}

std::optional<float> GizmoViewport::constantScreenScale(const glm::vec3& world) const {
    const auto p = projectRaw(world);
    if (!p || !std::isfinite(p->z)) return std::nullopt;
    const auto w0 = unproject(*p);
    const auto w1 = unproject({p->x, p->y + 1, p->z});
    if (!w0 || !w1) return std::nullopt;
    const float w = glm::length(*w1 - *w0);
    if (!std::isfinite(w) || !(w > 0)) return std::nullopt;
    return w * float(gizmoScreenSize(std::min(width, height)));
}

std::pair<glm::vec3, glm::vec3> ringPlaneBasis(TransformGizmoAxis axis, const Node& node) {
    switch (axis) {
        case TransformGizmoAxis::x:
            return {normalisedOrSame(node.convertVectorTo({0, 1, 0}, nullptr)),
                    normalisedOrSame(node.convertVectorTo({0, 0, 1}, nullptr))};
        case TransformGizmoAxis::y: {
            const float ez = node.eulerAngles().z;
            return {parentToWorld(node, {0, 0, 1}), parentToWorld(node, {std::cos(ez), std::sin(ez), 0})};
        }
        case TransformGizmoAxis::z:
            return {parentToWorld(node, {1, 0, 0}), parentToWorld(node, {0, 1, 0})};
    }
    return {};
}

TransformGizmoOverlaySnapshot makeAxisOverlay(const Node& node, const std::vector<TransformGizmoAxis>& axes, bool isLid,
                                              const GizmoViewport& viewport, const glm::vec3& center, double radius) {
    const auto& hidden = TransformGizmoOverlaySnapshot::hidden();
    const auto projectedCenter = viewport.project(center);
    if (!projectedCenter) return hidden;
    const auto [c, dc] = *projectedCenter;

    // The node's axes as shown: its displayed world transform, so a moving target carries the rings.
    const glm::mat4 world = node.presentationWorldTransform(viewport.sceneTime);
    std::array<glm::vec3, 3> directions;
    for (int i = 0; i < 3; ++i) directions[size_t(i)] = normalisedOrSame(glm::vec3(world * glm::vec4(unitOf(TransformGizmoAxis(i)), 0)));

    float s = 0.01f;
    if (const auto pov = viewport.pointOfViewPosition()) s = std::max(0.001f, 0.01f * glm::length(*pov - center));

    std::vector<AxisProjection> projections;
    for (int i = 0; i < 3; ++i)
        if (auto p = projectStick(viewport, center, directions[size_t(i)], s, c, dc))
            projections.push_back({TransformGizmoAxis(i), p->first, p->second});
    if (projections.size() < 3) return hidden;
    auto projectionOf = [&](TransformGizmoAxis axis) -> const AxisProjection* {
        for (const auto& p : projections)
            if (p.axis == axis) return &p;
        return nullptr;
    };

    struct RawRing {
        TransformGizmoAxis axis;
        std::vector<std::pair<glm::dvec2, float>> samples;
    };
    std::vector<RawRing> rings;
    double maxRadius = 0;
    for (auto axis : axes) {
        glm::dvec2 p1, p2;
        float d1 = 0, d2 = 0;
        if (!isLid && axis != TransformGizmoAxis::x) {
            const auto [u, v] = ringPlaneBasis(axis, node);
            const auto a = projectStick(viewport, center, u, s, c, dc);
            const auto b = projectStick(viewport, center, v, s, c, dc);
            if (!a || !b) continue;
            std::tie(p1, d1) = *a;
            std::tie(p2, d2) = *b;
        } else {
            // The other two axes, in the order x → (y, z), y → (z, x), z → (x, y).
            const int i = int(axis);
            const auto* a = projectionOf(TransformGizmoAxis((i + 1) % 3));
            const auto* b = projectionOf(TransformGizmoAxis((i + 2) % 3));
            if (!a || !b) continue;
            p1 = a->point, d1 = a->depth, p2 = b->point, d2 = b->depth;
        }
        const glm::dvec2 A = p1 - c, B = p2 - c;
        const float a1 = d1 - dc, b1 = d2 - dc;
        RawRing ring{axis, {}};
        ring.samples.reserve(97);
        for (int j = 0; j <= 96; ++j) {
            const double t = 2 * std::numbers::pi * j / 96;
            const glm::dvec2 point = c + std::cos(t) * A + std::sin(t) * B;
            const float depth = dc + float(std::cos(t)) * a1 + float(std::sin(t)) * b1;
            ring.samples.emplace_back(point, depth);
            maxRadius = std::max(maxRadius, glm::length(point - c));
        }
        rings.push_back(std::move(ring));
    }
    if (!(std::isfinite(maxRadius) && maxRadius > 0)) return hidden;
    const double f = radius / maxRadius;

    TransformGizmoOverlaySnapshot result;
    for (const auto& raw : rings) {
        TransformGizmoOverlayRing ring{raw.axis, {}, isLid};
        ring.samples.reserve(raw.samples.size());
        for (const auto& [point, depth] : raw.samples) ring.samples.push_back({c + f * (point - c), depth <= dc});
        result.rings.push_back(std::move(ring));
    }
    std::vector<TransformGizmoOverlayArrow> arrows;
    for (const auto& p : projections) {
        const glm::dvec2 end = c + 1.45 * f * (p.point - c);
        if (glm::length(end - c) >= 6) arrows.push_back({p.axis, c, end});
    }
    if (!(c.x >= -128 && c.x <= viewport.width + 128 && c.y >= -128 && c.y <= viewport.height + 128)) return hidden;
    result.isVisible = true;
    if (!isLid) {
        result.arrows = std::move(arrows);
        result.screenMoveCenter = c;
    }
    return result;
}

TransformGizmoOverlaySnapshot placeLidRing(const TransformGizmoOverlaySnapshot& lid,
                                           const std::optional<glm::dvec2>& moveCenter) {
    if (!moveCenter || lid.rings.empty() || lid.rings.front().samples.empty()) return lid;
    const auto& s = lid.rings.front().samples;
    const glm::dvec2 c = (s[0].point + s[(s.size() - 1) / 2].point) / 2.0;
    const glm::dvec2 v = c - *moveCenter;
    const double d = glm::length(v);
    constexpr double reach = 152.8;
    if (d >= reach) return lid;
    const glm::dvec2 offset = d > 1 ? v / d * reach - v : glm::dvec2(reach, 0) - v;
    TransformGizmoOverlaySnapshot moved;
    moved.isVisible = lid.isVisible;
    for (const auto& ring : lid.rings) {
        TransformGizmoOverlayRing shifted{ring.axis, ring.samples, true};
        for (auto& sample : shifted.samples) sample.point += offset;
        moved.rings.push_back(std::move(shifted));
    }
    return moved;
}

double distanceToSegment(glm::dvec2 p, glm::dvec2 a, glm::dvec2 b) {
    const glm::dvec2 ab = b - a;
    const double length2 = glm::dot(ab, ab);
    if (length2 == 0) return glm::length(p - a);
    const double t = std::clamp(glm::dot(p - a, ab) / length2, 0.0, 1.0);
    return glm::length(p - (a + t * ab));
}

std::optional<TransformGizmoOverlayHandleID> overlayHandle(const TransformGizmoOverlaySnapshot& snapshot, bool forPress,
                                                           glm::dvec2 p) {
    using Type = TransformGizmoTransformType;
    if (!snapshot.isVisible) return std::nullopt;
    // Prop handles first when the pointer is right on one (corners before edges), then the move
    // disc, then the nearer of the corner and edge handles within 10 points.
    struct Near {
        TransformGizmoOverlayHandleID handle;
        double distance = 0;
    };
    auto nearest = [&](const auto& items, double tolerance, auto makeHandle) -> std::optional<Near> {
        std::optional<Near> best;
        for (const auto& item : items) {
            const glm::dvec2 d = item.point - p;
            if (std::max(std::abs(d.x), std::abs(d.y)) > tolerance) continue;
            if (!best || glm::length(d) < best->distance) best = Near{makeHandle(item), glm::length(d)};
        }
        return best;
    };
    const auto corner = [](const TransformGizmoPropBounds::Corner& c) {
        return TransformGizmoOverlayHandleID{std::nullopt, Type::scale, false, c.id, std::nullopt};
    };
    const auto edge = [](const TransformGizmoPropMidpoint& m) {
        return TransformGizmoOverlayHandleID{m.axis, Type::scale, false, std::nullopt, m.id};
    };
    static const TransformGizmoPropBounds noBounds;
    const auto& bounds = snapshot.propBounds ? *snapshot.propBounds : noBounds;
    if (auto c = nearest(bounds.corners, 4, corner)) return c->handle;
    if (auto m = nearest(bounds.midpoints, 4, edge)) return m->handle;
    if (snapshot.screenMoveCenter && glm::length(*snapshot.screenMoveCenter - p) <= 13)
        return TransformGizmoOverlayHandleID{std::nullopt, Type::translate, false, std::nullopt, std::nullopt};
    const auto c = nearest(bounds.corners, 10, corner);
    const auto m = nearest(bounds.midpoints, 10, edge);
    if (c && (!m || c->distance <= m->distance)) return c->handle;
    if (m) return m->handle;
    const double arrowTolerance = forPress ? 20 : 15;
    const double ringTolerance = forPress ? 18 : 14;
    std::optional<TransformGizmoOverlayHandleID> candidate;
    std::optional<double> best;
    for (const auto& arrow : snapshot.arrows) {
        const double d = distanceToSegment(p, arrow.start, arrow.end);
        if (d <= arrowTolerance && (!best || d < *best)) {
            best = d;
            candidate = TransformGizmoOverlayHandleID{arrow.axis, Type::translate, false, std::nullopt, std::nullopt};
        }
    }
    for (const auto& ring : snapshot.rings) {
        if (ring.samples.size() < 2) continue;
        double d = std::numeric_limits<double>::infinity();
        for (size_t i = 1; i < ring.samples.size(); ++i)
            d = std::min(d, distanceToSegment(p, ring.samples[i - 1].point, ring.samples[i].point));
        if (d > ringTolerance) continue;
        const double cost = d + 2;
        if (!best || cost < *best) {
            best = cost;
            candidate = ring.handle();
        }
    }
    return candidate;
}

}  // namespace pivora
