#include "platform/foundation/UndoManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"

#include <QCoreApplication>

#include <algorithm>

namespace pivora {

UndoManager::UndoManager() : lifetime_(std::make_shared<int>(0)) {}
UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(const void* target, std::function<void()> action) {
    if (!isUndoRegistrationEnabled()) return;
    if (groupingLevel_ == 0) {
        if (!groupsByEvent_)
            throw Error("An undo step was registered outside an undo group; begin a group first.");
        beginUndoGrouping();
        automaticGroupOpen_ = true;
        scheduleAutomaticClose();
    }
    openGroup_.actions.push_back(Action{target, std::move(action)});
    // A new edit makes the steps that were undone unreachable; steps registered by undo or redo
    // themselves are the other side of the stack and must not clear it.
    if (!undoing_ && !redoing_) redoStack_.clear();
}

void UndoManager::setActionName(const std::string& name) {
    if (groupingLevel_ > 0) openGroup_.actionName = name;
    else if (!undoStack_.empty()) undoStack_.back().actionName = name;
}

void UndoManager::beginUndoGrouping() {
    if (groupingLevel_ == 0) openGroup_ = Group{};
    ++groupingLevel_;
    notifyObservers(Event::didOpenGroup);
}

void UndoManager::endUndoGrouping() {
    if (groupingLevel_ == 0) throw Error("An undo group was closed that had not been opened.");
    --groupingLevel_;
    if (groupingLevel_ == 0) {
        automaticGroupOpen_ = false;
        Group group = std::move(openGroup_);
        openGroup_ = Group{};
        if (!group.actions.empty()) (undoing_ ? redoStack_ : undoStack_).push_back(std::move(group));
    }
    notifyObservers(Event::didCloseGroup);
}

int UndoManager::groupingLevel() const { return groupingLevel_; }

bool UndoManager::canUndo() const {
    if (!undoStack_.empty()) return true;
    return groupingLevel_ > 0 && !undoing_ && !redoing_ && !openGroup_.actions.empty();
}

bool UndoManager::canRedo() const { return !redoStack_.empty(); }

void UndoManager::closeAutomaticGroup() {
    if (automaticGroupOpen_ && groupingLevel_ == 1) endUndoGrouping();
}

void UndoManager::undo() {
    if (undoing_ || redoing_) throw Error("Undo is not possible while an undo or redo is running.");
    closeAutomaticGroup();
    if (groupingLevel_ > 0) throw Error("Undo is not possible while an undo group is open.");
    perform(true);
}

void UndoManager::redo() {
    if (undoing_ || redoing_) throw Error("Redo is not possible while an undo or redo is running.");
    closeAutomaticGroup();
    if (groupingLevel_ > 0) throw Error("Redo is not possible while an undo group is open.");
    perform(false);
}

void UndoManager::perform(bool asUndo) {
    std::vector<Group>& source = asUndo ? undoStack_ : redoStack_;
    if (source.empty()) return;
    Group group = std::move(source.back());
    source.pop_back();

    notifyObservers(asUndo ? Event::willUndo : Event::willRedo);
    (asUndo ? undoing_ : redoing_) = true;
    // The steps the actions register form one group on the other stack, named like the step undone.
    groupingLevel_ = 1;
    openGroup_ = Group{{}, group.actionName};

    struct Finish {
        UndoManager* self;
        bool asUndo;
        ~Finish() {
            self->groupingLevel_ = 0;
            Group produced = std::move(self->openGroup_);
            self->openGroup_ = Group{};
            if (!produced.actions.empty()) (asUndo ? self->redoStack_ : self->undoStack_).push_back(std::move(produced));
            (asUndo ? self->undoing_ : self->redoing_) = false;
        }
    } finish{this, asUndo};

    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) it->run();
}

void UndoManager::disableUndoRegistration() { ++disableCount_; }

void UndoManager::enableUndoRegistration() {
    if (disableCount_ > 0) --disableCount_;
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    openGroup_ = Group{};
    groupingLevel_ = 0;
    automaticGroupOpen_ = false;
    disableCount_ = 0;
}

void UndoManager::removeAllActions(const void* target) {
    auto strip = [target](std::vector<Action>& actions) {
        std::erase_if(actions, [target](const Action& a) { return a.target == target; });
    };
    for (auto* stack : {&undoStack_, &redoStack_}) {
        for (auto& g : *stack) strip(g.actions);
        std::erase_if(*stack, [](const Group& g) { return g.actions.empty(); });
    }
    strip(openGroup_.actions);
}

std::string UndoManager::undoActionName() const {
    if (groupingLevel_ > 0 && !undoing_ && !redoing_ && !openGroup_.actions.empty()) return openGroup_.actionName;
    return undoStack_.empty() ? std::string() : undoStack_.back().actionName;
}

std::string UndoManager::redoActionName() const {
    return redoStack_.empty() ? std::string() : redoStack_.back().actionName;
}

std::string UndoManager::undoMenuTitle(const std::string& actionName) {
    return actionName.empty() ? std::string("Undo") : "Undo " + actionName;
}

std::string UndoManager::redoMenuTitle(const std::string& actionName) {
    return actionName.empty() ? std::string("Redo") : "Redo " + actionName;
}

std::string UndoManager::undoMenuItemTitle() const { return undoMenuTitle(undoActionName()); }
std::string UndoManager::redoMenuItemTitle() const { return redoMenuTitle(redoActionName()); }

size_t UndoManager::undoCount() const {
    const bool openCounts = groupingLevel_ > 0 && !undoing_ && !redoing_ && !openGroup_.actions.empty();
    return undoStack_.size() + (openCounts ? 1 : 0);
}

size_t UndoManager::redoCount() const { return redoStack_.size(); }

uint64_t UndoManager::addEventObserver(EventObserver observer) {
    const uint64_t id = nextObserverId_++;
    eventObservers_.emplace_back(id, std::move(observer));
    return id;
}

void UndoManager::removeEventObserver(uint64_t id) {
    std::erase_if(eventObservers_, [id](const auto& entry) { return entry.first == id; });
}

void UndoManager::notifyObservers(Event event) {
    const auto observers = eventObservers_;
    for (const auto& [id, observer] : observers) observer(event);
}

void UndoManager::scheduleAutomaticClose() {
    const uint64_t generation = ++turnGeneration_;
    // Without an event loop there are no turns; the group then closes on undo, redo or an explicit end.
    if (!QCoreApplication::instance()) return;
    std::weak_ptr<int> alive = lifetime_;
    DispatchQueue::main().async([this, alive, generation] {
        if (alive.expired() || generation != turnGeneration_ || !automaticGroupOpen_) return;
        if (groupingLevel_ == 1) endUndoGrouping();
        else scheduleAutomaticClose();  // an explicit group is still open inside: close after it
    });
}

}  // namespace pivora
