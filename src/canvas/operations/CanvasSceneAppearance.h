// The canvas scene's look kept in step with the document: the colour of the backdrop planes, depth
// of field from the focus blur units at a scene time, and the clay lighting rules (while any device
// is shown in clay the scene uses simple lighting with no environment, and the environment comes
// back afterwards) with the rotation of the environment's reflections. The canvas calls these from
// its document reactions; they work on the scene they are given. Main thread only.
#pragma once

#include "model/materials/MaterialContents.h"
#include "platform/foundation/Color.h"

#include <memory>
#include <optional>

namespace pivora {

class Node;
class PivoraState;
class Scene;

// The node that carries the environment's turned reflections.
inline constexpr const char* kEnvironmentRotationNodeName = "Pivora Environment Reflection Rotation";

// Clears the scene's own background and colours the first material of every child of its "planes"
// node; a scene without that node keeps its planes as they are.
void applyCanvasBackgroundColor(Scene& scene, const Color& color);

// Camera depth of field from the document's focus blur units at the time: the focus distance and
// the f-stop of the blur amount, applied at once, and the document's lens settings brought in line
// without an undo step. Nothing while playback drives the camera or without units or a camera.
void applyFocusBlurAtTime(PivoraState& state, Node* pointOfView, double time);

// The clay lighting rules and the environment rotation of one canvas (it keeps the environment
// saved while clay devices hide it).
class CanvasLightingRules {
public:
    void applyClayLightingRules(PivoraState& state, Scene& scene);
    // Puts the probe that turns the environment's reflections by `degrees` about the vertical axis
    // when the environment lights the scene and the angle is not a whole turn; removes it otherwise.
    void applyEnvironmentLighting(const PivoraState& state, Scene& scene, double degrees);
    const std::optional<MaterialContents>& environmentBackup() const { return environmentBackup_; }

private:
    std::optional<MaterialContents> environmentBackup_;
};

}  // namespace pivora
