// The canvas camera's pan and dolly from relative pointer input: the camera control bar's move and
// zoom buttons, Shift-drags and Alt-scrolling on the canvas, and the end of the keyboard's camera
// moves. A pan holds the camera's x and y at 0 (the rig's centre line) while it is within 0.2 of it
// and the pointer moves slower than 200 points per second, until the user has pushed more than 0.2
// past it (one alignment pulse when an axis becomes held); Shift locks the pan to the axis moved
// most after the first ten steps; `showXGuide` and `showYGUide` say whether the camera sat on a
// centre line before the last step, for the overlay's guide lines. The delegate (the canvas) begins
// the camera edit on the first step of a move, hears every step and commits the edit at its end.
//
// One model per document window, made by the canvas with its "Rig" and "Camera" nodes and kept in
// `Shared::translationModel`. Main thread only.
#pragma once

#include "canvas/camera/CameraControllers.h"
#include "canvas/camera/RotationModel.h"
#include "platform/foundation/Published.h"

#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace pivora {

class Node;
class Shared;

class TranslationModelDelegate : public RotationModelDelegate {
public:
    // The hub whose camera activity the model publishes.
    virtual std::shared_ptr<Shared> translationShared() const = 0;
    // One step of a camera widget move happened (keyframes follow; the edit is not complete).
    virtual void cameraWidgetDidMove() = 0;
};

class TranslationModel final : public ObservableObject {
public:
    // Phases of a scrolling gesture; only began, changed and ended move the camera.
    enum class ScrollPhase { none, began, changed, ended, other };

    TranslationModel(std::weak_ptr<Node> rotationNode, std::weak_ptr<Node> positionNode)
        : rotationNode(std::move(rotationNode)), positionNode(std::move(positionNode)) {}

    std::weak_ptr<TranslationModelDelegate> delegate;
    std::weak_ptr<Node> rotationNode;
    std::weak_ptr<Node> positionNode;
    Published<bool> showXGuide{this, false};
    Published<bool> showYGUide{this, false};
    SnapModel xSnap;
    SnapModel ySnap;
    std::optional<glm::vec3> positionOrigin;
    DragDeltas accumulatedDeltas;
    // The alignment pulse when an axis becomes held (nothing where there is no haptic hardware).
    std::function<void()> performAlignmentFeedback;

    // Scene units per point: drags (the bar's buttons, Shift-drags) and scrolling.
    static constexpr double dragFactor = 0.02;
    static constexpr double scrollFactor = 0.25;

    // One pan step: the camera moves opposite to x and with y, times `factor`.
    void translate(const DragDeltas& deltas, CameraInteraction interaction, double factor, bool shiftHeld = false);
    // One dolly step: the camera moves along z by −factor × y; no snapping.
    void dolly(const DragDeltas& deltas, double factor);
    // The move ends: guides off, grace distances and collected scrolling cleared, the edit committed.
    void endTranslation();
    // Alt-scrolling on the canvas pans; scrolls always snap at the centre lines (they carry no speed).
    void handleScrollWheel(ScrollPhase phase, double deltaX, double deltaY, bool shiftHeld = false);

private:
    double snapAxis(SnapModel& snap, double current, double proposed, double velocity);
    void setInteraction(CameraInteraction interaction);
};

}  // namespace pivora
