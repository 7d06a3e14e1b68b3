// The document-state operations whose rules live with the timing model: the property-timing
// migration (run after reading, before writing, before timeline retiming and after composition
// plans) and the conversion of keyframes from documents written before versions were recorded.
// `installTimelineStateHooks()` plugs them into the state's hooks once at start-up.
#pragma once

namespace pivora {

class PivoraState;

// Rebuilds the property timings of the camera keyframes and of each device's transform units where
// they do not match the expected set; stores changed lists without undo and announces them.
void migratePropertyTimingsIfNeeded(PivoraState& state);

void installTimelineStateHooks();

}  // namespace pivora
