#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/UndoManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pivora;

namespace {

// A model value whose setter registers its own undo, the way document properties do.
struct Model {
    UndoManager* undo;
    int value = 0;

    void set(int v, const std::string& actionName = "Change Value") {
        const int old = value;
        value = v;
        undo->registerUndo(this, [this, old] { set(old); });
        if (!undo->isUndoing() && !undo->isRedoing()) undo->setActionName(actionName);
    }
};

// An edit step that carries both directions and keeps the actions from registering their own
// steps: disable, apply, enable, then register the opposite.
void registerSwapping(UndoManager& um, Model& m, const std::string& name, std::function<void()> undo,
                      std::function<void()> redo) {
    if (!um.isUndoRegistrationEnabled()) return;
    um.registerUndo(&m, [&um, &m, name, undo, redo] {
        um.disableUndoRegistration();
        undo();
        um.enableUndoRegistration();
        registerSwapping(um, m, name, redo, undo);
    });
    if (!um.isUndoing() && !um.isRedoing()) um.setActionName(name);
}

}  // namespace

TEST(UndoManager, RegistrationDuringUndoBecomesRedoAndBack) {
    UndoManager um;
    um.setGroupsByEvent(false);
    Model m{&um};
    um.beginUndoGrouping();
    m.set(1, "Change Device Color");
    um.endUndoGrouping();
    um.beginUndoGrouping();
    m.set(2, "Toggle Device Clay Mode");
    um.endUndoGrouping();

    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Toggle Device Clay Mode");
    um.undo();
    EXPECT_EQ(m.value, 1);
    EXPECT_TRUE(um.canRedo());
    // The redo step inherits the name of the step undone.
    EXPECT_EQ(um.redoMenuItemTitle(), "Redo Toggle Device Clay Mode");
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Change Device Color");

    um.redo();
    EXPECT_EQ(m.value, 2);
    EXPECT_FALSE(um.canRedo());
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Toggle Device Clay Mode");

    um.undo();
    um.undo();
    EXPECT_EQ(m.value, 0);
    EXPECT_FALSE(um.canUndo());
    EXPECT_EQ(um.redoCount(), 2u);
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo");

    // A fresh edit drops what was undone.
    um.beginUndoGrouping();
    m.set(5);
    um.endUndoGrouping();
    EXPECT_FALSE(um.canRedo());
}

TEST(UndoManager, StepWithRedoActionAlternatesAndRestoresTheStack) {
    UndoManager um;
    um.setGroupsByEvent(false);
    Model m{&um};
    um.beginUndoGrouping();
    m.value = 7;
    registerSwapping(um, m, "Change Rotation", [&] { m.set(3); }, [&] { m.set(7); });
    um.endUndoGrouping();
    EXPECT_EQ(um.undoCount(), 1u);

    um.undo();
    EXPECT_EQ(m.value, 3);
    EXPECT_EQ(um.undoCount(), 0u);
    EXPECT_EQ(um.redoCount(), 1u);  // only the swapped step, nothing from m.set itself
    EXPECT_EQ(um.redoActionName(), "Change Rotation");

    um.redo();
    EXPECT_EQ(m.value, 7);
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.redoCount(), 0u);
    EXPECT_EQ(um.undoActionName(), "Change Rotation");
    EXPECT_TRUE(um.isUndoRegistrationEnabled());
}

TEST(UndoManager, DisablingIsCounted) {
    UndoManager um;
    um.setGroupsByEvent(false);
    Model m{&um};
    um.disableUndoRegistration();
    um.disableUndoRegistration();
    um.enableUndoRegistration();
    EXPECT_FALSE(um.isUndoRegistrationEnabled());
    um.beginUndoGrouping();
    m.set(1);
    um.endUndoGrouping();
    EXPECT_FALSE(um.canUndo());

    um.enableUndoRegistration();
    EXPECT_TRUE(um.isUndoRegistrationEnabled());
    um.enableUndoRegistration();  // unmatched: stays enabled, count does not go negative
    um.disableUndoRegistration();
    EXPECT_FALSE(um.isUndoRegistrationEnabled());
    um.removeAllActions();  // also enables registration again
    EXPECT_TRUE(um.isUndoRegistrationEnabled());
}

