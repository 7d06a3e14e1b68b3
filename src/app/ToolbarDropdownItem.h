// The entries of the toolbar's Import and Export dropdowns, which the application's Import and Export
// menus repeat. The table is fixed: nine exporters, then six importers, in the order users see them.
// Each entry names the popover it belongs to, its section heading, a line of help, what stands for it
// as an icon, the action it performs and the key equivalent of its menu item (the popover shows none).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivora {

enum class ToolbarDropdownButton { importer = 0, exporter = 1 };

// Section headings; a section is made from its heading only.
enum class ToolbarDropDownSection { socialMedia, exporting, importing, videoEditing, device, other };
std::string rawValue(ToolbarDropDownSection section);
std::optional<ToolbarDropDownSection> toolbarDropDownSection(const std::string& rawValue);
// The sections of a popover, in display order.
const std::vector<ToolbarDropDownSection>& toolbarDropdownSections(ToolbarDropdownButton button);

enum class ToolbarDropdownItemAction {
    importScreenshot,
    importVideo,
    iosMirroring,
    iosRecording,
    importAudio,
    importBackground,
    startPresentation,
    exportSnapshot,
    exportVimeo,
    exportLinkedIn,
    exportYoutube,
    exportTwitter,
    exportDribbble,
    exportFacebook,
    exportProRes4444,
    exportVideo,
    exportPNGSequence,
    exportLottie
};

// Modifier flags of a key equivalent, as the menus combine them.
enum ToolbarKeyModifier : unsigned { modifierNone = 0, modifierShift = 1u << 17, modifierCommand = 1u << 20 };

struct ToolbarDropdownItem {
    ToolbarDropdownButton button;
    std::string name;
    ToolbarDropDownSection section;
    std::optional<std::string> moreInfo;
    std::optional<std::string> filetype;
    std::optional<std::string> imageName;
    ToolbarDropdownItemAction action;
    std::optional<std::string> keyEquivalent;
    std::optional<unsigned> keyEquivalentModifier;

    static const std::vector<ToolbarDropdownItem>& all();
    static std::vector<ToolbarDropdownItem> items(ToolbarDropdownButton button);
    // The first entry with this name, if any.
    static const ToolbarDropdownItem* named(const std::string& name);
    // The name of the image that stands for the entry when it has no file type: "toolbar" followed by
    // its image name, or by its name.
    std::string iconImageName() const;
};

}  // namespace pivora
