#include "model/devices/DeviceMetadata.h"

#include "platform/foundation/Codable.h"
#include "util/ColorValues.h"

#include <cmath>

namespace pivora {

namespace {

const std::pair<ScenePropKind, const char*> kPropKinds[] = {{ScenePropKind::floor, "floor"}, {ScenePropKind::box, "box"}};
const std::pair<FinishMaterialPreset::Control, const char*> kControls[] = {
    {FinishMaterialPreset::Control::caseColor, "caseColor"}, {FinishMaterialPreset::Control::bandColor, "bandColor"}};
const std::pair<DevicePoseProfile::Family, const char*> kFamilies[] = {
    {DevicePoseProfile::Family::phone, "phone"},   {DevicePoseProfile::Family::tablet, "tablet"},
    {DevicePoseProfile::Family::laptop, "laptop"}, {DevicePoseProfile::Family::duo, "duo"},
    {DevicePoseProfile::Family::monitor, "monitor"}};
const std::pair<LidJointBinding::Axis, const char*> kAxes[] = {
    {LidJointBinding::Axis::x, "x"}, {LidJointBinding::Axis::y, "y"}, {LidJointBinding::Axis::z, "z"}};
const std::pair<DevicePoseProfile::FoldStyle, const char*> kFoldStyles[] = {{DevicePoseProfile::FoldStyle::clamshell, "clamshell"}};

// Adapters that give the nested plain values of this file their coded forms.
struct SizeCoding {
    Size value;
};
void encodeValue(Encoder& e, const SizeCoding& s) {
    auto a = e.unkeyed();
    a.encode(s.value.width);
    a.encode(s.value.height);
}
SizeCoding decodeValue(const Decoder& d, CodingTag<SizeCoding>) {
    auto a = d.unkeyed();
    SizeCoding s;
    s.value.width = a.decode<double>();
    s.value.height = a.decode<double>();
    return s;
}

struct OpaqueCoding {
    OpaqueJSON value;
};
void encodeValue(Encoder& e, const OpaqueCoding& o) {
    e.json() = o.value.text.empty() ? nlohmann::json() : nlohmann::json::parse(o.value.text, nullptr, false);
}
OpaqueCoding decodeValue(const Decoder& d, CodingTag<OpaqueCoding>) { return {{d.json().dump()}}; }

FoldDisplayEffectSettings::Vector decodePlaneVector(const KeyedDecoder& c, const std::string& key) {
    auto values = c.decode<std::vector<double>>(key);
    if (values.size() != 3 || !std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2]))
        throw c.dataCorruptedError(key, "A display plane vector requires three finite numbers.");
    return {static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2])};
}
void encodePlaneVector(KeyedEncoder& c, const std::string& key, const FoldDisplayEffectSettings::Vector& v) {
    c.encode(key, std::vector<double>{v[0], v[1], v[2]});
}

}  // namespace

void encodeValue(Encoder& encoder, const OrientationConfig& v) {
    auto c = encoder.keyed();
    std::vector<std::int64_t> supported;
    for (auto o : v.supported) supported.push_back(static_cast<std::int64_t>(o));
    c.encode("supported", supported);
    c.encode("defaultOrientation", static_cast<std::int64_t>(v.defaultOrientation));
}
OrientationConfig decodeValue(const Decoder& decoder, CodingTag<OrientationConfig>) {
    auto c = decoder.keyed();
    auto orientation = [&](std::int64_t raw, const std::string& key) {
        if (raw != 0 && raw != 1)
            throw c.dataCorruptedError(key, "Cannot initialize Orientation from invalid Int value " + std::to_string(raw));
        return static_cast<Orientation>(raw);
    };
    OrientationConfig v;
    v.supported.clear();
    for (auto raw : c.decode<std::vector<std::int64_t>>("supported")) v.supported.push_back(orientation(raw, "supported"));
    v.defaultOrientation = orientation(c.decode<std::int64_t>("defaultOrientation"), "defaultOrientation");
    return v;
}

