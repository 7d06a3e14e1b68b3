#include "platform/raytrace/PathTracer.h"
#include "platform/raytrace/ProgressiveTracer.h"

#include "platform/raytrace/Sampling.h"

#include <embree3/rtcore.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat3x3.hpp>

#include <barrier>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>

namespace pivora::raytrace {

using namespace detail;

namespace {

constexpr int kTile = 16;
// The generalised golden-ratio step in two dimensions: the additive recurrence that spreads any
// number of points most evenly over a square.
const glm::dvec2 kR2(0.7548776662466927, 0.5698402909980532);
constexpr int kMaxSide = 16384;

struct Device {
    RTCDevice device = nullptr;
    Device() : device(rtcNewDevice(nullptr)) {}
    ~Device() {
        if (device) rtcReleaseDevice(device);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
};

struct SceneHandle {
    RTCScene scene = nullptr;
    explicit SceneHandle(RTCDevice d) : scene(rtcNewScene(d)) {}
    ~SceneHandle() {
        if (scene) rtcReleaseScene(scene);
    }
    SceneHandle(SceneHandle&& o) noexcept : scene(o.scene) { o.scene = nullptr; }
    SceneHandle(const SceneHandle&) = delete;
    SceneHandle& operator=(const SceneHandle&) = delete;
};

struct PreparedInstance {
    const RenderMesh* mesh = nullptr;
    glm::mat4 transform{1.0f};
    glm::mat3 normalTransform{1.0f};
    const RenderMaterial* material = nullptr;
    int emissiveBase = -1;  // index of this instance's first triangle in the emitter table, or -1
};

struct Emitter {
    int instance;
    int primitive;
    float area;
};

// Distribution over a 1D table of weights, sampled by inversion.
struct Distribution1D {
    std::vector<float> cdf;  // size n + 1, cdf[0] = 0, cdf[n] = 1
    float total = 0;

    void build(const std::vector<float>& weights) {
        cdf.assign(weights.size() + 1, 0.0f);
        double sum = 0;
        std::vector<double> acc(weights.size() + 1, 0.0);
        for (size_t i = 0; i < weights.size(); ++i) {
            sum += std::max(0.0f, weights[i]);
            acc[i + 1] = sum;
        }
        total = float(sum);
        for (size_t i = 0; i <= weights.size(); ++i)
            cdf[i] = sum > 0 ? float(acc[i] / sum) : float(i) / float(std::max<size_t>(1, weights.size()));
        cdf.back() = 1;
    }
    size_t size() const { return cdf.empty() ? 0 : cdf.size() - 1; }
    float probability(size_t i) const { return cdf[i + 1] - cdf[i]; }
    // Returns the index and the offset in [0, 1) within its cell.
    size_t sample(float u, float& offset) const {
        const auto it = std::upper_bound(cdf.begin(), cdf.end(), u);
        size_t i = size_t(std::max<ptrdiff_t>(0, (it - cdf.begin()) - 1));
        i = std::min(i, size() - 1);
        const float p = probability(i);
        offset = p > 0 ? std::clamp((u - cdf[i]) / p, 0.0f, 0.99999994f) : 0.5f;
        return i;
    }
};

// The environment as a light: its radiance in any direction and, for maps, an importance table
// over the pixels weighted by luminance and solid angle.
struct EnvironmentLight {
    const RenderEnvironment* env = nullptr;
    glm::mat3 toMap{1.0f};
    bool active = false;
    bool map = false;
    Distribution1D marginal;                 // over rows
    std::vector<Distribution1D> conditional; // per row, over columns

    void prepare(const RenderEnvironment& e) {
        env = &e;
        toMap = glm::transpose(e.rotation);
        map = e.map && e.map->width > 0 && e.map->height > 0 &&
              e.map->pixels.size() == size_t(e.map->width) * size_t(e.map->height);
        if (map) {
            const RenderImage& im = *e.map;
            conditional.resize(size_t(im.height));
            std::vector<float> rows(size_t(im.height));
            for (int y = 0; y < im.height; ++y) {
                std::vector<float> w(size_t(im.width));
                const float s = std::sin(kPi * (float(y) + 0.5f) / float(im.height));
                for (int x = 0; x < im.width; ++x) w[size_t(x)] = luminance(glm::vec3(texel(im, x, y))) * s;
                conditional[size_t(y)].build(w);
                rows[size_t(y)] = conditional[size_t(y)].total;
            }
            marginal.build(rows);
            active = marginal.total > 0 && e.intensity > 0;
        } else {
            active = maxComponent(e.color) > 0 && e.intensity > 0;
        }
    }

    glm::vec3 radiance(const glm::vec3& worldDir) const {
        if (!env) return glm::vec3(0);
        if (!map) return env->color * env->intensity;
        const glm::vec2 uv = equirectFromDirection(toMap * worldDir);
        return glm::vec3(sampleBilinear(*env->map, uv, TextureWrap::Repeat, TextureWrap::Clamp)) * env->intensity;
    }

    float pdf(const glm::vec3& worldDir) const {
        if (!active) return 0;
        if (!map) return 1 / (4 * kPi);
        const glm::vec2 uv = equirectFromDirection(toMap * worldDir);
        const RenderImage& im = *env->map;
        const int x = std::clamp(int(uv.x * float(im.width)), 0, im.width - 1);
        const int y = std::clamp(int(uv.y * float(im.height)), 0, im.height - 1);
        const float sinTheta = std::sin(kPi * (float(y) + 0.5f) / float(im.height));
        if (sinTheta <= 0) return 0;
        const float pUv = marginal.probability(size_t(y)) * conditional[size_t(y)].probability(size_t(x)) *
                          float(im.width) * float(im.height);
        return pUv / (2 * kPi * kPi * sinTheta);
    }

