// The two small records of device scenes that travel inside keyed archives: `DeviceSceneMetadata`
// (a scene's name, thumbnail, minimum app version and release date, plus the first device's
// metadata as older versions described it) and the legacy `DeviceModelMetadata` (a model's name
// and screen size). Both are reference types (std::make_shared); reading them never fails, anything
// missing or of the wrong kind keeps its default.
#pragma once

#include "model/devices/DeviceMetadata.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/KeyedCodable.h"
#include "platform/foundation/Published.h"

#include <optional>
#include <string>

namespace pivora {

class DeviceSceneMetadata : public ObservableObject, public KeyedCodable {
public:
    DeviceSceneMetadata() = default;
    // For a custom scene made from a scene file: the running app's version as minimum version and
    // the first device described by the file's name. `appVersion` absent gives "100".
    static std::shared_ptr<DeviceSceneMetadata> fromSceneFile(const std::string& sceneFilePath,
                                                              const std::optional<std::string>& appVersion);

    Published<std::string> name{this, "Scene"};
    Published<std::optional<ArchivedImage>> thumbnail{this};
    Published<std::string> minPivoraVersion{this, "100"};
    Published<std::string> releaseDate{this, ""};
    // Read from legacy keys or a legacy file name; never written back.
    std::optional<DeviceMetadata> legacyFirstDeviceMetadata;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

class DeviceModelMetadata : public KeyedCodable {
public:
    std::string name = "Device";
    Size screenSize{0, 0};

    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

// The archive's text form of a size, "{w, h}", and its lenient reading (first two numbers; 0 × 0
// when there are none).
std::string archivedSizeString(const Size& size);
Size sizeFromArchivedString(const std::string& text);

// Registers the archived class names of this file once.
void registerDeviceSceneArchiveClasses();

}  // namespace pivora