TEST(UndoManager, ExplicitGroupsNestAndUndoAsOne) {
    UndoManager um;
    um.setGroupsByEvent(false);
    std::vector<int> order;
    um.beginUndoGrouping();
    um.registerUndo(nullptr, [&] { order.push_back(1); });
    um.beginUndoGrouping();
    um.registerUndo(nullptr, [&] { order.push_back(2); });
    um.setActionName("Customize Desktop");
    um.endUndoGrouping();
    um.registerUndo(nullptr, [&] { order.push_back(3); });
    EXPECT_EQ(um.groupingLevel(), 1);
    EXPECT_THROW(um.undo(), Error);
    um.endUndoGrouping();
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.undoActionName(), "Customize Desktop");
    um.undo();
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_THROW(um.endUndoGrouping(), Error);
    EXPECT_THROW(um.registerUndo(nullptr, [] {}), Error);  // no group and no automatic grouping
}

TEST(UndoManager, RemovesActionsOfOneTarget) {
    UndoManager um;
    um.setGroupsByEvent(false);
    int a = 0, b = 0;
    const int targetA = 0, targetB = 0;
    um.beginUndoGrouping();
    um.registerUndo(&targetA, [&] { ++a; });
    um.registerUndo(&targetB, [&] { ++b; });
    um.endUndoGrouping();
    um.beginUndoGrouping();
    um.registerUndo(&targetA, [&] { ++a; });
    um.endUndoGrouping();
    um.removeAllActions(&targetA);
    EXPECT_EQ(um.undoCount(), 1u);  // the group left empty is gone
    um.undo();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(um.canUndo());
}

TEST(UndoManager, MenuTitles) {
    EXPECT_EQ(UndoManager::undoMenuTitle("Change Device Color"), "Undo Change Device Color");
    EXPECT_EQ(UndoManager::redoMenuTitle("Change Device Color"), "Redo Change Device Color");
    EXPECT_EQ(UndoManager::undoMenuTitle(""), "Undo");
    EXPECT_EQ(UndoManager::redoMenuTitle(""), "Redo");
}

TEST(UndoManager, GroupsEditsOfOneMainQueueTurn) {
    UndoManager um;  // groups by event
    Model m{&um};
    std::vector<UndoManager::Event> events;
    um.addEventObserver([&](UndoManager::Event e) { events.push_back(e); });
    bool firstTurnDone = false, secondTurnDone = false;
    DispatchQueue::main().async([&] {
        m.set(1, "Move");
        m.set(2, "Move");
        EXPECT_EQ(um.groupingLevel(), 1);
        EXPECT_TRUE(um.canUndo());
        firstTurnDone = true;
    });
    DispatchQueue::main().asyncAfter(0.02, [&] {
        m.set(3, "Scale");
        secondTurnDone = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return secondTurnDone; }));
    test::drainMainQueue();
    ASSERT_TRUE(firstTurnDone);
    EXPECT_EQ(um.groupingLevel(), 0);
    EXPECT_EQ(um.undoCount(), 2u);
    EXPECT_EQ(std::count(events.begin(), events.end(), UndoManager::Event::didCloseGroup), 2);

    um.undo();
    EXPECT_EQ(m.value, 2);
    um.undo();
    EXPECT_EQ(m.value, 0);  // both edits of the first turn undone together
    EXPECT_EQ(um.redoActionName(), "Move");
    um.redo();
    EXPECT_EQ(m.value, 2);
}

TEST(UndoManager, UndoClosesTheOpenAutomaticGroupFirst) {
    UndoManager um;
    Model m{&um};
    m.set(4);  // no turn has ended yet
    EXPECT_EQ(um.groupingLevel(), 1);
    um.undo();
    EXPECT_EQ(m.value, 0);
    EXPECT_EQ(um.groupingLevel(), 0);
    test::drainMainQueue();  // the queued close finds nothing to close
    EXPECT_EQ(um.groupingLevel(), 0);
    EXPECT_TRUE(um.canRedo());
}

TEST(UndoManager, QueuedCloseOutlivingTheManagerIsHarmless) {
    {
        auto um = std::make_unique<UndoManager>();
        um->registerUndo(nullptr, [] {});
    }
    test::drainMainQueue();
    SUCCEED();
}
