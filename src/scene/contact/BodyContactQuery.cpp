#include "scene/contact/BodyContactQuery.h"

#include <cmath>
#include <limits>

namespace pivora {

namespace {

struct Projected {
    double u, v, h;
};

double apply(const glm::dvec4& f, const glm::dvec3& p) { return f.x * p.x + f.y * p.y + f.z * p.z + f.w; }

// The interval of a linear form over a box, from centre and half-extent.
std::pair<double, double> formRange(const glm::dvec4& f, const glm::vec3& lo, const glm::vec3& hi) {
    const glm::dvec3 c = (glm::dvec3(lo) + glm::dvec3(hi)) * 0.5, e = (glm::dvec3(hi) - glm::dvec3(lo)) * 0.5;
    const double value = apply(f, c);
    const double radius = std::abs(f.x) * e.x + std::abs(f.y) * e.y + std::abs(f.z) * e.z;
    return {value - radius, value + radius};
}

// Sutherland–Hodgman against u ≥ min.x, u ≤ max.x, v ≥ min.y, v ≤ max.y, boundaries inclusive.
// A triangle clipped by four half-planes has at most seven vertices.
int clipToFootprint(const Projected* in, int count, Projected* out, const glm::dvec2& lo, const glm::dvec2& hi) {
    struct Plane {
        bool alongU;
        double boundary, sign;
    };
    const Plane planes[4] = {{true, lo.x, 1}, {true, hi.x, -1}, {false, lo.y, 1}, {false, hi.y, -1}};
    Projected buffers[2][16];
    const Projected* src = in;
    int n = count;
    for (int p = 0; p < 4; ++p) {
        if (n == 0) return 0;
        Projected* dst = buffers[p % 2];
        const Plane& plane = planes[p];
        auto distance = [&](const Projected& q) { return ((plane.alongU ? q.u : q.v) - plane.boundary) * plane.sign; };
        int m = 0;
        Projected prev = src[n - 1];
        for (int i = 0; i < n; ++i) {
            const Projected cur = src[i];
            const double dp = distance(prev), dc = distance(cur);
            if ((dp >= 0) != (dc >= 0)) {
                const double t = dp / (dp - dc);
                dst[m++] = {prev.u + t * (cur.u - prev.u), prev.v + t * (cur.v - prev.v), prev.h + t * (cur.h - prev.h)};
            }
            if (dc >= 0) dst[m++] = cur;
            prev = cur;
        }
        src = dst;
        n = m;
    }
    for (int i = 0; i < n; ++i) out[i] = src[i];
    return n;
}

}  // namespace

struct BodyContactQuery::Search {
    const Instance& instance;
    glm::dvec2 rmin, rmax;
    glm::dvec2 offset;
    double& best;
    std::optional<glm::dvec2>& hit;

    bool overlaps(const BodyContactMesh::Node& node) const {
        const auto u = formRange(instance.u, node.minimum, node.maximum);
        const auto v = formRange(instance.v, node.minimum, node.maximum);
        return u.second >= rmin.x && u.first <= rmax.x && v.second >= rmin.y && v.first <= rmax.y;
    }
    double lower(const BodyContactMesh::Node& node) const { return formRange(instance.h, node.minimum, node.maximum).first; }

    void leaf(const BodyContactMesh::Node& node) {
        const auto& mesh = *instance.mesh;
        Projected triangle[3], clipped[16];
        for (int64_t k = node.first; k < node.first + node.count; ++k) {
            const auto& tri = mesh.triangles()[size_t(mesh.order()[size_t(k)])];
            for (int i = 0; i < 3; ++i) {
                const glm::dvec3 p(mesh.vertices()[size_t(tri[size_t(i)])]);
                triangle[i] = {apply(instance.u, p), apply(instance.v, p), apply(instance.h, p)};
            }
            const int n = clipToFootprint(triangle, 3, clipped, rmin, rmax);
            for (int i = 0; i < n; ++i)
                if (best > clipped[i].h) {
                    best = clipped[i].h;
                    hit = glm::dvec2(clipped[i].u + offset.x, clipped[i].v + offset.y);
                }
        }
    }

