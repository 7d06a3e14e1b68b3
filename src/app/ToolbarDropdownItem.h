// The entries of the toolbar's Import and Export dropdowns, which the application's Import and Export
// menus repeat. The table is fixed: nine exporters, then six importers, in the order users see them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivora {

enum class ToolbarDropdownButton { importer = 0, exporter = 1 };

enum class ToolbarDropdownItemAction {
    exportVideo,
    exportSnapshot,
    exportVimeo,
    exportYoutube,
    exportSocialMedia,
    exportDribbble,
    exportProRes4444,
    exportPNGSequence,
    exportWebAnimation,
    importImageFile,
    importVideoFile,
    importAudioFile,
    importBackground,
    recordDevice,
    mirrorDevice
};

// Modifier flags of a key equivalent, as the menus combine them.
enum ToolbarKeyModifier : unsigned { modifierNone = 0, modifierShift = 1u << 17, modifierCommand = 1u << 20 };

struct ToolbarDropdownItem {
    ToolbarDropdownButton button;
    std::string name;
    ToolbarDropdownItemAction action;
    std::optional<std::string> keyEquivalent;
    std::optional<unsigned> keyEquivalentModifier;

    static const std::vector<ToolbarDropdownItem>& all();
    static std::vector<ToolbarDropdownItem> items(ToolbarDropdownButton button);
    // The first entry with this name, if any.
    static const ToolbarDropdownItem* named(const std::string& name);
};

}  // namespace pivora
