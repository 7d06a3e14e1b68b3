// TransformGizmos: the canvas's move/rotate gizmo and its lid ring. The canvas view controller owns
// one for the life of the canvas and hands it its pointer events; the gizmo hangs on a target node
// (a device's transform node), draws nothing itself and publishes what the overlay shows through
// its `TransformGizmoOverlayModel`.
//
// Life on a target: `setTarget`/`attachToNode` attach, `detach` lets go; `updatePlacement` keeps the
// overlay on the target after camera and target moves. Input: `hitTest`/`updateHover` on pointer
// moves, `beginDrag` on a primary press (true: the gesture is the gizmo's), `continueDrag` for each
// pointer move, `endDrag` on release (one undo step per finished drag), `cancelDrag` on Escape (the
// target goes back to where the press found it). A drag previews on the scene nodes only and
// reaches the document through the device's transform edits (base transform or selected transform
// units) and the lid's angle edits.
//
// The 3D part is a small tree of empty nodes ("pivora_gizmo", category 2) that follows the target
// and carries the gizmo's shown state (its axis nodes' hidden flags). Points are canvas view points
// (origin top left, y down). Main thread only.
#pragma once

#include "canvas/gizmo/TransformGizmoOverlayModel.h"
#include "canvas/gizmo/TransformGizmoProps.h"
#include "canvas/gizmo/TransformGizmoRingGesture.h"
#include "canvas/gizmo/TransformGizmoSnapping.h"
#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Published.h"
#include "model/units/SpanUnits.h"
#include "scene/devices/Device.h"
#include "timeline/TransformAxis.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pivora {

class CanvasViewController;
class Node;
class PivoraState;
struct GizmoViewport;

// The gizmo part under the pointer.
struct TransformGizmoHoverTarget {
    std::optional<TransformAxis> axis;
    TransformGizmoTransformType kind = TransformGizmoTransformType::translate;
    bool isLid = false;
    std::optional<TransformGizmoPropCorner> propCorner;
    std::optional<TransformGizmoPropEdge> propEdge;
    friend bool operator==(const TransformGizmoHoverTarget&, const TransformGizmoHoverTarget&) = default;
};
struct TransformGizmoRotationDragState {
    glm::dvec3 startEulerAngles{0};
    TransformGizmoAxis axis = TransformGizmoAxis::x;
    TransformGizmoRingGesture ring;
};
// The node the lid ring turns about, its local axis and how the joint follows the lid angle.
struct TransformGizmoLidHandleFrame {
    std::shared_ptr<Node> node;
    TransformGizmoAxis axis = TransformGizmoAxis::x;
    double multiplier = 1;
};
struct TransformGizmoLidHandleExtent {
    std::shared_ptr<Node> node, root;
    TransformGizmoAxis axis = TransformGizmoAxis::x;
    double distance = 0;
};
struct TransformGizmoLidDragState {
    std::shared_ptr<Device> device;
    double time = 0;
    double startRotation = 0;
    std::optional<double> previousBase;
    std::optional<std::pair<double, double>> limits;
    TransformGizmoRingGesture ring;
    bool previewOnly = false;
    double targetRotation = 0;
    std::optional<DeviceArticulationEdit> edit;
    bool didPreview = false;
    bool automatic = false;
    std::optional<std::vector<DeviceLidRotationUnitEdgeSelection>> edges;
    std::vector<DeviceLidRotationUnit> originalUnits;
};
struct TransformGizmoDuplicationPending {
    std::shared_ptr<Device> source;
    Point point;
    TransformGizmoHoverTarget handle;
};
struct TransformGizmoDuplicationDragging {
    std::shared_ptr<Device> source, copy;
};


class TransformGizmos final : public std::enable_shared_from_this<TransformGizmos> {
public:
    using Axis = TransformGizmoAxis;
    using TransformType = TransformGizmoTransformType;

    using GizmoHoverTarget = TransformGizmoHoverTarget;
    using RotationDragState = TransformGizmoRotationDragState;
    using LidHandleFrame = TransformGizmoLidHandleFrame;
    using LidHandleExtent = TransformGizmoLidHandleExtent;
    using LidDragState = TransformGizmoLidDragState;
    using DuplicationPending = TransformGizmoDuplicationPending;
    using DuplicationDragging = TransformGizmoDuplicationDragging;
    using DuplicationDragState = std::variant<DuplicationPending, DuplicationDragging>;

    // The canvas's device duplication as an Option-drag uses it: `makeCopy` gives a device already
    // added to the scene with the source's contents (null when none can be made), `deleteCopy`
    // takes a copy out again without an undo step (whether it went), `registerUndo` makes a
    // finished copy one "Duplicate Device" step. Installed by the canvas.
    struct Duplicator {
        std::function<std::shared_ptr<Device>(const std::shared_ptr<Device>& source)> makeCopy;
        std::function<bool(const std::shared_ptr<Device>& copy)> deleteCopy;
        std::function<void(const std::shared_ptr<Device>& copy)> registerUndo;
    };

