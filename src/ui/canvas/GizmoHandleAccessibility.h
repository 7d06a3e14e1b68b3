// The transform gizmo's prop handles for accessibility clients: the overlay widget answers with one
// adjustable element per edge handle of the selected box ("Width of <name>", "Height of …" or
// "Depth of …", identifier "prop-stretch-edge-<8·first+second>" as its user text, the box's size
// along the axis as value), then one per corner ("Scale <name>, corner <n>", identifier
// "prop-scale-corner-<n−1>", the prop's scale as value). Increase and decrease stretch or scale by
// 1.05 and 1 / 1.05 through the overlay model, each as one finished drag.
#pragma once

namespace pivora {

// Installs the accessibility factory for `TransformGizmoOverlayView` (once per process).
void installGizmoHandleAccessibility();

}  // namespace pivora
