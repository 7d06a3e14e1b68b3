#include "canvas/gizmo/TransformGizmoSnapping.h"

#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pivora {

namespace {

constexpr double kAcquire = 6;
constexpr double kHold = 10;

glm::dvec3 unitAxis(int k) {
    glm::dvec3 e(0);
    e[k] = 1;
    return e;
}

glm::dvec2 center(const std::pair<glm::dvec2, glm::dvec2>& box) { return (box.first + box.second) / 2.0; }

// A peer box lies across the open gap (low, high) along k.
bool blocks(const TransformGizmoSpacing::Bounds& box, int k, float low, float high) {
    return box.maximum[k] > low && box.minimum[k] < high;
}

}  // namespace

bool isGizmoIgnoredNodeName(const std::string& name) {
    return name == "Shadows" || name == "Labels" || name == "pivoraTag" || name.starts_with("sceneLabel") ||
           name.starts_with("Device Labels Attachment ");
}

// ---- projection ---------------------------------------------------------------------------------

std::optional<SnapProjection> SnapProjection::make(const GizmoViewport& viewport, const glm::dvec3& worldPoint) {
    const auto& pov = viewport.pointOfView;
    if (!pov) return std::nullopt;
    auto camera = pov->presentationCamera(viewport.sceneTime);
    if (!camera) return std::nullopt;
    const glm::mat4 t = pov->presentationWorldTransform(viewport.sceneTime);
    SnapProjection projection;
    projection.worldToCamera = glm::inverse(t);
    const glm::vec4 c = projection.worldToCamera * glm::vec4(glm::vec3(worldPoint), 1);
    float depth = -c.z;
    if (!(depth >= 1.0f)) depth = 1.0f;  // behind, very close, or not a number
    const glm::vec3 centre = glm::vec3(t[3]) - depth * glm::vec3(t[2]);
    const auto p0 = viewport.projectRaw(centre);
    const auto px = viewport.projectRaw(centre + glm::vec3(t[0]));
    const auto py = viewport.projectRaw(centre + glm::vec3(t[1]));
    if (!p0 || !px || !py) return std::nullopt;
    projection.orthographic = camera->usesOrthographicProjection;
    const double k = projection.orthographic ? 1 : depth;
    projection.origin = {p0->x, p0->y};
    projection.scale = {(px->x - p0->x) * k, (py->y - p0->y) * k};
    projection.near = camera->zNear;
    projection.far = camera->zFar;
    if (!std::isfinite(projection.scale.x) || !std::isfinite(projection.scale.y) ||
        !(std::abs(projection.scale.x) > 0.0001) || !(std::abs(projection.scale.y) > 0.0001))
        return std::nullopt;
    return projection;
}

std::optional<glm::dvec2> SnapProjection::project(const glm::dvec3& world) const {
    const glm::vec4 c = worldToCamera * glm::vec4(glm::vec3(world), 1);
    const double e = -double(c.z);
    if (!(e > near && e < far)) return std::nullopt;
    const double divisor = orthographic ? 1 : e;
    return glm::dvec2(c.x * scale.x, c.y * scale.y) / divisor + origin;
}

std::optional<float> SnapProjection::worldUnitsPerPoint(const glm::dvec3& world) const {
    float depth = 1;
    if (!orthographic) {
        const float z = (worldToCamera * glm::vec4(glm::vec3(world), 1)).z;
        if (!(z < 0)) return std::nullopt;
        depth = -z;
    }
    return float(std::max(std::abs(depth / scale.x), std::abs(depth / scale.y)));
}

SceneSurfaceSnapSession::Projection SnapProjection::surfaceProjection() const {
    const SnapProjection copy = *this;
    return {[copy](const glm::vec3& p) -> std::optional<glm::vec2> {
                if (auto q = copy.project(glm::dvec3(p))) return glm::vec2(*q);
                return std::nullopt;
            },
            [copy](const glm::vec3& p) { return copy.worldUnitsPerPoint(glm::dvec3(p)); }};
}

// ---- alignment --------------------------------------------------------------------------------------

