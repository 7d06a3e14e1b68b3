// DeviceMetadata: the coded description of one device model as a document knows it: its identity,
// the facts shown to the user (model name, maker, year, screen size), the colours and material
// finishes it offers, orientations, lid, pose profile and shadow presets, the extra displays of a
// multi-display model and the fold effect of a foldable display. A plain value; every device of a
// document carries one. A default-made value is the empty description (`makeDefault`): a fresh id,
// every optional field absent, screen scrolling supported, not universal.
//
// An absent list and an empty list are different values and each survives writing and reading.
#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Uuid.h"
#include "platform/archive/KeyedCodable.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
class KeyedUnarchiver;
template <class T>
struct CodingTag;

// A scene prop instead of a device model.
enum class ScenePropKind { floor, box };

enum class Orientation : std::int64_t { portrait = 0, landscape = 1 };
// "Portrait" or "Landscape".
std::string displayName(Orientation orientation);

// The orientations a device model's screen may take and the one it starts in. Nothing requires the
// default to be among the supported ones or the list to be non-empty; the readers cope.
struct OrientationConfig {
    std::vector<Orientation> supported{Orientation::portrait, Orientation::landscape};
    Orientation defaultOrientation = Orientation::portrait;

    // Shared instances used by the presets: a phone turns both ways, a laptop stays landscape.
    static const OrientationConfig& portraitAndLandscape();
    static const OrientationConfig& landscapeOnly();
    // The configuration that stands for metadata without one.
    static const OrientationConfig& defaultConfiguration() { return portraitAndLandscape(); }
    // "supported orientations: Portrait, Landscape"
    std::string description() const;

    friend bool operator==(const OrientationConfig&, const OrientationConfig&) = default;
};

// One part of a lidded model that turns with the lid: the node at `nodePath` below the authored
// device root turns about `axis` to multiplier × lid angle + offset (radians).
struct LidJointBinding {
    enum class Axis { x, y, z };
    std::vector<std::string> nodePath;
    Axis axis = Axis::x;
    double multiplier = 1;
    double offset = 0;
    friend bool operator==(const LidJointBinding&, const LidJointBinding&) = default;
};

struct RotatableLidSettings {
    std::optional<double> defaultRotation;
    std::optional<double> maxRotation;
    std::optional<double> minRotation;
    std::optional<std::vector<LidJointBinding>> joints;
    std::optional<std::string> controlName;
    friend bool operator==(const RotatableLidSettings&, const RotatableLidSettings&) = default;
};

struct DevicePoseProfile {
    enum class Family { phone, tablet, laptop, duo, monitor };
    enum class FoldStyle { clamshell };
    Family family = Family::phone;
    std::optional<FoldStyle> foldStyle;
    std::vector<double> rotationDegrees{0, 0, 0};
    std::optional<std::map<std::string, std::vector<double>>> poseRotationDegrees;
    std::optional<std::map<std::string, std::int64_t>> poseScreenQuarterTurns;
    std::optional<double> closedHingeRotation;
    std::optional<double> hingeDirection;
    friend bool operator==(const DevicePoseProfile&, const DevicePoseProfile&) = default;
};

// A coded value carried without being read here: its compact JSON text, written back unchanged.
// Custom shadow presets are carried this way; the document state reads them with its own types.
struct OpaqueJSON {
    std::string text;
    friend bool operator==(const OpaqueJSON&, const OpaqueJSON&) = default;
};

struct DeviceScreenMetadata {
    std::string id;
    std::string name;
    Size pixelSize;
    std::vector<std::string> nodePath;
    std::string materialName;
    std::optional<std::vector<std::string>> glassNodePath;
    friend bool operator==(const DeviceScreenMetadata&, const DeviceScreenMetadata&) = default;
};

struct FoldDisplayEffectSettings {
    using Vector = std::array<float, 3>;
    std::string outerScreenID;
    std::string innerScreenID;
    Vector planeOrigin{};
    Vector planeU{};
    Vector planeV{};
    // The outer plane: all three vectors or none.
    std::optional<Vector> outerPlaneOrigin;
    std::optional<Vector> outerPlaneU;
    std::optional<Vector> outerPlaneV;
    friend bool operator==(const FoldDisplayEffectSettings&, const FoldDisplayEffectSettings&) = default;
};

struct CaseColorMaterialPreset {
    std::string materialName;
    std::string defaultColorHex;
    std::map<std::string, std::string> colorsByCaseColorHex;
    std::optional<std::map<std::string, std::vector<std::uint8_t>>> texturesByCaseColorHex;
    friend bool operator==(const CaseColorMaterialPreset&, const CaseColorMaterialPreset&) = default;
};

struct FinishMaterialPreset {
    enum class Control { caseColor, bandColor };
    std::string materialName;
    Control control = Control::caseColor;
    std::map<std::string, std::vector<std::uint8_t>> diffuseByColorHex;
    std::map<std::string, std::vector<std::uint8_t>> roughnessByColorHex;
    std::map<std::string, std::vector<std::uint8_t>> metalnessByColorHex;
    friend bool operator==(const FinishMaterialPreset&, const FinishMaterialPreset&) = default;
};

