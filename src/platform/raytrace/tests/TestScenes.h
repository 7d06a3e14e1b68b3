// Small scenes built in code for the path tracer's tests.
#pragma once

#include "platform/raytrace/PathTracer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace pivora::raytrace::test {

// A flat-shaded sphere of rings × segments faces (no normals), outward winding.
inline RenderMesh sphere(float radius, int material, int rings = 24, int segments = 48) {
    RenderMesh m;
    m.material = material;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float theta = float(M_PI) * float(r) / float(rings), phi = 2 * float(M_PI) * float(s) / float(segments);
            m.positions.push_back(radius * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)));
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            if (r > 0) m.indices.insert(m.indices.end(), {a, a + 1, b});
            if (r < rings - 1) m.indices.insert(m.indices.end(), {a + 1, b + 1, b});
        }
    return m;
}

// A unit square in the XY plane facing +Z, centred on the origin, with texture coordinates.
inline RenderMesh quad(int material) {
    RenderMesh m;
    m.material = material;
    m.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m.texcoords = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

inline RenderMaterial lambert(glm::vec3 color) {
    RenderMaterial m;
    m.baseColor = color;
    m.specular = 0;
    m.roughness = 1;
    return m;
}

// A camera at `eye` looking at `target`.
inline RenderCamera lookAt(glm::vec3 eye, glm::vec3 target, float fov = 0.6f) {
    RenderCamera c;
    c.transform = glm::inverse(glm::lookAt(eye, target, glm::vec3(0, 1, 0)));
    c.verticalFieldOfView = fov;
    return c;
}

}  // namespace pivora::raytrace::test