    // Samples a world direction; returns false when nothing can be sampled.
    bool sample(float u1, float u2, glm::vec3& dir, float& pdfOut) const {
        if (!active) return false;
        if (!map) {
            dir = uniformSphere(u1, u2);
            pdfOut = 1 / (4 * kPi);
            return true;
        }
        const RenderImage& im = *env->map;
        float oy, ox;
        const size_t y = marginal.sample(u1, oy);
        const size_t x = conditional[y].sample(u2, ox);
        const float u = (float(x) + ox) / float(im.width), v = (float(y) + 0.5f) / float(im.height);
        const float vJitter = (float(y) + oy) / float(im.height);
        dir = glm::transpose(toMap) * directionFromEquirect(u, vJitter);
        (void)v;
        const float sinTheta = std::sin(kPi * (float(y) + 0.5f) / float(im.height));
        if (sinTheta <= 0) return false;
        const float pUv = marginal.probability(y) * conditional[y].probability(x) * float(im.width) * float(im.height);
        pdfOut = pUv / (2 * kPi * kPi * sinTheta);
        return pdfOut > 0;
    }
};

// Everything prepared for one render.
struct Prepared {
    Device device;
    std::vector<SceneHandle> meshScenes;  // one per mesh (null scene for meshes without triangles)
    std::optional<SceneHandle> top;
    std::vector<PreparedInstance> instances;
    std::vector<Emitter> emitters;
    Distribution1D emitterDistribution;
    EnvironmentLight environment;
    const RenderScene* scene = nullptr;
};

void checkScene(const RenderScene& scene) {
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
        const RenderMesh& mesh = scene.meshes[m];
        const std::string name = "Mesh " + std::to_string(m);
        if (mesh.indices.size() % 3 != 0) throw RenderError(name + " has an index count that is not a multiple of 3.");
        for (uint32_t i : mesh.indices)
            if (i >= mesh.positions.size()) throw RenderError(name + " has an index past its vertices.");
        if (!mesh.normals.empty() && mesh.normals.size() != mesh.positions.size())
            throw RenderError(name + " has a normal count that differs from its vertex count.");
        if (!mesh.texcoords.empty() && mesh.texcoords.size() != mesh.positions.size())
            throw RenderError(name + " has a texture coordinate count that differs from its vertex count.");
        if (mesh.material < 0 || size_t(mesh.material) >= scene.materials.size())
            throw RenderError(name + " refers to a material that does not exist.");
    }
    for (size_t i = 0; i < scene.instances.size(); ++i) {
        const RenderInstance& in = scene.instances[i];
        if (in.mesh < 0 || size_t(in.mesh) >= scene.meshes.size())
            throw RenderError("Instance " + std::to_string(i) + " refers to a mesh that does not exist.");
        if (in.material != -1 && (in.material < 0 || size_t(in.material) >= scene.materials.size()))
            throw RenderError("Instance " + std::to_string(i) + " refers to a material that does not exist.");
    }
}

bool emissive(const RenderMaterial& m) { return maxComponent(m.emission) > 0; }

void prepareInstances(Prepared& p, const RenderScene& scene);

void prepare(Prepared& p, const RenderScene& scene) {
    p.scene = &scene;
    if (!p.device.device) throw RenderError("The ray-tracing device could not start on this machine.");
    RTCDevice dev = p.device.device;
    p.meshScenes.reserve(scene.meshes.size());
    for (const RenderMesh& mesh : scene.meshes) {
        p.meshScenes.emplace_back(dev);
        RTCScene s = p.meshScenes.back().scene;
        if (!mesh.indices.empty()) {
            RTCGeometry g = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
            auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                 3 * sizeof(float), mesh.positions.size()));
            for (size_t i = 0; i < mesh.positions.size(); ++i) {
                v[3 * i] = mesh.positions[i].x;
                v[3 * i + 1] = mesh.positions[i].y;
                v[3 * i + 2] = mesh.positions[i].z;
            }
            auto* ix = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                     3 * sizeof(uint32_t), mesh.indices.size() / 3));
            std::copy(mesh.indices.begin(), mesh.indices.end(), ix);
            rtcCommitGeometry(g);
            rtcAttachGeometry(s, g);
            rtcReleaseGeometry(g);
        }
        rtcCommitScene(s);
    }
    p.environment.prepare(scene.environment);
    prepareInstances(p, scene);
}

// The top level over the prepared meshes: instances, emitters and the environment. Run again when
// only the instances' transforms changed.
void prepareInstances(Prepared& p, const RenderScene& scene) {
    RTCDevice dev = p.device.device;
    p.scene = &scene;
    p.top.reset();
    p.instances.clear();
    p.emitters.clear();
    p.emitterDistribution = {};
    p.top.emplace(dev);
    std::vector<float> emitterPower;
    for (const RenderInstance& in : scene.instances) {
        PreparedInstance pi;
        pi.mesh = &scene.meshes[size_t(in.mesh)];
        pi.transform = in.transform;
        pi.normalTransform = glm::inverseTranspose(glm::mat3(in.transform));
        pi.material = &scene.materials[size_t(in.material >= 0 ? in.material : pi.mesh->material)];
        const unsigned instanceId = unsigned(p.instances.size());
        if (!pi.mesh->indices.empty()) {
            RTCGeometry g = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_INSTANCE);
            rtcSetGeometryInstancedScene(g, p.meshScenes[size_t(in.mesh)].scene);
            rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, &in.transform[0][0]);
            rtcCommitGeometry(g);
            rtcAttachGeometryByID(p.top->scene, g, instanceId);
            rtcReleaseGeometry(g);
            if (emissive(*pi.material)) {
                pi.emissiveBase = int(p.emitters.size());
                const size_t triangles = pi.mesh->indices.size() / 3;
                for (size_t t = 0; t < triangles; ++t) {
                    const glm::vec3 a = glm::vec3(in.transform * glm::vec4(pi.mesh->positions[pi.mesh->indices[3 * t]], 1));
                    const glm::vec3 b = glm::vec3(in.transform * glm::vec4(pi.mesh->positions[pi.mesh->indices[3 * t + 1]], 1));
                    const glm::vec3 c = glm::vec3(in.transform * glm::vec4(pi.mesh->positions[pi.mesh->indices[3 * t + 2]], 1));
                    const float area = 0.5f * glm::length(glm::cross(b - a, c - a));
                    p.emitters.push_back({int(instanceId), int(t), area});
                    emitterPower.push_back(area * luminance(pi.material->emission) *
                                           (pi.material->doubleSided ? 2.0f : 1.0f));
                }
            }
        }
        p.instances.push_back(pi);
    }
    rtcCommitScene(p.top->scene);
    if (!p.emitters.empty()) p.emitterDistribution.build(emitterPower);
    const RTCError err = rtcGetDeviceError(dev);
    if (err != RTC_ERROR_NONE) throw RenderError("The ray-tracing device could not build the scene.");
}