namespace {
struct JointCoding {
    LidJointBinding value;
};
void encodeValue(Encoder& e, const JointCoding& j) {
    auto c = e.keyed();
    c.encode("nodePath", j.value.nodePath);
    {
        Encoder axis = c.valueEncoder("axis");
        encodeRawValue(axis, j.value.axis, kAxes);
    }
    c.encode("multiplier", j.value.multiplier);
    c.encode("offset", j.value.offset);
}
JointCoding decodeValue(const Decoder& d, CodingTag<JointCoding>) {
    auto c = d.keyed();
    JointCoding j;
    j.value.nodePath = c.decode<std::vector<std::string>>("nodePath");
    j.value.axis = decodeRawValue(c.valueDecoder("axis"), kAxes, "Axis");
    j.value.multiplier = c.decode<double>("multiplier");
    j.value.offset = c.decode<double>("offset");
    return j;
}
}  // namespace

void encodeValue(Encoder& encoder, const RotatableLidSettings& v) {
    auto c = encoder.keyed();
    c.encodeIfPresent("defaultRotation", v.defaultRotation);
    c.encodeIfPresent("maxRotation", v.maxRotation);
    c.encodeIfPresent("minRotation", v.minRotation);
    if (v.joints) {
        std::vector<JointCoding> joints;
        for (const auto& j : *v.joints) joints.push_back({j});
        c.encode("joints", joints);
    }
    c.encodeIfPresent("controlName", v.controlName);
}
RotatableLidSettings decodeValue(const Decoder& decoder, CodingTag<RotatableLidSettings>) {
    auto c = decoder.keyed();
    RotatableLidSettings v;
    v.defaultRotation = c.decodeIfPresent<double>("defaultRotation");
    v.maxRotation = c.decodeIfPresent<double>("maxRotation");
    v.minRotation = c.decodeIfPresent<double>("minRotation");
    if (auto joints = c.decodeIfPresent<std::vector<JointCoding>>("joints")) {
        v.joints.emplace();
        for (const auto& j : *joints) v.joints->push_back(j.value);
    }
    v.controlName = c.decodeIfPresent<std::string>("controlName");
    return v;
}

void encodeValue(Encoder& encoder, const DevicePoseProfile& v) {
    auto c = encoder.keyed();
    {
        Encoder e = c.valueEncoder("family");
        encodeRawValue(e, v.family, kFamilies);
    }
    if (v.foldStyle) {
        Encoder e = c.valueEncoder("foldStyle");
        encodeRawValue(e, *v.foldStyle, kFoldStyles);
    }
    c.encode("rotationDegrees", v.rotationDegrees);
    c.encodeIfPresent("poseRotationDegrees", v.poseRotationDegrees);
    c.encodeIfPresent("poseScreenQuarterTurns", v.poseScreenQuarterTurns);
    c.encodeIfPresent("closedHingeRotation", v.closedHingeRotation);
    c.encodeIfPresent("hingeDirection", v.hingeDirection);
}
DevicePoseProfile decodeValue(const Decoder& decoder, CodingTag<DevicePoseProfile>) {
    auto c = decoder.keyed();
    DevicePoseProfile v;
    v.family = decodeRawValue(c.valueDecoder("family"), kFamilies, "Family");
    if (c.decodeIfPresent<nlohmann::json>("foldStyle"))
        v.foldStyle = decodeRawValue(c.valueDecoder("foldStyle"), kFoldStyles, "FoldStyle");
    v.rotationDegrees = c.decode<std::vector<double>>("rotationDegrees");
    v.poseRotationDegrees = c.decodeIfPresent<std::map<std::string, std::vector<double>>>("poseRotationDegrees");
    v.poseScreenQuarterTurns = c.decodeIfPresent<std::map<std::string, std::int64_t>>("poseScreenQuarterTurns");
    v.closedHingeRotation = c.decodeIfPresent<double>("closedHingeRotation");
    v.hingeDirection = c.decodeIfPresent<double>("hingeDirection");
    return v;
}

void encodeValue(Encoder& encoder, const DeviceScreenMetadata& v) {
    auto c = encoder.keyed();
    c.encode("id", v.id);
    c.encode("name", v.name);
    c.encode("pixelSize", SizeCoding{v.pixelSize});
    c.encode("nodePath", v.nodePath);
    c.encode("materialName", v.materialName);
    c.encodeIfPresent("glassNodePath", v.glassNodePath);
}
DeviceScreenMetadata decodeValue(const Decoder& decoder, CodingTag<DeviceScreenMetadata>) {
    auto c = decoder.keyed();
    DeviceScreenMetadata v;
    v.id = c.decode<std::string>("id");
    v.name = c.decode<std::string>("name");
    v.pixelSize = c.decode<SizeCoding>("pixelSize").value;
    v.nodePath = c.decode<std::vector<std::string>>("nodePath");
    v.materialName = c.decode<std::string>("materialName");
    v.glassNodePath = c.decodeIfPresent<std::vector<std::string>>("glassNodePath");
    return v;
}

