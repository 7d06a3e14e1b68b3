#include "canvas/camera/TranslationModel.h"

#include "document/Shared.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Node.h"

#include <cmath>

namespace pivora {

void TranslationModel::setInteraction(CameraInteraction interaction) {
    auto d = delegate.lock();
    if (auto hub = d ? d->translationShared() : nullptr) hub->userIsMovingCamera = interaction;
}

double TranslationModel::snapAxis(SnapModel& snap, double current, double proposed, double velocity) {
    return snap.step(current, proposed, velocity < snap.velocityThreshold, performAlignmentFeedback);
}

void TranslationModel::translate(const DragDeltas& d, CameraInteraction interaction, double factor, bool shiftHeld) {
    auto node = positionNode.lock();
    if (!node) return;
    if (d.samples <= 1) {
        if (auto del = delegate.lock()) del->beginCameraWidgetEdit();
        positionOrigin = node->position();
    }
    const glm::vec3 p = node->position();
    double nx = p.x - factor * d.x;
    double ny = p.y + factor * d.y;
    if (d.samples > d.dominanceThreshold && shiftHeld && positionOrigin) {
        if (d.accumulatedWidth > d.accumulatedHeight)
            ny = positionOrigin->y;
        else
            nx = positionOrigin->x;
    }
    // The guides tell where the camera was before this step.
    showXGuide = p.x == 0;
    showYGUide = p.y == 0;
    const double velocity = d.velocity.value_or(0);
    const double x = snapAxis(xSnap, p.x, nx, velocity);
    const double y = snapAxis(ySnap, p.y, ny, velocity);
    node->setPosition({float(x), float(y), p.z});
    if (auto del = delegate.lock()) {
        setInteraction(interaction);
        del->cameraWidgetDidMove();
    }
}

void TranslationModel::dolly(const DragDeltas& d, double factor) {
    auto node = positionNode.lock();
    if (!node) return;
    auto del = delegate.lock();
    if (d.samples <= 1 && del) del->beginCameraWidgetEdit();
    glm::vec3 p = node->position();
    p.z = float(p.z - factor * d.y);
    node->setPosition(p);
    setInteraction(CameraInteraction::zooming);
    if (del) del->cameraWidgetDidMove();
}

void TranslationModel::endTranslation() {
    xSnap.graceDistance = 0;
    ySnap.graceDistance = 0;
    showXGuide = false;
    showYGUide = false;
    accumulatedDeltas = DragDeltas{};
    if (auto del = delegate.lock()) del->commitCameraWidgetEdit();
}

void TranslationModel::handleScrollWheel(ScrollPhase phase, double deltaX, double deltaY, bool shiftHeld) {
    switch (phase) {
    case ScrollPhase::began:
        accumulatedDeltas = DragDeltas{};
        setInteraction(CameraInteraction::translatingWithScrollWheel);
        if (auto del = delegate.lock()) del->beginCameraWidgetEdit();
        return;
    case ScrollPhase::changed: {
        accumulatedDeltas.x = deltaX;
        accumulatedDeltas.y = deltaY;
        accumulatedDeltas.velocity.reset();
        accumulatedDeltas.accumulatedWidth += std::abs(deltaX);
        accumulatedDeltas.accumulatedHeight += std::abs(deltaY);
        accumulatedDeltas.samples += 1;
        const DragDeltas step = accumulatedDeltas;
        translate(step, CameraInteraction::translatingWithScrollWheel, scrollFactor, shiftHeld);
        setInteraction(CameraInteraction::translatingWithScrollWheel);
        return;
    }
    case ScrollPhase::ended:
        setInteraction(CameraInteraction::notInteracting);
        endTranslation();
        return;
    default:
        return;
    }
}

}  // namespace pivora
