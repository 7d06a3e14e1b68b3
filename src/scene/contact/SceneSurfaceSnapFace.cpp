#include "scene/contact/SceneSurfaceSnapFace.h"

#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Skinning.h"
#include "scene/devices/Device.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>

namespace pivora {

namespace {

struct FaceRow {
    int axis;
    float sign;
    std::array<int, 2> tangents;
};
constexpr FaceRow kFaces[6] = {{0, 1, {1, 2}}, {0, -1, {1, 2}}, {1, 1, {0, 2}},
                               {1, -1, {0, 2}}, {2, 1, {0, 1}}, {2, -1, {0, 1}}};

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Divided by its largest component first, so that tiny and huge scales normalise alike.
std::optional<glm::vec3> normalised(const glm::vec3& v) {
    const float m = std::max(std::abs(v.x), std::max(std::abs(v.y), std::abs(v.z)));
    if (!std::isfinite(m) || m == 0) return std::nullopt;
    return glm::normalize(v / m);
}

// Row `axis` of the upper-left 3×3 part (the inverse transpose's column).
glm::vec3 row(const glm::mat4& m, int axis) { return {m[0][axis], m[1][axis], m[2][axis]}; }

glm::mat4 worldOf(const Node& node, double sceneTime) {
    return isAnimated(node) ? node.presentationWorldTransform(sceneTime) : node.worldTransform();
}

}  // namespace

std::optional<glm::mat4> SceneSurfaceSnapFace::finiteInverse(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return std::nullopt;
    const glm::dmat4 d(m);
    const double det = glm::determinant(d);
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const glm::mat4 inverse(glm::inverse(d));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(inverse[c][r])) return std::nullopt;
    return inverse;
}

glm::vec3 SceneSurfaceSnapFace::worldPoint(float u, float v) const {
    glm::vec4 local(0, 0, 0, 1);
    local[axis] = coordinate;
    local[tangentAxes[0]] = u;
    local[tangentAxes[1]] = v;
    return glm::vec3(localToWorld * local);
}

std::vector<glm::vec3> SceneSurfaceSnapFace::outline() const {
    if (footprint.unbounded) return {};
    const auto& lo = footprint.minimum;
    const auto& hi = footprint.maximum;
    return {worldPoint(lo.x, lo.y), worldPoint(hi.x, lo.y), worldPoint(hi.x, hi.y), worldPoint(lo.x, hi.y)};
}

std::vector<SceneSurfaceSnapFace> SceneSurfaceSnapFace::boxFaces(const std::string& object, const Node& box,
                                                                 const glm::mat4& w) {
    std::vector<SceneSurfaceSnapFace> faces;
    if (!box.geometry()) return faces;
    const auto inverse = finiteInverse(w);
    if (!inverse) return faces;
    const BoundingBox bounds = box.geometry()->boundingBox();
    const glm::vec3 lo(bounds.min), hi(bounds.max);
    for (int i = 0; i < 6; ++i) {
        const auto& f = kFaces[i];
        SceneSurfaceSnapFace face;
        face.axis = f.axis;
        face.tangentAxes = f.tangents;
        face.coordinate = i % 2 == 0 ? hi[f.axis] : lo[f.axis];
        const auto n = normalised(f.sign * row(*inverse, f.axis));
        if (!n) continue;
        face.normal = *n;
        glm::vec4 centre(0, 0, 0, 1);
        centre[f.axis] = face.coordinate;
        for (int t : f.tangents) centre[t] = (lo[t] + hi[t]) / 2;
        face.origin = glm::vec3(w * centre);
        if (!finite(face.origin)) continue;
        face.footprint = {false, {lo[f.tangents[0]], lo[f.tangents[1]]}, {hi[f.tangents[0]], hi[f.tangents[1]]}};
        face.id = {object, i};
        face.localToWorld = w;
        face.worldToLocal = *inverse;
        faces.push_back(face);
    }
    return faces;
}

std::optional<SceneSurfaceSnapFace> SceneSurfaceSnapFace::floor(const std::string& object, const glm::mat4& w) {
    const auto inverse = finiteInverse(w);
    if (!inverse) return std::nullopt;
    const auto n = normalised(row(*inverse, 1));
    if (!n) return std::nullopt;
    SceneSurfaceSnapFace face;
    face.normal = *n;
    face.origin = glm::vec3(w[3]);
    if (!finite(face.origin)) return std::nullopt;
    face.id = {object, 2};
    face.axis = 1;
    face.coordinate = 0;
    face.tangentAxes = {0, 2};
    face.footprint.unbounded = true;
    face.localToWorld = w;
    face.worldToLocal = *inverse;
    return face;
}