void encodeValue(Encoder& encoder, const FoldDisplayEffectSettings& v) {
    auto c = encoder.keyed();
    c.encode("outerScreenID", v.outerScreenID);
    c.encode("innerScreenID", v.innerScreenID);
    encodePlaneVector(c, "planeOrigin", v.planeOrigin);
    encodePlaneVector(c, "planeU", v.planeU);
    encodePlaneVector(c, "planeV", v.planeV);
    if (v.outerPlaneOrigin) encodePlaneVector(c, "outerPlaneOrigin", *v.outerPlaneOrigin);
    if (v.outerPlaneU) encodePlaneVector(c, "outerPlaneU", *v.outerPlaneU);
    if (v.outerPlaneV) encodePlaneVector(c, "outerPlaneV", *v.outerPlaneV);
}
FoldDisplayEffectSettings decodeValue(const Decoder& decoder, CodingTag<FoldDisplayEffectSettings>) {
    auto c = decoder.keyed();
    FoldDisplayEffectSettings v;
    v.outerScreenID = c.decode<std::string>("outerScreenID");
    v.innerScreenID = c.decode<std::string>("innerScreenID");
    v.planeOrigin = decodePlaneVector(c, "planeOrigin");
    v.planeU = decodePlaneVector(c, "planeU");
    v.planeV = decodePlaneVector(c, "planeV");
    if (c.contains("outerPlaneOrigin") || c.contains("outerPlaneU") || c.contains("outerPlaneV")) {
        v.outerPlaneOrigin = decodePlaneVector(c, "outerPlaneOrigin");
        v.outerPlaneU = decodePlaneVector(c, "outerPlaneU");
        v.outerPlaneV = decodePlaneVector(c, "outerPlaneV");
    }
    return v;
}

void encodeValue(Encoder& encoder, const CaseColorMaterialPreset& v) {
    auto c = encoder.keyed();
    c.encode("materialName", v.materialName);
    c.encode("defaultColorHex", v.defaultColorHex);
    c.encode("colorsByCaseColorHex", v.colorsByCaseColorHex);
    c.encodeIfPresent("texturesByCaseColorHex", v.texturesByCaseColorHex);
}
CaseColorMaterialPreset decodeValue(const Decoder& decoder, CodingTag<CaseColorMaterialPreset>) {
    auto c = decoder.keyed();
    CaseColorMaterialPreset v;
    v.materialName = c.decode<std::string>("materialName");
    v.defaultColorHex = c.decode<std::string>("defaultColorHex");
    v.colorsByCaseColorHex = c.decode<std::map<std::string, std::string>>("colorsByCaseColorHex");
    v.texturesByCaseColorHex =
        c.decodeIfPresent<std::map<std::string, std::vector<std::uint8_t>>>("texturesByCaseColorHex");
    return v;
}

void encodeValue(Encoder& encoder, const FinishMaterialPreset& v) {
    auto c = encoder.keyed();
    c.encode("materialName", v.materialName);
    Encoder e = c.valueEncoder("control");
    encodeRawValue(e, v.control, kControls);
    c.encode("diffuseByColorHex", v.diffuseByColorHex);
    c.encode("roughnessByColorHex", v.roughnessByColorHex);
    c.encode("metalnessByColorHex", v.metalnessByColorHex);
}
FinishMaterialPreset decodeValue(const Decoder& decoder, CodingTag<FinishMaterialPreset>) {
    auto c = decoder.keyed();
    FinishMaterialPreset v;
    v.materialName = c.decode<std::string>("materialName");
    v.control = decodeRawValue(c.valueDecoder("control"), kControls, "Control");
    using Textures = std::map<std::string, std::vector<std::uint8_t>>;
    v.diffuseByColorHex = c.decode<Textures>("diffuseByColorHex");
    v.roughnessByColorHex = c.decode<Textures>("roughnessByColorHex");
    v.metalnessByColorHex = c.decode<Textures>("metalnessByColorHex");
    return v;
}

