#include "ui/editors/SidebarDiagramDrags.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

// One axis: the raw offset, kept on its snap while within 12 points, else snapped to the nearest
// target within 8 points (the first of equally near ones), else left as it is.
double snapAxis(double raw, double extent, double sensitivity, const std::vector<DesktopWindowPlacementDrag::SnapTarget>& targets,
                std::optional<DesktopWindowPlacementDrag::SnapTarget>& snap) {
    const double perPoint = sensitivity / std::max(extent, 1.0);
    if (snap && std::abs(raw - snap->offset) <= 12 * perPoint) return snap->offset;
    snap.reset();
    const DesktopWindowPlacementDrag::SnapTarget* nearest = nullptr;
    for (const auto& target : targets)
        if (!nearest || std::abs(raw - target.offset) < std::abs(raw - nearest->offset)) nearest = &target;
    if (nearest && std::abs(raw - nearest->offset) <= 8 * perPoint) {
        snap = *nearest;
        return nearest->offset;
    }
    return raw;
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

void DesktopWindowPlacementDrag::update(bool shift, double dx, double dy) {
    if (shift != shiftIsDown) {
        anchor = placement;
        anchorTranslationX = lastTranslationX;
        anchorTranslationY = lastTranslationY;
        shiftIsDown = shift;
        axis.reset();
    }
    lastTranslationX = dx;
    lastTranslationY = dy;
    const double travelX = dx - anchorTranslationX, travelY = dy - anchorTranslationY;
    bool movesX = true, movesY = true;
    if (shift) {
        if (!axis) {
            if (std::max(std::abs(travelX), std::abs(travelY)) < 2) return;
            axis = std::abs(travelX) >= std::abs(travelY) ? Axis::horizontal : Axis::vertical;
        }
        movesX = *axis == Axis::horizontal;
        movesY = *axis == Axis::vertical;
    }
    ContentWindowPlacement next = anchor;
    if (movesX) {
        const double raw = anchor.offsetX + travelX * movementSensitivity / std::max(diagramWidth, 1.0);
        next.offsetX = snapAxis(raw, diagramWidth, movementSensitivity, horizontalTargets, horizontalSnap);
    } else {
        horizontalSnap.reset();
    }
    if (movesY) {
        const double raw = anchor.offsetY - travelY * movementSensitivity / std::max(diagramHeight, 1.0);
        next.offsetY = snapAxis(raw, diagramHeight, movementSensitivity, verticalTargets, verticalSnap);
    } else {
        verticalSnap.reset();
    }
    next.scale = std::clamp(finiteOr(next.scale, 1), 0.1, 3.0);
    next.offsetX = std::clamp(finiteOr(next.offsetX, 0), -1.0, 1.0);
    next.offsetY = std::clamp(finiteOr(next.offsetY, 0), -1.0, 1.0);
    placement = next;
}

void SidebarDiagramAngleDrag::update(bool shift, double x, double y) {
    const double dx = x - centerX, dy = y - centerY;
    if (std::hypot(dx, dy) < 4) return;
    const double angle = std::atan2(dy, dx);
    double change = (angle - previousPointerAngle) * 180 / M_PI;
    while (change <= -180) change += 360;
    while (change > 180) change -= 360;
    accumulatedDegrees += change;
    previousPointerAngle = angle;
    double value = shift ? std::round(accumulatedDegrees / 15) * 15 : accumulatedDegrees;
    value = std::fmod(value, 360);
    if (value < 0) value += 360;
    degrees = value;
}

}  // namespace pivora
