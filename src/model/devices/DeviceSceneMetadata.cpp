#include "model/devices/DeviceSceneMetadata.h"

#include "model/devices/SizeText.h"

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <charconv>
#include <cstdio>
#include <mutex>

namespace pivora {

std::string archivedSizeString(const Size& size) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{%.17g, %.17g}", size.width, size.height);
    return buffer;
}

Size sizeFromArchivedString(const std::string& text) { return sizeFromString(text); }

void registerDeviceSceneArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveClassRegistry::shared().registerClass<DeviceSceneMetadata>("Pivora.DeviceSceneMetadata",
                                                                          {"DeviceSceneMetadata"});
        ArchiveClassRegistry::shared().registerClass<DeviceModelMetadata>("Pivora.DeviceModelMetadata",
                                                                          {"DeviceModelMetadata"});
        OrientationConfigArchive::registerArchiveClass();
    });
}

std::shared_ptr<DeviceSceneMetadata> DeviceSceneMetadata::fromSceneFile(const std::string& sceneFilePath,
                                                                        const std::optional<std::string>& appVersion) {
    auto record = std::make_shared<DeviceSceneMetadata>();
    record->minPivoraVersion = appVersion.value_or("100");
    std::string sceneName = record->name.get();
    record->legacyFirstDeviceMetadata = DeviceMetadata::fromSceneFileName(sceneFilePath, &sceneName);
    if (sceneName != record->name.get()) record->name = sceneName;
    return record;
}

void DeviceSceneMetadata::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeObject(ArchiveValue(name.get()), "mmd.name");
    coder.encodeObject(thumbnail.get() ? ArchiveValue(*thumbnail.get()) : ArchiveValue(), "mmd.thumbnailImage");
    coder.encodeObject(ArchiveValue(minPivoraVersion.get()), "mmd.minpivoraversion");
    coder.encodeObject(ArchiveValue(releaseDate.get()), "mmd.releaseDate");
}

void DeviceSceneMetadata::initWithCoder(KeyedUnarchiver& coder) {
    if (auto text = coder.decodeString("mmd.name")) name = *text;
    legacyFirstDeviceMetadata = DeviceMetadata::fromLegacyArchiveKeys(coder);
    const ArchiveValue image = coder.decodeObject("mmd.thumbnailImage");
    if (const auto* archived = image.asImage()) thumbnail = *archived;
    else thumbnail = std::nullopt;
    if (auto text = coder.decodeString("mmd.minpivoraversion")) minPivoraVersion = *text;
    if (auto text = coder.decodeString("mmd.releaseDate")) releaseDate = *text;
    else if (auto legacy = coder.decodeString("mmd.minpivorareleasedate")) releaseDate = *legacy;
}

void DeviceModelMetadata::encodeWithCoder(KeyedArchiveEncoder& coder) {
    coder.encodeObject(ArchiveValue(name), "dmd.name");
    coder.encodeObject(ArchiveValue(archivedSizeString(screenSize)), "dmd.screenSize");
}

void DeviceModelMetadata::initWithCoder(KeyedUnarchiver& coder) {
    if (auto text = coder.decodeString("dmd.name")) name = *text;
    const auto text = coder.decodeString("dmd.screenSize");
    screenSize = text ? sizeFromArchivedString(*text) : Size{0, 0};
}

}  // namespace pivora