TransformGizmoDeviceAlignmentSnapshot::Geometry TransformGizmoDeviceAlignmentSnapshot::geometry(const glm::dvec3& t) const {
    const glm::dvec3 a = movingAnchorAtStart + t;
    const glm::dvec3 s = stationaryAnchor;
    const glm::dvec3 n = normal;
    const glm::dvec3 h = std::abs(n.y) >= 0.8 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
    auto unit = [](glm::dvec3 v) {
        const float length = float(glm::length(v));
        return length != 0 ? v / double(length) : v;
    };
    const glm::dvec3 u = unit(glm::cross(n, h));
    const glm::dvec3 v = unit(glm::cross(n, u));

    std::vector<glm::dvec3> points;
    for (const auto& corner : movingCorners) points.push_back(corner + t);
    points.insert(points.end(), stationaryCorners.begin(), stationaryCorners.end());
    points.push_back(a);
    points.push_back(s);
    float minU = INFINITY, maxU = -INFINITY, minV = INFINITY, maxV = -INFINITY;
    for (const auto& p : points) {
        const float pu = float(glm::dot(u, p - s)), pv = float(glm::dot(v, p - s));
        minU = std::min(minU, pu), maxU = std::max(maxU, pu), minV = std::min(minV, pv), maxV = std::max(maxV, pv);
    }
    const float extent = std::max(maxU - minU, maxV - minV);
    const float margin = std::max(0.06f * extent, 0.05f);
    minU -= margin, maxU += margin, minV -= margin, maxV += margin;
    auto world = [&](double pu, double pv) { return s + u * pu + v * pv; };

    Geometry g;
    g.plane = {world(minU, minV), world(maxU, minV), world(maxU, maxV), world(minU, maxV)};
    const double cU = (double(minU) + maxU) / 2, cV = (double(minV) + maxV) / 2;
    g.grid = {{world(minU, cV), world(maxU, cV)}, {world(cU, minV), world(cU, maxV)}};
    auto extentOf = [](const std::vector<glm::dvec3>& list) {
        if (list.empty()) return 1.0f;
        float e = 0;
        for (const auto& p : list) e = std::max(e, float(glm::length(p - list.front())));
        return e;
    };
    const double markSize = std::max(0.045f * std::min(extentOf(movingCorners), extentOf(stationaryCorners)), 0.05f);
    for (const auto& p : {a, s}) {
        if (kind.isBottom()) {
            g.marks.push_back({p, p + markSize * n});
        } else {
            g.marks.push_back({p - markSize * u, p + markSize * u});
            g.marks.push_back({p - markSize * v, p + markSize * v});
        }
    }
    g.movingAnchor = a;
    g.stationaryAnchor = s;
    return g;
}

std::optional<TransformGizmoDeviceAlignmentIndicator> TransformGizmoDeviceAlignmentSnapshot::indicator(
    const glm::dvec3& t, const SnapProjection& projection, const CanvasRect& canvas) const {
    const auto g = geometry(t);
    auto convert = [&](const glm::dvec3& p) -> std::optional<glm::dvec2> {
        const auto q = projection.project(p);
        if (!q || !std::isfinite(q->x) || !std::isfinite(q->y)) return std::nullopt;
        return glm::dvec2(q->x - canvas.x, q->y - canvas.y);
    };
    auto convertAll = [&](const std::vector<glm::dvec3>& list) -> std::optional<std::vector<glm::dvec2>> {
        std::vector<glm::dvec2> out;
        for (const auto& p : list) {
            auto q = convert(p);
            if (!q) return std::nullopt;
            out.push_back(*q);
        }
        return out;
    };
    const auto moving = convert(g.movingAnchor);
    const auto stationary = convert(g.stationaryAnchor);
    if (!moving || !stationary) return std::nullopt;
    TransformGizmoDeviceAlignmentIndicator out;
    out.kind = kind;
    out.movingAnchor = *moving;
    out.stationaryAnchor = *stationary;
    if (auto plane = convertAll(g.plane)) {
        out.plane = std::move(*plane);
        for (const auto& line : g.grid)
            if (auto projected = convertAll(line)) out.grid.push_back(std::move(*projected));
    }
    for (const auto& mark : g.marks)
        if (auto projected = convertAll(mark)) out.marks.push_back(std::move(*projected));
    return out;
}

// ---- spacing --------------------------------------------------------------------------------------