void encodeValue(Encoder& encoder, const DeviceMetadata& v) {
    auto c = encoder.keyed();
    c.encode("id", v.id);
    if (v.propKind) {
        Encoder e = c.valueEncoder("propKind");
        encodeRawValue(e, *v.propKind, kPropKinds);
    }
    c.encodeIfPresent("model", v.model);
    if (v.screenSize) c.encode("screenSize", SizeCoding{*v.screenSize});
    c.encodeIfPresent("year", v.year);
    c.encodeIfPresent("manufacturer", v.manufacturer);
    c.encodeIfPresent("colorPresets", v.colorPresets);
    c.encodeIfPresent("colorPresetNames", v.colorPresetNames);
    c.encodeIfPresent("nativeCaseColorHex", v.nativeCaseColorHex);
    c.encodeIfPresent("caseColorMaterialPresets", v.caseColorMaterialPresets);
    c.encodeIfPresent("bandColorPresets", v.bandColorPresets);
    c.encodeIfPresent("finishMaterialPresets", v.finishMaterialPresets);
    c.encodeIfPresent("orientationConfig", v.orientationConfig);
    c.encodeIfPresent("lidConfig", v.lidConfig);
    c.encodeIfPresent("poseProfile", v.poseProfile);
    if (v.customShadowPresets) {
        std::vector<OpaqueCoding> presets;
        for (const auto& p : *v.customShadowPresets) presets.push_back({p});
        c.encode("customShadowPresets", presets);
    }
    c.encodeIfPresent("screenAnchorIsCenter", v.screenAnchorIsCenter);
    c.encode("supportsScreenScroll", v.supportsScreenScroll);
    c.encode("isUniversal", v.isUniversal);
    c.encodeIfPresent("screens", v.screens);
    c.encodeIfPresent("foldDisplayEffect", v.foldDisplayEffect);
}

DeviceMetadata decodeValue(const Decoder& decoder, CodingTag<DeviceMetadata>) {
    auto c = decoder.keyed();
    DeviceMetadata v;
    v.id = c.decode<Uuid>("id");
    if (c.decodeIfPresent<nlohmann::json>("propKind"))
        v.propKind = decodeRawValue(c.valueDecoder("propKind"), kPropKinds, "ScenePropKind");
    v.model = c.decodeIfPresent<std::string>("model");
    if (auto size = c.decodeIfPresent<SizeCoding>("screenSize")) v.screenSize = size->value;
    v.year = c.decodeIfPresent<std::int64_t>("year");
    v.manufacturer = c.decodeIfPresent<std::string>("manufacturer");
    v.colorPresets = c.decodeIfPresent<std::vector<Color>>("colorPresets");
    v.colorPresetNames = c.decodeIfPresent<std::map<std::string, std::string>>("colorPresetNames");
    v.nativeCaseColorHex = c.decodeIfPresent<std::string>("nativeCaseColorHex");
    v.caseColorMaterialPresets = c.decodeIfPresent<std::vector<CaseColorMaterialPreset>>("caseColorMaterialPresets");
    v.bandColorPresets = c.decodeIfPresent<std::vector<Color>>("bandColorPresets");
    v.finishMaterialPresets = c.decodeIfPresent<std::vector<FinishMaterialPreset>>("finishMaterialPresets");
    v.orientationConfig = c.decodeIfPresent<OrientationConfig>("orientationConfig");
    v.lidConfig = c.decodeIfPresent<RotatableLidSettings>("lidConfig");
    v.poseProfile = c.decodeIfPresent<DevicePoseProfile>("poseProfile");
    if (auto presets = c.decodeIfPresent<std::vector<OpaqueCoding>>("customShadowPresets")) {
        v.customShadowPresets.emplace();
        for (const auto& p : *presets) v.customShadowPresets->push_back(p.value);
    }
    v.screenAnchorIsCenter = c.decodeIfPresent<bool>("screenAnchorIsCenter");
    v.supportsScreenScroll = c.decode<bool>("supportsScreenScroll");
    v.isUniversal = c.decode<bool>("isUniversal");
    v.screens = c.decodeIfPresent<std::vector<DeviceScreenMetadata>>("screens");
    v.foldDisplayEffect = c.decodeIfPresent<FoldDisplayEffectSettings>("foldDisplayEffect");
    return v;
}

}  // namespace pivora
