#include "platform/scenegraph/detail/TriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pivora {

namespace {

constexpr int kBins = 12;
constexpr uint32_t kLeafSize = 4;

struct Build {
    std::vector<glm::vec3> lo, hi, centre;
};

float area(const glm::vec3& lo, const glm::vec3& hi) {
    const glm::vec3 d = glm::max(hi - lo, glm::vec3(0));
    return 2 * (d.x * d.y + d.y * d.z + d.z * d.x);
}

}  // namespace

BoundingBox TriangleBvh::bounds() const {
    if (m_nodes.empty()) return {};
    return {m_nodes[0].lo, m_nodes[0].hi};
}

void TriangleBvh::build(std::vector<glm::vec3> corners) {
    m_triangleCount = corners.size() / 3;
    m_nodes.clear();
    m_order.resize(m_triangleCount);
    std::iota(m_order.begin(), m_order.end(), 0u);
    if (m_triangleCount == 0) return;

    Build b;
    b.lo.resize(m_triangleCount);
    b.hi.resize(m_triangleCount);
    b.centre.resize(m_triangleCount);
    for (size_t i = 0; i < m_triangleCount; ++i) {
        const glm::vec3 &a = corners[3 * i], &c1 = corners[3 * i + 1], &c2 = corners[3 * i + 2];
        b.lo[i] = glm::min(a, glm::min(c1, c2));
        b.hi[i] = glm::max(a, glm::max(c1, c2));
        b.centre[i] = (b.lo[i] + b.hi[i]) * 0.5f;
    }

    m_nodes.reserve(2 * m_triangleCount / kLeafSize + 1);
    struct Task { uint32_t node, start, count; };
    std::vector<Task> stack;
    m_nodes.push_back({});
    stack.push_back({0, 0, uint32_t(m_triangleCount)});
    while (!stack.empty()) {
        const Task task = stack.back();
        stack.pop_back();
        glm::vec3 lo(INFINITY), hi(-INFINITY), clo(INFINITY), chi(-INFINITY);
        for (uint32_t i = task.start; i < task.start + task.count; ++i) {
            const uint32_t t = m_order[i];
            lo = glm::min(lo, b.lo[t]);
            hi = glm::max(hi, b.hi[t]);
            clo = glm::min(clo, b.centre[t]);
            chi = glm::max(chi, b.centre[t]);
        }
        BvhNode& node = m_nodes[task.node];
        node.lo = lo;
        node.hi = hi;
        node.start = task.start;
        node.count = task.count;
        if (task.count <= kLeafSize) continue;

        // Binned SAH split along each axis.
        float bestCost = INFINITY;
        int bestAxis = -1, bestBin = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = chi[axis] - clo[axis];
            if (!(extent > 0)) continue;
            struct Bin { glm::vec3 lo{INFINITY}, hi{-INFINITY}; uint32_t n = 0; } bins[kBins];
            const float scale = kBins / extent;
            for (uint32_t i = task.start; i < task.start + task.count; ++i) {
                const uint32_t t = m_order[i];
                int k = std::min(kBins - 1, int((b.centre[t][axis] - clo[axis]) * scale));
                bins[k].lo = glm::min(bins[k].lo, b.lo[t]);
                bins[k].hi = glm::max(bins[k].hi, b.hi[t]);
                ++bins[k].n;
            }
            float rightArea[kBins];
            uint32_t rightCount[kBins];
            glm::vec3 rlo(INFINITY), rhi(-INFINITY);
            uint32_t rn = 0;
            for (int k = kBins - 1; k > 0; --k) {
                rlo = glm::min(rlo, bins[k].lo);
                rhi = glm::max(rhi, bins[k].hi);
                rn += bins[k].n;
                rightArea[k] = rn ? area(rlo, rhi) : 0;
                rightCount[k] = rn;
            }
            glm::vec3 llo(INFINITY), lhi(-INFINITY);
            uint32_t ln = 0;
            for (int k = 0; k < kBins - 1; ++k) {
                llo = glm::min(llo, bins[k].lo);
                lhi = glm::max(lhi, bins[k].hi);
                ln += bins[k].n;
                if (ln == 0 || rightCount[k + 1] == 0) continue;
                const float cost = ln * area(llo, lhi) + rightCount[k + 1] * rightArea[k + 1];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestBin = k;
                }
            }
        }
        uint32_t mid;
        if (bestAxis < 0) {
            // All centres coincide: split in the middle of the list.
            mid = task.start + task.count / 2;
        } else {
            const float scale = kBins / (chi[bestAxis] - clo[bestAxis]);
            auto first = m_order.begin() + task.start;
            auto split = std::partition(first, first + task.count, [&](uint32_t t) {
                return std::min(kBins - 1, int((b.centre[t][bestAxis] - clo[bestAxis]) * scale)) <= bestBin;
            });
            mid = uint32_t(split - m_order.begin());
            if (mid == task.start || mid == task.start + task.count) mid = task.start + task.count / 2;
        }
        const uint32_t left = uint32_t(m_nodes.size());
        m_nodes.push_back({});
        m_nodes.push_back({});
        BvhNode& parent = m_nodes[task.node];
        parent.start = left;
        parent.count = 0;
        stack.push_back({left, task.start, mid - task.start});
        stack.push_back({left + 1, mid, task.start + task.count - mid});
    }

    m_v0.resize(m_triangleCount);
    m_e1.resize(m_triangleCount);
    m_e2.resize(m_triangleCount);
    for (size_t i = 0; i < m_triangleCount; ++i) {
        const uint32_t t = m_order[i];
        m_v0[i] = corners[3 * t];
        m_e1[i] = corners[3 * t + 1] - corners[3 * t];
        m_e2[i] = corners[3 * t + 2] - corners[3 * t];
    }
}

