#include "scene/lighting/SceneFadePresets.h"

#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"

namespace pivora {

namespace {

struct PresetValues {
    double start, length, width, height, softness, blur;
};

// Indexed by aLittle, justEnough, aLot.
constexpr PresetValues kPresets[] = {
    {0.25, 0.95, 2.3, 2.0, 0.45, 0.002},
    {0.05, 0.8, 1.5, 1.24, 0.65, 0.006},
    {-0.1, 0.55, 1.25, 1.15, 0.8, 0.012},
};

}  // namespace

std::string rawValue(SceneFadePreset preset) {
    switch (preset) {
    case SceneFadePreset::aLittle: return "aLittle";
    case SceneFadePreset::justEnough: return "justEnough";
    case SceneFadePreset::aLot: return "aLot";
    case SceneFadePreset::custom: return "custom";
    }
    return "custom";
}

std::optional<SceneFadePreset> sceneFadePresetFromRawValue(const std::string& raw) {
    for (auto preset : allSceneFadePresets)
        if (rawValue(preset) == raw) return preset;
    return std::nullopt;
}

std::string title(SceneFadePreset preset) {
    switch (preset) {
    case SceneFadePreset::aLittle: return "A little";
    case SceneFadePreset::justEnough: return "Just enough";
    case SceneFadePreset::aLot: return "A lot";
    case SceneFadePreset::custom: return "Custom";
    }
    return "Custom";
}

std::optional<SceneFadeSettings> sceneFadeSettings(SceneFadePreset preset) {
    if (preset == SceneFadePreset::custom) return std::nullopt;
    const auto& v = kPresets[int(preset)];
    SceneFadeSettings s;
    s.isEnabled = true;
    s.focusX = 0.45;
    s.focusY = 0.35;
    s.direction = 65;
    s.start = v.start;
    s.length = v.length;
    s.width = v.width;
    s.height = v.height;
    s.softness = v.softness;
    s.blur = v.blur;
    return s;
}

SceneFadePreset matchingPreset(const SceneFadeSettings& settings) {
    for (auto preset : {SceneFadePreset::aLittle, SceneFadePreset::justEnough, SceneFadePreset::aLot}) {
        auto values = *sceneFadeSettings(preset);
        values.isEnabled = settings.isEnabled;
        if (values == settings) return preset;
    }
    return SceneFadePreset::custom;
}

SceneFadeSettings effectiveSceneFade(const PivoraState& state) {
    const auto& preview = state.values().sceneFadePreview;
    if (preview && preview->settings.get()) return *preview->settings.get();
    return state.values().sceneFade;
}

void setEffectiveSceneFade(PivoraState& state, const SceneFadeSettings& fade) {
    const auto& preview = state.values().sceneFadePreview;
    if (preview && preview->settings.get()) {
        preview->settings.set(fade);
        return;
    }
    state.setSceneFade(fade);
}

void setSceneFadePreviewing(PivoraState& state, bool active) {
    const auto& preview = state.values().sceneFadePreview;
    if (!preview) return;
    if (active) {
        if (!preview->settings.get()) preview->settings.set(state.values().sceneFade);
        return;
    }
    if (!preview->settings.get()) return;
    // Committed before the preview ends, so the effective value never flickers.
    state.setSceneFade(*preview->settings.get());
    preview->settings.set(std::nullopt);
}

}  // namespace pivora
