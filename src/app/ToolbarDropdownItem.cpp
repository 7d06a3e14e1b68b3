#include "app/ToolbarDropdownItem.h"

namespace pivora {

std::string rawValue(ToolbarDropDownSection section) {
    switch (section) {
    case ToolbarDropDownSection::socialMedia: return "Social Media";
    case ToolbarDropDownSection::exporting: return "Export";
    case ToolbarDropDownSection::importing: return "Import";
    case ToolbarDropDownSection::videoEditing: return "Video Editing";
    case ToolbarDropDownSection::device: return "Connected Device";
    case ToolbarDropDownSection::other: return "Other";
    }
    return {};
}

std::optional<ToolbarDropDownSection> toolbarDropDownSection(const std::string& raw) {
    using S = ToolbarDropDownSection;
    for (S section : {S::socialMedia, S::exporting, S::importing, S::videoEditing, S::device, S::other}) {
        if (rawValue(section) == raw) return section;
    }
    return std::nullopt;
}

const std::vector<ToolbarDropDownSection>& toolbarDropdownSections(ToolbarDropdownButton button) {
    using S = ToolbarDropDownSection;
    static const std::vector<S> importer = {S::importing, S::device};
    static const std::vector<S> exporter = {S::exporting, S::socialMedia, S::videoEditing, S::other};
    return button == ToolbarDropdownButton::importer ? importer : exporter;
}

const std::vector<ToolbarDropdownItem>& ToolbarDropdownItem::all() {
    using A = ToolbarDropdownItemAction;
    using S = ToolbarDropDownSection;
    constexpr auto ex = ToolbarDropdownButton::exporter;
    constexpr auto im = ToolbarDropdownButton::importer;
    const std::nullopt_t none = std::nullopt;
    static const std::vector<ToolbarDropdownItem> table = {
        {ex, "Video", S::exporting, "(⌘⇧E)", "mov", none, A::exportVideo, "e", modifierCommand | modifierShift},
        {ex, "Snapshot", S::exporting, "Export a PNG of the current view", "png", none, A::exportSnapshot, "e", modifierShift},
        {ex, "Vimeo", S::socialMedia, "High quality with quick upload", none, "Vimeo", A::exportVimeo, none, none},
        {ex, "Youtube", S::socialMedia, "High quality with quick upload", none, "Youtube", A::exportYoutube, none, none},
        {ex, "Social media", S::socialMedia, "Great for Facebook, LinkedIn, Twitter", none, "SocialMedia",
         A::exportFacebook, none, none},
        {ex, "Dribbble", S::socialMedia, "Max 10 Mb, 24 seconds", none, "Dribbble", A::exportDribbble, none, none},
        {ex, "Apple ProRes 4444", S::videoEditing, "Pro format for studios", "mov", none, A::exportProRes4444, none, none},
        {ex, "PNG Sequence", S::videoEditing, "Each frame as a PNG", "png", none, A::exportPNGSequence, none, none},
        {ex, "Web Animation", S::other, "Using lottie.js", "html", none, A::exportLottie, none, none},
        {im, "Image file", S::importing, "Select an image, or simply drag and drop a file on a 3D device", "png", none,
         A::importScreenshot, none, none},
        {im, "Video file", S::importing, "Select a movie, or simply drag and drop a file on a 3D device", "MP4", none,
         A::importVideo, none, none},
        {im, "Audio file", S::importing, "Or drop on timeline", "MP3", none, A::importAudio, none, none},
        {im, "Background", S::importing, "Or drop on background", "file", none, A::importBackground, none, none},
        {im, "Record iPhone or iPad", S::device, "Connect via USB", "mov", none, A::iosRecording, none, none},
        {im, "Mirror iPhone or iPad", S::device, "Connect via USB", "mov", none, A::iosMirroring, none, none},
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

std::string ToolbarDropdownItem::iconImageName() const { return "toolbar" + imageName.value_or(name); }

}  // namespace pivora