struct DeviceMetadata {
    Uuid id = Uuid::random();
    std::optional<ScenePropKind> propKind;
    std::optional<std::string> model;
    std::optional<Size> screenSize;  // pixels
    std::optional<std::int64_t> year;
    std::optional<std::string> manufacturer;
    std::optional<std::vector<Color>> colorPresets;
    std::optional<std::map<std::string, std::string>> colorPresetNames;
    std::optional<std::string> nativeCaseColorHex;  // "#RRGGBB"
    std::optional<std::vector<CaseColorMaterialPreset>> caseColorMaterialPresets;
    std::optional<std::vector<Color>> bandColorPresets;
    std::optional<std::vector<FinishMaterialPreset>> finishMaterialPresets;
    std::optional<OrientationConfig> orientationConfig;
    std::optional<RotatableLidSettings> lidConfig;
    std::optional<DevicePoseProfile> poseProfile;
    std::optional<std::vector<OpaqueJSON>> customShadowPresets;
    std::optional<bool> screenAnchorIsCenter;  // absent counts as true
    bool supportsScreenScroll = true;
    bool isUniversal = false;
    std::optional<std::vector<DeviceScreenMetadata>> screens;
    std::optional<FoldDisplayEffectSettings> foldDisplayEffect;

    // The empty description: a fresh id and every default.
    static DeviceMetadata makeDefault() { return DeviceMetadata{}; }
    bool anchorsContentAtScreenCenter() const { return screenAnchorIsCenter.value_or(true); }

    // Ready-made descriptions of well-known models, offered by the metadata editor.
    enum class Preset {
        iPhoneX, iPhone12Pro, macbookAir2018, macbook16, s9, universal, frameTV, iphone8, ipadPro11,
        appleWatch4, cleanPhone, iPhone11Pro, xdr2019, pixel4a
    };
    static const std::vector<Preset>& allPresets();
    // A new value (with a new id) on every call.
    static DeviceMetadata presetMetadata(Preset preset);
    // The preset's model name, its identity in lists.
    static std::string presetID(Preset preset);

    // The first device of an older scene described by a scene file's name: manufacturer, model,
    // year and screen size separated by "_". `sceneName` receives the model when the name has one.
    static DeviceMetadata fromSceneFileName(const std::string& fileURLOrPath, std::string* sceneName);
    // The first device of an older scene described by the legacy keys of its archived metadata
    // record; nullopt when the record holds none of them.
    static std::optional<DeviceMetadata> fromLegacyArchiveKeys(KeyedUnarchiver& coder);
};

// The size parser shared with pasted screen sizes: "1170x2532" (any letter case of the x), else the
// "{w, h}" text form; both dimensions must be greater than 0.
std::optional<Size> parseScreenSize(const std::string& text);

// Whether every listed model allows its screen to turn: no configuration, or more than one supported
// entry. An empty list allows it.
bool devicesAllowAutorotation(const std::vector<const DeviceMetadata*>& devices);

// The keyed-archive form of an orientation configuration that older scene files carry.
class OrientationConfigArchive : public KeyedCodable {
public:
    OrientationConfig config;
    OrientationConfigArchive() { config.supported = {Orientation::portrait}; }
    explicit OrientationConfigArchive(OrientationConfig c) : config(std::move(c)) {}
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
    // Registers the archived class name once.
    static void registerArchiveClass();
};

// Coded forms: keys are the field names; see DeviceMetadata.cpp for required keys and the fold
// effect's vector rule ("A display plane vector requires three finite numbers.").
void encodeValue(Encoder& encoder, const DeviceMetadata& value);
DeviceMetadata decodeValue(const Decoder& decoder, CodingTag<DeviceMetadata>);
void encodeValue(Encoder& encoder, const DeviceScreenMetadata& value);
DeviceScreenMetadata decodeValue(const Decoder& decoder, CodingTag<DeviceScreenMetadata>);
void encodeValue(Encoder& encoder, const FoldDisplayEffectSettings& value);
FoldDisplayEffectSettings decodeValue(const Decoder& decoder, CodingTag<FoldDisplayEffectSettings>);
void encodeValue(Encoder& encoder, const CaseColorMaterialPreset& value);
CaseColorMaterialPreset decodeValue(const Decoder& decoder, CodingTag<CaseColorMaterialPreset>);
void encodeValue(Encoder& encoder, const FinishMaterialPreset& value);
FinishMaterialPreset decodeValue(const Decoder& decoder, CodingTag<FinishMaterialPreset>);
void encodeValue(Encoder& encoder, const OrientationConfig& value);
OrientationConfig decodeValue(const Decoder& decoder, CodingTag<OrientationConfig>);
void encodeValue(Encoder& encoder, const RotatableLidSettings& value);
RotatableLidSettings decodeValue(const Decoder& decoder, CodingTag<RotatableLidSettings>);
void encodeValue(Encoder& encoder, const DevicePoseProfile& value);
DevicePoseProfile decodeValue(const Decoder& decoder, CodingTag<DevicePoseProfile>);

}  // namespace pivora
