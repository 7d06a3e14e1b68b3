// The named scene fades and the preview cycle of the fade editor. The fade value itself
// (SceneFadeSettings) is held by the document state; a preview lets the editor show uncommitted
// values on the canvas without touching the document or its undo history, and ending it commits
// the last value as one "Change Fade" step.
#pragma once

#include "model/scene/SceneFadeSettings.h"

#include <array>
#include <optional>
#include <string>

namespace pivora {

class PivoraState;

enum class SceneFadePreset { aLittle, justEnough, aLot, custom };

inline constexpr std::array<SceneFadePreset, 4> allSceneFadePresets{SceneFadePreset::aLittle, SceneFadePreset::justEnough,
                                                                    SceneFadePreset::aLot, SceneFadePreset::custom};
std::string rawValue(SceneFadePreset preset);
// Exactly the four raw values; anything else has no preset.
std::optional<SceneFadePreset> sceneFadePresetFromRawValue(const std::string& raw);
// "A little", "Just enough", "A lot", "Custom".
std::string title(SceneFadePreset preset);

// The preset's values, switched on; none for custom.
std::optional<SceneFadeSettings> sceneFadeSettings(SceneFadePreset preset);
// The first named preset whose nine numbers equal the settings' exactly (isEnabled is not
// compared), else custom.
SceneFadePreset matchingPreset(const SceneFadeSettings& settings);

// The fade the canvas shows: the preview while one is active, else the committed fade.
SceneFadeSettings effectiveSceneFade(const PivoraState& state);
// While previewing, replaces the preview only; else commits like PivoraState::setSceneFade.
void setEffectiveSceneFade(PivoraState& state, const SceneFadeSettings& fade);
// true starts a preview from the committed fade (nothing when one is active); false commits the
// preview as one undo step (none when nothing changed) and then ends it.
void setSceneFadePreviewing(PivoraState& state, bool active);

}  // namespace pivora
