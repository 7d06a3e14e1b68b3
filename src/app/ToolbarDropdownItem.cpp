#include "app/ToolbarDropdownItem.h"

namespace pivora {

const std::vector<ToolbarDropdownItem>& ToolbarDropdownItem::all() {
    using A = ToolbarDropdownItemAction;
    constexpr auto ex = ToolbarDropdownButton::exporter;
    constexpr auto im = ToolbarDropdownButton::importer;
    static const std::vector<ToolbarDropdownItem> table = {
        {ex, "Video", A::exportVideo, "e", modifierCommand | modifierShift},
        {ex, "Snapshot", A::exportSnapshot, "e", modifierShift},
        {ex, "Vimeo", A::exportVimeo, std::nullopt, std::nullopt},
        {ex, "Youtube", A::exportYoutube, std::nullopt, std::nullopt},
        {ex, "Social media", A::exportSocialMedia, std::nullopt, std::nullopt},
        {ex, "Dribbble", A::exportDribbble, std::nullopt, std::nullopt},
        {ex, "Apple ProRes 4444", A::exportProRes4444, std::nullopt, std::nullopt},
        {ex, "PNG Sequence", A::exportPNGSequence, std::nullopt, std::nullopt},
        {ex, "Web Animation", A::exportWebAnimation, std::nullopt, std::nullopt},
        {im, "Image file", A::importImageFile, std::nullopt, std::nullopt},
        {im, "Video file", A::importVideoFile, std::nullopt, std::nullopt},
        {im, "Audio file", A::importAudioFile, std::nullopt, std::nullopt},
        {im, "Background", A::importBackground, std::nullopt, std::nullopt},
        {im, "Record iPhone or iPad", A::recordDevice, std::nullopt, std::nullopt},
        {im, "Mirror iPhone or iPad", A::mirrorDevice, std::nullopt, std::nullopt},
    };
    return table;
}

std::vector<ToolbarDropdownItem> ToolbarDropdownItem::items(ToolbarDropdownButton button) {
    std::vector<ToolbarDropdownItem> result;
    for (const auto& item : all()) {
        if (item.button == button) result.push_back(item);
    }
    return result;
}

const ToolbarDropdownItem* ToolbarDropdownItem::named(const std::string& name) {
    for (const auto& item : all()) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

}  // namespace pivora