TransformGizmoSpacing::Bounds TransformGizmoSpacing::Bounds::offset(const glm::dvec3& t) const {
    const glm::vec3 d(t);
    return {minimum + d, maximum + d};
}

std::vector<TransformGizmoSpacing::Target> TransformGizmoSpacing::targets() const {
    std::vector<Target> out;
    for (int k : axes) {
        std::vector<size_t> order(peers.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return peers[a].bounds.minimum[k] < peers[b].bounds.minimum[k];
        });
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = i + 1; j < order.size(); ++j) {
                const auto& A = peers[order[i]].bounds;
                const auto& B = peers[order[j]].bounds;
                if (!(A.maximum[k] < B.minimum[k])) continue;
                bool blocked = false;
                for (size_t c = 0; c < peers.size() && !blocked; ++c)
                    if (c != order[i] && c != order[j]) blocked = blocks(peers[c].bounds, k, A.maximum[k], B.minimum[k]);
                if (blocked) continue;
                for (auto placement : {Target::Placement::before, Target::Placement::between, Target::Placement::after})
                    out.push_back({k, order[i], order[j], placement});
            }
    }
    return out;
}

namespace {

std::array<TransformGizmoSpacing::Bounds, 3> sequence(const TransformGizmoSpacing& spacing,
                                                      const TransformGizmoSpacing::Target& target,
                                                      const TransformGizmoSpacing::Bounds& m) {
    const auto& a = spacing.peers[target.first].bounds;
    const auto& b = spacing.peers[target.second].bounds;
    switch (target.placement) {
        case TransformGizmoSpacing::Target::Placement::before: return {m, a, b};
        case TransformGizmoSpacing::Target::Placement::between: return {a, m, b};
        case TransformGizmoSpacing::Target::Placement::after: return {a, b, m};
    }
    return {a, m, b};
}

TransformGizmoSpacing::Gap gapBetween(const TransformGizmoSpacing::Bounds& lower, const TransformGizmoSpacing::Bounds& upper,
                                      int k, bool matched) {
    const glm::vec3 c = (glm::max(lower.minimum, upper.minimum) + glm::min(lower.maximum, upper.maximum)) / 2.0f;
    TransformGizmoSpacing::Gap gap{c, c, matched};
    gap.start[k] = lower.maximum[k];
    gap.end[k] = upper.minimum[k];
    return gap;
}

}  // namespace

bool TransformGizmoSpacing::isValid(const Target& target, const Bounds& moving) const {
    const auto boxes = sequence(*this, target, moving);
    const int k = target.axis;
    auto freeGap = [&](const Bounds& low, const Bounds& high) {
        if (!(high.minimum[k] > low.maximum[k])) return false;
        for (size_t c = 0; c < peers.size(); ++c)
            if (c != target.first && c != target.second && blocks(peers[c].bounds, k, low.maximum[k], high.minimum[k]))
                return false;
        return true;
    };
    return freeGap(boxes[0], boxes[1]) && freeGap(boxes[1], boxes[2]);
}

float TransformGizmoSpacing::residual(const Target& target, const Bounds& m) const {
    const int k = target.axis;
    const auto& a = peers[target.first].bounds;
    const auto& b = peers[target.second].bounds;
    const float g = b.minimum[k] - a.maximum[k];
    switch (target.placement) {
        case Target::Placement::before: return m.maximum[k] - (a.minimum[k] - g);
        case Target::Placement::between: return ((m.minimum[k] - a.maximum[k]) - (b.minimum[k] - m.maximum[k])) * 0.5f;
        case Target::Placement::after: return m.minimum[k] - (b.maximum[k] + g);
    }
    return 0;
}

