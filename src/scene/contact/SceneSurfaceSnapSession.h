// SceneSurfaceSnapSession: surface snapping for one move drag of a device or prop. At drag start it
// prepares one contact per usable face (box faces, floors, the shadow receiver): an infinite contact
// for unbounded faces from the body's support points along the face normal, a finite contact query
// for rectangles. Each drag step then only evaluates the prepared contacts and returns the position
// that rests the body on the best face within the capture radius, moving only along the drag's
// constraint. A value; the caller keeps it for the drag and drops it at the end. Main thread.
#pragma once

#include "scene/contact/BodyContactQuery.h"
#include "scene/contact/DevicePoseBodyBounds.h"
#include "scene/contact/SceneSurfaceSnapFace.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace pivora {

class Device;
class Node;

class SceneSurfaceSnapSession {
public:
    // The motion a drag allows: along an axis, or within the plane with the given normal.
    struct Constraint {
        enum class Kind { axis, plane };
        Kind kind = Kind::axis;
        glm::vec3 vector{0, 1, 0};
        static Constraint axis(glm::vec3 v) { return {Kind::axis, v}; }
        static Constraint plane(glm::vec3 normal) { return {Kind::plane, normal}; }
        // The motion along the constraint that changes the signed distance along `normal` by
        // −distance; nullopt when the constraint cannot move towards the face.
        std::optional<glm::vec3> displacement(const glm::vec3& normal, float distance) const;
    };
    // How the drag maps the world to the canvas.
    struct Projection {
        std::function<std::optional<glm::vec2>(const glm::vec3&)> project;  // canvas points; none behind the camera
        std::function<std::optional<float>(const glm::vec3&)> worldUnitsPerPoint;
    };
    struct Result {
        glm::vec3 position{0};
        SceneSurfaceSnapFace::ID faceID;
        std::vector<glm::vec2> faceOutline;
        glm::vec2 contact{0};
        bool didCapture = false;
    };

    // Nullopt when the drag cannot snap (see the .cpp for the list). `snapshot` is one the caller
    // already holds (world space); `sceneTime` positions animated nodes.
    static std::optional<SceneSurfaceSnapSession> begin(const Device& device,
                                                        const std::vector<std::shared_ptr<Device>>& devices,
                                                        const Constraint& constraint, const Projection& projection,
                                                        std::optional<DevicePoseBodyBounds::Snapshot> snapshot,
                                                        const std::shared_ptr<Node>& shadowReceiver,
                                                        double sceneTime = 0);
    static std::optional<SceneSurfaceSnapSession> make(const DevicePoseBodyBounds::Snapshot& snapshot,
                                                       const std::vector<SceneSurfaceSnapFace>& faces,
                                                       const Constraint& constraint, const glm::vec3& worldPositionStart,
                                                       float worldUnitsPerPoint,
                                                       std::function<std::optional<glm::vec2>(const glm::vec3&)> project);

    // One drag step: `proposedPosition` is where the drag alone would put the moved node.
    std::optional<Result> update(bool bypass, const glm::vec3& proposedPosition);

    static std::vector<glm::vec2> convexHull(std::vector<glm::vec2> points);

    size_t contactCount() const { return m_contacts.size(); }
    const std::set<SceneSurfaceSnapFace::ID>& blocked() const { return m_blocked; }
    const std::optional<SceneSurfaceSnapFace::ID>& capturedFace() const { return m_capturedFace; }

private:
    struct Infinite {
        float gapAtStart = 0;
        std::vector<glm::vec2> hull;
    };
    struct Contact {
        SceneSurfaceSnapFace surface;
        std::variant<Infinite, BodyContactQuery> geometry;
    };

    std::vector<Contact> m_contacts;
    glm::vec3 m_worldPositionStart{0};
    Constraint m_constraint;
    float m_worldUnitsPerPoint = 1;
    std::function<std::optional<glm::vec2>(const glm::vec3&)> m_project;
    std::set<SceneSurfaceSnapFace::ID> m_blocked;
    std::optional<SceneSurfaceSnapFace::ID> m_capturedFace;
};

}  // namespace pivora
