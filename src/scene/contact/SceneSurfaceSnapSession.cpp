#include "scene/contact/SceneSurfaceSnapSession.h"

#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace pivora {

namespace {

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Support {
    float minimumProjection = 0;
    std::vector<glm::vec3> relativePoints;
};

using Frame = std::tuple<float, float, float, float, float, float, float, float, float>;

Frame frameKey(const glm::vec3& n, const glm::vec3& a, const glm::vec3& b) {
    return {n.x, n.y, n.z, a.x, a.y, a.z, b.x, b.y, b.z};
}

glm::vec3 rowOf(const glm::mat4& m, int r) { return {m[0][r], m[1][r], m[2][r]}; }

}  // namespace

std::optional<glm::vec3> SceneSurfaceSnapSession::Constraint::displacement(const glm::vec3& n, float distance) const {
    const float length = glm::length(vector);
    if (!(length > 0.000001f)) return std::nullopt;
    const glm::vec3 u = vector / length;
    if (kind == Kind::axis) {
        const float k = glm::dot(n, u);
        if (std::abs(k) < 0.15f) return std::nullopt;
        return u * (-distance / k);
    }
    const glm::vec3 t = n - u * glm::dot(n, u);
    const float s = glm::dot(t, n);
    if (s < 0.0225f) return std::nullopt;
    return t * (-distance / s);
}

std::vector<glm::vec2> SceneSurfaceSnapSession::convexHull(std::vector<glm::vec2> points) {
    std::sort(points.begin(), points.end(), [](const glm::vec2& a, const glm::vec2& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() <= 2) return points;
    auto cross = [](const glm::vec2& c, const glm::vec2& a, const glm::vec2& b) {
        const glm::vec2 ac = a - c, bc = b - c;
        return ac.x * bc.y - ac.y * bc.x;
    };
    std::vector<glm::vec2> lower, upper;
    for (const auto& p : points) {
        while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0) lower.pop_back();
        lower.push_back(p);
    }
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) <= 0) upper.pop_back();
        upper.push_back(*it);
    }
    lower.pop_back();
    upper.pop_back();
    lower.insert(lower.end(), upper.begin(), upper.end());
    return lower;
}

std::optional<SceneSurfaceSnapSession> SceneSurfaceSnapSession::make(
    const DevicePoseBodyBounds::Snapshot& snapshot, const std::vector<SceneSurfaceSnapFace>& faces,
    const Constraint& constraint, const glm::vec3& worldPositionStart, float worldUnitsPerPoint,
    std::function<std::optional<glm::vec2>(const glm::vec3&)> project) {
    if (snapshot.points.empty() || faces.empty() || !std::isfinite(worldUnitsPerPoint) || !(worldUnitsPerPoint > 0))
        return std::nullopt;
    SceneSurfaceSnapSession session;
    session.m_worldPositionStart = worldPositionStart;
    session.m_constraint = constraint;
    session.m_worldUnitsPerPoint = worldUnitsPerPoint;
    session.m_project = std::move(project);
    const float tolerance = std::max(0.00001f, 0.001f * worldUnitsPerPoint);
    const glm::vec3 p0 = snapshot.points.front();

    std::map<std::tuple<float, float, float>, std::optional<Support>> supports;
    std::map<Frame, std::vector<glm::vec2>> hulls;
    auto supportFor = [&](const glm::vec3& n) -> const std::optional<Support>& {
        auto key = std::make_tuple(n.x, n.y, n.z);
        auto it = supports.find(key);
        if (it != supports.end()) return it->second;
        float minimum = std::numeric_limits<float>::infinity();
        for (const auto& p : snapshot.points) minimum = std::min(minimum, glm::dot(n, p - p0));
        std::optional<Support> support;
        if (std::isfinite(minimum)) {
            support = Support{minimum, {}};
            for (const auto& p : snapshot.points)
                if (glm::dot(n, p - p0) <= minimum + tolerance) support->relativePoints.push_back(p - p0);
        }
        return supports.emplace(key, std::move(support)).first->second;
    };

    for (const auto& face : faces) {
        if (!constraint.displacement(face.normal, 0)) continue;
        if (face.footprint.unbounded) {
            const auto& support = supportFor(face.normal);
            if (!support) continue;
            const glm::vec3 first = rowOf(face.worldToLocal, face.tangentAxes[0]);
            const glm::vec3 second = rowOf(face.worldToLocal, face.tangentAxes[1]);
            const Frame key = frameKey(face.normal, first, second);
            auto hullIt = hulls.find(key);
            if (hullIt == hulls.end()) {
                std::vector<glm::vec2> projected;
                for (const auto& q : support->relativePoints) projected.push_back({glm::dot(first, q), glm::dot(second, q)});
                hullIt = hulls.emplace(key, convexHull(std::move(projected))).first;
            }
            if (hullIt->second.empty()) continue;
            const float gap = support->minimumProjection + glm::dot(face.normal, p0 - face.origin);
            if (!std::isfinite(gap)) continue;
            const glm::vec4 l = face.worldToLocal * glm::vec4(p0, 1);
            std::vector<glm::vec2> hull = hullIt->second;
            for (auto& h : hull) h += glm::vec2(l[face.tangentAxes[0]], l[face.tangentAxes[1]]);
            session.m_contacts.push_back({face, Infinite{gap, std::move(hull)}});
        } else {
            const auto direction = constraint.displacement(face.normal, -1);
            if (!direction) continue;
            auto query = BodyContactQuery::make(snapshot, face, *direction);
            if (!query) continue;
            session.m_contacts.push_back({face, std::move(*query)});
        }
    }
    std::stable_sort(session.m_contacts.begin(), session.m_contacts.end(),
                     [](const Contact& a, const Contact& b) { return a.surface.id < b.surface.id; });
    for (const auto& contact : session.m_contacts) {
        std::optional<float> start;
        if (auto* infinite = std::get_if<Infinite>(&contact.geometry)) start = infinite->gapAtStart;
        else if (auto hit = std::get<BodyContactQuery>(contact.geometry).contact(glm::vec3(0))) start = hit->distance;
        if (start && *start < -tolerance) session.m_blocked.insert(contact.surface.id);
    }
    return session;
}

