// Putting media onto device screens: the clip showing at the document's scene time gets the new
// media in its place, or, when no clip shows then, the media become new clips laid out evenly over
// the movie. Used by file drops and paste on the canvas and by the device menu's screen items.
//
// The edits themselves are the document state's own screen-clip operations, each one undo step
// ("Replace Screen Content", "Add Screen Content", "Add Screen Contents"). Props have no screen and
// are left alone. Main thread only.
#pragma once

#include "platform/foundation/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace pivora {

class PivoraState;
class StateDevice;
struct DeviceScreenContentType;

// The clip of the device's screen (the primary one without an id) whose span holds the scene time,
// the latest-starting when several do.
std::optional<Uuid> currentContentUnitID(const PivoraState& state, const std::string& deviceID,
                                         const std::optional<std::string>& screenID);

// Replaces the current clip's content, or adds the content as a new clip; false for a prop or a
// document whose movie has no length. `importLocation` says where the media came from ("pasteboard",
// "drag and drop", "screen_sidebar").
bool applyScreenContent(PivoraState& state, const StateDevice& device, const std::optional<std::string>& screenID,
                        const DeviceScreenContentType& content, const std::string& importLocation);

// Files onto a screen: one file with a clip showing replaces that clip's media; otherwise every file
// becomes a new clip, in order. Files are read first: a file that cannot become screen content throws
// pivora::Error with its sentence and nothing changes.
void applyMediaFilesToDevice(PivoraState& state, const std::vector<std::string>& files, const std::string& sourceTag,
                             const StateDevice& device);
void applyMediaFilesToDeviceScreen(PivoraState& state, const std::vector<std::string>& files,
                                   const std::string& sourceTag, const StateDevice& device,
                                   const std::string& screenID);

// Whether a device is a prop (it has no screen to fill).
bool isProp(const StateDevice& device);

}  // namespace pivora
