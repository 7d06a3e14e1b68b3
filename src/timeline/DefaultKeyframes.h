// The camera keyframes a new document starts with. They ship as one of the application's
// resources: a keyed archive whose top-level object is a list of keyframes, at
// `kDefaultKeyframesResourcePath` under the resource folder. The asset generator under assets/
// writes it at build time with `writeDefaultKeyframesFile`.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pivora {

class Keyframe;

inline constexpr const char* kDefaultKeyframesResourcePath =
    "SharedResources/art.scnassets/Master/Animation Masters/defaultKeyframes.keyframes";

// The keyframes of the file under resourceFolder; empty when the file is missing, cannot be read or
// unarchived, or holds anything but a list of keyframes. Never throws.
std::vector<std::shared_ptr<Keyframe>> loadDefaultCameraKeyframes(const std::string& resourceFolder);

// The keyframes of a keyframes file (a keyed archive whose top-level object is a list of keyframes,
// as the default keyframes and the animation presets are stored); empty like the above. Never throws.
std::vector<std::shared_ptr<Keyframe>> loadKeyframesFile(const std::string& path);
// Writes keyframes as a keyframes file at path, making its folders. Throws pivora::Error.
void writeKeyframesFile(const std::vector<std::shared_ptr<Keyframe>>& keyframes, const std::string& path);

// Writes keyframes as the resource file under resourceFolder, making its folders. Throws
// pivora::Error when the file cannot be written.
void writeDefaultKeyframesFile(const std::vector<std::shared_ptr<Keyframe>>& keyframes,
                               const std::string& resourceFolder);

}  // namespace pivora
