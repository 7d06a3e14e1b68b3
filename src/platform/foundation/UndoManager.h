// The undo manager of a document: a stack of undo groups and a stack of redo groups, each group a
// list of actions registered against a target, with the action name the Edit menu shows.
//
// Registration while undoing files the action as the redo step of the group being undone;
// registration while redoing files it as the undo step; any other registration clears the redo
// stack. A group undone or redone passes its action name on to the group it produces.
//
// With `groupsByEvent` (the default) the first registration outside an explicit group opens a
// group that closes by itself when the current turn of the main queue ends, so every edit made
// while handling one event becomes one undo step. Explicit groups nest; undo and redo work on
// top-level groups only. Registration can be disabled and enabled again; the calls are counted,
// so two disables need two enables.
//
// Targets are identified by address (`const void*`) only, so that `removeAllActions(target)` can
// drop a dying object's steps; the manager never dereferences them. Actions usually capture their
// target weakly. All calls belong on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

class UndoManager {
public:
    enum class Event { didOpenGroup, didCloseGroup, willUndo, didUndo, willRedo, didRedo };
    using EventObserver = std::function<void(Event)>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Files action as an undo step (or, while undoing, a redo step). Ignored while disabled.
    void registerUndo(const void* target, std::function<void()> action);
    // Names the step being built (the open group, else the top undo step).
    void setActionName(const std::string& name);

    void beginUndoGrouping();
    // Throws pivora::Error when no group is open.
    void endUndoGrouping();
    int groupingLevel() const;
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool value) { groupsByEvent_ = value; }

    bool canUndo() const;
    bool canRedo() const;
    // Closes an automatic group still open, then undoes the top group. Throws pivora::Error when an
    // explicit group is still open.
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    void disableUndoRegistration();
    // Balances one disable; an enable without a matching disable changes nothing.
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disableCount_ == 0; }

    // Clears both stacks, drops an open group and enables registration again.
    void removeAllActions();
    // Drops every action registered for target; steps left empty disappear.
    void removeAllActions(const void* target);

    std::string undoActionName() const;
    std::string redoActionName() const;
    // "Undo <name>", or "Undo" for an unnamed step; likewise for redo.
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;
    static std::string undoMenuTitle(const std::string& actionName);
    static std::string redoMenuTitle(const std::string& actionName);

    size_t undoCount() const;
    size_t redoCount() const;

    // Observers hear groups open and close and undo/redo start and finish (a document counts its
    // changes from these). Returns an id for removeEventObserver.
    uint64_t addEventObserver(EventObserver observer);
    void removeEventObserver(uint64_t id);

private:
    struct Action {
        const void* target;
        std::function<void()> run;
    };
    struct Group {
        std::vector<Action> actions;
        std::string actionName;
    };

    void closeAutomaticGroup();
    void perform(bool asUndo);
    void notifyObservers(Event event);
    void scheduleAutomaticClose();

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group openGroup_;
    int groupingLevel_ = 0;
    bool automaticGroupOpen_ = false;
    bool groupsByEvent_ = true;
    bool undoing_ = false;
    bool redoing_ = false;
    int disableCount_ = 0;
    uint64_t turnGeneration_ = 0;
    std::vector<std::pair<uint64_t, EventObserver>> eventObservers_;
    uint64_t nextObserverId_ = 1;
    std::shared_ptr<int> lifetime_;  // lets queued closes see whether the manager still exists
};

}  // namespace pivora
