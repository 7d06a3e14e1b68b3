#include "platform/scenegraph/Shapes.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace pivora {

namespace {

constexpr float kPi = glm::pi<float>();

// Collects vertices and elements while a shape is generated.
struct MeshBuilder {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uvs;
    std::vector<GeometryElement> elements;

    uint32_t vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
        positions.push_back(p);
        normals.push_back(n);
        uvs.push_back(uv);
        return uint32_t(positions.size() - 1);
    }
    GeometryElement& element() {
        elements.emplace_back();
        return elements.back();
    }
    // A grid of (cols+1) × (rows+1) vertices made by f(u, v) with u, v in [0, 1], two triangles
    // per cell wound counter-clockwise as seen from the side the normals point to.
    template <typename F>
    void grid(GeometryElement& e, int cols, int rows, F f) {
        const uint32_t first = uint32_t(positions.size());
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                const float u = float(c) / float(cols), v = float(r) / float(rows);
                auto [p, n] = f(u, v);
                vertex(p, n, {u, v});
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const uint32_t a = first + uint32_t(r * (cols + 1) + c), b = a + 1;
                const uint32_t d = a + uint32_t(cols + 1), e2 = d + 1;
                e.indices.insert(e.indices.end(), {a, d, b, b, d, e2});
            }
    }
    // Hands the collected sources and elements to the geometry, sources first.
    void apply(Geometry& g) {
        g.setSources({GeometrySource::positions(positions), GeometrySource::normals(normals),
                      GeometrySource::texcoords(uvs)});
        g.setElements(std::move(elements));
    }
};

}  // namespace

// ---- Plane ------------------------------------------------------------------------------------

PlaneGeometry::PlaneGeometry(double width, double height) : m_width(width), m_height(height) {
    rebuild();
}

std::shared_ptr<Geometry> PlaneGeometry::copy() const {
    return std::make_shared<PlaneGeometry>(*this);
}

void PlaneGeometry::setWidth(double w) { m_width = w; rebuild(); }
void PlaneGeometry::setHeight(double h) { m_height = h; rebuild(); }
void PlaneGeometry::setCornerRadius(double r) { m_cornerRadius = r; rebuild(); }
void PlaneGeometry::setWidthSegmentCount(int n) { m_widthSegments = std::max(1, n); rebuild(); }
void PlaneGeometry::setHeightSegmentCount(int n) { m_heightSegments = std::max(1, n); rebuild(); }
void PlaneGeometry::setCornerSegmentCount(int n) { m_cornerSegments = std::max(1, n); rebuild(); }
void PlaneGeometry::setTextureSpanU(double start, double end) {
    m_textureStartU = start;
    m_textureEndU = end;
    rebuild();
}

void PlaneGeometry::rebuild() {
    MeshBuilder b;
    const float w = float(m_width), h = float(m_height);
    const float r = std::clamp(float(m_cornerRadius), 0.0f, std::min(w, h) / 2);
    GeometryElement& e = b.element();
    const glm::vec3 n(0, 0, 1);
    auto uvOf = [&](float x, float y) { return glm::vec2(w > 0 ? x / w + 0.5f : 0.5f, h > 0 ? 0.5f - y / h : 0.5f); };
    if (r <= 0) {
        b.grid(e, m_widthSegments, m_heightSegments, [&](float u, float v) {
            return std::pair{glm::vec3((u - 0.5f) * w, (0.5f - v) * h, 0), n};
        });
    } else {
        // A fan around the centre over the rounded outline (the outline is convex).
        const uint32_t centre = b.vertex({0, 0, 0}, n, uvOf(0, 0));
        std::vector<glm::vec2> outline;
        const glm::vec2 corners[4] = {{w / 2 - r, h / 2 - r}, {-w / 2 + r, h / 2 - r}, {-w / 2 + r, -h / 2 + r},
                                      {w / 2 - r, -h / 2 + r}};
        for (int c = 0; c < 4; ++c) {
            for (int s = 0; s <= m_cornerSegments; ++s) {
                const float a = (float(c) + float(s) / float(m_cornerSegments)) * kPi / 2;
                outline.push_back(corners[c] + r * glm::vec2(std::cos(a), std::sin(a)));
            }
        }
        const uint32_t first = uint32_t(b.positions.size());
        for (const auto& p : outline) b.vertex({p, 0}, n, uvOf(p.x, p.y));
        const uint32_t count = uint32_t(outline.size());
        for (uint32_t i = 0; i < count; ++i)
            e.indices.insert(e.indices.end(), {centre, first + i, first + (i + 1) % count});
    }
    if (m_textureStartU != 0 || m_textureEndU != 1)
        for (auto& uv : b.uvs) uv.x = float(m_textureStartU + uv.x * (m_textureEndU - m_textureStartU));
    b.apply(*this);
}