    explicit TransformGizmos(std::weak_ptr<CanvasViewController> canvas);
    ~TransformGizmos();
    TransformGizmos(const TransformGizmos&) = delete;
    TransformGizmos& operator=(const TransformGizmos&) = delete;

    TransformGizmoOverlayModel& overlayModel() { return *m_overlayModel; }
    const std::shared_ptr<TransformGizmoOverlayModel>& overlayModelPointer() const { return m_overlayModel; }
    const std::shared_ptr<Node>& transformNode() const { return m_transformNode; }
    std::shared_ptr<Node> targetNode() const { return m_targetNode.lock(); }
    const std::optional<TransformAxis>& xAxis() const { return m_xAxis; }
    const std::optional<TransformAxis>& yAxis() const { return m_yAxis; }
    const std::optional<TransformAxis>& zAxis() const { return m_zAxis; }
    const std::optional<TransformAxis>& selectedAxis() const { return m_selectedAxis; }
    Duplicator& duplicator() { return m_duplicator; }

    // ---- mode -----------------------------------------------------------------------------------
    std::optional<TransformType> currentTransformType() const { return m_currentTransformType; }
    // Posts "TransformTypeChanged" ({"newValue": type}) on the default centre when it changes. Scale
    // during a move or turn (the S key) makes the following steps scale along the dragged axis.
    void setCurrentTransformType(std::optional<TransformType> type);
    // Scales the target prop once by `factor` through one of its corners, as a whole drag of that
    // corner (one "Scale Device" step); nothing without such a corner or while a drag runs. The
    // overlay model's `adjustPropScale` reaches it once `connectOverlayAdjustments` ran.
    void adjustPropScale(TransformGizmoPropCorner corner, double factor);
    // Stretches the target box once by `factor` through one of its edge handles, as a whole drag
    // of that handle (one "Resize Box" step); nothing without such a handle or while a drag runs.
    void adjustPropStretch(TransformGizmoPropEdge edge, Axis axis, double factor);
    void connectOverlayAdjustments();
    // World units of scale per unit of pointer travel along an axis handle (axis scale); 1.5 until
    // a click on the canvas selects a device, which makes it 0.1.
    float scaleMultiplier = 1.5f;
    // The gizmo's colours of the x, y and z axes.
    static Color axisColor(Axis axis);

    // ---- targeting ------------------------------------------------------------------------------
    void setTarget(const std::shared_ptr<Node>& node);
    void attachToNode(const std::shared_ptr<Node>& node);
    void detach(bool syncSelection);
    void setAxesHidden(bool hidden);
    bool isShown() const;
    void updatePlacement();
    void updateOverlaySnapshot();
    // The device whose transform node is the target (the first shown one), or null.
    std::shared_ptr<Device> targetDevice() const;
    std::optional<Axis> overlayAxis(const std::optional<TransformAxis>& axis) const;
    // The target's world direction of an axis at the drag's start.
    glm::vec3 axisStartDirection(const std::optional<TransformAxis>& axis) const;

    // ---- hover ----------------------------------------------------------------------------------
    std::optional<GizmoHoverTarget> hitTest(bool forPress, Point point) const;
    void updateHover(bool isHovering, const std::optional<GizmoHoverTarget>& target);
    void resetAxisHighlight();
    bool hoverState() const { return m_hoverState; }

    // ---- drags ----------------------------------------------------------------------------------
    bool beginDrag(unsigned modifiers, Point point);
    void continueDrag(unsigned modifiers, Point point);
    void endDrag();
    void cancelDrag();
    bool isDragging() const { return m_dragging; }
    bool duplicationPending() const;

    const std::optional<TranslationDragState>& translationDragState() const { return m_translationDragState; }
    const std::optional<TranslationSnapState>& translationSnapState() const { return m_translationSnapState; }
    const std::optional<RotationDragState>& rotationDragState() const { return m_rotationDragState; }
    const std::optional<LidDragState>& lidDragState() const { return m_lidDragState; }
    const std::optional<DuplicationDragState>& duplicationDragState() const { return m_duplicationDragState; }
    const std::optional<TransformGizmoPropResizeDrag>& propResizeDragState() const { return m_propResizeDragState; }
    const TransformGizmoPropScaleDrag* propScaleDrag() const {
        return m_propResizeDragState ? std::get_if<TransformGizmoPropScaleDrag>(&*m_propResizeDragState) : nullptr;
    }
    const TransformGizmoPropStretchDrag* propStretchDrag() const {
        return m_propResizeDragState ? std::get_if<TransformGizmoPropStretchDrag>(&*m_propResizeDragState) : nullptr;
    }