std::vector<TransformGizmoSpacing::Gap> TransformGizmoSpacing::gaps(const std::vector<Target>& captured,
                                                                   const std::vector<Target>& all,
                                                                   const Bounds& m) const {
    std::vector<Gap> out;
    for (int k : axes) {
        std::optional<Target> used;
        auto held = std::find_if(captured.begin(), captured.end(), [&](const Target& t) { return t.axis == k; });
        if (held != captured.end()) {
            if (isValid(*held, m)) used = *held;
        } else {
            for (const auto& t : all)
                if (t.axis == k && std::abs(residual(t, m)) < 1e-4f && isValid(t, m)) {
                    used = t;
                    break;
                }
        }
        if (used) {
            const auto boxes = sequence(*this, *used, m);
            out.push_back(gapBetween(boxes[0], boxes[1], k, true));
            out.push_back(gapBetween(boxes[1], boxes[2], k, true));
            continue;
        }
        // The nearest free neighbour along k.
        std::optional<Gap> nearest;
        float best = 0;
        for (size_t p = 0; p < peers.size(); ++p) {
            const auto& box = peers[p].bounds;
            const bool movingIsLower = box.minimum[k] > m.minimum[k];
            const Bounds& lower = movingIsLower ? m : box;
            const Bounds& upper = movingIsLower ? box : m;
            const float gap = upper.minimum[k] - lower.maximum[k];
            if (!(gap > 0)) continue;
            bool blocked = false;
            for (size_t q = 0; q < peers.size() && !blocked; ++q)
                if (q != p && !(peers[q].bounds == box)) blocked = blocks(peers[q].bounds, k, lower.maximum[k], upper.minimum[k]);
            if (blocked) continue;
            if (!nearest || gap < best) nearest = gapBetween(lower, upper, k, false), best = gap;
        }
        if (nearest) out.push_back(*nearest);
    }
    return out;
}

// ---- drag state and capture helpers ------------------------------------------------------------------

glm::dvec3 TranslationDragState::proposedPosition(glm::dvec2 pointer) const {
    const float dx = float(pointer.x - pointerStart.x), dy = float(pointer.y - pointerStart.y);
    return worldPositionStart + worldDeltaPerScreenX * double(dx) + worldDeltaPerScreenY * double(dy);
}

TranslationSnapBasis TranslationSnapBasis::make(const TranslationDragState& drag, bool axisSelected) {
    const glm::dvec3 dX = drag.worldDeltaPerScreenX, dY = drag.worldDeltaPerScreenY;
    if (!axisSelected) return {dX, dY, 2};
    const float a = float(glm::length(dX)), b = float(glm::length(dY));
    glm::dvec3 direction = a > 0.000001f ? dX / double(a) : (b != 0 ? dY / double(b) : dY);
    return {direction * double(std::hypot(a, b)), glm::dvec3(0), 1};
}

std::vector<TranslationSnapTarget> TranslationSnapState::canvasTargets(const CanvasRect& c) {
    return {{TranslationSnapTarget::CanvasX{c.x + c.width / 2}},  {TranslationSnapTarget::CanvasX{c.x + c.width / 3}},
            {TranslationSnapTarget::CanvasX{c.x + 2 * c.width / 3}}, {TranslationSnapTarget::CanvasY{c.y + c.height / 2}},
            {TranslationSnapTarget::CanvasY{c.y + c.height / 3}}, {TranslationSnapTarget::CanvasY{c.y + 2 * c.height / 3}}};
}

std::optional<std::pair<glm::dvec2, glm::dvec2>> TranslationSnapState::projectedBounds(const glm::dvec3& offset) const {
    std::optional<std::pair<glm::dvec2, glm::dvec2>> box;
    for (const auto& corner : corners) {
        const auto p = projection.project(corner + offset);
        if (!p) return std::nullopt;
        if (!box) box = std::pair(*p, *p);
        else box = std::pair(glm::min(box->first, *p), glm::max(box->second, *p));
    }
    return box;
}

// ---- solver -----------------------------------------------------------------------------------------

namespace {

struct Evaluator {
    const TranslationDragState& drag;
    const TranslationSnapState& state;

    std::optional<glm::dvec2> boxCenter(const glm::dvec3& x) const {
        const auto box = state.projectedBounds(x - drag.worldPositionStart);
        if (!box) return std::nullopt;
        return center(*box);
    }
    std::optional<float> residual(const TranslationSnapTarget& target, const glm::dvec3& x) const {
        if (auto* line = std::get_if<TranslationSnapTarget::CanvasX>(&target.value)) {
            const auto c = boxCenter(x);
            if (!c) return std::nullopt;
            return float(c->x - line->x);
        }
        if (auto* line = std::get_if<TranslationSnapTarget::CanvasY>(&target.value)) {
            const auto c = boxCenter(x);
            if (!c) return std::nullopt;
            return float(c->y - line->y);
        }
        if (auto* device = std::get_if<TransformGizmoDeviceAlignmentSnapshot>(&target.value))
            return float(glm::dot(x, device->normal) - double(device->originOffset));
        const auto& spacingTarget = std::get<TransformGizmoSpacing::Target>(target.value);
        if (!state.spacing) return std::nullopt;
        return state.spacing->residual(spacingTarget, state.spacing->movingAtStart.offset(x - drag.worldPositionStart));
    }
};

}  // namespace

