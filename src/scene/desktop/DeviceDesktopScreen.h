// The simulated desktop of a device's primary screen: the device's compositor (kept beside the
// device, created on first use, gone with the device), the desktop settings the document stores for
// the primary screen, and the update that recomposes the desktop whenever the screen's content,
// scroll, presentation, model or desktop settings change. Main thread only.
#pragma once

#include "model/screens/DesktopScreenSettings.h"

#include <memory>
#include <optional>
#include <string>

namespace pivora {

class Device;
class DeviceScreen;
class DesktopScreenCompositor;

// Null for a device or screen no shared pointer holds (nothing to key the compositor's life to).
std::shared_ptr<DesktopScreenCompositor> desktopScreenCompositor(const Device& device);
// The compositor of one of the device's additional screens.
std::shared_ptr<DesktopScreenCompositor> desktopScreenCompositor(const DeviceScreen& screen);
// The settings stored under a screen key ("primary" or an additional screen's id).
std::optional<DesktopScreenSettings> storedDesktopSettings(const Device& device, const std::string& key);
// The settings stored under "primary" in the device's state; nothing when the state or entry is missing.
std::optional<DesktopScreenSettings> primaryDesktopScreenSettings(const Device& device);
// Composes (or takes down) the desktop on the device's screen material.
void updateDesktopScreen(Device& device);
// Shows settings on a screen of a shown device without storing them (the desktop editors' live
// preview); absent settings end the preview. The main screen for an absent or unknown screen id.
void previewDesktopScreenSettings(Device& device, const std::optional<std::string>& screenID,
                                  const std::optional<DesktopScreenSettings>& settings);

}  // namespace pivora
