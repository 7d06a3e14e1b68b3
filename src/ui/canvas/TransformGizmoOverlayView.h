// The transform gizmo as the user sees it: a transparent overlay widget laid over the canvas scene
// view (not a pass of the renderer), so it draws crisp 2D strokes at any render resolution and
// redraws without a new scene frame. It paints the gizmo overlay model's snapshot (rotation rings
// split into back and front halves, move arrows, the move disc, the lid ring) and, while a drag
// runs, its feedback: centre guides, alignment planes and anchors, the surface outline, spacing
// bars, or the rotation dial with its degree label.
//
// It takes no input (mouse events pass through to the canvas, which hit-tests the same snapshot
// through the gizmo). It observes the model and repaints whenever a published value changes. A
// prop's edge and corner handles are offered to accessibility clients as adjustable elements:
// increasing one stretches the box along the edge's axis, or scales the prop, by 1.05, decreasing
// by 1 / 1.05, each as one finished drag.
#pragma once

#include "platform/foundation/Published.h"

#include <QWidget>

#include <memory>

namespace pivora {

class TransformGizmoOverlayModel;

class TransformGizmoOverlayView final : public QWidget {
    Q_OBJECT
public:
    explicit TransformGizmoOverlayView(QWidget* parent = nullptr);
    void setModel(const std::shared_ptr<TransformGizmoOverlayModel>& model);
    std::shared_ptr<TransformGizmoOverlayModel> model() const { return m_model.lock(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<TransformGizmoOverlayModel> m_model;
    CancellableSet m_bin;
};

}  // namespace pivora