// What a ray hit, with the material's values at that point.
struct SurfaceHit {
    glm::vec3 position;
    glm::vec3 geometricNormal;  // unit, as wound (front side)
    glm::vec3 shadingNormal;    // unit, on the same side as geometricNormal
    glm::vec2 uv{0.0f};
    const PreparedInstance* instance = nullptr;
    int primitive = 0;
    float distance = 0;
};

struct MaterialSample {
    glm::vec3 base;
    float alpha;  // opacity
    float metalness;
    float roughness;
    glm::vec3 emission;
    float transmission;
};

MaterialSample evaluateMaterial(const RenderMaterial& m, glm::vec2 uv) {
    MaterialSample s;
    s.base = m.baseColor;
    s.alpha = m.opacity;
    if (m.baseColorTexture) {
        const glm::vec4 t = sampleTexture(m.baseColorTexture, uv);
        s.base *= glm::vec3(t);
        s.alpha *= t.a;
    }
    s.metalness = m.metalness;
    s.roughness = m.roughness;
    if (m.metalRoughnessTexture) {
        const glm::vec4 t = sampleTexture(m.metalRoughnessTexture, uv);
        s.metalness *= t.b;
        s.roughness *= t.g;
    }
    s.metalness = std::clamp(s.metalness, 0.0f, 1.0f);
    s.roughness = std::clamp(s.roughness, 0.03f, 1.0f);
    s.emission = m.emission;
    if (m.emissionTexture && maxComponent(s.emission) > 0) s.emission *= glm::vec3(sampleTexture(m.emissionTexture, uv));
    s.transmission = std::clamp(m.transmission, 0.0f, 1.0f) * (1 - s.metalness);
    return s;
}

glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1)); }

// Fills `hit` from Embree's answer.
void surfaceAt(const Prepared& p, const RTCRayHit& rh, const glm::vec3& org, const glm::vec3& dir, SurfaceHit& hit) {
    const PreparedInstance& in = p.instances[rh.hit.instID[0]];
    const RenderMesh& mesh = *in.mesh;
    const uint32_t prim = rh.hit.primID;
    const uint32_t i0 = mesh.indices[3 * prim], i1 = mesh.indices[3 * prim + 1], i2 = mesh.indices[3 * prim + 2];
    const float u = rh.hit.u, v = rh.hit.v, w = 1 - u - v;
    const glm::vec3 a = transformPoint(in.transform, mesh.positions[i0]);
    const glm::vec3 b = transformPoint(in.transform, mesh.positions[i1]);
    const glm::vec3 c = transformPoint(in.transform, mesh.positions[i2]);
    hit.instance = &in;
    hit.primitive = int(prim);
    hit.distance = rh.ray.tfar;
    hit.position = org + dir * rh.ray.tfar;
    glm::vec3 ng = glm::cross(b - a, c - a);
    const float len = glm::length(ng);
    ng = len > 0 ? ng / len : -dir;
    hit.geometricNormal = ng;
    hit.shadingNormal = ng;
    if (!mesh.normals.empty()) {
        glm::vec3 ns = in.normalTransform * (mesh.normals[i0] * w + mesh.normals[i1] * u + mesh.normals[i2] * v);
        const float l = glm::length(ns);
        if (l > 0 && std::isfinite(l)) {
            ns /= l;
            hit.shadingNormal = glm::dot(ns, ng) < 0 ? -ns : ns;
        }
    }
    if (!mesh.texcoords.empty()) hit.uv = mesh.texcoords[i0] * w + mesh.texcoords[i1] * u + mesh.texcoords[i2] * v;
}

bool intersect(const Prepared& p, const glm::vec3& org, const glm::vec3& dir, float tnear, SurfaceHit& hit) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh{};
    rh.ray.org_x = org.x;
    rh.ray.org_y = org.y;
    rh.ray.org_z = org.z;
    rh.ray.dir_x = dir.x;
    rh.ray.dir_y = dir.y;
    rh.ray.dir_z = dir.z;
    rh.ray.tnear = tnear;
    rh.ray.tfar = std::numeric_limits<float>::infinity();
    rh.ray.mask = 0xFFFFFFFFu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(p.top->scene, &ctx, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || rh.hit.instID[0] == RTC_INVALID_GEOMETRY_ID) return false;
    surfaceAt(p, rh, org, dir, hit);
    return true;
}

bool occluded(const Prepared& p, const glm::vec3& org, const glm::vec3& dir, float tfar) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay r{};
    r.org_x = org.x;
    r.org_y = org.y;
    r.org_z = org.z;
    r.dir_x = dir.x;
    r.dir_y = dir.y;
    r.dir_z = dir.z;
    r.tnear = 0;
    r.tfar = tfar;
    r.mask = 0xFFFFFFFFu;
    rtcOccluded1(p.top->scene, &ctx, &r);
    return r.tfar < 0;
}

// Origin for a ray leaving the surface towards the side `dir` points to.
glm::vec3 offsetOrigin(const SurfaceHit& h, const glm::vec3& dir) {
    const float scale = 1e-4f * std::max(1.0f, maxComponent(glm::abs(h.position)));
    return h.position + h.geometricNormal * (glm::dot(dir, h.geometricNormal) >= 0 ? scale : -scale);
}

// The opaque part of the surface: Lambert diffuse plus GGX specular, in the shading frame.
struct OpaqueBsdf {
    glm::vec3 diffuse;  // albedo / π already applied below
    glm::vec3 f0;
    float alpha;
    float dielectricF0;
    float specularProbability;

    OpaqueBsdf(const MaterialSample& m, float specular, float cosO) {
        dielectricF0 = 0.04f * std::max(0.0f, specular);
        f0 = glm::mix(glm::vec3(dielectricF0), m.base, m.metalness);
        diffuse = m.base * (1 - m.metalness);
        alpha = m.roughness * m.roughness;
        const float ws = luminance(schlick(f0, cosO));
        const float wd = luminance(diffuse) * (1 - dielectricF0);
        specularProbability = ws + wd > 0 ? ws / (ws + wd) : 0.0f;
        if (maxComponent(f0) <= 0) specularProbability = 0;
    }

