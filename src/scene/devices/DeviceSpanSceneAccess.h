// Fills the span unit operations' scene access (`SpanSceneAccess`) from shown devices: artboard
// levitation, primary screen scroll, whether the screen shows a video, the hinge angle and the
// artboard levitation scale; also installs the maker of each document's screen colour suggestions.
// Called once at start-up, before the first document is read.
#pragma once

namespace pivora {

void installDeviceSpanSceneAccess();

}  // namespace pivora
