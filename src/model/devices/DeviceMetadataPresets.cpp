// The built-in metadata catalogue, orientation configurations and their archive form, and the two
// older ways a scene described its first device (archive keys and the scene file's name).
#include "model/devices/DeviceMetadata.h"
#include "model/catalogue/DeviceCaseColorPresets.h"

#include "model/devices/SizeText.h"

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <mutex>

namespace pivora {

std::string displayName(Orientation orientation) {
    return orientation == Orientation::portrait ? "Portrait" : "Landscape";
}

const OrientationConfig& OrientationConfig::portraitAndLandscape() {
    static const OrientationConfig config{{Orientation::portrait, Orientation::landscape}, Orientation::portrait};
    return config;
}

const OrientationConfig& OrientationConfig::landscapeOnly() {
    static const OrientationConfig config{{Orientation::landscape}, Orientation::landscape};
    return config;
}

std::string OrientationConfig::description() const {
    std::string text = "supported orientations: ";
    for (size_t i = 0; i < supported.size(); ++i) {
        if (i) text += ", ";
        text += displayName(supported[i]);
    }
    return text;
}

bool devicesAllowAutorotation(const std::vector<const DeviceMetadata*>& devices) {
    return std::all_of(devices.begin(), devices.end(), [](const DeviceMetadata* metadata) {
        return !metadata || !metadata->orientationConfig || metadata->orientationConfig->supported.size() > 1;
    });
}

// MARK: - Archive form of the orientation configuration

void OrientationConfigArchive::encodeWithCoder(KeyedArchiveEncoder& coder) {
    std::vector<ArchiveValue> raw;
    std::vector<int64_t> logged;
    for (auto o : config.supported) {
        raw.push_back(ArchiveValue::integer(static_cast<int64_t>(o)));
        logged.push_back(static_cast<int64_t>(o));
    }
    logDebug("orienc: orico: saving", logged);
    coder.encodeObject(ArchiveValue::array(std::move(raw)), "raw-int-supported");
    coder.encodeInteger(static_cast<int64_t>(config.defaultOrientation), "defaultOrientation");
}

void OrientationConfigArchive::initWithCoder(KeyedUnarchiver& coder) {
    config.supported = {Orientation::portrait};
    const ArchiveValue raw = coder.decodeObject("raw-int-supported");
    const auto* items = raw.asArray();
    bool allIntegers = items != nullptr;
    std::vector<int64_t> values;
    if (items)
        for (const auto& item : *items) {
            if (item.kind() != ArchiveValue::Kind::Integer) {
                allIntegers = false;
                break;
            }
            values.push_back(*item.asInteger());
        }
    if (allIntegers) {
        std::vector<Orientation> supported;
        for (auto v : values) {
            if (v == 0) supported.push_back(Orientation::portrait);
            else if (v == 1) supported.push_back(Orientation::landscape);
        }
        config.supported = supported;
        std::vector<std::string> names;
        for (auto o : supported) names.push_back(displayName(o));
        logDebug("orienc: orico: decode:", values, "supported is now", names);
    } else {
        logDebug("orienc: orico: no ori to decode");
    }
    config.defaultOrientation =
        coder.decodeInteger("defaultOrientation") == 1 ? Orientation::landscape : Orientation::portrait;
}

void OrientationConfigArchive::registerArchiveClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveClassRegistry::shared().registerClass<OrientationConfigArchive>("Pivora.OrientationConfig",
                                                                               {"OrientationConfig"});
    });
}

// MARK: - Presets

namespace {

RotatableLidSettings lid(double defaultRotation, double maxRotation, double minRotation) {
    RotatableLidSettings settings;
    settings.defaultRotation = defaultRotation;
    settings.maxRotation = maxRotation;
    settings.minRotation = minRotation;
    return settings;
}

struct PresetRow {
    const char* model;
    Size screenSize;
    std::optional<int64_t> year;
    const char* manufacturer;
    const std::vector<Color>& (*colors)();
    bool landscape;
    std::optional<RotatableLidSettings> lid;
    std::optional<bool> anchorIsCenter;
    bool supportsScroll;
    bool universal;
};

PresetRow presetRow(DeviceMetadata::Preset preset) {
    using P = DeviceMetadata::Preset;
    switch (preset) {
    case P::iPhoneX: return {"iPhone XS", {1125, 2436}, 2018, "Apple", nullptr, false, {}, {}, true, false};
    case P::iPhone12Pro:
        return {"iPhone 12 Pro", {1170, 2532}, 2020, "Apple", iPhone12ProColors, false, {}, {}, true, false};
    case P::macbookAir2018:
        return {"Macbook Air 2018", {3584, 2240}, {}, "Apple", macbookAir2018Colors, true,
                lid(94.1544418334961, 95.82584381103516, 93.36689758300781), false, true, false};
    case P::macbook16:
        return {"Macbook 16", {3584, 2240}, 2021, "Apple", macbook16Colors, true,
                lid(-89.51909637451172, -87.964096, -90.3), true, true, false};
    case P::s9: return {"Samsung S9", {1440, 2960}, 2018, "Samsung", nullptr, false, {}, false, false, false};
    case P::universal: return {"Universal", {0, 0}, 2018, "Pivora", nullptr, false, {}, true, false, true};
    case P::frameTV: return {"Samsung Frame", {3840, 2160}, 2020, "Samsung", nullptr, true, {}, false, true, false};
    case P::iphone8: return {"iPhone 8", {750, 1334}, 2017, "Apple", nullptr, false, {}, true, true, false};
    case P::ipadPro11:
        return {"iPad 11 Pro", {1668, 2388}, 2020, "Apple", iPhone11ProColors, false, {}, true, true, false};
    case P::appleWatch4: return {"Apple Watch 4", {324, 390}, 2018, "Apple", nullptr, true, {}, false, true, false};
    case P::cleanPhone: return {"Generic Phone", {1125, 2436}, 2020, "Pivora", nullptr, false, {}, true, true, false};
    case P::iPhone11Pro:
        return {"iPhone 11 Pro", {1125, 2436}, 2019, "Apple", iPhone11ProColors, false, {}, false, true, true};
    case P::xdr2019: return {"XDR Display", {2560, 1440}, 2019, "Apple", nullptr, true, {}, true, true, false};
    case P::pixel4a: return {"Pixel 4A", {1080, 2340}, 2020, "Google", pixel4aColors, false, {}, true, true, false};
    }
    return {"", {0, 0}, {}, "", nullptr, false, {}, {}, true, false};
}

}  // namespace

