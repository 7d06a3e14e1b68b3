// Copies a device scene's reflection-probe intensity onto the light of its probe node. The scene
// keeps the value itself; this only pushes it onto the light, so it works over the plain intensity
// field of whatever light the scene graph hands in.
#pragma once

namespace pivora {

// Sets *probeLightIntensity to intensity unchanged (no clamping, no unit conversion) and writes the
// debug record "rp: intensity <value>". probeLightIntensity is null when the scene has no probe
// node or the node carries no light; then nothing changes and nothing is logged. Returns whether
// the light was changed.
bool applyReflectionProbeIntensity(double intensity, double* probeLightIntensity);

}  // namespace pivora
