// Small sampling helpers shared by the path tracer's parts: a random number generator, frames,
// the GGX microfacet terms and bilinear texture lookups.
#pragma once

#include "platform/raytrace/RenderScene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pivora::raytrace::detail {

constexpr float kPi = 3.14159265358979323846f;

// PCG32: small state, good statistics, cheap to seed per pixel and sample.
class Random {
public:
    Random(uint64_t seed, uint64_t stream) : m_inc((stream << 1u) | 1u) {
        next();
        m_state += seed;
        next();
    }
    uint32_t next() {
        const uint64_t old = m_state;
        m_state = old * 6364136223846793005ULL + m_inc;
        const auto xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
        const auto rot = uint32_t(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
    // Uniform in [0, 1).
    float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }

private:
    uint64_t m_state = 0;
    uint64_t m_inc;
};

inline float luminance(const glm::vec3& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }
inline float maxComponent(const glm::vec3& c) { return std::max(c.r, std::max(c.g, c.b)); }

// An orthonormal frame around a unit normal.
struct Frame {
    glm::vec3 t, b, n;
    explicit Frame(const glm::vec3& normal) : n(normal) {
        const float sign = std::copysign(1.0f, n.z);
        const float a = -1.0f / (sign + n.z);
        const float bb = n.x * n.y * a;
        t = glm::vec3(1.0f + sign * n.x * n.x * a, sign * bb, -sign * n.x);
        b = glm::vec3(bb, sign + n.y * n.y * a, -n.y);
    }
    glm::vec3 toLocal(const glm::vec3& v) const { return {glm::dot(v, t), glm::dot(v, b), glm::dot(v, n)}; }
    glm::vec3 toWorld(const glm::vec3& v) const { return t * v.x + b * v.y + n * v.z; }
};

inline glm::vec3 cosineHemisphere(float u1, float u2) {
    const float r = std::sqrt(u1), phi = 2 * kPi * u2;
    return {r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.0f, 1 - u1))};
}

inline glm::vec3 uniformSphere(float u1, float u2) {
    const float z = 1 - 2 * u1, r = std::sqrt(std::max(0.0f, 1 - z * z)), phi = 2 * kPi * u2;
    return {r * std::cos(phi), r * std::sin(phi), z};
}

inline glm::vec2 concentricDisk(float u1, float u2) {
    const float a = 2 * u1 - 1, b = 2 * u2 - 1;
    if (a == 0 && b == 0) return {0, 0};
    float r, phi;
    if (std::abs(a) > std::abs(b)) {
        r = a;
        phi = (kPi / 4) * (b / a);
    } else {
        r = b;
        phi = kPi / 2 - (kPi / 4) * (a / b);
    }
    return {r * std::cos(phi), r * std::sin(phi)};
}

inline float powerHeuristic(float a, float b) {
    const float a2 = a * a, b2 = b * b;
    return a2 + b2 > 0 ? a2 / (a2 + b2) : 0.0f;
}

// GGX with alpha = roughness², in a local frame where z is the normal.
inline float ggxD(const glm::vec3& h, float alpha) {
    const float a2 = alpha * alpha, c = h.z * h.z * (a2 - 1) + 1;
    return a2 / (kPi * c * c);
}
inline float ggxLambda(const glm::vec3& w, float alpha) {
    const float z2 = w.z * w.z;
    if (z2 <= 0) return 0;
    const float tan2 = std::max(0.0f, 1 - z2) / z2;
    return 0.5f * (-1 + std::sqrt(1 + alpha * alpha * tan2));
}
// Sample a microfacet normal from the distribution of normals visible from `wo`.
inline glm::vec3 ggxSampleVisibleNormal(const glm::vec3& wo, float alpha, float u1, float u2) {
    const glm::vec3 vh = glm::normalize(glm::vec3(alpha * wo.x, alpha * wo.y, wo.z));
    const float lensq = vh.x * vh.x + vh.y * vh.y;
    const glm::vec3 t1 = lensq > 0 ? glm::vec3(-vh.y, vh.x, 0) / std::sqrt(lensq) : glm::vec3(1, 0, 0);
    const glm::vec3 t2 = glm::cross(vh, t1);
    const float r = std::sqrt(u1), phi = 2 * kPi * u2;
    const float p1 = r * std::cos(phi);
    const float s = 0.5f * (1 + vh.z);
    const float p2 = (1 - s) * std::sqrt(std::max(0.0f, 1 - p1 * p1)) + s * r * std::sin(phi);
    const glm::vec3 nh = p1 * t1 + p2 * t2 + std::sqrt(std::max(0.0f, 1 - p1 * p1 - p2 * p2)) * vh;
    return glm::normalize(glm::vec3(alpha * nh.x, alpha * nh.y, std::max(1e-6f, nh.z)));
}