    // Value (times cos θi) and pdf for a pair of local directions.
    glm::vec3 eval(const glm::vec3& wo, const glm::vec3& wi, float& pdf) const {
        pdf = 0;
        if (wo.z <= 0 || wi.z <= 0) return glm::vec3(0);
        glm::vec3 f = diffuse * (1 - dielectricF0) * (1 / kPi) * wi.z;
        pdf = (1 - specularProbability) * wi.z / kPi;
        if (specularProbability > 0) {
            const glm::vec3 h = glm::normalize(wo + wi);
            const float d = ggxD(h, alpha);
            const float lo = ggxLambda(wo, alpha), li = ggxLambda(wi, alpha);
            const float g2 = 1 / (1 + lo + li), g1 = 1 / (1 + lo);
            f += schlick(f0, glm::dot(wo, h)) * (d * g2 / (4 * wo.z));
            pdf += specularProbability * g1 * d / (4 * wo.z);
        }
        return f;
    }

    bool sample(const glm::vec3& wo, Random& rng, glm::vec3& wi) const {
        const float pick = rng.uniform();
        const float u1 = rng.uniform(), u2 = rng.uniform();
        if (pick < specularProbability) {
            const glm::vec3 h = ggxSampleVisibleNormal(wo, alpha, u1, u2);
            wi = glm::reflect(-wo, h);
        } else {
            wi = cosineHemisphere(u1, u2);
        }
        return wi.z > 0;
    }
};

struct PathSample {
    glm::vec3 radiance{0.0f};
    float alpha = 0;
    glm::vec3 albedo{0.0f};
    glm::vec3 normal{0.0f};
    float catcherCoverage = 0;          // the shadow catcher's share of the pixel sample
    glm::vec3 catcherLit{0.0f};         // light reaching the catcher, occluders included
    glm::vec3 catcherUnoccluded{0.0f};  // light it would receive without occluders
};

class Integrator {
public:
    Integrator(const Prepared& p, const RenderSettings& s) : m_p(p), m_s(s) {
        const RenderCamera& cam = p.scene->camera;
        m_camera = cam.transform;
        m_tanHalf = std::tan(std::clamp(cam.verticalFieldOfView, 1e-4f, 3.1f) / 2);
        m_aspect = float(s.width) / float(s.height);
    }

    // `pixelOffset` places the sample inside the pixel; `lensOffset` on the lens (both in [0, 1)²).
    PathSample trace(int px, int py, glm::vec2 pixelOffset, glm::vec2 lensOffset, Random& rng) const {
        const RenderCamera& cam = m_p.scene->camera;
        const float sx = (2 * (float(px) + pixelOffset.x) / float(m_s.width) - 1) * m_tanHalf * m_aspect;
        const float sy = (1 - 2 * (float(py) + pixelOffset.y) / float(m_s.height)) * m_tanHalf;
        glm::vec3 dirCam = glm::normalize(glm::vec3(sx, sy, -1));
        glm::vec3 orgCam(0.0f);
        if (cam.orthographicScale > 0) {
            orgCam = glm::vec3(sx, sy, 0) * (cam.orthographicScale / m_tanHalf);
            dirCam = glm::vec3(0, 0, -1);
        } else if (cam.apertureRadius > 0 && cam.focusDistance > 0) {
            const glm::vec3 focus = dirCam * (cam.focusDistance / -dirCam.z);
            const glm::vec2 lens = concentricDisk(lensOffset.x, lensOffset.y) * cam.apertureRadius;
            orgCam = glm::vec3(lens, 0);
            dirCam = glm::normalize(focus - orgCam);
        }
        const glm::vec3 org = transformPoint(m_camera, orgCam);
        const glm::vec3 dir = glm::normalize(glm::mat3(m_camera) * dirCam);
        return tracePath(org, dir, std::max(0.0f, cam.nearClip) / std::max(1e-6f, -dirCam.z), rng);
    }

private:
    PathSample tracePath(glm::vec3 org, glm::vec3 dir, float tnear, Random& rng) const {
        PathSample out;
        if (m_p.scene->shadowCatcher.enabled) catcherSample(org, dir, tnear, rng, out);
        glm::vec3 throughput(1.0f);
        bool specular = true;  // the last bounce cannot be sampled by light sampling (camera, glass)
        float lastPdf = 0;
        bool firstSurface = true;
        SurfaceHit hit;
        for (int depth = 0; depth <= m_s.maxBounces; ++depth) {
            if (!intersect(m_p, org, dir, tnear, hit)) {
                if (firstSurface && m_s.transparentBackground) break;
                const glm::vec3 le = m_p.environment.radiance(dir);
                const float w = specular ? 1.0f : powerHeuristic(lastPdf, m_p.environment.pdf(dir));
                out.radiance += throughput * le * w;
                if (firstSurface) out.alpha = 1;
                break;
            }
            tnear = 0;
            const RenderMaterial& mat = *hit.instance->material;
            const MaterialSample ms = evaluateMaterial(mat, hit.uv);
            const glm::vec3 wo = -dir;
            const bool front = glm::dot(hit.geometricNormal, wo) > 0;
            if (!mat.doubleSided && !front && ms.transmission <= 0) {
                // The back of a one-sided surface is invisible.
                org = offsetOrigin(hit, dir);
                continue;
            }
            if ((ms.alpha < 1 && rng.uniform() >= ms.alpha) || (firstSurface && !mat.visibleToCamera)) {
                org = offsetOrigin(hit, dir);
                continue;
            }
            if (firstSurface) {
                firstSurface = false;
                out.alpha = 1;
                out.albedo = glm::clamp(ms.base, 0.0f, 1.0f);
                out.normal = front ? hit.shadingNormal : -hit.shadingNormal;
            }
            if (maxComponent(ms.emission) > 0 && (front || mat.doubleSided)) {
                float w = 1;
                if (!specular && hit.instance->emissiveBase >= 0) {
                    const float lightPdf = emitterPdf(hit, dir);
                    w = powerHeuristic(lastPdf, lightPdf);
                }
                out.radiance += throughput * ms.emission * w;
            }
            if (depth == m_s.maxBounces) break;

            // Glass: a smooth dielectric, chosen with the transmission weight.
            if (ms.transmission > 0 && rng.uniform() < ms.transmission) {
                const glm::vec3 n = front ? hit.geometricNormal : -hit.geometricNormal;
                glm::vec3 ns = front ? hit.shadingNormal : -hit.shadingNormal;
                if (glm::dot(ns, wo) <= 0) ns = n;
                const float ior = std::max(1.0001f, mat.indexOfRefraction);
                const float eta = front ? 1 / ior : ior;
                const float cosI = glm::dot(ns, wo);
                float cosT = 0;
                const float fr = dielectricFresnel(cosI, eta, cosT);
                if (rng.uniform() < fr) {
                    dir = glm::reflect(-wo, ns);
                } else {
                    dir = glm::normalize(-wo * eta + ns * (eta * cosI - cosT));
                    throughput *= ms.base;
                }
                org = offsetOrigin(hit, dir);
                specular = true;
                continue;
            }

            glm::vec3 ns = front ? hit.shadingNormal : -hit.shadingNormal;
            const glm::vec3 ng = front ? hit.geometricNormal : -hit.geometricNormal;
            if (glm::dot(ns, wo) <= 1e-4f) ns = ng;
            const Frame frame(ns);
            const glm::vec3 woL = frame.toLocal(wo);
            const OpaqueBsdf bsdf(ms, mat.specular, woL.z);
            out.radiance += throughput * directLight(hit, ng, frame, woL, bsdf, rng);

            glm::vec3 wiL;
            if (!bsdf.sample(woL, rng, wiL)) break;
            float pdf = 0;
            const glm::vec3 f = bsdf.eval(woL, wiL, pdf);
            if (pdf <= 0) break;
            const glm::vec3 wi = frame.toWorld(wiL);
            if (glm::dot(wi, ng) <= 0) break;
            throughput *= f / pdf;
            lastPdf = pdf;
            specular = false;
            dir = wi;
            org = offsetOrigin(hit, dir);

            if (depth >= 3) {
                const float q = std::min(0.95f, maxComponent(throughput));
                if (rng.uniform() >= q) break;
                throughput /= q;
            }
            if (!std::isfinite(throughput.x + throughput.y + throughput.z)) break;
        }
        if (!std::isfinite(out.radiance.x + out.radiance.y + out.radiance.z)) out.radiance = glm::vec3(0);
        return out;
    }