std::optional<SceneSurfaceSnapFace> SceneSurfaceSnapFace::planeFace(const std::string& object, int index,
                                                                    glm::vec2 minimum, glm::vec2 maximum,
                                                                    bool unbounded, float coordinate,
                                                                    const glm::mat4& w) {
    if (index < 0 || index > 5) return std::nullopt;
    const auto& f = kFaces[index];
    const auto inverse = finiteInverse(w);
    if (!inverse) return std::nullopt;
    const auto n = normalised(f.sign * row(*inverse, f.axis));
    if (!n) return std::nullopt;
    SceneSurfaceSnapFace face;
    face.id = {object, index};
    face.axis = f.axis;
    face.tangentAxes = f.tangents;
    face.coordinate = coordinate;
    face.normal = *n;
    glm::vec4 centre(0, 0, 0, 1);
    centre[f.axis] = coordinate;
    if (!unbounded) {
        centre[f.tangents[0]] = (minimum.x + maximum.x) / 2;
        centre[f.tangents[1]] = (minimum.y + maximum.y) / 2;
    }
    face.origin = glm::vec3(w * centre);
    if (!finite(face.origin)) return std::nullopt;
    face.footprint = {unbounded, minimum, maximum};
    face.localToWorld = w;
    face.worldToLocal = *inverse;
    return face;
}

std::vector<SceneSurfaceSnapFace> SceneSurfaceSnapFace::candidates(const Device& dragged,
                                                                   const std::vector<std::shared_ptr<Device>>& devices,
                                                                   const std::shared_ptr<Node>& shadowReceiver,
                                                                   double sceneTime) {
    std::vector<SceneSurfaceSnapFace> faces;
    auto isSurface = [](const Node& node) {
        const auto& g = node.geometry();
        return g && (g->kind() == Geometry::Kind::Box || g->kind() == Geometry::Kind::Floor);
    };
    for (const auto& device : devices) {
        if (!device || device->id() == dragged.id() || !device->isConnected()) continue;
        const auto kind = device->metadata().propKind;
        const auto& root = device->deviceNode();
        if (!kind || !root || !isEffectivelyVisible(*root)) continue;
        std::vector<std::shared_ptr<Node>> surfaces;
        if (isSurface(*root)) surfaces.push_back(root);
        root->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
            if (isSurface(*node) && isEffectivelyVisible(*node)) surfaces.push_back(node);
            return false;
        });
        for (size_t k = 0; k < surfaces.size(); ++k) {
            const auto& node = *surfaces[k];
            const std::string object = device->id() + "-" + std::to_string(k);
            const glm::mat4 w = worldOf(node, sceneTime);
            const auto geometryKind = node.geometry()->kind();
            if (*kind == ScenePropKind::box && geometryKind == Geometry::Kind::Box) {
                for (auto& face : boxFaces(object, node, w)) faces.push_back(std::move(face));
            } else if (*kind == ScenePropKind::floor && geometryKind == Geometry::Kind::Floor) {
                if (auto face = floor(object, w)) faces.push_back(std::move(*face));
            }
        }
    }
    if (shadowReceiver && shadowReceiver->geometry() && shadowReceiver->geometry()->kind() == Geometry::Kind::Plane) {
        const BoundingBox b = shadowReceiver->geometry()->boundingBox();
        if (auto face = planeFace("custom-shadow-receiver", 4, {b.min.x, b.min.y}, {b.max.x, b.max.y}, false,
                                  float(b.max.z), worldOf(*shadowReceiver, sceneTime)))
            faces.push_back(std::move(*face));
    }
    return faces;
}

bool isEffectivelyVisible(const Node& node) {
    for (const Node* n = &node; n; n = n->parent().get())
        if (n->isHidden() || n->opacity() <= 0) return false;
    return true;
}

bool isAnimated(const Node& node) {
    for (const Node* n = &node; n; n = n->parent().get())
        if (n->hasAnimations()) return true;
    return false;
}

bool needsPresentation(const Node& node) {
    if (isAnimated(node)) return true;
    auto skinAnimated = [](const Node& n) {
        if (!n.skinner()) return false;
        for (const auto& bone : n.skinner()->bones())
            if (bone && isAnimated(*bone)) return true;
        return false;
    };
    if (skinAnimated(node)) return true;
    bool found = false;
    node.enumerateChildNodes([&](const std::shared_ptr<Node>& child) {
        if (child->hasAnimations() || skinAnimated(*child)) found = true;
        return found;
    });
    return found;
}

}  // namespace pivora
