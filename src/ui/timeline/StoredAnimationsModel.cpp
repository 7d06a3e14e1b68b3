#include "ui/timeline/StoredAnimationsModel.h"

#include <algorithm>

namespace pivora {

const char* StoredAnimationsModel::hintText() {
    return "Click the + button to add an animation to the end of the timeline.";
}

StoredAnimationsModel::StoredAnimationsModel(std::filesystem::path resourceDirectory, Callback callback,
                                             std::shared_ptr<AnimationPresetStore> store)
    : resourceDirectory_(std::move(resourceDirectory)),
      callback_(std::move(callback)),
      store_(store ? std::move(store) : std::make_shared<AnimationPresetStore>()) {}

void StoredAnimationsModel::appear() { store_->loadPresets(); }

std::vector<StoredAnimationsModel::Entry> StoredAnimationsModel::entries(
    const std::vector<AnimationPreset>& presets) const {
    std::vector<Entry> result;
    for (const auto& preset : presets) {
        if (auto movie = preset.movieFileURL(resourceDirectory_)) result.push_back(Entry{preset, *movie});
    }
    return result;
}

bool StoredAnimationsModel::click(const Uuid& id) const {
    if (!callback_) return false;
    for (const auto& entry : entries()) {
        if (entry.preset.id == id) {
            // A copy, so the callback may change the store or the callback itself.
            auto callback = callback_;
            auto preset = entry.preset;
            callback(preset);
            return true;
        }
    }
    return false;
}

AnyCancellable StoredAnimationsModel::observeEntries(
    std::function<void(const std::vector<Entry>&)> handler) const {
    return store_->presets.sinkChanges(
        [this, handler = std::move(handler)](const std::vector<AnimationPreset>& presets) {
            handler(entries(presets));
        });
}

StoredAnimationsModel::ColumnLayout StoredAnimationsModel::columnLayout(int availableWidth) {
    ColumnLayout layout;
    layout.count = std::max(1, (availableWidth + columnSpacing) / (minimumColumnWidth + columnSpacing));
    const int shared = (availableWidth - columnSpacing * (layout.count - 1)) / layout.count;
    layout.width = std::clamp(shared, minimumColumnWidth, maximumColumnWidth);
    return layout;
}

}  // namespace pivora
