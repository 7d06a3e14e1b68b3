// What the stored animations list shows and what a click on one of its tiles does, apart from any
// widget: one tile per preset of the store that has a movie resource, in the store's order, and a
// click that hands the preset to the callback when one is set.
#pragma once

#include "timeline/evaluation/AnimationPresets.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pivora {

class StoredAnimationsModel {
public:
    using Callback = std::function<void(const AnimationPreset&)>;

    // One tile: the preset and its movie file.
    struct Entry {
        AnimationPreset preset;
        std::filesystem::path movieFileURL;
    };

    // The grid's one adaptive column kind and its spacing.
    static constexpr int minimumColumnWidth = 220;
    static constexpr int maximumColumnWidth = 300;
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 8;

    // The hint shown above the grid.
    static const char* hintText();

    // The model owns `store` for its lifetime; a new, empty store when none is given.
    explicit StoredAnimationsModel(std::filesystem::path resourceDirectory, Callback callback = {},
                                   std::shared_ptr<AnimationPresetStore> store = nullptr);

    AnimationPresetStore& store() { return *store_; }
    const std::filesystem::path& resourceDirectory() const { return resourceDirectory_; }

    // Set from outside once the list's owner is shown; an empty function clears it.
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    bool hasCallback() const { return static_cast<bool>(callback_); }

    // The view has appeared: the store loads its presets (nothing when it already has them).
    void appear();

    // The tiles for `presets`: those with a movie resource, in order.
    std::vector<Entry> entries(const std::vector<AnimationPreset>& presets) const;
    // The tiles for the store's current presets.
    std::vector<Entry> entries() const { return entries(store_->presets.get()); }

    // A click on the tile of the preset with `id`: the callback gets that preset. Returns whether
    // the callback was called (false without callback or for an id no tile has).
    bool click(const Uuid& id) const;

    // Calls `handler` with the tiles each time the store's presets change. Published fields tell
    // subscribers before they store the value, so the tiles come from the value being assigned.
    [[nodiscard]] AnyCancellable observeEntries(std::function<void(const std::vector<Entry>&)> handler) const;

    // The grid's columns for `availableWidth`: as many adaptive columns of at least the minimum
    // width as fit (at least one), each as wide as the space shared out allows up to the maximum.
    struct ColumnLayout {
        int count = 1;
        int width = minimumColumnWidth;
    };
    static ColumnLayout columnLayout(int availableWidth);

private:
    std::filesystem::path resourceDirectory_;
    Callback callback_;
    std::shared_ptr<AnimationPresetStore> store_;
};

}  // namespace pivora
