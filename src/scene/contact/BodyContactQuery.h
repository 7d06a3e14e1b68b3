// BodyContactQuery: for one rectangular snap face and a body snapshot taken in world space, how far
// the body, displaced from its captured pose, must travel back along the drag's travel direction d
// (n·d = 1) until some point of its triangles first lands on the face's rectangle, and where. Exact
// over the triangles: only the parts of the body that pass over the rectangle count. Built once at
// drag start (linear forms fold instance, face and direction together), evaluated on every drag
// step by descending each mesh's hierarchy with interval and lower-bound pruning. Immutable; it
// holds the shared meshes it was built from.
#pragma once

#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/contact/SceneSurfaceSnapFace.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <optional>
#include <vector>

namespace pivora {

class BodyContactQuery {
public:
    struct Instance {
        std::shared_ptr<const BodyContactMesh> mesh;
        glm::dvec4 u{0}, v{0}, h{0};
    };
    struct Contact {
        float distance = 0;  // travel along −d to first contact; negative: already below the face
        glm::vec3 point{0};  // world point of first contact
    };

    // Nullopt unless every mesh is contact-ready, the snapshot supports finite contact and the face
    // has a rectangle footprint.
    static std::optional<BodyContactQuery> make(const DevicePoseBodyBounds::Snapshot& snapshot,
                                                const SceneSurfaceSnapFace& face, const glm::vec3& direction);
    // Nullopt when no part of the body passes over the rectangle.
    std::optional<Contact> contact(const glm::vec3& displacement) const;

    const std::vector<Instance>& instances() const { return m_instances; }

private:
    struct Search;
    std::vector<Instance> m_instances;
    SceneSurfaceSnapFace m_surface;
    glm::dvec2 m_minimum{0}, m_maximum{0};
    glm::dvec3 m_normal{0}, m_direction{0};
    glm::dmat4 m_worldToLocal{1.0};
};

}  // namespace pivora
