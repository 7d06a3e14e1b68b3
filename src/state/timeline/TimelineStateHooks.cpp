#include "state/timeline/TimelineStateHooks.h"

#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "timeline/TimelineTiming.h"

namespace pivora {

void migratePropertyTimingsIfNeeded(PivoraState& state) {
    const auto keyframes = state.values().keyframes;
    if (keyframesNeedPropertyTimingMigration(timelineAnimations(keyframes), cameraAnimatableProperties(), keyframes)) {
        state.mutableValues().keyframes =
            rebuildCameraPropertyTimings(timelineAnimations(keyframes), cameraAnimatableProperties(), keyframes);
        state.keyframesDidChange();
    }
    for (const auto& [deviceID, units] : state.transformAnimationUnitsByDevice()) {
        if (!transformUnitsNeedPropertyTimingMigration(timelineAnimations(units), transformAnimatableProperties(), units))
            continue;
        state.setTransformAnimationUnits(
            rebuildTransformPropertyTimings(timelineAnimations(units), transformAnimatableProperties(), units), deviceID);
    }
}

void installTimelineStateHooks() {
    auto& hooks = StateHooks::shared();
    hooks.migratePropertyTimingsIfNeeded = [](PivoraState& state) { migratePropertyTimingsIfNeeded(state); };
    hooks.convertLegacyCameraKeyframes = [](const StateHooks::KeyframeList& keyframes) {
        return convertLegacyKeyframes(keyframes);
    };
}

}  // namespace pivora