    // Where the camera ray meets the shadow catcher before any surface the camera sees: the light
    // reaching that point with and without occluders, as a white Lambert surface would take it.
    void catcherSample(const glm::vec3& org, const glm::vec3& dir, float tnear, Random& rng, PathSample& out) const {
        const ShadowCatcher& catcher = m_p.scene->shadowCatcher;
        const glm::vec3 o = glm::vec3(catcher.worldToPlane * glm::vec4(org, 1));
        const glm::vec3 d = glm::mat3(catcher.worldToPlane) * dir;
        if (std::abs(d.z) < 1e-12f) return;
        const float t = -o.z / d.z;
        if (!(t > tnear)) return;
        const glm::vec3 q = o + d * t;
        if (std::abs(q.x) > catcher.halfExtent.x || std::abs(q.y) > catcher.halfExtent.y) return;
        const glm::vec3 point = org + dir * t;
        // Something the camera sees lies in front of it.
        SurfaceHit front;
        glm::vec3 from = org;
        float near = tnear;
        for (int skip = 0; skip < 8 && intersect(m_p, from, dir, near, front); ++skip) {
            if (glm::length(front.position - org) >= t) break;
            if (front.instance->material->visibleToCamera) return;
            from = offsetOrigin(front, dir);
            near = 0;
        }
        glm::vec3 n = glm::normalize(glm::transpose(glm::mat3(catcher.worldToPlane))[2]);
        if (glm::dot(n, dir) > 0) n = -n;
        SurfaceHit hit;
        hit.position = point;
        hit.geometricNormal = hit.shadingNormal = n;
        hit.distance = t;
        MaterialSample white{glm::vec3(1.0f), 1, 0, 1, glm::vec3(0.0f), 0};
        const Frame frame(n);
        const glm::vec3 woL = frame.toLocal(-dir);
        const OpaqueBsdf bsdf(white, 0, woL.z);
        glm::vec3 unoccluded(0.0f);
        out.catcherLit = directLight(hit, n, frame, woL, bsdf, rng, &unoccluded);
        out.catcherUnoccluded = unoccluded;
        out.catcherCoverage = std::clamp(catcher.opacity, 0.0f, 1.0f);
    }

    // Probability density (solid angle) that light sampling picks the point `hit` seen along `dir`.
    float emitterPdf(const SurfaceHit& hit, const glm::vec3& dir) const {
        const size_t index = size_t(hit.instance->emissiveBase + hit.primitive);
        const Emitter& e = m_p.emitters[index];
        const float cosL = std::abs(glm::dot(hit.geometricNormal, dir));
        if (cosL <= 0 || e.area <= 0) return 0;
        return m_p.emitterDistribution.probability(index) * hit.distance * hit.distance / (cosL * e.area);
    }

