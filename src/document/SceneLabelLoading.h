// Label stores across scene loads. A document's 3D labels live in one label store per device (in the
// device's DeviceState) with their nodes under the device's label container. Older documents kept one
// scene-wide store and a "Labels" node inside their custom scene; reading such a document leaves that
// store pending in the state until a device takes it over. Scene loading asks
// `labelStoreForSceneLoad` before it replaces the scene (and gives the answer to the first device of
// the new scene), and calls `adoptLegacySceneLabels` once the scene is assembled. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "scene/assembly/CustomSceneAccess.h"

namespace pivora {

class Device;
class Node;
class PivoraState;
class Scene;
class StateLabelStore;

// The store and "Labels" node the first device of a scene about to be loaded receives. Every store
// handed out is a duplicate, so the receiver may change it freely.
struct SceneLabelLoad {
    std::shared_ptr<StateLabelStore> store;
    std::shared_ptr<Node> labelsNode;
};
SceneLabelLoad labelStoreForSceneLoad(const PivoraState& state);

// Moves a pending legacy store (and the custom scene's "Labels" node) onto the first shown device of
// the scene now shown; answers that device, or nullptr when nothing was adopted (the store then stays
// pending).
std::shared_ptr<Device> adoptLegacySceneLabels(PivoraState& state, const std::shared_ptr<Scene>& shownScene);

// The font of scene labels that name none: "HelveticaNeue-Bold" at 50 points, or the bold system font
// at 50 points where that font is not installed. Made once, on first use.
struct SceneLabelFont {
    std::string family;
    std::string postScriptName;
    bool bold = true;
    double pointSize = 50;
};
const SceneLabelFont& defaultSceneLabelFont();

}  // namespace pivora
