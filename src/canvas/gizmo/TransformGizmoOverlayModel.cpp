#include "canvas/gizmo/TransformGizmoOverlayModel.h"

namespace pivora {

void TransformGizmoOverlayModel::setActiveHandle(const std::optional<TransformGizmoOverlayHandleID>& handle) {
    if (!handle && !(dragFeedback.get() == TransformGizmoDragFeedback::empty()))
        dragFeedback = TransformGizmoDragFeedback::empty();
    if (handle != activeHandle.get()) activeHandle = handle;
}

bool TransformGizmoOverlayModel::isEmphasized(const TransformGizmoOverlayHandleID& id) const {
    if (highlightedHandle.get() && *highlightedHandle.get() == id) return true;
    return activeHandle.get() && *activeHandle.get() == id;
}

void TransformGizmoOverlayModel::setSnapshot(const TransformGizmoOverlaySnapshot& value) {
    if (!(snapshot.get() == value)) snapshot = value;
}

void TransformGizmoOverlayModel::setHighlightedHandle(const std::optional<TransformGizmoOverlayHandleID>& value) {
    if (highlightedHandle.get() != value) highlightedHandle = value;
}

void TransformGizmoOverlayModel::setDragFeedback(const TransformGizmoDragFeedback& value) {
    if (!(dragFeedback.get() == value)) dragFeedback = value;
}

}  // namespace pivora