std::optional<SceneSurfaceSnapSession> SceneSurfaceSnapSession::begin(
    const Device& device, const std::vector<std::shared_ptr<Device>>& devices, const Constraint& constraint,
    const Projection& projection, std::optional<DevicePoseBodyBounds::Snapshot> snapshot,
    const std::shared_ptr<Node>& shadowReceiver, double sceneTime) {
    const auto& body = device.deviceNode();
    const auto moved = body ? body->parent() : nullptr;
    if (!body || !moved || !isEffectivelyVisible(*body)) return std::nullopt;
    const glm::vec3 start = moved->worldPosition();
    const auto unitsPerPoint = projection.worldUnitsPerPoint ? projection.worldUnitsPerPoint(start) : std::nullopt;
    if (!unitsPerPoint) return std::nullopt;
    const auto faces = SceneSurfaceSnapFace::candidates(device, devices, shadowReceiver, sceneTime);
    if (faces.empty()) return std::nullopt;

    if (device.metadata().propKind == ScenePropKind::floor) {
        snapshot = DevicePoseBodyBounds::pointSnapshot({start});
    } else if (!snapshot) {
        std::shared_ptr<Node> excluded;
        if (const auto& model = device.deviceModel(); model && model->nodes) excluded = model->nodes->shadow;
        const bool presentation = needsPresentation(*body);
        const auto presentationTime = presentation ? std::optional<double>(sceneTime) : std::nullopt;
        const glm::mat4 world = presentation ? moved->presentationWorldTransform(sceneTime) : moved->worldTransform();
        snapshot = DevicePoseBodyBounds::snapshot(body, excluded, moved, world, presentationTime);
    }
    if (!snapshot || !DevicePoseBodyBounds::allContactReady(snapshot->instances)) return std::nullopt;
    return make(*snapshot, faces, constraint, start, *unitsPerPoint, projection.project);
}

std::optional<SceneSurfaceSnapSession::Result> SceneSurfaceSnapSession::update(bool bypass, const glm::vec3& proposed) {
    if (bypass) {
        m_capturedFace.reset();
        return std::nullopt;
    }
    const glm::vec3 delta = proposed - m_worldPositionStart;
    struct Candidate {
        Result result;
        float score;
    };
    std::vector<Candidate> candidates;
    for (const auto& contact : m_contacts) {
        const auto& face = contact.surface;
        float distance = 0;
        std::optional<glm::vec3> finitePoint;
        if (auto* query = std::get_if<BodyContactQuery>(&contact.geometry)) {
            const auto hit = query->contact(delta);
            if (!hit) {
                m_blocked.erase(face.id);
                continue;
            }
            distance = hit->distance;
            finitePoint = hit->point;
        } else {
            distance = glm::dot(face.normal, delta) + std::get<Infinite>(contact.geometry).gapAtStart;
        }
        if (distance >= 0) m_blocked.erase(face.id);
        if (m_blocked.count(face.id)) continue;
        const float radius = m_capturedFace == face.id ? 10.0f : 6.0f;
        const auto d = m_constraint.displacement(face.normal, distance);
        if (!d || !finite(*d) || glm::length(*d) > radius * m_worldUnitsPerPoint * 1.5f) continue;
        glm::vec3 point;
        if (finitePoint) {
            point = *finitePoint;
        } else {
            const auto& hull = std::get<Infinite>(contact.geometry).hull;
            glm::vec2 centre(0);
            for (const auto& h : hull) centre += h;
            centre /= float(hull.size());
            const glm::vec3 m = glm::mat3(face.worldToLocal) * (delta + *d);
            point = face.worldPoint(centre.x + m[face.tangentAxes[0]], centre.y + m[face.tangentAxes[1]]);
        }
        if (!m_project) continue;
        const auto p1 = m_project(point), p0 = m_project(point - *d);
        if (!p1 || !p0) continue;
        const float s = glm::length(*p1 - *p0);
        if (s > radius) continue;
        Result result;
        result.position = proposed + *d;
        result.faceID = face.id;
        std::vector<glm::vec2> outline;
        for (const auto& corner : face.outline()) {
            const auto projected = m_project(corner);
            if (!projected) {
                outline.clear();
                break;
            }
            outline.push_back(*projected);
        }
        if (outline.size() == 4) result.faceOutline = std::move(outline);
        result.contact = *p1;
        result.didCapture = m_capturedFace != face.id;
        candidates.push_back({std::move(result), s});
    }
    if (candidates.empty()) {
        m_capturedFace.reset();
        return std::nullopt;
    }
    const Candidate* chosen = nullptr;
    if (m_capturedFace)
        for (const auto& c : candidates)
            if (c.result.faceID == *m_capturedFace) {
                chosen = &c;
                break;
            }
    if (!chosen) {
        chosen = &candidates.front();
        for (const auto& c : candidates)
            if (c.score < chosen->score) chosen = &c;
    }
    m_capturedFace = chosen->result.faceID;
    return chosen->result;
}

}  // namespace pivora
