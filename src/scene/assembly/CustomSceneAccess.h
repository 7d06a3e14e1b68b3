// What readers outside scene assembly need of a document's custom scene beyond the state's view of
// it: the name in its metadata, the scene-wide "Labels" node older documents kept inside it, and its
// scene. `CustomScene` implements it; the label hand-over of scene loading reads it.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Node;
class Scene;

// A custom scene without it is taken as one without labels or scene.
class CustomSceneDocumentAccess {
public:
    virtual ~CustomSceneDocumentAccess() = default;
    // The name in the custom scene's metadata.
    virtual std::optional<std::string> metadataName() const = 0;
    // The "Labels" node an old document kept inside the custom scene, if the scene still holds it.
    virtual std::shared_ptr<Node> labelNode() const = 0;
    virtual void setLabelNode(std::shared_ptr<Node> node) = 0;
    // The custom scene's scene: a private copy made from its archive snapshot when it has one (or when
    // that copy fails, its stored scene); nullptr without a scene.
    virtual std::shared_ptr<Scene> sceneForLabels() = 0;
};

}  // namespace pivora
