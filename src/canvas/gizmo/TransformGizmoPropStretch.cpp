// The box stretch: a press on the handle at the middle of a box edge stretches the box along that
// handle's axis, symmetrically about the box's node. The steps change only the box geometry (a
// live preview); the release commits one "Resize Box" step through the scene props' resize, and a
// cancel, or a release at the start size, puts the start size back.
#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "canvas/gizmo/TransformGizmos.h"
#include "canvas/view/CanvasViewController.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

SceneBoxDimensions sizeOf(const BoxGeometry& box) { return {box.width(), box.height(), box.length()}; }

}  // namespace

bool TransformGizmos::beginPropStretchDrag(TransformGizmoPropEdge edge, Axis axis, Point point) {
    if (m_propResizeDragState) return false;
    auto node = targetNode();
    auto state = this->state();
    const auto vp = viewport();
    if (!node || !state || !vp) return false;
    if (!state->showsSceneEditChrome() || state->values().focusBlurTool.isShown) return false;

    auto device = targetDevice();
    if (!device || device->metadata().propKind != ScenePropKind::box || !device->deviceNode()) return false;
    auto boxNode = firstVisibleBoxNode(device->deviceNode());
    auto box = boxNode ? std::dynamic_pointer_cast<BoxGeometry>(boxNode->geometry()) : nullptr;
    if (!box) return false;

    const auto bounds = transformGizmoPropBounds(shownDevicesOf(*state), node, *vp, false);
    if (!bounds) return false;
    const auto midpoint = std::find_if(bounds->midpoints.begin(), bounds->midpoints.end(),
                                       [&](const TransformGizmoPropMidpoint& m) { return m.id == edge && m.axis == axis; });
    if (midpoint == bounds->midpoints.end()) return false;
    const auto projection = SnapProjection::make(*vp, glm::dvec3(node->worldPosition()));
    if (!projection) return false;
    auto projected = TransformGizmoPropStretchDrag::projectedDrag(*midpoint, *projection, {point.x, point.y});
    if (!projected) return false;

    m_propResizeDragState = TransformGizmoPropStretchDrag{edge, axis, device, box, sizeOf(*box), *projected, false};
    const std::optional<TransformAxis>* axes[] = {&m_xAxis, &m_yAxis, &m_zAxis};
    GizmoHoverTarget hover;
    hover.axis = *axes[int(axis)];
    hover.kind = TransformType::scale;
    hover.propEdge = edge;
    updateHover(true, hover);
    const TransformGizmoOverlayHandleID handle{axis, TransformType::scale, false, std::nullopt, edge};
    if (m_overlayModel->activeHandle.get() != handle) m_overlayModel->setActiveHandle(handle);
    if (auto canvas = m_canvas.lock()) canvas->setNeedsDisplay();
    return true;
}

void TransformGizmos::updatePropStretch(double value) {
    auto* drag = m_propResizeDragState ? std::get_if<TransformGizmoPropStretchDrag>(&*m_propResizeDragState) : nullptr;
    if (!drag || !drag->box) return;
    // The other two sizes stay at their start values, whatever the box shows now.
    const SceneBoxDimensions size = drag->sizeFor(value);
    if (!size.isValid()) return;
    if (size != sizeOf(*drag->box)) drag->didPreviewChange = true;
    setBoxDimensions(*drag->box, size.width, size.height, size.depth);
    updatePlacement();
    if (auto canvas = m_canvas.lock()) canvas->setNeedsDisplay();
}

void TransformGizmos::endPropStretchDrag(bool commit) {
    if (!commit) {
        cancelPropResizeDrag();
        return;
    }
    const auto* running = propStretchDrag();
    if (!running) return;
    const TransformGizmoPropStretchDrag drag = *running;
    const SceneBoxDimensions previewed = drag.box ? sizeOf(*drag.box) : drag.start;
    m_propResizeDragState.reset();
    m_overlayModel->setActiveHandle(std::nullopt);
    auto state = this->state();
    if (previewed != drag.start && state) {
        // The box shows the new size already; the resize makes it the document's, as one step.
        resizeBox(*state, drag.device, drag.start, previewed);
    } else {
        if (drag.box) setBoxDimensions(*drag.box, drag.start.width, drag.start.height, drag.start.depth);
        if (drag.didPreviewChange && state) state->notify("rs.sceneAppearanceChanged");
    }
    resetAxisHighlight();
    updatePlacement();
    finishDragFrameRate();
}

void TransformGizmos::cancelPropResizeDrag() {
    if (!m_propResizeDragState) return;
    const auto drag = std::exchange(m_propResizeDragState, std::nullopt);
    m_overlayModel->setActiveHandle(std::nullopt);
    if (const auto* stretch = std::get_if<TransformGizmoPropStretchDrag>(&*drag)) {
        if (stretch->box) setBoxDimensions(*stretch->box, stretch->start.width, stretch->start.height, stretch->start.depth);
        if (stretch->didPreviewChange)
            if (auto state = this->state()) state->notify("rs.sceneAppearanceChanged");
    }
    resetAxisHighlight();
    updatePlacement();
    finishDragFrameRate();
}

void TransformGizmos::adjustPropStretch(TransformGizmoPropEdge edge, Axis axis, double factor) {
    auto node = targetNode();
    auto state = this->state();
    const auto vp = viewport();
    if (!node || !state || !vp || m_dragging) return;
    const auto bounds = transformGizmoPropBounds(shownDevicesOf(*state), node, *vp, false);
    if (!bounds) return;
    const auto midpoint = std::find_if(bounds->midpoints.begin(), bounds->midpoints.end(),
                                       [&](const TransformGizmoPropMidpoint& m) { return m.id == edge && m.axis == axis; });
    if (midpoint == bounds->midpoints.end()) return;
    // As if the handle had been pressed, moved to the stretched size and let go.
    if (!beginPropStretchDrag(edge, axis, {midpoint->point.x, midpoint->point.y})) return;
    const auto* drag = propStretchDrag();
    if (!drag) return;
    const double start = axis == Axis::x ? drag->start.width : axis == Axis::y ? drag->start.height : drag->start.depth;
    updatePropStretch(std::max(std::min(start, 0.01), factor * start));
    endPropStretchDrag(true);
}

}  // namespace pivora