inline glm::vec3 schlick(const glm::vec3& f0, float cosTheta) {
    const float m = std::clamp(1 - cosTheta, 0.0f, 1.0f);
    const float m5 = m * m * m * m * m;
    return f0 + (glm::vec3(1) - f0) * m5;
}

// Fresnel reflectance of a smooth dielectric; eta is the ratio of the indices (outside / inside
// seen from the incoming side). Returns 1 on total internal reflection.
inline float dielectricFresnel(float cosI, float eta, float& cosT) {
    const float sin2T = eta * eta * std::max(0.0f, 1 - cosI * cosI);
    if (sin2T >= 1) {
        cosT = 0;
        return 1;
    }
    cosT = std::sqrt(1 - sin2T);
    const float rs = (eta * cosI - cosT) / (eta * cosI + cosT);
    const float rp = (cosI - eta * cosT) / (cosI + eta * cosT);
    return 0.5f * (rs * rs + rp * rp);
}

inline float wrapCoordinate(float t, TextureWrap wrap) {
    if (wrap == TextureWrap::Clamp) return std::clamp(t, 0.0f, 1.0f);
    return t - std::floor(t);
}

inline glm::vec4 texel(const RenderImage& im, int x, int y) {
    return im.pixels[size_t(y) * size_t(im.width) + size_t(x)];
}

// Bilinear lookup; texel centres sit at (i + 0.5) / size.
inline glm::vec4 sampleBilinear(const RenderImage& im, glm::vec2 uv, TextureWrap ws, TextureWrap wt) {
    const float u = wrapCoordinate(uv.x, ws) * float(im.width) - 0.5f;
    const float v = wrapCoordinate(uv.y, wt) * float(im.height) - 0.5f;
    const float fx = std::floor(u), fy = std::floor(v);
    const float tx = u - fx, ty = v - fy;
    auto index = [](int i, int n, TextureWrap w) {
        if (w == TextureWrap::Clamp) return std::clamp(i, 0, n - 1);
        i %= n;
        return i < 0 ? i + n : i;
    };
    const int x0 = index(int(fx), im.width, ws), x1 = index(int(fx) + 1, im.width, ws);
    const int y0 = index(int(fy), im.height, wt), y1 = index(int(fy) + 1, im.height, wt);
    const glm::vec4 a = texel(im, x0, y0) * (1 - tx) + texel(im, x1, y0) * tx;
    const glm::vec4 b = texel(im, x0, y1) * (1 - tx) + texel(im, x1, y1) * tx;
    return a * (1 - ty) + b * ty;
}

inline glm::vec4 sampleTexture(const TextureBinding& t, glm::vec2 uv) {
    const glm::vec3 m = t.uvTransform * glm::vec3(uv, 1);
    return sampleBilinear(*t.image, {m.x, m.y}, t.wrapS, t.wrapT);
}

// Equirectangular mapping of the environment (map space): u = 0.5 looks along −Z, u grows towards
// +X, v = 0 is straight up.
inline glm::vec3 directionFromEquirect(float u, float v) {
    const float theta = v * kPi, phi = 2 * kPi * (u - 0.5f);
    const float s = std::sin(theta);
    return {s * std::sin(phi), std::cos(theta), -s * std::cos(phi)};
}
inline glm::vec2 equirectFromDirection(const glm::vec3& d) {
    const float phi = std::atan2(d.x, -d.z);
    const float theta = std::acos(std::clamp(d.y, -1.0f, 1.0f));
    return {phi / (2 * kPi) + 0.5f, theta / kPi};
}

}  // namespace pivora::raytrace::detail
