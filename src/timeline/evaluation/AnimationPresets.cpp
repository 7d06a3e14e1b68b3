#include "timeline/evaluation/AnimationPresets.h"

#include <system_error>

namespace pivora {

namespace {

std::optional<std::filesystem::path> resource(const std::filesystem::path& directory, const std::string& name) {
    std::error_code ec;
    auto path = directory / name;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> AnimationPreset::movieFileURL(const std::filesystem::path& directory) const {
    return resource(directory, baseName + ".mp4");
}

std::optional<std::filesystem::path> AnimationPreset::keyframesFileURL(const std::filesystem::path& directory) const {
    return resource(directory, baseName + ".keyframes");
}

void AnimationPresetStore::loadPresets() {
    if (!presets.get().empty()) return;
    // There is no preset 07; the second entry's lower-case "animation" is how it is shown.
    static const std::pair<const char*, const char*> builtIn[] = {
        {"01-topturn", "Rotate upper screen"},   {"02-bottom-turn", "Preset animation"},
        {"03-flip-in", "Preset Animation"},      {"04-flip-up", "Preset Animation"},
        {"05-pan-across", "Preset Animation"},   {"06-hover", "Preset Animation"},
        {"08-slide-in", "Preset Animation"},     {"09-dangle", "Preset Animation"},
        {"10-hoist-down", "Preset Animation"},   {"11-edging", "Preset Animation"},
        {"12-slide-in", "Preset Animation"},
    };
    for (const auto& [baseName, friendlyName] : builtIn) {
        auto list = presets.get();
        list.push_back(AnimationPreset{Uuid::random(), baseName, friendlyName});
        presets.set(std::move(list));
    }
}

}  // namespace pivora