    // With `unoccluded`, also adds there what would arrive if nothing stood in the way.
    glm::vec3 directLight(const SurfaceHit& hit, const glm::vec3& ng, const Frame& frame, const glm::vec3& woL,
                          const OpaqueBsdf& bsdf, Random& rng, glm::vec3* unoccluded = nullptr) const {
        glm::vec3 sum(0.0f);
        auto unshadowed = [&](const glm::vec3& wi, float distance) {
            return glm::dot(wi, ng) > 0 && !occluded(m_p, offsetOrigin(hit, wi), wi, distance);
        };
        auto facing = [&](const glm::vec3& wi, const glm::vec3& contribution) {
            if (unoccluded && glm::dot(wi, ng) > 0) *unoccluded += contribution;
        };
        // Analytic lights: each one, every bounce.
        for (const RenderLight& l : m_p.scene->lights) {
            glm::vec3 wi, li;
            float distance = std::numeric_limits<float>::infinity();
            if (l.kind == LightKind::Directional) {
                const float len = glm::length(l.direction);
                if (len <= 0) continue;
                wi = -l.direction / len;
                li = l.color * l.intensity;
            } else {
                const glm::vec3 d = l.position - hit.position;
                const float d2 = glm::dot(d, d);
                if (d2 <= 0) continue;
                distance = std::sqrt(d2);
                wi = d / distance;
                li = l.color * l.intensity / d2;
                distance *= 0.9999f;
                if (l.kind == LightKind::Spot) {
                    const float len = glm::length(l.direction);
                    if (len <= 0) continue;
                    const float c = glm::dot(-wi, l.direction / len);
                    const float cosOuter = std::cos(l.outerAngle), cosInner = std::cos(std::min(l.innerAngle, l.outerAngle));
                    float t = cosInner > cosOuter ? (c - cosOuter) / (cosInner - cosOuter) : (c >= cosOuter ? 1.0f : 0.0f);
                    t = std::clamp(t, 0.0f, 1.0f);
                    li *= t * t * (3 - 2 * t);
                }
            }
            if (maxComponent(li) <= 0) continue;
            float pdf;
            const glm::vec3 f = bsdf.eval(woL, frame.toLocal(wi), pdf);
            if (maxComponent(f) <= 0) continue;
            facing(wi, f * li);
            if (!unshadowed(wi, distance)) continue;
            sum += f * li;
        }
        // The environment, one sample weighted against sampling the surface.
        if (m_p.environment.active) {
            glm::vec3 wi;
            float lightPdf;
            if (m_p.environment.sample(rng.uniform(), rng.uniform(), wi, lightPdf)) {
                float bsdfPdf;
                const glm::vec3 f = bsdf.eval(woL, frame.toLocal(wi), bsdfPdf);
                const glm::vec3 c = f * m_p.environment.radiance(wi) * (powerHeuristic(lightPdf, bsdfPdf) / lightPdf);
                if (maxComponent(f) > 0) facing(wi, c);
                if (maxComponent(f) > 0 && unshadowed(wi, std::numeric_limits<float>::infinity())) sum += c;
            }
        }
        // Emissive triangles, one picked by power.
        if (!m_p.emitters.empty()) {
            float offset;
            const size_t index = m_p.emitterDistribution.sample(rng.uniform(), offset);
            const Emitter& e = m_p.emitters[index];
            const PreparedInstance& in = m_p.instances[size_t(e.instance)];
            const RenderMesh& mesh = *in.mesh;
            const uint32_t i0 = mesh.indices[3 * size_t(e.primitive)], i1 = mesh.indices[3 * size_t(e.primitive) + 1],
                           i2 = mesh.indices[3 * size_t(e.primitive) + 2];
            const float su = std::sqrt(rng.uniform()), r2 = rng.uniform();
            const float b1 = 1 - su, b2 = r2 * su, b0 = 1 - b1 - b2;  // weights of vertices 0, 1, 2
            const glm::vec3 a = transformPoint(in.transform, mesh.positions[i0]);
            const glm::vec3 b = transformPoint(in.transform, mesh.positions[i1]);
            const glm::vec3 c = transformPoint(in.transform, mesh.positions[i2]);
            const glm::vec3 point = a * b1 + b * b2 + c * b0;
            glm::vec3 nl = glm::cross(b - a, c - a);
            const float nlen = glm::length(nl);
            const glm::vec3 d = point - hit.position;
            const float d2 = glm::dot(d, d);
            if (nlen > 0 && d2 > 0 && e.area > 0) {
                nl /= nlen;
                const float dist = std::sqrt(d2);
                const glm::vec3 wi = d / dist;
                const float cosL = glm::dot(nl, -wi);
                const RenderMaterial& lm = *in.material;
                if (cosL > 0 || (lm.doubleSided && cosL < 0)) {
                    glm::vec2 uv(0.0f);
                    if (!mesh.texcoords.empty()) uv = mesh.texcoords[i0] * b1 + mesh.texcoords[i1] * b2 + mesh.texcoords[i2] * b0;
                    const glm::vec3 le = evaluateMaterial(lm, uv).emission;
                    const float lightPdf = m_p.emitterDistribution.probability(index) * d2 / (std::abs(cosL) * e.area);
                    float bsdfPdf;
                    const glm::vec3 f = bsdf.eval(woL, frame.toLocal(wi), bsdfPdf);
                    if (lightPdf > 0 && maxComponent(f) > 0 && maxComponent(le) > 0) {
                        const glm::vec3 c = f * le * (powerHeuristic(lightPdf, bsdfPdf) / lightPdf);
                        facing(wi, c);
                        if (unshadowed(wi, dist * 0.999f)) sum += c;
                    }
                }
            }
        }
        return sum;
    }

    const Prepared& m_p;
    const RenderSettings& m_s;
    glm::mat4 m_camera;
    float m_tanHalf;
    float m_aspect;
};

struct Accumulator {
    std::vector<glm::dvec4> color;
    std::vector<glm::vec3> albedo;
    std::vector<glm::vec3> normal;
    std::vector<double> lum;
    std::vector<double> lum2;
    std::vector<uint32_t> count;
    std::vector<glm::dvec4> catcherLit;         // xyz light with occluders, w coverage
    std::vector<glm::dvec3> catcherUnoccluded;  // light without occluders
    explicit Accumulator(size_t n)
        : color(n), albedo(n), normal(n), lum(n), lum2(n), count(n), catcherLit(n), catcherUnoccluded(n) {}
};

