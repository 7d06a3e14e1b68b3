#include "canvas/animation/CameraMovieEvaluation.h"

#include "platform/scenegraph/Node.h"
#include "state/neighbours/NeighbourTypes.h"

#include <map>
#include <mutex>

namespace pivora::CameraMovieEvaluation {

namespace {

// Root nodes keep their bindings here rather than in the node itself, so the scene graph stays
// ignorant of the timeline. Entries whose root is gone are swept on every change.
struct Entry {
    std::weak_ptr<Node> root;
    std::shared_ptr<const Binding> binding;
};

std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

std::map<const Node*, Entry>& table() {
    static std::map<const Node*, Entry> entries;
    return entries;
}

}  // namespace

Binding::Binding(CameraMoviePlan plan, const Node& root, std::shared_ptr<CameraAnimationActivity> activity)
    : m_plan(std::move(plan)), m_activity(std::move(activity)) {
    m_camera = root.childNode("Camera", true);
    m_rig = root.childNode("Rig", true);
}

void setBinding(const std::shared_ptr<Node>& root, std::shared_ptr<const Binding> binding) {
    if (!root) return;
    std::lock_guard guard(tableLock());
    auto& entries = table();
    std::erase_if(entries, [](const auto& item) { return item.second.root.expired(); });
    if (binding)
        entries[root.get()] = Entry{root, std::move(binding)};
    else
        entries.erase(root.get());
}

std::shared_ptr<const Binding> binding(const std::shared_ptr<Node>& root) {
    if (!root) return nullptr;
    std::lock_guard guard(tableLock());
    auto it = table().find(root.get());
    // A dead root's address may have been reused by a new node: only a live, matching owner counts.
    if (it == table().end() || it->second.root.lock() != root) return nullptr;
    return it->second.binding;
}

bool evaluate(const std::shared_ptr<Node>& root, bool force, double time) {
    auto bound = binding(root);
    if (!bound) return false;
    if (!force && bound->activity()) {
        std::lock_guard guard(bound->activity()->lock);
        if (!bound->activity()->active) return false;
    }
    auto camera = bound->camera();
    auto rig = bound->rig();
    if (!camera || !rig) return false;
    bound->plan().apply(time, *camera, *rig);
    return true;
}

void copyBinding(const std::shared_ptr<Node>& from, const std::shared_ptr<Node>& to) {
    if (!to) return;
    auto source = binding(from);
    setBinding(to, source ? std::make_shared<const Binding>(source->plan(), *to, nullptr) : nullptr);
}

}  // namespace pivora::CameraMovieEvaluation
