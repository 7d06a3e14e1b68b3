// Drives a scene's camera from a camera movie plan once per frame.
//
// A binding carries a plan on the root node of the scene it drives; the canvas (after the frame's
// animations are applied), the movie renderers' frame preparation and detached snapshots call
// `evaluate` with that root node and the time they draw. A root node has at most one binding and
// keeps it until the next player build replaces or removes it. Bindings hold the camera and rig
// weakly, so they never keep a scene alive; evaluation after the nodes are gone does nothing.
// Attaching and looking up are safe from any thread (the canvas evaluates on its render thread).
#pragma once

#include "timeline/evaluation/CameraMotionCurves.h"

#include <memory>

namespace pivora {

class Node;
struct CameraAnimationActivity;

namespace CameraMovieEvaluation {

class Binding {
public:
    // Finds the first nodes named "Camera" and "Rig" below `root` (either may be missing).
    Binding(CameraMoviePlan plan, const Node& root, std::shared_ptr<CameraAnimationActivity> activity);

    const CameraMoviePlan& plan() const { return m_plan; }
    // The gate of non-forced evaluation; none on bindings copied into detached scenes.
    const std::shared_ptr<CameraAnimationActivity>& activity() const { return m_activity; }
    std::shared_ptr<Node> camera() const { return m_camera.lock(); }
    std::shared_ptr<Node> rig() const { return m_rig.lock(); }

private:
    CameraMoviePlan m_plan;
    std::shared_ptr<CameraAnimationActivity> m_activity;
    std::weak_ptr<Node> m_camera;
    std::weak_ptr<Node> m_rig;
};

// Stores `binding` on `root`, replacing any earlier one; nullptr removes it.
void setBinding(const std::shared_ptr<Node>& root, std::shared_ptr<const Binding> binding);
std::shared_ptr<const Binding> binding(const std::shared_ptr<Node>& root);

// Poses the camera of the scene under `root` for render time `time`. Without `force` a binding
// with an activity is applied only while that activity is active. Returns whether it posed.
bool evaluate(const std::shared_ptr<Node>& root, bool force, double time);

// Gives a cloned scene its source's plan, resolved below the clone and without activity, so the
// detached copy always follows the plan; removes the destination's binding when the source has none.
void copyBinding(const std::shared_ptr<Node>& from, const std::shared_ptr<Node>& to);

}  // namespace CameraMovieEvaluation

}  // namespace pivora
