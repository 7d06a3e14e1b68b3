// The built-in camera animation presets and the store that lists them.
//
// A preset is a pair of resources named after its `baseName`: a preview movie "<baseName>.mp4" and a
// keyed archive of camera keyframes "<baseName>.keyframes". Every view or command set that offers
// presets makes its own `AnimationPresetStore` and fills it once; ids are fresh per fill, so they
// identify list rows, never presets across stores.
#pragma once

#include "platform/foundation/Published.h"
#include "platform/foundation/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

// The folder under the application's resource folder that holds the preset files.
inline constexpr const char* kAnimationPresetsResourceFolder = "AnimationPresets";

struct AnimationPreset {
    Uuid id = Uuid::random();
    std::string baseName;
    std::string friendlyName;

    // The resource files in `resourceDirectory`; nullopt when the file is not there (a preset without
    // a movie gets no tile, one without keyframes cannot be applied).
    std::optional<std::filesystem::path> movieFileURL(const std::filesystem::path& resourceDirectory) const;
    std::optional<std::filesystem::path> keyframesFileURL(const std::filesystem::path& resourceDirectory) const;
};

class AnimationPresetStore : public ObservableObject {
public:
    Published<std::vector<AnimationPreset>> presets{this, {}};

    // Fills `presets` with the built-in list, one published change per preset; nothing when the list
    // is already filled.
    void loadPresets();
};

}  // namespace pivora
