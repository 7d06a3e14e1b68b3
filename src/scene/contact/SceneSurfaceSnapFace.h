// SceneSurfaceSnapFace: one planar surface a dragged body can rest on — a face of a box prop, the
// plane of a floor prop or the scene's custom shadow-receiver plane — with its world placement,
// outward normal, the local axis it is perpendicular to and its footprint (a rectangle in the face's
// two tangent coordinates, or unbounded). Also the candidate collection of a drag and the node
// tests shared by the snapping code. Plain values, main thread.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Device;
class Node;

struct SceneSurfaceSnapFace {
    struct ID {
        std::string object;  // "<prop id>-<surface node index>" or "custom-shadow-receiver"
        int face = 0;        // 0…5: +x, −x, +y, −y, +z, −z
        friend bool operator==(const ID&, const ID&) = default;
        friend bool operator<(const ID& a, const ID& b) {
            return a.object != b.object ? a.object < b.object : a.face < b.face;
        }
    };
    struct Footprint {
        bool unbounded = false;
        glm::vec2 minimum{0}, maximum{0};
    };

    ID id;
    glm::mat4 localToWorld{1.0f};
    glm::mat4 worldToLocal{1.0f};
    glm::vec3 normal{0, 1, 0};
    glm::vec3 origin{0};
    int axis = 1;
    float coordinate = 0;
    std::array<int, 2> tangentAxes{0, 2};
    Footprint footprint;

    // The world point of face coordinates (u along the first tangent axis, v along the second).
    glm::vec3 worldPoint(float u, float v) const;
    // The four world corners of a rectangle footprint; empty when unbounded.
    std::vector<glm::vec3> outline() const;

    static std::optional<glm::mat4> finiteInverse(const glm::mat4& m);
    // The up to six faces of a box geometry's node with world transform `localToWorld`.
    static std::vector<SceneSurfaceSnapFace> boxFaces(const std::string& object, const Node& box,
                                                      const glm::mat4& localToWorld);
    static std::optional<SceneSurfaceSnapFace> floor(const std::string& object, const glm::mat4& localToWorld);
    static std::optional<SceneSurfaceSnapFace> planeFace(const std::string& object, int face, glm::vec2 minimum,
                                                         glm::vec2 maximum, bool unbounded, float coordinate,
                                                         const glm::mat4& localToWorld);
    // The faces of every other connected, visible prop's box and floor nodes, then the shadow
    // receiver's plane. `sceneTime` positions animated nodes.
    static std::vector<SceneSurfaceSnapFace> candidates(const Device& dragged,
                                                        const std::vector<std::shared_ptr<Device>>& devices,
                                                        const std::shared_ptr<Node>& shadowReceiver,
                                                        double sceneTime = 0);
};

bool isEffectivelyVisible(const Node& node);
bool isAnimated(const Node& node);
bool needsPresentation(const Node& node);

}  // namespace pivora
