// Snapping of a gizmo move. When a move drag starts the gizmo captures everything the drag may snap
// to into a `TranslationSnapState` (the camera as a `SnapProjection`, the moving body's corners, the
// canvas centre and third lines, alignment with each peer device along three axes and at the
// bottom, equal spacing between peers, and a surface snap session). Each pointer event then only
// evaluates that state: `applyTranslationSnap` gives the world position to use and the feedback to
// show. Targets are acquired within 6 canvas points and held until 10; one target per degree of
// freedom of the drag; Option suspends everything.
//
// Canvas points here are the canvas view's own points (origin top left, y down), so they are also
// overlay points. Pure values and functions; main thread.
#pragma once

#include "canvas/gizmo/TransformGizmoValues.h"
#include "scene/contact/SceneSurfaceSnapSession.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pivora {

struct GizmoViewport;
class Device;
class Node;

// A linear model of the canvas camera taken when a drag starts.
struct SnapProjection {
    glm::mat4 worldToCamera{1.0f};
    glm::dvec2 origin{0};
    glm::dvec2 scale{0};
    bool orthographic = false;
    double near = 0, far = 0;

    // Around the dragged node's world position; none without a camera or with a degenerate scale.
    static std::optional<SnapProjection> make(const GizmoViewport& viewport, const glm::dvec3& worldPoint);
    std::optional<glm::dvec2> project(const glm::dvec3& world) const;
    std::optional<float> worldUnitsPerPoint(const glm::dvec3& world) const;
    SceneSurfaceSnapSession::Projection surfaceProjection() const;
};

struct CanvasRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// One alignment target against a peer, captured at drag start.
struct TransformGizmoDeviceAlignmentSnapshot {
    TransformGizmoDeviceAlignmentKind kind;
    glm::dvec3 normal{0, 1, 0};
    float originOffset = 0;
    glm::dvec3 movingAnchorAtStart{0};
    glm::dvec3 stationaryAnchor{0};
    std::vector<glm::dvec3> movingCorners;
    std::vector<glm::dvec3> stationaryCorners;

    struct Geometry {
        std::vector<glm::dvec3> plane;
        std::vector<std::vector<glm::dvec3>> grid;
        glm::dvec3 movingAnchor{0};
        glm::dvec3 stationaryAnchor{0};
        std::vector<std::vector<glm::dvec3>> marks;
    };
    // World geometry for the moving device displaced by t since drag start.
    Geometry geometry(const glm::dvec3& t) const;
    // The same projected into overlay points; none when an anchor does not project.
    std::optional<TransformGizmoDeviceAlignmentIndicator> indicator(const glm::dvec3& t, const SnapProjection& projection,
                                                                    const CanvasRect& canvas) const;
};

// Equal spacing between the moving device and two peers along one world axis.
struct TransformGizmoSpacing {
    struct Bounds {
        glm::vec3 minimum{0}, maximum{0};
        Bounds offset(const glm::dvec3& t) const;
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };
    struct Peer {
        Bounds bounds;
    };
    struct Target {
        enum class Placement { before, between, after };
        int axis = 0;
        size_t first = 0, second = 0;
        Placement placement = Placement::between;
        friend bool operator==(const Target&, const Target&) = default;
    };
    struct Gap {
        glm::vec3 start{0}, end{0};
        bool matched = false;
    };

    Bounds movingAtStart;
    std::vector<Peer> peers;
    std::vector<int> axes;

    std::vector<Target> targets() const;
    bool isValid(const Target& target, const Bounds& moving) const;
    float residual(const Target& target, const Bounds& moving) const;
    std::vector<Gap> gaps(const std::vector<Target>& captured, const std::vector<Target>& all,
                          const Bounds& moving) const;
};

struct TranslationDragState {
    glm::dvec2 pointerStart{0};
    glm::dvec3 worldPositionStart{0};
    glm::dvec3 worldDeltaPerScreenX{0};
    glm::dvec3 worldDeltaPerScreenY{0};
    glm::dvec3 proposedPosition(glm::dvec2 pointer) const;
};

struct TranslationSnapBasis {
    glm::dvec3 u{0}, v{0};
    int dimensions = 1;
    static TranslationSnapBasis make(const TranslationDragState& drag, bool axisSelected);
};

struct TranslationSnapTarget {
    struct CanvasX {
        double x;
    };
    struct CanvasY {
        double y;
    };
    std::variant<CanvasX, CanvasY, TransformGizmoDeviceAlignmentSnapshot, TransformGizmoSpacing::Target> value;
};

struct TranslationSnapState {
    std::vector<glm::dvec3> corners;
    SnapProjection projection;
    CanvasRect canvas;
    std::vector<TranslationSnapTarget> targets;
    std::vector<size_t> captured;
    std::optional<SceneSurfaceSnapSession> surfaces;
    std::optional<TransformGizmoSpacing> spacing;
    std::vector<TransformGizmoSpacing::Target> spacingTargets;

    // The canvas box of the corners moved by an offset; none when a corner does not project.
    std::optional<std::pair<glm::dvec2, glm::dvec2>> projectedBounds(const glm::dvec3& offset) const;
    // The six canvas lines: x at the centre and thirds, then y likewise.
    static std::vector<TranslationSnapTarget> canvasTargets(const CanvasRect& canvas);
};

// The offset in basis units that makes every listed target hold near P; none when they cannot.
std::optional<glm::dvec2> solveTranslationSnap(const std::vector<size_t>& indices, const TranslationDragState& drag,
                                               const TranslationSnapState& state, const TranslationSnapBasis& basis,
                                               const glm::dvec3& proposed);

struct TranslationSnapResult {
    glm::dvec3 position{0};
    TransformGizmoDragFeedback feedback;
    bool didCaptureSurface = false;
};

// What a move of `target` (a device's transform node) may snap to among the shown devices, captured
// at the press: none without a projection, without a moving device, or while the moving body's
// contact meshes are still being prepared (the preparation starts then). `drag` gives the drag's
// directions for equal spacing and surfaces.
std::optional<TranslationSnapState> captureTranslationSnap(const std::vector<std::shared_ptr<Device>>& devices,
                                                           const std::shared_ptr<Node>& target, const GizmoViewport& viewport,
                                                           const std::optional<TranslationDragState>& drag, bool axisSelected,
                                                           const std::shared_ptr<Node>& shadowReceiver);
// The devices a move of `target` snaps against: the others with visible geometry that neither carry
// nor ride on it.
std::vector<std::shared_ptr<Device>> transformGizmoSnapPeers(const std::vector<std::shared_ptr<Device>>& devices,
                                                             const std::shared_ptr<Node>& target);

// Nodes whose subtrees never count as a device's body for the gizmo: shadows, labels and tags.
bool isGizmoIgnoredNodeName(const std::string& name);

// One drag step: surface first, else up to one held or acquired target per dimension.
TranslationSnapResult applyTranslationSnap(TranslationSnapState& state, const TranslationDragState& drag,
                                           bool axisSelected, bool suspended, const glm::dvec3& proposed);

}  // namespace pivora