std::optional<glm::dvec2> solveTranslationSnap(const std::vector<size_t>& indices, const TranslationDragState& drag,
                                               const TranslationSnapState& state, const TranslationSnapBasis& basis,
                                               const glm::dvec3& p) {
    const size_t n = indices.size();
    if (n == 0 || n > size_t(basis.dimensions)) return std::nullopt;
    const Evaluator eval{drag, state};
    const float lu = float(glm::length(basis.u)), lv = float(glm::length(basis.v));
    const float reach = std::hypot(lu, lv);
    glm::vec2 delta(0);
    auto at = [&](glm::vec2 d) { return p + basis.u * double(d.x) + basis.v * double(d.y); };

    for (int iteration = 0; iteration < 4; ++iteration) {
        const glm::dvec3 q = at(delta), qu = q + basis.u, qv = q + basis.v;
        std::vector<std::pair<glm::vec2, float>> rows;
        for (size_t index : indices) {
            const auto& target = state.targets[index];
            const auto r = eval.residual(target, q);
            if (!r) return std::nullopt;
            glm::vec2 j;
            if (auto* spacingTarget = std::get_if<TransformGizmoSpacing::Target>(&target.value)) {
                const glm::dvec3 e = unitAxis(spacingTarget->axis);
                j = {float(glm::dot(basis.u, e)), float(glm::dot(basis.v, e))};
            } else {
                const auto ru = eval.residual(target, qu);
                if (!ru) return std::nullopt;
                j.x = *ru - *r;
                if (basis.dimensions == 1) {
                    j.y = 0;
                } else {
                    const auto rv = eval.residual(target, qv);
                    if (!rv) return std::nullopt;
                    j.y = *rv - *r;
                }
            }
            const float g = glm::length(j);
            if (!std::isfinite(g) || !(g > 0.000001f)) return std::nullopt;
            if (std::holds_alternative<TransformGizmoSpacing::Target>(target.value)) {
                if (!(g > 0.15f * reach)) return std::nullopt;
            } else if (auto* device = std::get_if<TransformGizmoDeviceAlignmentSnapshot>(&target.value)) {
                if (!(g > 0.15f * float(glm::length(device->normal)) * reach)) return std::nullopt;
            } else if (basis.dimensions == 1) {
                const auto c0 = eval.boxCenter(q), c1 = eval.boxCenter(qu);
                if (!c0 || !c1) return std::nullopt;
                if (!(g > 0.15f * float(glm::length(*c1 - *c0)))) return std::nullopt;
            }
            rows.push_back({j / g, *r / g});
        }
        glm::vec2 step;
        if (rows.size() == 1) {
            step = rows[0].first * rows[0].second;
        } else {
            const auto& [j1, r1] = rows[0];
            const auto& [j2, r2] = rows[1];
            const float det = j1.x * j2.y - j1.y * j2.x;
            if (!(std::abs(det) > 0.15f)) return std::nullopt;
            step = {(j2.y * r1 - j1.y * r2) / det, (j1.x * r2 - j2.x * r1) / det};
        }
        delta -= step;
        if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || std::max(std::abs(delta.x), std::abs(delta.y)) > 20)
            return std::nullopt;
    }
    const glm::dvec3 snapped = at(delta);
    const auto c0 = eval.boxCenter(p), c1 = eval.boxCenter(snapped);
    if (!c0 || !c1 || glm::length(*c1 - *c0) > 20) return std::nullopt;
    for (size_t index : indices) {
        const auto& target = state.targets[index];
        const auto r = eval.residual(target, snapped);
        if (!r) return std::nullopt;
        if (std::holds_alternative<TransformGizmoSpacing::Target>(target.value)) {
            const auto& t = std::get<TransformGizmoSpacing::Target>(target.value);
            if (!state.spacing->isValid(t, state.spacing->movingAtStart.offset(snapped - drag.worldPositionStart)) ||
                !(std::abs(*r) < 0.0001f))
                return std::nullopt;
        } else if (std::holds_alternative<TransformGizmoDeviceAlignmentSnapshot>(target.value)) {
            if (!(std::abs(*r) < 0.0001f)) return std::nullopt;
        } else if (!(std::abs(*r) < 0.1f)) {
            return std::nullopt;
        }
    }
    return glm::dvec2(delta);
}