// ---- Box --------------------------------------------------------------------------------------

BoxGeometry::BoxGeometry(double width, double height, double length, double chamferRadius)
    : m_width(width), m_height(height), m_length(length), m_chamfer(chamferRadius) {
    rebuild();
}

std::shared_ptr<Geometry> BoxGeometry::copy() const {
    return std::make_shared<BoxGeometry>(*this);
}

void BoxGeometry::setWidth(double v) { m_width = v; rebuild(); }
void BoxGeometry::setHeight(double v) { m_height = v; rebuild(); }
void BoxGeometry::setLength(double v) { m_length = v; rebuild(); }
void BoxGeometry::setChamferRadius(double v) { m_chamfer = v; rebuild(); }
void BoxGeometry::setChamferSegmentCount(int n) { m_chamferSegments = std::max(1, n); rebuild(); }

void BoxGeometry::rebuild() {
    const glm::vec3 half(float(m_width) / 2, float(m_height) / 2, float(m_length) / 2);
    const float r = std::clamp(float(m_chamfer), 0.0f, std::min({half.x, half.y, half.z}));
    const glm::vec3 inner = half - glm::vec3(r);
    const int cs = r > 0 ? m_chamferSegments : 0;

    // Face coordinates along one side: the corners' rounding zones get cs steps each.
    auto coords = [&](float hh) {
        std::vector<float> c;
        if (cs == 0) return std::vector<float>{-hh, hh};
        for (int a = 0; a <= cs; ++a) c.push_back(-hh + r * float(a) / float(cs));
        for (int a = 0; a <= cs; ++a) {
            const float v = hh - r + r * float(a) / float(cs);
            if (v > c.back() + 1e-7f) c.push_back(v);
        }
        return c;
    };

    MeshBuilder b;
    // Faces in element order: front (+Z), right (+X), back (−Z), left (−X), top (+Y), bottom (−Y).
    struct Face { glm::vec3 normal, right, up; };
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    for (const Face& f : faces) {
        const float hr = glm::dot(glm::abs(f.right), half), hu = glm::dot(glm::abs(f.up), half);
        const float hn = glm::dot(glm::abs(f.normal), half);
        const std::vector<float> cu = coords(hr), cv = coords(hu);
        GeometryElement& e = b.element();
        const uint32_t first = uint32_t(b.positions.size());
        for (size_t j = 0; j < cv.size(); ++j) {
            for (size_t i = 0; i < cu.size(); ++i) {
                const glm::vec3 p = f.normal * hn + f.right * cu[i] + f.up * cv[cv.size() - 1 - j];
                glm::vec3 pos = p, nrm = f.normal;
                if (r > 0) {
                    const glm::vec3 q = glm::clamp(p, -inner, inner);
                    const glm::vec3 d = p - q;
                    const float len = glm::length(d);
                    if (len > 1e-9f) {
                        nrm = d / len;
                        pos = q + nrm * r;
                    }
                }
                const glm::vec2 uv(hr > 0 ? (cu[i] / hr + 1) / 2 : 0.5f, hu > 0 ? 1 - (cv[cv.size() - 1 - j] / hu + 1) / 2 : 0.5f);
                b.vertex(pos, nrm, uv);
            }
        }
        const uint32_t cols = uint32_t(cu.size());
        for (uint32_t j = 0; j + 1 < cv.size(); ++j)
            for (uint32_t i = 0; i + 1 < cols; ++i) {
                const uint32_t a = first + j * cols + i, c1 = a + 1, d = a + cols, d1 = d + 1;
                e.indices.insert(e.indices.end(), {a, d, c1, c1, d, d1});
            }
    }
    b.apply(*this);
}