const std::vector<DeviceMetadata::Preset>& DeviceMetadata::allPresets() {
    using P = Preset;
    static const std::vector<Preset> all{P::iPhoneX,   P::iPhone12Pro, P::macbookAir2018, P::macbook16,  P::s9,
                                         P::universal, P::frameTV,     P::iphone8,        P::ipadPro11,  P::appleWatch4,
                                         P::cleanPhone, P::iPhone11Pro, P::xdr2019,       P::pixel4a};
    return all;
}

DeviceMetadata DeviceMetadata::presetMetadata(Preset preset) {
    const PresetRow row = presetRow(preset);
    DeviceMetadata m = makeDefault();
    m.model = row.model;
    m.screenSize = row.screenSize;
    m.year = row.year;
    m.manufacturer = row.manufacturer;
    if (row.colors) m.colorPresets = row.colors();
    m.orientationConfig = row.landscape ? OrientationConfig::landscapeOnly() : OrientationConfig::portraitAndLandscape();
    m.lidConfig = row.lid;
    m.screenAnchorIsCenter = row.anchorIsCenter;
    m.supportsScreenScroll = row.supportsScroll;
    m.isUniversal = row.universal;
    return m;
}

std::string DeviceMetadata::presetID(Preset preset) {
    const auto metadata = presetMetadata(preset);
    return metadata.model ? *metadata.model : Uuid::random().uuidString();
}

// MARK: - Legacy sources

namespace {

std::optional<int64_t> parseYear(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    std::string signedText = (negative ? "-" : "") + std::string(digits);
    int64_t value = 0;
    auto [next, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (ec != std::errc() || next != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Size> parseScreenSize(const std::string& text) { return parseSizeText(text); }

DeviceMetadata DeviceMetadata::fromSceneFileName(const std::string& fileURLOrPath, std::string* sceneName) {
    std::string name = fileURLOrPath;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const auto sep = name.find('_', start);
        parts.push_back(name.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    DeviceMetadata m = makeDefault();
    if (parts.size() > 0) m.manufacturer = parts[0];
    if (parts.size() > 1) {
        m.model = parts[1];
        if (sceneName) *sceneName = parts[1];
    }
    if (parts.size() > 2) m.year = parseYear(parts[2]).value_or(1924);
    if (parts.size() > 3) m.screenSize = parseScreenSize(parts[3]);
    return m;
}

std::optional<DeviceMetadata> DeviceMetadata::fromLegacyArchiveKeys(KeyedUnarchiver& coder) {
    static const char* const keys[] = {"mmd.screensize", "mmd.manufacturer", "mmd.model",
                                       "mmd.year",       "mmd.oriconfi",     "mmd.colopresets"};
    bool found = false;
    for (const char* key : keys) {
        const bool present = coder.containsValueForKey(key);
        logDebugSeparated("", "metadata: looknig for legacy meta in ", key, ": ", present);
        if (present) {
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;
    logDebug("metadata: devscn found legacy key, breaking");
    logDebug("metadata: dvscn: decoding legacy");

    OrientationConfigArchive::registerArchiveClass();
    DeviceMetadata m = makeDefault();
    const auto sizeText = coder.decodeString("mmd.screensize");
    m.screenSize = sizeText ? sizeFromString(*sizeText) : Size{0, 0};
    m.manufacturer = coder.decodeString("mmd.manufacturer");
    m.model = coder.decodeString("mmd.model");
    m.year = coder.decodeInteger("mmd.year");
    if (auto config = coder.decodeObjectOfClass<OrientationConfigArchive>("mmd.oriconfi"))
        m.orientationConfig = config->config;
    const ArchiveValue colors = coder.decodeObject("mmd.colopresets");
    if (const auto* items = colors.asArray()) {
        std::vector<Color> list;
        bool allColors = true;
        for (const auto& item : *items) {
            if (const Color* c = item.asColor()) list.push_back(*c);
            else allColors = false;
        }
        if (allColors) m.colorPresets = list;
    }
    return m;
}

}  // namespace pivora
