// The simulated desktop of a device's primary screen: the device's compositor (kept beside the
// device, created on first use, gone with the device), the desktop settings the document stores for
// the primary screen, and the update that recomposes the desktop whenever the screen's content,
// scroll, presentation, model or desktop settings change. Main thread only.
#pragma once

#include "model/screens/DesktopScreenSettings.h"

#include <memory>
#include <optional>

namespace pivora {

class Device;
class DesktopScreenCompositor;

// Null for a device no shared pointer holds (nothing to key the compositor's life to).
std::shared_ptr<DesktopScreenCompositor> desktopScreenCompositor(const Device& device);
// The settings stored under "primary" in the device's state; nothing when the state or entry is missing.
std::optional<DesktopScreenSettings> primaryDesktopScreenSettings(const Device& device);
// Composes (or takes down) the desktop on the device's screen material.
void updateDesktopScreen(Device& device);

}  // namespace pivora