void TriangleBvh::intersect(const glm::vec3& origin, const glm::vec3& dir, float tMax, bool nearestOnly,
                            bool cullBackFaces, std::vector<TriangleHit>& hits) const {
    if (m_nodes.empty()) return;
    const glm::vec3 inv(1.0f / dir.x, 1.0f / dir.y, 1.0f / dir.z);
    float best = tMax;
    TriangleHit nearest;
    bool found = false;

    auto slab = [&](const BvhNode& n, float limit, float& tEnter) {
        glm::vec3 t0 = (n.lo - origin) * inv, t1 = (n.hi - origin) * inv;
        // 0 · inf gives NaN for axis-parallel rays on a slab boundary; min/max below drop NaNs.
        const glm::vec3 tn = glm::min(t0, t1), tf = glm::max(t0, t1);
        const float enter = std::max(std::max(tn.x, tn.y), std::max(tn.z, 0.0f));
        const float exit = std::min(std::min(tf.x, tf.y), std::min(tf.z, limit));
        tEnter = enter;
        return enter <= exit;
    };

    const size_t firstNew = hits.size();
    thread_local std::vector<uint32_t> stack;
    stack.clear();
    float enter;
    if (!slab(m_nodes[0], best, enter)) return;
    stack.push_back(0);
    while (!stack.empty()) {
        const BvhNode& n = m_nodes[stack.back()];
        stack.pop_back();
        if (n.count > 0) {
            for (uint32_t i = n.start; i < n.start + n.count; ++i) {
                // Möller–Trumbore.
                const glm::vec3 p = glm::cross(dir, m_e2[i]);
                const float det = glm::dot(m_e1[i], p);
                if (det == 0 || std::isnan(det)) continue;
                const bool front = det > 0;
                if (cullBackFaces && !front) continue;
                const float invDet = 1.0f / det;
                const glm::vec3 s = origin - m_v0[i];
                const float u = glm::dot(s, p) * invDet;
                if (u < 0 || u > 1) continue;
                const glm::vec3 q = glm::cross(s, m_e1[i]);
                const float v = glm::dot(dir, q) * invDet;
                if (v < 0 || u + v > 1) continue;
                const float t = glm::dot(m_e2[i], q) * invDet;
                if (t < 0 || t > (nearestOnly ? best : tMax)) continue;
                TriangleHit h{i, t, u, v, front};
                if (nearestOnly) {
                    best = t;
                    nearest = h;
                    found = true;
                } else {
                    hits.push_back(h);
                }
            }
            continue;
        }
        float e0, e1;
        const bool h0 = slab(m_nodes[n.start], nearestOnly ? best : tMax, e0);
        const bool h1 = slab(m_nodes[n.start + 1], nearestOnly ? best : tMax, e1);
        // Visit the nearer child first so the nearest search can prune the other.
        if (h0 && h1) {
            if (e0 <= e1) {
                stack.push_back(n.start + 1);
                stack.push_back(n.start);
            } else {
                stack.push_back(n.start);
                stack.push_back(n.start + 1);
            }
        } else if (h0) {
            stack.push_back(n.start);
        } else if (h1) {
            stack.push_back(n.start + 1);
        }
    }
    if (found) hits.push_back(nearest);
    for (size_t k = firstNew; k < hits.size(); ++k) hits[k].triangle = m_order[hits[k].triangle];
}

}  // namespace pivora
