// The simulated desktop of a computer or monitor screen that follows the media put on it: media of
// other proportions than the screen's sit in a window on a desktop, media of the screen's own
// proportions fill the screen with the desktop off. Applied to every write that imports clips onto
// a screen, before the clips are stored.
#pragma once

#include "model/screens/DeviceScreenContentType.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

struct DeviceState;

enum class DesktopAspectComparison { same, different, invalid };

// Source (sw × sh) against target (tw × th) proportions; invalid for unusable sides.
DesktopAspectComparison compareDesktopAspect(double sw, double sh, double tw, double th);
// The pixel size of a clip's medium: a video's upright frame (read from its file), an image's logical
// size when usable, else its picture's; nothing for a placeholder or an unreadable video.
std::optional<Size> desktopContentSourceSize(const DeviceScreenContentType& content);
// The imported-media rule: `added` are the clips this write imports; the state's desktop entry and
// the clips are changed in place.
void adoptImportedMediaOnDesktop(const std::set<Uuid>& added, DeviceState& state, const std::optional<std::string>& screenID,
                                 std::vector<DeviceScreenContentUnit>& clips);

}  // namespace pivora