    void searchNode(int64_t index, double lowerBound) {
        const auto& nodes = instance.mesh->nodes();
        for (;;) {
            if (!(best > lowerBound)) return;
            const auto& node = nodes[size_t(index)];
            if (node.count > 0) {
                leaf(node);
                return;
            }
            const auto& left = nodes[size_t(node.left)];
            const auto& right = nodes[size_t(node.right)];
            const double ll = lower(left), lr = lower(right);
            const bool useLeft = overlaps(left) && ll < best;
            const bool useRight = overlaps(right) && lr < best;
            if (!useLeft && !useRight) return;
            if (useLeft != useRight) {
                index = useLeft ? node.left : node.right;
                lowerBound = useLeft ? ll : lr;
                continue;
            }
            const bool leftFirst = ll <= lr;
            searchNode(leftFirst ? node.left : node.right, leftFirst ? ll : lr);
            index = leftFirst ? node.right : node.left;
            lowerBound = leftFirst ? lr : ll;
        }
    }
};

std::optional<BodyContactQuery> BodyContactQuery::make(const DevicePoseBodyBounds::Snapshot& snapshot,
                                                       const SceneSurfaceSnapFace& face, const glm::vec3& direction) {
    if (!DevicePoseBodyBounds::allContactReady(snapshot.instances) || !snapshot.supportsFiniteContact) return std::nullopt;
    if (face.footprint.unbounded) return std::nullopt;
    BodyContactQuery query;
    query.m_surface = face;
    query.m_minimum = glm::dvec2(face.footprint.minimum);
    query.m_maximum = glm::dvec2(face.footprint.maximum);
    query.m_normal = glm::dvec3(face.normal);
    query.m_direction = glm::dvec3(direction);
    query.m_worldToLocal = glm::dmat4(face.worldToLocal);
    const glm::dvec4 wd = query.m_worldToLocal * glm::dvec4(query.m_direction, 0);
    const glm::dvec3 n = query.m_normal, o(face.origin);
    const int a0 = face.tangentAxes[0], a1 = face.tangentAxes[1];
    for (const auto& instance : snapshot.instances) {
        const glm::dmat4 l(instance.localToWorld);
        const glm::dmat4 p = query.m_worldToLocal * l;
        Instance out;
        out.mesh = instance.mesh;
        out.h = {glm::dot(n, glm::dvec3(l[0])), glm::dot(n, glm::dvec3(l[1])), glm::dot(n, glm::dvec3(l[2])),
                 glm::dot(n, glm::dvec3(l[3]) - o)};
        const glm::dvec4 row0(p[0][a0], p[1][a0], p[2][a0], p[3][a0]);
        const glm::dvec4 row1(p[0][a1], p[1][a1], p[2][a1], p[3][a1]);
        out.u = row0 - wd[a0] * out.h;
        out.v = row1 - wd[a1] * out.h;
        query.m_instances.push_back(std::move(out));
    }
    return query;
}

std::optional<BodyContactQuery::Contact> BodyContactQuery::contact(const glm::vec3& displacement) const {
    const glm::dvec3 a(displacement);
    const double b = glm::dot(m_normal, a);
    const glm::dvec3 inPlane = a - b * m_direction;
    const glm::dvec4 t = m_worldToLocal * glm::dvec4(inPlane, 0);
    const int a0 = m_surface.tangentAxes[0], a1 = m_surface.tangentAxes[1];
    const glm::dvec2 slid(t[a0], t[a1]);
    const glm::dvec2 rmin = m_minimum - slid, rmax = m_maximum - slid;
    double best = std::numeric_limits<double>::infinity();
    std::optional<glm::dvec2> hit;
    for (const auto& instance : m_instances) {
        const auto& nodes = instance.mesh->nodes();
        if (nodes.empty()) continue;
        Search search{instance, rmin, rmax, slid, best, hit};
        const auto& root = nodes.front();
        if (!search.overlaps(root)) continue;
        const double lower = search.lower(root);
        if (!(lower < best)) continue;
        search.searchNode(0, lower);
    }
    if (!hit || !std::isfinite(best)) return std::nullopt;
    Contact result;
    result.distance = float(b + best);
    result.point = m_surface.worldPoint(float(hit->x), float(hit->y));
    return result;
}

}  // namespace pivora