uint64_t hash64(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Adds one sample of pass `pass` to pixel (x, y) of an image `w` wide.
void samplePixel(const Integrator& integrator, Accumulator& acc, uint32_t seed, uint32_t pass, int x, int y, int w) {
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    Random rng(hash64((uint64_t(pass) << 32) ^ uint64_t(seed) * 0x9E3779B97F4A7C15ULL ^ i), i);
    // Positions in the pixel follow a low-discrepancy sequence over the passes, shifted per
    // pixel, so that any number of samples covers the pixel evenly (edges settle fast).
    Random pixelRng(hash64(uint64_t(seed) * 0xD1B54A32D192ED03ULL ^ i), i);
    const glm::dvec2 shift(pixelRng.uniform(), pixelRng.uniform());
    const glm::vec2 point(glm::fract(shift + double(pass) * kR2));
    const glm::vec2 lens(rng.uniform(), rng.uniform());
    const PathSample s = integrator.trace(x, y, point, lens, rng);
    acc.color[i] += glm::dvec4(glm::dvec3(s.radiance), double(s.alpha));
    acc.albedo[i] += s.albedo;
    acc.normal[i] += s.normal;
    const double l = luminance(s.radiance);
    acc.lum[i] += l;
    acc.lum2[i] += l * l;
    ++acc.count[i];
    if (s.catcherCoverage > 0) {
        acc.catcherLit[i] += glm::dvec4(glm::dvec3(s.catcherLit), double(s.catcherCoverage));
        acc.catcherUnoccluded[i] += glm::dvec3(s.catcherUnoccluded);
    }
}

// The mean colour of pixel i (premultiplied), with the opacity the shadow catcher adds as it loses
// light to occluders; `n` samples were taken there (at least 1).
glm::vec4 meanColor(const Accumulator& acc, size_t i, uint32_t n) {
    glm::vec4 color(acc.color[i] / double(n));
    const glm::dvec4 lit = acc.catcherLit[i];
    if (lit.w > 0) {
        const glm::dvec3 open = acc.catcherUnoccluded[i];
        const double openLuminance = 0.2126 * open.x + 0.7152 * open.y + 0.0722 * open.z;
        double kept = 1;
        if (openLuminance > 1e-8) {
            const double ratio = (0.2126 * lit.x + 0.7152 * lit.y + 0.0722 * lit.z) / openLuminance;
            kept = ratio < 0 ? 0 : std::min(ratio, 1.0);
        }
        color.a = float(std::min(1.0, double(color.a) + (1 - kept) * (lit.w / double(n))));
    }
    return color;
}

// The mean colour, guides and variance of every pixel (width and height already set).
void resolveInto(RenderResult& result, const Accumulator& acc) {
    const size_t pixels = acc.count.size();
    result.color.assign(pixels, glm::vec4(0));
    result.albedo.assign(pixels, glm::vec3(0));
    result.normal.assign(pixels, glm::vec3(0));
    result.variance.assign(pixels, 0.0f);
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t n = acc.count[i];
        if (n == 0) continue;
        result.color[i] = meanColor(acc, i, n);
        result.albedo[i] = acc.albedo[i] / float(n);
        const glm::vec3 nn = acc.normal[i];
        const float l = glm::length(nn);
        result.normal[i] = l > 1e-6f ? nn / l : glm::vec3(0);
        const double mean = acc.lum[i] / n;
        result.variance[i] = n > 1 ? float(std::max(0.0, acc.lum2[i] / n - mean * mean) / double(n - 1)) : 0.0f;
    }
}

// The picture so far, reduced (nearest pixel) to at most `maxSide` pixels a side.
PreviewPicture previewOf(const Accumulator& acc, int w, int h, int maxSide) {
    const double scale = std::min(1.0, double(std::max(1, maxSide)) / double(std::max(w, h)));
    PreviewPicture picture;
    picture.width = std::max(1, int(std::lround(w * scale)));
    picture.height = std::max(1, int(std::lround(h * scale)));
    picture.color.assign(size_t(picture.width) * size_t(picture.height), glm::vec4(0));
    for (int y = 0; y < picture.height; ++y) {
        const int sy = std::min(h - 1, int((y + 0.5) * h / picture.height));
        for (int x = 0; x < picture.width; ++x) {
            const int sx = std::min(w - 1, int((x + 0.5) * w / picture.width));
            const size_t i = size_t(sy) * size_t(w) + size_t(sx);
            if (const uint32_t n = acc.count[i]) picture.color[size_t(y) * size_t(picture.width) + size_t(x)] = meanColor(acc, i, n);
        }
    }
    return picture;
}

}  // namespace

bool pathTracerAvailable() {
    static const bool available = [] {
        Device d;
        return d.device != nullptr;
    }();
    return available;
}

RenderResult render(const RenderScene& scene, const RenderSettings& settings) {
    if (settings.width < 1 || settings.height < 1 || settings.width > kMaxSide || settings.height > kMaxSide)
        throw RenderError("The image size must be between 1 and 16384 pixels a side.");
    if (settings.samplesPerPixel < 1) throw RenderError("Samples must be a positive 32-bit integer.");
    if (settings.maxBounces < 1) throw RenderError("The bounce count must be at least 1.");
    checkScene(scene);

    Prepared prepared;
    prepare(prepared, scene);
    const Integrator integrator(prepared, settings);

    const int w = settings.width, h = settings.height;
    const size_t pixels = size_t(w) * size_t(h);
    Accumulator acc(pixels);
    const int tilesX = (w + kTile - 1) / kTile, tilesY = (h + kTile - 1) / kTile;
    const int tiles = tilesX * tilesY;
    const int threads = std::max(1, std::min(settings.threads > 0 ? settings.threads : int(std::thread::hardware_concurrency()), tiles));

    auto cancelled = [&] { return settings.cancel && settings.cancel->load(std::memory_order_relaxed); };

    std::atomic<int> nextTile{0};
    uint32_t pass = 0;
    bool stop = false;
    auto renderTile = [&](int tile) {
        const int x0 = (tile % tilesX) * kTile, y0 = (tile / tilesX) * kTile;
        const int x1 = std::min(w, x0 + kTile), y1 = std::min(h, y0 + kTile);
        for (int y = y0; y < y1; ++y) {
            if (cancelled()) return;
            for (int x = x0; x < x1; ++x) samplePixel(integrator, acc, settings.seed, pass, x, y, w);
        }
    };
    auto work = [&] {
        for (int t; !cancelled() && (t = nextTile.fetch_add(1, std::memory_order_relaxed)) < tiles;) renderTile(t);
    };

    // Persistent workers; the calling thread is one of them. Each pass: start, work, finish.
    std::barrier sync(threads);
    std::vector<std::jthread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back([&] {
            for (;;) {
                sync.arrive_and_wait();
                if (stop) return;
                work();
                sync.arrive_and_wait();
            }
        });

    RenderResult result;
    result.width = w;
    result.height = h;
    using Clock = std::chrono::steady_clock;
    // Nothing reported yet: the first pass reports at once. (The distance from time_point::min()
    // overflows and would hold every report back until the last pass.)
    std::optional<Clock::time_point> lastProgress, lastPreview;
    uint32_t done = 0;
    for (pass = 0; pass < settings.samplesPerPixel; ++pass) {
        if (cancelled()) break;
        nextTile.store(0);
        sync.arrive_and_wait();
        work();
        sync.arrive_and_wait();
        if (cancelled()) break;
        done = pass + 1;
        const auto now = Clock::now();
        if (settings.progress &&
            (done == settings.samplesPerPixel || !lastProgress || now - *lastProgress >= std::chrono::milliseconds(100))) {
            try {
                settings.progress(double(done) / double(settings.samplesPerPixel));
            } catch (...) {
                // The workers wait for the next pass: release them before the error leaves.
                stop = true;
                sync.arrive_and_wait();
                pool.clear();
                throw;
            }
            lastProgress = now;
        }
        // Pictures of the passes so far: the first pass, then at the preview interval (the last pass
        // is the result itself).
        if (settings.preview && done < settings.samplesPerPixel &&
            (!lastPreview || now - *lastPreview >= std::chrono::duration<double>(settings.previewInterval))) {
            try {
                settings.preview(previewOf(acc, w, h, settings.previewMaxSide));
            } catch (...) {
                stop = true;
                sync.arrive_and_wait();
                pool.clear();
                throw;
            }
            lastPreview = Clock::now();
        }
    }
    stop = true;
    sync.arrive_and_wait();
    pool.clear();

    resolveInto(result, acc);
    result.samples = done;
    result.cancelled = done < settings.samplesPerPixel;
    return result;
}

}  // namespace pivora::raytrace