// ---- update -----------------------------------------------------------------------------------------

namespace {

// Alignment and spacing residuals change linearly along the drag, so a target whose offset along
// the drag's directions already exceeds what the solver accepts (20 units a direction) is skipped
// without solving: with many peers most of them are far away.
bool withinReach(const TranslationSnapTarget& target, const TranslationSnapState& state,
                 const TranslationDragState& drag, const TranslationSnapBasis& basis, const glm::dvec3& p) {
    constexpr double reach = 20 * std::numbers::sqrt2 + 1;
    if (auto* device = std::get_if<TransformGizmoDeviceAlignmentSnapshot>(&target.value)) {
        const double g = std::hypot(glm::dot(basis.u, device->normal), glm::dot(basis.v, device->normal));
        const double r = glm::dot(p, device->normal) - double(device->originOffset);
        return !(g > 0) || std::abs(r) <= reach * g;
    }
    if (auto* spacing = std::get_if<TransformGizmoSpacing::Target>(&target.value)) {
        if (!state.spacing) return false;
        const double g = std::hypot(basis.u[spacing->axis], basis.v[spacing->axis]);
        const double r = state.spacing->residual(*spacing, state.spacing->movingAtStart.offset(p - drag.worldPositionStart));
        return !(g > 0) || std::abs(r) <= reach * g;
    }
    return true;
}

}  // namespace

