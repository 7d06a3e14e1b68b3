#include "scene/NodeTransformSetters.h"

#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"

namespace pivora {

namespace {

using Apply = void (*)(Node&, const glm::dvec3&);

void setWithUndo(Apply apply, const std::shared_ptr<Node>& node, const glm::dvec3& newValue,
                 const glm::dvec3& oldValue, const std::optional<std::string>& actionName,
                 const std::shared_ptr<UndoManager>& undoManager, std::function<void()> onChange) {
    if (!node) return;
    apply(*node, newValue);
    if (onChange) onChange();
    if (!undoManager) return;
    std::weak_ptr<UndoManager> weakManager = undoManager;
    undoManager->registerUndo(node.get(), [apply, node, newValue, oldValue, actionName, weakManager, onChange] {
        if (auto manager = weakManager.lock()) setWithUndo(apply, node, oldValue, newValue, actionName, manager, onChange);
    });
    // Named after registering: our manager names the step being built, which only exists now.
    if (actionName) undoManager->setActionName(*actionName);
}

}  // namespace

void setNodeEulerAnglesWithUndo(const std::shared_ptr<Node>& node, const glm::dvec3& newValue,
                                const glm::dvec3& oldValue, const std::optional<std::string>& actionName,
                                const std::shared_ptr<UndoManager>& undoManager, std::function<void()> onChange) {
    setWithUndo([](Node& n, const glm::dvec3& v) { n.setEulerAngles(glm::vec3(v)); }, node, newValue, oldValue,
                actionName, undoManager, std::move(onChange));
}

void setNodeWorldPositionWithUndo(const std::shared_ptr<Node>& node, const glm::dvec3& newValue,
                                  const glm::dvec3& oldValue, const std::optional<std::string>& actionName,
                                  const std::shared_ptr<UndoManager>& undoManager, std::function<void()> onChange) {
    setWithUndo([](Node& n, const glm::dvec3& v) { n.setWorldPosition(glm::vec3(v)); }, node, newValue, oldValue,
                actionName, undoManager, std::move(onChange));
}

void setNodeScaleWithUndo(const std::shared_ptr<Node>& node, const glm::dvec3& newValue, const glm::dvec3& oldValue,
                          const std::optional<std::string>& actionName,
                          const std::shared_ptr<UndoManager>& undoManager, std::function<void()> onChange) {
    setWithUndo([](Node& n, const glm::dvec3& v) { n.setScale(glm::vec3(v)); }, node, newValue, oldValue, actionName,
                undoManager, std::move(onChange));
}

}  // namespace pivora