// ---- Sphere -----------------------------------------------------------------------------------

SphereGeometry::SphereGeometry(double radius) : m_radius(radius) {
    rebuild();
}

std::shared_ptr<Geometry> SphereGeometry::copy() const {
    return std::make_shared<SphereGeometry>(*this);
}

void SphereGeometry::setRadius(double r) { m_radius = r; rebuild(); }
void SphereGeometry::setSegmentCount(int n) { m_segments = std::max(3, n); rebuild(); }
void SphereGeometry::setGeodesic(bool g) { m_geodesic = g; rebuild(); }

void SphereGeometry::rebuild() {
    MeshBuilder b;
    const float r = float(m_radius);
    GeometryElement& e = b.element();
    if (!m_geodesic) {
        b.grid(e, m_segments, m_segments / 2, [&](float u, float v) {
            const float phi = u * 2 * kPi, theta = v * kPi;
            const glm::vec3 n(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
            return std::pair{n * r, n};
        });
    } else {
        // An icosahedron subdivided until its edges are about as fine as the segment count asks.
        const float t = (1 + std::sqrt(5.0f)) / 2;
        std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                    {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        for (auto& p : v) p = glm::normalize(p);
        std::vector<uint32_t> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                                   11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8,
                                   3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
        int levels = 0;
        for (int edges = 5; edges < m_segments && levels < 5; edges *= 2) ++levels;
        for (int l = 0; l < levels; ++l) {
            std::map<std::pair<uint32_t, uint32_t>, uint32_t> mids;
            auto mid = [&](uint32_t a, uint32_t c) {
                auto key = std::minmax(a, c);
                auto it = mids.find(key);
                if (it != mids.end()) return it->second;
                v.push_back(glm::normalize(v[a] + v[c]));
                return mids[key] = uint32_t(v.size() - 1);
            };
            std::vector<uint32_t> nf;
            for (size_t i = 0; i < f.size(); i += 3) {
                const uint32_t a = f[i], c = f[i + 1], d = f[i + 2];
                const uint32_t ab = mid(a, c), bc = mid(c, d), ca = mid(d, a);
                nf.insert(nf.end(), {a, ab, ca, c, bc, ab, d, ca, bc, ab, bc, ca});
            }
            f = std::move(nf);
        }
        for (const auto& n : v)
            b.vertex(n * r, n, {0.5f + std::atan2(n.x, n.z) / (2 * kPi), std::acos(std::clamp(n.y, -1.0f, 1.0f)) / kPi});
        e.indices = std::move(f);
    }
    b.apply(*this);
}

// ---- Cylinder ---------------------------------------------------------------------------------

CylinderGeometry::CylinderGeometry(double radius, double height) : m_radius(radius), m_height(height) {
    rebuild();
}

std::shared_ptr<Geometry> CylinderGeometry::copy() const {
    return std::make_shared<CylinderGeometry>(*this);
}

void CylinderGeometry::setRadius(double r) { m_radius = r; rebuild(); }
void CylinderGeometry::setHeight(double h) { m_height = h; rebuild(); }
void CylinderGeometry::setRadialSegmentCount(int n) { m_radialSegments = std::max(3, n); rebuild(); }

namespace {

void addDisc(MeshBuilder& b, GeometryElement& e, float radius, float y, bool up, int segments) {
    const glm::vec3 n(0, up ? 1 : -1, 0);
    const uint32_t centre = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
    const uint32_t first = uint32_t(b.positions.size());
    for (int s = 0; s <= segments; ++s) {
        const float a = float(s) / float(segments) * 2 * kPi;
        const glm::vec2 c(std::sin(a), std::cos(a));
        b.vertex({c.x * radius, y, c.y * radius}, n, {0.5f + c.x / 2, 0.5f - c.y / 2});
    }
    for (int s = 0; s < segments; ++s) {
        const uint32_t a = first + uint32_t(s), c = a + 1;
        if (up) e.indices.insert(e.indices.end(), {centre, a, c});
        else e.indices.insert(e.indices.end(), {centre, c, a});
    }
}

}  // namespace

void CylinderGeometry::rebuild() {
    MeshBuilder b;
    const float r = float(m_radius), h = float(m_height);
    GeometryElement& side = b.element();
    b.grid(side, m_radialSegments, 1, [&](float u, float v) {
        const float a = u * 2 * kPi;
        const glm::vec3 n(std::sin(a), 0, std::cos(a));
        return std::pair{glm::vec3(n.x * r, (0.5f - v) * h, n.z * r), n};
    });
    addDisc(b, b.element(), r, h / 2, true, m_radialSegments);
    addDisc(b, b.element(), r, -h / 2, false, m_radialSegments);
    b.apply(*this);
}

// ---- Capsule ----------------------------------------------------------------------------------

CapsuleGeometry::CapsuleGeometry(double capRadius, double height) : m_capRadius(capRadius), m_height(height) {
    rebuild();
}

std::shared_ptr<Geometry> CapsuleGeometry::copy() const {
    return std::make_shared<CapsuleGeometry>(*this);
}

void CapsuleGeometry::setCapRadius(double r) { m_capRadius = r; rebuild(); }
void CapsuleGeometry::setHeight(double h) { m_height = h; rebuild(); }

void CapsuleGeometry::rebuild() {
    MeshBuilder b;
    const float r = float(m_capRadius);
    const float straight = std::max(0.0f, float(m_height) - 2 * r) / 2;
    GeometryElement& e = b.element();
    // Rows: the top cap's latitudes, then the bottom cap's; the straight part joins the two equators.
    const int rows = 2 * m_capSegments + 1;
    b.grid(e, m_radialSegments, rows, [&](float u, float v) {
        const int row = int(std::lround(v * float(rows)));
        float theta;
        float yOffset;
        if (row <= m_capSegments) {
            theta = float(row) / float(m_capSegments) * kPi / 2;
            yOffset = straight;
        } else {
            theta = kPi / 2 + float(row - m_capSegments - 1) / float(m_capSegments) * kPi / 2;
            yOffset = -straight;
        }
        const float phi = u * 2 * kPi;
        const glm::vec3 n(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
        return std::pair{n * r + glm::vec3(0, yOffset, 0), n};
    });
    b.apply(*this);
}

// ---- Floor ------------------------------------------------------------------------------------

FloorGeometry::FloorGeometry() {
    rebuild();
}

std::shared_ptr<Geometry> FloorGeometry::copy() const {
    return std::make_shared<FloorGeometry>(*this);
}

void FloorGeometry::setWidth(double w) { m_width = w; rebuild(); }
void FloorGeometry::setLength(double l) { m_length = l; rebuild(); }

void FloorGeometry::rebuild() {
    MeshBuilder b;
    const float w = float(m_width > 0 ? m_width : 2 * floorExtent);
    const float l = float(m_length > 0 ? m_length : 2 * floorExtent);
    GeometryElement& e = b.element();
    b.grid(e, 1, 1, [&](float u, float v) {
        return std::pair{glm::vec3((u - 0.5f) * w, 0, (v - 0.5f) * l), glm::vec3(0, 1, 0)};
    });
    // Texture coordinates in scene units so that a texture tiles instead of stretching endlessly.
    for (size_t i = 0; i < b.uvs.size(); ++i) b.uvs[i] = {b.positions[i].x, b.positions[i].z};
    b.apply(*this);
}

// ---- Extruded shapes --------------------------------------------------------------------------

namespace {

double signedArea(const std::vector<glm::vec2>& p) {
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const glm::vec2 &u = p[i], &v = p[(i + 1) % n];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a / 2;
}

bool pointInPolygon(const glm::vec2& q, const std::vector<glm::vec2>& p) {
    bool in = false;
    for (size_t i = 0, n = p.size(), j = n - 1; i < n; j = i++) {
        if ((p[i].y > q.y) != (p[j].y > q.y) &&
            q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    }
    return in;
}

float cross2(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool segmentsCross(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, const glm::vec2& d) {
    const float d1 = cross2(c, d, a), d2 = cross2(c, d, b), d3 = cross2(a, b, c), d4 = cross2(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Work left for triangulating one shape, counted in corner and edge tests. Real outlines (text,
// logos) use a small share of it; an outline made to be slow stops here instead of freezing the
// application, and whatever remains is closed with a fan.
constexpr size_t kShapeWorkBudget = 60'000'000;

// Ear clipping of one counter-clockwise polygon (holes already bridged in) over a linked ring.
// Only reflex corners can lie inside an ear, so only they are tested, and a corner once convex
// stays convex as ears are cut. Appends index triples into `poly`'s positions.
void earClip(const std::vector<glm::vec2>& poly, std::vector<uint32_t>& out, size_t& budget) {
    const uint32_t n = uint32_t(poly.size());
    if (n < 3) return;
    std::vector<uint32_t> prev(n), next(n);
    for (uint32_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    std::vector<char> alive(n, 1);
    auto reflex = [&](uint32_t v) { return cross2(poly[prev[v]], poly[v], poly[next[v]]) <= 0; };
    std::vector<uint32_t> reflexCorners;
    for (uint32_t i = 0; i < n; ++i)
        if (reflex(i)) reflexCorners.push_back(i);
    uint32_t remaining = n, v = 0, sinceClip = 0;
    while (remaining > 3 && budget > 0) {
        const uint32_t a = prev[v], c = next[v];
        bool ear = cross2(poly[a], poly[v], poly[c]) > 0;
        for (size_t k = 0; ear && k < reflexCorners.size() && budget > 0;) {
            --budget;
            const uint32_t q = reflexCorners[k];
            if (!alive[q] || !reflex(q)) {
                reflexCorners[k] = reflexCorners.back();
                reflexCorners.pop_back();
                continue;
            }
            ++k;
            if (q == a || q == v || q == c) continue;
            if (poly[q] == poly[a] || poly[q] == poly[v] || poly[q] == poly[c]) continue;
            ear = !(cross2(poly[a], poly[v], poly[q]) >= 0 && cross2(poly[v], poly[c], poly[q]) >= 0 &&
                    cross2(poly[c], poly[a], poly[q]) >= 0);
        }
        if (ear || ++sinceClip > remaining) {
            // An ear is cut; after a whole turn without one the outline is degenerate (self-touching)
            // and its current corner is dropped instead.
            if (ear) out.insert(out.end(), {a, v, c});
            alive[v] = 0;
            next[a] = c;
            prev[c] = a;
            --remaining;
            sinceClip = 0;
            v = c;
            continue;
        }
        v = c;
    }
    // Three corners left, or a spent budget: the rest is a fan around the current corner.
    for (uint32_t w = next[v]; remaining >= 3 && next[w] != v; w = next[w]) out.insert(out.end(), {v, w, next[w]});
}

// Joins each hole to its outline through a cut, giving one simple polygon per outline. The cut
// goes to the nearest outline corner that the hole's rightmost point sees; corners are tried
// nearest first, so a clear view usually ends the search at once.
std::vector<glm::vec2> bridgeHoles(std::vector<glm::vec2> outer, std::vector<std::vector<glm::vec2>> holes, size_t& budget) {
    auto maxX = [](const std::vector<glm::vec2>& h) {
        return std::max_element(h.begin(), h.end(), [](auto& a, auto& b) { return a.x < b.x; }) - h.begin();
    };
    std::sort(holes.begin(), holes.end(), [&](auto& a, auto& b) { return a[maxX(a)].x > b[maxX(b)].x; });
    std::vector<std::pair<float, size_t>> order;
    for (size_t hi = 0; hi < holes.size() && budget > 0; ++hi) {
        const auto& hole = holes[hi];
        const size_t m = size_t(maxX(hole));
        const glm::vec2 M = hole[m];
        order.clear();
        for (size_t i = 0; i < outer.size(); ++i) order.emplace_back(glm::dot(outer[i] - M, outer[i] - M), i);
        std::sort(order.begin(), order.end());
        budget -= std::min(budget, order.size());
        size_t best = outer.size();
        for (const auto& [distance, i] : order) {
            bool blocked = false;
            for (size_t k = 0, n = outer.size(); k < n && !blocked; ++k)
                blocked = segmentsCross(M, outer[i], outer[k], outer[(k + 1) % n]);
            for (size_t h2 = hi; h2 < holes.size() && !blocked; ++h2)
                for (size_t k = 0, n = holes[h2].size(); k < n && !blocked; ++k)
                    blocked = segmentsCross(M, outer[i], holes[h2][k], holes[h2][(k + 1) % n]);
            const size_t cost = outer.size() + 1;
            budget -= std::min(budget, cost);
            if (!blocked) {
                best = i;
                break;
            }
            if (budget == 0) break;
        }
        if (best == outer.size()) continue;
        std::vector<glm::vec2> merged(outer.begin(), outer.begin() + std::ptrdiff_t(best) + 1);
        for (size_t k = 0; k <= hole.size(); ++k) merged.push_back(hole[(m + k) % hole.size()]);
        merged.insert(merged.end(), outer.begin() + std::ptrdiff_t(best), outer.end());
        outer = std::move(merged);
    }
    return outer;
}

}  // namespace

ShapeGeometry::ShapeGeometry(std::vector<ShapeContour> contours, double extrusionDepth)
    : m_contours(std::move(contours)), m_depth(extrusionDepth) {
    rebuild();
}

std::shared_ptr<Geometry> ShapeGeometry::copy() const {
    return std::make_shared<ShapeGeometry>(*this);
}

void ShapeGeometry::setContours(std::vector<ShapeContour> contours) {
    m_contours = std::move(contours);
    rebuild();
}

void ShapeGeometry::setExtrusionDepth(double d) {
    m_depth = d;
    rebuild();
}

void ShapeGeometry::rebuild() {
    // Clean the outlines: drop repeated points and a closing point, skip outlines without area.
    std::vector<std::vector<glm::vec2>> loops;
    for (const auto& c : m_contours) {
        std::vector<glm::vec2> p;
        for (const auto& q : c.points)
            if (p.empty() || glm::length(q - p.back()) > 1e-7f) p.push_back(q);
        while (p.size() > 1 && glm::length(p.front() - p.back()) <= 1e-7f) p.pop_back();
        if (p.size() >= 3 && std::abs(signedArea(p)) > 1e-12) loops.push_back(std::move(p));
    }
    // Nesting depth decides outline or hole; each hole belongs to the smallest outline around it.
    // Bounding boxes rule out most pairs before a point-in-polygon test walks an outline.
    const size_t n = loops.size();
    size_t budget = kShapeWorkBudget;
    std::vector<BoundingBox> bounds(n);
    for (size_t i = 0; i < n; ++i)
        for (const auto& p : loops[i]) bounds[i].extend(glm::vec3(p, 0));
    auto around = [&](size_t j, const glm::vec2& q) {
        const BoundingBox& b = bounds[j];
        if (q.x < b.min.x || q.x > b.max.x || q.y < b.min.y || q.y > b.max.y) return false;
        budget -= std::min(budget, loops[j].size());
        return pointInPolygon(q, loops[j]);
    };
    std::vector<int> depth(n, 0);
    for (size_t i = 0; i < n && budget > 0; ++i) {
        budget -= std::min(budget, n);
        for (size_t j = 0; j < n; ++j)
            if (i != j && around(j, loops[i][0])) ++depth[i];
    }
    std::vector<std::vector<std::vector<glm::vec2>>> holesOf(n);
    for (size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 == 0) {
            if (signedArea(loops[i]) < 0) std::reverse(loops[i].begin(), loops[i].end());
            continue;
        }
        if (signedArea(loops[i]) > 0) std::reverse(loops[i].begin(), loops[i].end());
        size_t owner = n;
        double ownerArea = INFINITY;
        for (size_t j = 0; j < n; ++j) {
            if (depth[j] != depth[i] - 1 || !around(j, loops[i][0])) continue;
            const double a = std::abs(signedArea(loops[j]));
            if (a < ownerArea) {
                ownerArea = a;
                owner = j;
            }
        }
        if (owner < n) holesOf[owner].push_back(loops[i]);
    }

    MeshBuilder b;
    const float d = float(std::max(0.0, m_depth));
    BoundingBox box;
    for (const auto& l : loops)
        for (const auto& p : l) box.extend(glm::vec3(p, 0));
    const glm::vec3 size = box.size();
    auto uvOf = [&](const glm::vec2& p) {
        return glm::vec2(size.x > 0 ? (p.x - box.min.x) / size.x : 0, size.y > 0 ? 1 - (p.y - box.min.y) / size.y : 0);
    };
    GeometryElement& front = b.element();
    std::vector<std::vector<glm::vec2>> polygons;
    for (size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 != 0) continue;
        polygons.push_back(bridgeHoles(loops[i], holesOf[i], budget));
        std::vector<uint32_t> tris;
        earClip(polygons.back(), tris, budget);
        const uint32_t first = uint32_t(b.positions.size());
        for (const auto& p : polygons.back()) b.vertex({p, d / 2}, {0, 0, 1}, uvOf(p));
        for (uint32_t t : tris) front.indices.push_back(first + t);
    }
    if (d > 0) {
        GeometryElement back = front;
        const uint32_t offset = uint32_t(b.positions.size());
        const size_t frontCount = b.positions.size();
        for (size_t i = 0; i < frontCount; ++i) {
            b.vertex({glm::vec2(b.positions[i]), -d / 2}, {0, 0, -1}, b.uvs[i]);
        }
        for (size_t i = 0; i < back.indices.size(); i += 3) {
            std::swap(back.indices[i + 1], back.indices[i + 2]);
            for (int k = 0; k < 3; ++k) back.indices[i + k] += offset;
        }
        b.elements.push_back(std::move(back));
        GeometryElement sides;
        for (size_t i = 0; i < n; ++i) {
            const auto& l = loops[i];  // outlines counter-clockwise, holes clockwise: normals face out
            for (size_t k = 0; k < l.size(); ++k) {
                const glm::vec2 a = l[k], c = l[(k + 1) % l.size()];
                const glm::vec2 e = c - a;
                const glm::vec3 nrm = glm::normalize(glm::vec3(e.y, -e.x, 0));
                const uint32_t v0 = b.vertex({a, d / 2}, nrm, {0, 0}), v1 = b.vertex({c, d / 2}, nrm, {1, 0});
                const uint32_t v2 = b.vertex({a, -d / 2}, nrm, {0, 1}), v3 = b.vertex({c, -d / 2}, nrm, {1, 1});
                sides.indices.insert(sides.indices.end(), {v0, v2, v1, v1, v2, v3});
            }
        }
        b.elements.push_back(std::move(sides));
    }
    b.apply(*this);
}

// ---- Text -------------------------------------------------------------------------------------

namespace {

std::mutex g_outlineMutex;
TextGeometry::OutlineProvider g_outlineProvider;

}  // namespace

void TextGeometry::setOutlineProvider(OutlineProvider provider) {
    std::lock_guard lock(g_outlineMutex);
    g_outlineProvider = std::move(provider);
}

TextGeometry::TextGeometry(std::string text, double extrusionDepth)
    : ShapeGeometry({}, extrusionDepth), m_text(std::move(text)) {
    relayout();
}

std::shared_ptr<Geometry> TextGeometry::copy() const {
    return std::make_shared<TextGeometry>(*this);
}

void TextGeometry::setString(std::string text) { m_text = std::move(text); relayout(); }
void TextGeometry::setFont(TextFont font) { m_font = std::move(font); relayout(); }
void TextGeometry::setFlatness(double f) { m_flatness = f; relayout(); }

void TextGeometry::relayout() {
    OutlineProvider provider;
    {
        std::lock_guard lock(g_outlineMutex);
        provider = g_outlineProvider;
    }
    setContours(provider && !m_text.empty() ? provider(m_text, m_font, m_flatness) : std::vector<ShapeContour>{});
}

}  // namespace pivora
