#include "model/materials/LegacyEnvironment.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

namespace pivora {

void LegacyEnvironment::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeObject(ArchiveValue(name), "name");
    if (url) coder.encodeObject(ArchiveValue(*url), "url");
    if (image) coder.encodeObject(ArchiveValue(*image), "image");
}

void LegacyEnvironment::initWithCoder(KeyedUnarchiver& coder) {
    name = coder.decodeString("name").value_or("Environment");
    const auto storedUrl = coder.decodeObject("url");
    if (const auto* found = storedUrl.asUrl()) url = *found;
    const auto storedImage = coder.decodeObject("image");
    if (const auto* found = storedImage.asImage()) image = *found;
}

MaterialContents LegacyEnvironment::makeEnvironmentContents() const {
    MaterialContents contents;
    contents.contentType = MaterialContents::ContentType::environmentPreset;
    contents.contentTypeBeforeTransparency.reset();
    if (url) {
        std::string path = url->relative;
        // The path of a URL ends before its query or fragment.
        if (const auto end = path.find_first_of("?#"); end != std::string::npos) path.erase(end);
        while (!path.empty() && path.back() == '/') path.pop_back();
        const auto slash = path.find_last_of('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        logDebug("legenv: restored id " + last);
        contents.environmentPresetSettings.environmentPresetId = last;
    }
    return contents;
}

}  // namespace pivora