TranslationSnapResult applyTranslationSnap(TranslationSnapState& state, const TranslationDragState& drag,
                                           bool axisSelected, bool suspended, const glm::dvec3& p) {
    TranslationSnapResult result{p, TransformGizmoDragFeedback::empty(), false};
    std::optional<SceneSurfaceSnapSession::Result> surface;
    if (state.surfaces) surface = state.surfaces->update(suspended, glm::vec3(p));
    if (suspended) {
        state.captured.clear();
        return result;
    }
    if (surface) {
        state.captured.clear();
        TransformGizmoSurfaceContact contact;
        for (const auto& point : surface->faceOutline)
            contact.outline.push_back(glm::dvec2(point) - glm::dvec2(state.canvas.x, state.canvas.y));
        contact.contact = glm::dvec2(surface->contact) - glm::dvec2(state.canvas.x, state.canvas.y);
        result.feedback.surface = std::move(contact);
        result.position = glm::dvec3(surface->position);
        result.didCaptureSurface = surface->didCapture;
        return result;
    }
    const Evaluator eval{drag, state};
    const auto basis = TranslationSnapBasis::make(drag, axisSelected);
    const auto c0 = eval.boxCenter(p);
    if (!c0) {
        state.captured.clear();
        return result;
    }
    auto snappedAt = [&](glm::dvec2 d) { return p + basis.u * d.x + basis.v * d.y; };
    auto distanceOf = [&](size_t index, glm::dvec2 d) -> std::optional<double> {
        const auto& target = state.targets[index];
        if (auto* line = std::get_if<TranslationSnapTarget::CanvasX>(&target.value)) return std::abs(c0->x - line->x);
        if (auto* line = std::get_if<TranslationSnapTarget::CanvasY>(&target.value)) return std::abs(c0->y - line->y);
        const auto c = eval.boxCenter(snappedAt(d));
        if (!c) return std::nullopt;
        return glm::length(*c - *c0);
    };
    auto combinedMove = [&](glm::dvec2 d) -> std::optional<double> {
        const auto c = eval.boxCenter(snappedAt(d));
        if (!c) return std::nullopt;
        return glm::length(*c - *c0);
    };

    // Hold what was captured while it stays within 10 points.
    std::vector<size_t> captured;
    glm::dvec2 delta(0);
    for (size_t k : state.captured) {
        auto list = captured;
        list.push_back(k);
        const auto dk = solveTranslationSnap(list, drag, state, basis, p);
        if (!dk) continue;
        const auto distance = distanceOf(k, *dk);
        if (!distance || *distance > kHold) continue;
        if (list.size() == 1) {
            captured = list, delta = *dk;
        } else if (auto move = combinedMove(*dk); move && *move <= kHold * std::numbers::sqrt2) {
            captured = list, delta = *dk;
        }
    }
    // Acquire new ones within 6 points, smallest offset first.
    struct Candidate {
        size_t index;
        glm::dvec2 delta;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < state.targets.size(); ++i) {
        if (std::find(captured.begin(), captured.end(), i) != captured.end()) continue;
        if (!withinReach(state.targets[i], state, drag, basis, p)) continue;
        const auto di = solveTranslationSnap({i}, drag, state, basis, p);
        if (!di) continue;
        const auto distance = distanceOf(i, *di);
        if (distance && *distance <= kAcquire) candidates.push_back({i, *di});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return glm::dot(a.delta, a.delta) < glm::dot(b.delta, b.delta);
    });
    const double limit = (captured.empty() ? kAcquire : kHold) * std::numbers::sqrt2;
    for (const auto& candidate : candidates) {
        if (captured.size() >= size_t(basis.dimensions)) break;
        auto list = captured;
        list.push_back(candidate.index);
        const auto d = solveTranslationSnap(list, drag, state, basis, p);
        if (!d) continue;
        const auto distance = distanceOf(candidate.index, *d);
        if (!distance || *distance > kAcquire) continue;
        if (list.size() == 1) {
            captured = list, delta = *d;
        } else if (auto move = combinedMove(*d); move && *move <= limit) {
            captured = list, delta = *d;
        }
    }
    state.captured = captured;
    const glm::dvec3 snapped = captured.empty() ? p : snappedAt(delta);
    result.position = snapped;

    // What to show: equal spacing alone when it holds, else guides and alignments.
    auto& feedback = result.feedback;
    if (state.spacing) {
        std::vector<TransformGizmoSpacing::Target> heldSpacing;
        for (size_t k : captured)
            if (auto* t = std::get_if<TransformGizmoSpacing::Target>(&state.targets[k].value)) heldSpacing.push_back(*t);
        const auto moving = state.spacing->movingAtStart.offset(snapped - drag.worldPositionStart);
        for (const auto& gap : state.spacing->gaps(heldSpacing, state.spacingTargets, moving)) {
            const auto a = state.projection.project(glm::dvec3(gap.start));
            const auto b = state.projection.project(glm::dvec3(gap.end));
            if (!a || !b || glm::length(*b - *a) <= 1) continue;
            const glm::dvec2 origin(state.canvas.x, state.canvas.y);
            feedback.spacing.push_back({*a - origin, *b - origin, gap.matched});
        }
        if (std::any_of(feedback.spacing.begin(), feedback.spacing.end(), [](const auto& s) { return s.matched; })) {
            std::erase_if(feedback.spacing, [](const auto& s) { return !s.matched; });
            return result;
        }
    }
    const auto c1 = eval.boxCenter(snapped);
    if (!c1) return result;
    for (size_t k : captured) {
        const auto& target = state.targets[k];
        if (auto* line = std::get_if<TranslationSnapTarget::CanvasX>(&target.value)) {
            if (std::abs(c1->x - line->x) < 0.1) feedback.verticalGuide = (line->x - state.canvas.x) / state.canvas.width;
        } else if (auto* line = std::get_if<TranslationSnapTarget::CanvasY>(&target.value)) {
            if (std::abs(c1->y - line->y) < 0.1)
                feedback.horizontalGuide = (line->y - state.canvas.y) / state.canvas.height;
        } else if (auto* device = std::get_if<TransformGizmoDeviceAlignmentSnapshot>(&target.value)) {
            if (auto indicator = device->indicator(snapped - drag.worldPositionStart, state.projection, state.canvas))
                feedback.deviceAlignments.push_back(std::move(*indicator));
        }
    }
    return result;
}

}  // namespace pivora
