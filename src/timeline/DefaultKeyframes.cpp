#include "timeline/DefaultKeyframes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/archive/ArchiveValue.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineArchiving.h"

namespace pivora {

namespace fs = std::filesystem;

std::vector<std::shared_ptr<Keyframe>> loadDefaultCameraKeyframes(const std::string& resourceFolder) {
    if (resourceFolder.empty()) return {};
    return loadKeyframesFile((fs::path(resourceFolder) / kDefaultKeyframesResourcePath).string());
}

std::vector<std::shared_ptr<Keyframe>> loadKeyframesFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        registerTimelineArchiveClasses();
        KeyedUnarchiver unarchiver(data);
        const ArchiveValue top = decodeTimelineValue(unarchiver, "root");
        const auto* items = top.asArray();
        if (!items) return {};
        auto keyframes = keyframesFromArchiveValue(top);
        // Anything in the list that is not a keyframe makes the whole file unusable.
        if (keyframes.size() != items->size()) return {};
        return keyframes;
    } catch (const std::exception&) {
        return {};
    }
}

void writeDefaultKeyframesFile(const std::vector<std::shared_ptr<Keyframe>>& keyframes,
                               const std::string& resourceFolder) {
    writeKeyframesFile(keyframes, (fs::path(resourceFolder) / kDefaultKeyframesResourcePath).string());
}

void writeKeyframesFile(const std::vector<std::shared_ptr<Keyframe>>& keyframes, const std::string& path) {
    registerTimelineArchiveClasses();
    const auto data = KeyedArchiver::archivedDataWithRootObject(archiveValue(keyframes));
    const fs::path file = path;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) throw Error("The default keyframes could not be written to " + file.string() + ".");
}

}  // namespace pivora
