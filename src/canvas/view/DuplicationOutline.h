// The outline a duplication shows while the copy is being made: the box around the source device's
// visible geometry (shadows, floors and scene labels left out), moved by the placement offset of
// the duplication mode, projected onto the canvas as up to twelve segments. Afterwards it is aimed
// at the copy itself (mode onTop). The window draws the segments; nothing here knows widgets.
// Main thread only.
#pragma once

#include "platform/foundation/Geometry.h"
#include "util/DuplicateMode.h"

#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pivora {

class Device;
class Node;

class DuplicationOutline {
public:
    // Projects a world point to a view point (points, y down) with its depth (0 near, 1 far).
    using Projector = std::function<std::optional<glm::vec3>(const glm::vec3& world)>;
    using Segment = std::pair<Point, Point>;

    // Aims the outline at a device; without a device node in a transform node nothing changes.
    void configure(const Device& device, DuplicateMode mode);

    // The segments at a scene time (animated placement followed). Corners behind the camera or
    // beyond the far plane drop the segments that touch them.
    std::vector<Segment> edges(const Projector& project, double sceneTime) const;
    // Whether the outlined device left the scene (its device node has no grandparent any more).
    bool deviceLeftScene() const;
    bool isEmpty() const { return m_corners.empty(); }

    // The eight corners of the box around root's visible geometry in root's space, x the slowest
    // bit (corner k takes the maximum of x when bit 2 is set, of y for bit 1, of z for bit 0);
    // empty when nothing visible is found. `excluded` and its subtree are left out.
    static std::vector<glm::vec3> boxCorners(const Node& root, const Node* excluded);
    // The box's edges between usable corners, as pairs of corner indices; none unless eight.
    static std::vector<std::pair<int, int>> boxEdges(const std::vector<bool>& usable);

private:
    std::weak_ptr<Node> m_root;
    std::weak_ptr<Node> m_offsetSpace;
    std::vector<glm::vec3> m_corners;
    glm::vec3 m_offset{0};
};

}  // namespace pivora
