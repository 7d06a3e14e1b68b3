#include "platform/scenegraph/HitTest.h"

#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/detail/TriangleBvh.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

struct Search {
    const HitTestOptions& options;
    glm::mat4 rootWorldInverse;
    std::vector<HitTestResult> results;
    bool done = false;
};

// Slab test of a ray against a box; gives the entry distance along the ray.
bool rayBox(const glm::vec3& o, const glm::vec3& d, const BoundingBox& b, float tMax, float& tHit, glm::vec3& normal) {
    float t0 = 0, t1 = tMax;
    int axisIn = -1;
    float signIn = 0;
    for (int a = 0; a < 3; ++a) {
        if (std::abs(d[a]) < 1e-20f) {
            if (o[a] < b.min[a] || o[a] > b.max[a]) return false;
            continue;
        }
        float n = (b.min[a] - o[a]) / d[a], f = (b.max[a] - o[a]) / d[a];
        float s = -1;
        if (n > f) {
            std::swap(n, f);
            s = 1;
        }
        if (n > t0) {
            t0 = n;
            axisIn = a;
            signIn = s;
        }
        t1 = std::min(t1, f);
        if (t0 > t1) return false;
    }
    tHit = t0;
    normal = glm::vec3(0);
    if (axisIn >= 0) normal[axisIn] = signIn;
    return true;
}

void testNode(const std::shared_ptr<Node>& node, const glm::vec3& fromW, const glm::vec3& toW, Search& s) {
    if (s.done) return;
    const HitTestOptions& opt = s.options;
    const bool hidden = opt.sceneTime ? node->presentation(*opt.sceneTime).hidden : node->isHidden();
    if (opt.ignoreHiddenNodes && hidden) return;

    const auto& geometry = node->geometry();
    if (geometry && (node->categoryBitMask() & opt.categoryBitMask) != 0) {
        const glm::mat4 world = opt.sceneTime ? node->presentationWorldTransform(*opt.sceneTime) : node->worldTransform();
        const glm::mat4 inv = glm::inverse(world);
        const glm::vec3 o = glm::vec3(inv * glm::vec4(fromW, 1));
        const glm::vec3 e = glm::vec3(inv * glm::vec4(toW, 1));
        const glm::vec3 d = e - o;  // t in [0, 1] covers the segment
        const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(world));
        auto finish = [&](HitTestResult r) {
            r.node = node;
            r.worldCoordinates = glm::vec3(world * glm::vec4(r.localCoordinates, 1));
            r.worldNormal = glm::normalize(normalMatrix * r.localNormal);
            const glm::vec3 inRoot = glm::vec3(s.rootWorldInverse * glm::vec4(r.worldCoordinates, 1));
            const glm::vec3 fromRoot = glm::vec3(s.rootWorldInverse * glm::vec4(fromW, 1));
            r.distance = glm::length(inRoot - fromRoot);
            s.results.push_back(std::move(r));
            if (opt.searchMode == HitTestOptions::SearchMode::Any) s.done = true;
        };
        if (opt.boundingBoxOnly) {
            float t;
            glm::vec3 n;
            if (rayBox(o, d, geometry->boundingBox(), 1.0f, t, n)) {
                HitTestResult r;
                r.localCoordinates = o + d * t;
                r.localNormal = glm::length(n) > 0 ? n : -glm::normalize(d);
                finish(std::move(r));
            }
        } else {
            const auto cache = geometry->hitCache();
            std::vector<TriangleHit> hits;
            const bool nearestOnly = opt.searchMode != HitTestOptions::SearchMode::All;
            cache->bvh.intersect(o, d, 1.0f, nearestOnly, opt.backFaceCulling, hits);
            // A ray through a shared edge or corner meets every triangle there at one point; that is
            // one hit of the surface, not several.
            std::sort(hits.begin(), hits.end(), [](const TriangleHit& a, const TriangleHit& b) { return a.t < b.t; });
            hits.erase(std::unique(hits.begin(), hits.end(),
                                   [](const TriangleHit& a, const TriangleHit& b) {
                                       return std::abs(a.t - b.t) < 1e-6f && a.frontFacing == b.frontFacing;
                                   }),
                       hits.end());
            const GeometrySource* uv = geometry->source(GeometrySemantic::Texcoord, 0);
            const GeometrySource* pos = geometry->source(GeometrySemantic::Vertex);
            for (const TriangleHit& h : hits) {
                HitTestResult r;
                const uint32_t* c = &cache->cornerIndices[size_t(h.triangle) * 3];
                const glm::vec3 p0 = pos->vec3At(c[0]), p1 = pos->vec3At(c[1]), p2 = pos->vec3At(c[2]);
                r.geometryIndex = cache->element[h.triangle];
                r.faceIndex = cache->faceInElement[h.triangle];
                r.barycentric = {1 - h.u - h.v, h.u, h.v};
                r.localCoordinates = o + d * h.t;
                glm::vec3 n = glm::cross(p1 - p0, p2 - p0);
                if (!h.frontFacing) n = -n;  // the side the ray came from
                r.localNormal = glm::length(n) > 0 ? glm::normalize(n) : glm::vec3(0, 0, 1);
                if (uv && uv->vertexCount() > std::max({c[0], c[1], c[2]}))
                    r.textureCoordinates = r.barycentric.x * uv->vec2At(c[0]) + r.barycentric.y * uv->vec2At(c[1]) +
                                           r.barycentric.z * uv->vec2At(c[2]);
                finish(std::move(r));
                if (s.done) return;
            }
        }
    }
    if (opt.ignoreChildNodes) return;
    for (const auto& c : node->childNodes()) testNode(c, fromW, toW, s);
}

}  // namespace