namespace pivora::raytrace {

struct ProgressiveTracer::Impl {
    int threads = 1;
    std::unique_ptr<RenderScene> scene;
    std::unique_ptr<Prepared> prepared;
    std::unique_ptr<Accumulator> acc;
    int width = 0;
    int height = 0;
};

ProgressiveTracer::ProgressiveTracer(int threads) : m(std::make_unique<Impl>()) {
    m->threads = threads > 0 ? threads : std::max(1, int(std::thread::hardware_concurrency()) - 1);
}

ProgressiveTracer::~ProgressiveTracer() = default;

void ProgressiveTracer::setScene(RenderScene scene) {
    checkScene(scene);
    m->prepared.reset();
    m->scene = std::make_unique<RenderScene>(std::move(scene));
    auto prepared = std::make_unique<Prepared>();
    try {
        prepare(*prepared, *m->scene);
    } catch (...) {
        m->scene.reset();
        throw;
    }
    m->prepared = std::move(prepared);
}

bool ProgressiveTracer::hasScene() const { return m->prepared != nullptr; }

const RenderScene* ProgressiveTracer::scene() const { return m->scene.get(); }

void ProgressiveTracer::setInstanceTransforms(const std::vector<glm::mat4>& transforms) {
    if (!m->prepared) throw RenderError("There is no scene to move.");
    if (transforms.size() != m->scene->instances.size()) throw RenderError("The transform count differs from the instance count.");
    bool changed = false;
    for (size_t i = 0; i < transforms.size(); ++i)
        if (m->scene->instances[i].transform != transforms[i]) {
            m->scene->instances[i].transform = transforms[i];
            changed = true;
        }
    if (changed) prepareInstances(*m->prepared, *m->scene);
}

void ProgressiveTracer::setCamera(const RenderCamera& camera) {
    if (!m->scene) throw RenderError("There is no scene to look at.");
    m->scene->camera = camera;
}

void ProgressiveTracer::clear(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw RenderError("The image size must be between 1 and 16384 pixels a side.");
    m->acc = std::make_unique<Accumulator>(size_t(width) * size_t(height));
    m->width = width;
    m->height = height;
}

void ProgressiveTracer::tracePass(const RenderSettings& settings, uint32_t pass, int rowBegin, int rowEnd) {
    if (settings.maxBounces < 1) throw RenderError("The bounce count must be at least 1.");
    if (!m->prepared) throw RenderError("There is no scene to trace.");
    const int w = settings.width, h = settings.height;
    // The first band of pass 0 starts afresh; the other bands of that pass add to it.
    if ((pass == 0 && rowBegin <= 0) || !m->acc || w != m->width || h != m->height) clear(w, h);
    rowBegin = std::clamp(rowBegin, 0, h);
    rowEnd = std::clamp(rowEnd, rowBegin, h);
    const Integrator integrator(*m->prepared, settings);
    const int tilesX = (w + kTile - 1) / kTile, tilesY = (rowEnd - rowBegin + kTile - 1) / kTile;
    const int tiles = tilesX * tilesY;
    std::atomic<int> nextTile{0};
    Accumulator& acc = *m->acc;
    auto work = [&] {
        for (int t; (t = nextTile.fetch_add(1, std::memory_order_relaxed)) < tiles;) {
            const int x0 = (t % tilesX) * kTile, y0 = rowBegin + (t / tilesX) * kTile;
            const int x1 = std::min(w, x0 + kTile), y1 = std::min(rowEnd, y0 + kTile);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) samplePixel(integrator, acc, settings.seed, pass, x, y, w);
        }
    };
    const int helpers = std::min(m->threads, tiles) - 1;
    {
        std::vector<std::jthread> pool;
        for (int i = 0; i < helpers; ++i) pool.emplace_back(work);
        work();
    }
}

RenderResult ProgressiveTracer::resolve() const {
    RenderResult result;
    if (!m->acc) return result;
    result.width = m->width;
    result.height = m->height;
    resolveInto(result, *m->acc);
    uint32_t fewest = std::numeric_limits<uint32_t>::max();
    for (uint32_t n : m->acc->count) fewest = std::min(fewest, n);
    result.samples = m->acc->count.empty() ? 0 : fewest;
    return result;
}

}  // namespace pivora::raytrace