    // ---- box stretch (a press on an edge handle) -------------------------------------------------
    // Begins a stretch of the target box through a kept edge handle: false when a prop drag runs
    // already, the document is not editable with its editing chrome shown, the focus blur tool is
    // open, the target is no box prop, or the handle is not kept or too short on screen.
    bool beginPropStretchDrag(TransformGizmoPropEdge edge, Axis axis, Point point);
    // One step: the box's size along the drag's axis becomes `value` (the other two stay at their
    // start sizes); invalid sizes are ignored. The box geometry changes live; the document does not.
    void updatePropStretch(double value);
    // Release (commit: one "Resize Box" step when the size changed, else the start size back) or
    // cancel (the start size back).
    void endPropStretchDrag(bool commit);
    // Ends a running box stretch without a change: the box's start size back, with
    // "rs.sceneAppearanceChanged" when the preview had changed it. (A corner drag's cancel is the
    // gizmo's `cancelDrag`, which puts the recorded transform back.)
    void cancelPropResizeDrag();

    // The peers a move snaps against: shown devices other than the target's, neither carrying nor
    // riding on it, with visible geometry.
    std::vector<std::shared_ptr<Device>> snapPeers(const std::shared_ptr<Node>& target) const;
    std::optional<TranslationSnapState> captureTranslationSnap(const std::shared_ptr<Node>& target);
    std::optional<LidHandleFrame> lidHandleFrame() const;
    glm::vec3 lidHandlePosition(const LidHandleFrame& frame);

private:
    // Whether keyframes are written automatically (the user's keyframe writing mode).
    static bool keyframeWritingIsAutomatic();
    std::shared_ptr<PivoraState> state() const;
    std::optional<GizmoViewport> viewport() const;
    TransformAxis makeAxis(Axis axis);
    bool startGesture(const GizmoHoverTarget& target, const std::optional<Device::DeviceNodeTransform>& restoring,
                      Point point);
    std::optional<TranslationDragState> makeTranslationDragState(const std::shared_ptr<Node>& target, Point point) const;
    Device::DeviceNodeTransform nodeTransform(const Node& node) const;
    void syncTargetDeviceTransform(const std::optional<Device::DeviceNodeTransform>& transform, bool final);
    // A uniform prop scale step to `value`, from the start pose while keyframes are edited.
    void applyPropScale(Node& node, double value);
    // What every drag step ends with: the gizmo follows, the device takes the node's transform.
    void finishStep(Node& node);
    // One axis-scale step (the S key during a drag): false when nothing changed and the step ends.
    bool scaleAlongSelectedAxis(Node& node, Point point);
    void beginRotationDrag(Point point);
    void clearRotationDrag();
    std::vector<TransformGizmoRotationCapture> rotationCaptureSources(const std::shared_ptr<Node>& target, Axis axis) const;
    bool backgroundIsBright() const;
    bool beginLidDrag(const GizmoHoverTarget& target, Point point);
    void updateLidDrag(Point point);
    void endLidDrag(bool commit);
    bool lidDragStateIsCurrent(const LidDragState& drag) const;
    void promoteDuplication(const DuplicationPending& pending);
    void clearGesture();
    void finishDragFrameRate();

    std::weak_ptr<CanvasViewController> m_canvas;
    std::shared_ptr<TransformGizmoOverlayModel> m_overlayModel;
    std::weak_ptr<Node> m_targetNode;
    bool m_syncSelectionFromTargetNode = true;
    std::optional<TransformAxis> m_xAxis, m_yAxis, m_zAxis, m_selectedAxis;
    std::shared_ptr<Node> m_transformNode;
    glm::vec3 m_nodeStartScale{1};
    glm::quat m_nodeStartOrientation{1, 0, 0, 0};
    glm::vec3 m_cameraStartDirection{1};
    glm::vec3 m_oldPosition{0};
    glm::quat m_oldOrientation{1, 0, 0, 0};
    std::optional<TranslationDragState> m_translationDragState;
    std::optional<TranslationSnapState> m_translationSnapState;
    std::optional<RotationDragState> m_rotationDragState;
    std::optional<LidDragState> m_lidDragState;
    std::optional<LidHandleExtent> m_lidHandleExtent;
    std::optional<DuplicationDragState> m_duplicationDragState;
    std::optional<TransformGizmoPropResizeDrag> m_propResizeDragState;
    // The device's placement at the press, and as the gesture has it now.
    std::optional<Device::DeviceNodeTransform> m_transformAtGestureStart;
    std::optional<Device::DeviceNodeTransform> m_transformDuringGesture;
    std::shared_ptr<Device> m_gestureDevice;
    // The movement units at the press while a drag edits them (keyframe editing), else none.
    bool m_editsUnits = false;
    std::optional<std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>>> m_unitsBefore;
    bool m_hoverState = false;
    std::optional<GizmoHoverTarget> m_hoveredTarget;
    std::optional<TransformType> m_currentTransformType = TransformType::translate;
    // The axis scale's pointer on the handle's depth at its last step, and whether the next step
    // only takes that position (the first step after S switched a running drag to scale).
    glm::vec3 m_lastTouchPosition{0};
    bool m_scaleTouchPending = false;
    float m_scaleDeltaDuringGesture = 0;
    bool m_dragging = false;
    float m_gizmoSize = 0.58f;
    CancellableSet m_targetBin;
    Duplicator m_duplicator;
};

}  // namespace pivora
