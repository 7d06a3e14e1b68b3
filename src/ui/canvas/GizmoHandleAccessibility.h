// The transform gizmo's prop corner handles for accessibility clients: the overlay widget answers
// with one adjustable element per corner of the selected prop ("Scale <name>, corner <n>",
// identifier "prop-scale-corner-<n−1>" as its user text, the prop's scale as value), whose increase
// and decrease actions scale the prop by 1.05 and 1 / 1.05 through the overlay model.
#pragma once

namespace pivora {

// Installs the accessibility factory for `TransformGizmoOverlayView` (once per process).
void installGizmoHandleAccessibility();

}  // namespace pivora
