// The built-in catalogue of aspect ratios a user can pick: four flexible proportions followed by
// fixed-size presets for social networks and App Store screenshots and video previews. One shared
// store is built on first use and is read-only afterwards, so its preset objects are shared by every
// document that picks them.
#pragma once

#include "export/OutputRatio.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

// The categories in the order in which pickers list them (flexible first, App Store previews last).
const std::vector<AspectCategory>& aspectCategoriesInListingOrder();

class AspectRatioStore {
public:
    // Builds a complete catalogue. Most callers use shared(); a private store is only for callers that
    // need their own preset objects.
    AspectRatioStore();

    // The one store of the process, built on first access.
    static const AspectRatioStore& shared();

    // Every preset in listing order.
    const std::vector<std::shared_ptr<AspectRatio>>& all() const { return all_; }
    // For each fixed-size preset, its display name mapped to its search text: category name, the
    // pixel size ("1920x1080"), search words, and "appstore" for the App Store categories.
    const std::map<std::string, std::string>& searchAliases() const { return searchAliases_; }

    // For each category in turn, its presets in listing order, all concatenated.
    std::vector<std::shared_ptr<AspectRatio>> presetsInCategories(const std::vector<AspectCategory>& categories) const;
    // The first preset with exactly this display name; the first preset of all() when none has it.
    std::shared_ptr<AspectRatio> presetNamed(const std::string& name) const;
    // Whether some preset has the same identity text as the given aspect ratio.
    bool contains(const AspectRatio& aspectRatio) const;

private:
    void addPreset(const std::string& name, int width, int height, AspectCategory category,
                   const std::string& searchWords);
    void addPair(const std::string& base, const std::string& kind, int width, int height, AspectCategory category,
                 const std::string& searchWords);

    std::vector<std::shared_ptr<AspectRatio>> all_;
    std::map<std::string, std::string> searchAliases_;
};

// The aspect ratio of a new document and the fallback of a stored document without one: the first
// preset of the shared store.
std::shared_ptr<AspectRatio> initialAspectRatio();

}  // namespace pivora