std::vector<HitTestResult> hitTestWithSegment(const std::shared_ptr<Node>& root, const glm::vec3& from,
                                              const glm::vec3& to, const HitTestOptions& options) {
    if (!root) return {};
    const glm::mat4 rootWorld = options.sceneTime ? root->presentationWorldTransform(*options.sceneTime)
                                                  : root->worldTransform();
    Search s{options, glm::inverse(rootWorld), {}, false};
    const glm::vec3 fromW = glm::vec3(rootWorld * glm::vec4(from, 1));
    const glm::vec3 toW = glm::vec3(rootWorld * glm::vec4(to, 1));
    testNode(root, fromW, toW, s);
    std::stable_sort(s.results.begin(), s.results.end(),
                     [](const HitTestResult& a, const HitTestResult& b) { return a.distance < b.distance; });
    if (options.searchMode != HitTestOptions::SearchMode::All && s.results.size() > 1) s.results.resize(1);
    return s.results;
}

std::optional<glm::mat4> viewProjection(const Node& pov, const Viewport& viewport, std::optional<double> sceneTime) {
    std::shared_ptr<Camera> camera = sceneTime ? pov.presentationCamera(*sceneTime) : pov.camera();
    if (!camera) return std::nullopt;
    const double aspect = viewport.height > 0 ? viewport.width / viewport.height : 1;
    const glm::mat4 world = sceneTime ? pov.presentationWorldTransform(*sceneTime) : pov.worldTransform();
    return camera->projectionTransform(aspect) * glm::inverse(world);
}

std::optional<glm::vec3> projectPoint(const glm::vec3& world, const Node& pov, const Viewport& viewport,
                                      std::optional<double> sceneTime) {
    const auto vp = viewProjection(pov, viewport, sceneTime);
    if (!vp) return std::nullopt;
    const glm::vec4 c = *vp * glm::vec4(world, 1);
    if (std::abs(c.w) < 1e-12f) return std::nullopt;
    const glm::vec3 ndc = glm::vec3(c) / c.w;
    double z = (ndc.z + 1) / 2;
    if (c.w < 0) z = 1 + std::abs(z);  // behind the camera: beyond the far plane for depth tests
    return glm::vec3(float(viewport.x + (ndc.x + 1) / 2 * viewport.width),
                     float(viewport.y + (1 - ndc.y) / 2 * viewport.height), float(z));
}

std::optional<glm::vec3> unprojectPoint(const glm::vec3& p, const Node& pov, const Viewport& viewport,
                                        std::optional<double> sceneTime) {
    const auto vp = viewProjection(pov, viewport, sceneTime);
    if (!vp || viewport.width <= 0 || viewport.height <= 0) return std::nullopt;
    const glm::vec4 ndc(float((p.x - viewport.x) / viewport.width * 2 - 1),
                        float(1 - (p.y - viewport.y) / viewport.height * 2), p.z * 2 - 1, 1);
    const glm::vec4 w = glm::inverse(*vp) * ndc;
    if (std::abs(w.w) < 1e-12f) return std::nullopt;
    return glm::vec3(w) / w.w;
}

std::vector<HitTestResult> hitTest(const std::shared_ptr<Node>& root, const Point& viewportPoint, const Node& pov,
                                   const Viewport& viewport, const HitTestOptions& options) {
    const auto nearW = unprojectPoint({float(viewportPoint.x), float(viewportPoint.y), 0}, pov, viewport, options.sceneTime);
    const auto farW = unprojectPoint({float(viewportPoint.x), float(viewportPoint.y), 1}, pov, viewport, options.sceneTime);
    if (!nearW || !farW || !root) return {};
    const glm::mat4 rootWorld = options.sceneTime ? root->presentationWorldTransform(*options.sceneTime)
                                                  : root->worldTransform();
    const glm::mat4 inv = glm::inverse(rootWorld);
    return hitTestWithSegment(root, glm::vec3(inv * glm::vec4(*nearW, 1)), glm::vec3(inv * glm::vec4(*farW, 1)), options);
}

}  // namespace pivora
