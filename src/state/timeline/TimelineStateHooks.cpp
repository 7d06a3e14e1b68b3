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
    // Every device's units are checked on their own and the rebuilt lists are stored in one step,
    // so the work per device stays the same however many devices a document holds.
    TransformUnitsByDevice rebuilt;
    for (const auto& [deviceID, units] : state.transformAnimationUnitsByDevice()) {
        if (!transformUnitsNeedPropertyTimingMigration(timelineAnimations(units), transformAnimatableProperties(), units))
            continue;
        rebuilt[deviceID] =
            rebuildTransformPropertyTimings(timelineAnimations(units), transformAnimatableProperties(), units);
    }
    if (!rebuilt.empty()) state.setTransformAnimationUnitsByDevice(rebuilt);
}

void installTimelineStateHooks() {
    auto& hooks = StateHooks::shared();
    hooks.migratePropertyTimingsIfNeeded = [](PivoraState& state) { migratePropertyTimingsIfNeeded(state); };
    hooks.convertLegacyCameraKeyframes = [](const StateHooks::KeyframeList& keyframes) {
        return convertLegacyKeyframes(keyframes);
    };
}

}  // namespace pivora
