#include "scene/NodeTransformSetters.h"

#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"

#include <gtest/gtest.h>

using namespace pivora;

namespace {

struct Setter {
    const char* name;
    void (*set)(const std::shared_ptr<Node>&, const glm::dvec3&, const glm::dvec3&, const std::optional<std::string>&,
                const std::shared_ptr<UndoManager>&, std::function<void()>);
    glm::vec3 (*read)(const Node&);
};

const Setter kSetters[] = {
    {"euler angles", setNodeEulerAnglesWithUndo, [](const Node& n) { return n.eulerAngles(); }},
    {"world position", setNodeWorldPositionWithUndo, [](const Node& n) { return n.worldPosition(); }},
    {"scale", setNodeScaleWithUndo, [](const Node& n) { return n.scale(); }},
};

}  // namespace

TEST(NodeTransformSetters, UndoAndRedoAlternateKeepingTheName) {
    for (const auto& setter : kSetters) {
        SCOPED_TRACE(setter.name);
        auto parent = Node::make("parent");
        parent->setPosition({5, 0, 0});
        auto node = Node::make("node");
        parent->addChildNode(node);
        auto undo = std::make_shared<UndoManager>();
        undo->setGroupsByEvent(false);
        int changes = 0;
        const glm::dvec3 before(setter.read(*node)), after(0.5, 2, 3);

        undo->beginUndoGrouping();
        setter.set(node, after, before, std::string("Move Node"), undo, [&] { ++changes; });
        undo->endUndoGrouping();
        EXPECT_EQ(glm::dvec3(setter.read(*node)), after);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Move Node");

        for (int round = 0; round < 2; ++round) {
            undo->undo();
            EXPECT_EQ(glm::dvec3(setter.read(*node)), before);
            EXPECT_EQ(undo->redoMenuItemTitle(), "Redo Move Node");
            undo->redo();
            EXPECT_EQ(glm::dvec3(setter.read(*node)), after);
            EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Move Node");
        }
        EXPECT_EQ(changes, 5);
    }
}

TEST(NodeTransformSetters, UnnamedAndUnchangedValuesStillMakeSteps) {
    auto node = Node::make("node");
    auto undo = std::make_shared<UndoManager>();
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    undo->setActionName("Earlier Name");
    setNodeScaleWithUndo(node, {1, 1, 1}, {1, 1, 1}, std::nullopt, undo, nullptr);
    undo->endUndoGrouping();
    EXPECT_EQ(undo->undoCount(), 1u);
    EXPECT_EQ(undo->undoActionName(), "Earlier Name");
    undo->undo();
    EXPECT_TRUE(undo->canRedo());
}
