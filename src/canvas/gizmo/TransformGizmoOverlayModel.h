// TransformGizmoOverlayModel: the one observable model the gizmo overlay view draws. The gizmo
// controller owns it for the life of the canvas and writes the snapshot (its geometry), the
// highlighted handle (hover), the active handle (the dragged one) and the drag feedback, each only
// when the new value differs, so an unchanged value wakes no observer. Main thread only.
#pragma once

#include <functional>

#include "canvas/gizmo/TransformGizmoValues.h"
#include "platform/foundation/Published.h"

#include <optional>

namespace pivora {

class TransformGizmoOverlayModel final : public ObservableObject {
public:
    Published<TransformGizmoOverlaySnapshot> snapshot{this, TransformGizmoOverlaySnapshot::hidden()};
    Published<std::optional<TransformGizmoOverlayHandleID>> highlightedHandle{this};
    Published<std::optional<TransformGizmoOverlayHandleID>> activeHandle{this};
    Published<TransformGizmoDragFeedback> dragFeedback{this, TransformGizmoDragFeedback::empty()};
    // Scales the prop once by a factor through one of its corners, as one finished drag (what the
    // corner handles offer to accessibility clients); empty until the gizmo installs it.
    std::function<void(TransformGizmoPropCorner corner, double factor)> adjustPropScale;
    // Stretches a box once by a factor through one of its edge handles, likewise.
    std::function<void(TransformGizmoPropEdge edge, TransformGizmoAxis axis, double factor)> adjustPropStretch;

    // Clearing the active handle also empties the feedback; equal values are not stored.
    void setActiveHandle(const std::optional<TransformGizmoOverlayHandleID>& handle);
    // Highlighted, else active.
    bool isEmphasized(const TransformGizmoOverlayHandleID& id) const;
    // Assignments that publish only a changed value.
    void setSnapshot(const TransformGizmoOverlaySnapshot& value);
    void setHighlightedHandle(const std::optional<TransformGizmoOverlayHandleID>& value);
    void setDragFeedback(const TransformGizmoDragFeedback& value);
};

}  // namespace pivora
