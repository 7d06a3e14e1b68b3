// Undoable setters of one transform component of a scene node, for direct manipulation on the
// canvas. Each sets the value, tells the caller, names the undo step and registers an undo that
// calls the same setter with the old and new values swapped, so undo and redo alternate without
// further code. The undo manager is held weakly by the registered step (it owns the step); the
// node is kept alive by it, so undo still reaches a node that was taken out of the scene meanwhile.
#pragma once

#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Node;
class UndoManager;

// Without an action name the step keeps whatever name the undo manager gives it. A value equal to
// the current one still registers a step.
void setNodeEulerAnglesWithUndo(const std::shared_ptr<Node>& node, const glm::dvec3& newValue,
                                const glm::dvec3& oldValue, const std::optional<std::string>& actionName,
                                const std::shared_ptr<UndoManager>& undoManager, std::function<void()> onChange);
void setNodeWorldPositionWithUndo(const std::shared_ptr<Node>& node, const glm::dvec3& newValue,
                                  const glm::dvec3& oldValue, const std::optional<std::string>& actionName,
                                  const std::shared_ptr<UndoManager>& undoManager, std::function<void()> onChange);
void setNodeScaleWithUndo(const std::shared_ptr<Node>& node, const glm::dvec3& newValue, const glm::dvec3& oldValue,
                          const std::optional<std::string>& actionName,
                          const std::shared_ptr<UndoManager>& undoManager, std::function<void()> onChange);

}  // namespace pivora
