// Opening old documents: per-keyframe lid openness, screen scroll, artboard levitation and camera
// focus become span units, and per-device values kept under document-level archive keys become
// device states. None registers an undo step: the result is part of the opened document.
#include "model/camera/CameraConfig.h"
#include "model/units/SpanRules.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/InputLimits.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineArchiving.h"

#include <nlohmann/json.hpp>

namespace pivora {

namespace {

std::vector<double> keyframePositions(const KeyframeList& keyframes) {
    std::vector<double> positions;
    double running = 0;
    for (const auto& k : keyframes) {
        positions.push_back(running);
        running += k->duration.get();
    }
    return positions;
}

std::vector<LegacyScalarKeyframeSpan> legacyKeyframeSpans(
    const KeyframeList& keyframes, const std::function<std::optional<double>(const Keyframe&)>& value) {
    std::vector<double> durations;
    std::vector<std::optional<double>> values;
    for (const auto& k : keyframes) {
        durations.push_back(k->duration.get());
        values.push_back(value(*k));
    }
    return legacyScalarKeyframeSpans(keyframePositions(keyframes), durations, values);
}

// Copies of the keyframes that keep their easing, jump cut, thumbnail and legacy values, so the
// document no longer shares keyframe objects with what was decoded.
KeyframeList copiedLegacyKeyframes(const KeyframeList& keyframes) {
    KeyframeList copies;
    for (const auto& k : keyframes) {
        auto copy = Keyframe::duplicate(*k);
        copy->easing = k->easing;
        copy->isJumpcut.set(k->isJumpcut.get());
        copy->thumbnail = k->thumbnail;
        copy->legacyMigrationValues = k->legacyMigrationValues;
        copies.push_back(copy);
    }
    return copies;
}

std::optional<double> lidOpenness(const Keyframe& k) {
    return k.legacyMigrationValues ? k.legacyMigrationValues->lidOpenness : std::nullopt;
}
std::optional<double> screenshotScroll(const Keyframe& k) {
    return k.legacyMigrationValues ? k.legacyMigrationValues->screenshotScroll : std::nullopt;
}

bool anyKeyframeHas(const KeyframeList& keyframes, std::optional<double> (*value)(const Keyframe&)) {
    return std::any_of(keyframes.begin(), keyframes.end(), [&](const auto& k) { return value(*k).has_value(); });
}

// A dictionary of data holding JSON text, decoded into id -> units; empty when anything is off.
template <class Unit>
std::map<std::string, std::vector<Unit>> decodeArchivedJSON(KeyedUnarchiver& coder, const std::string& key) {
    const ArchiveValue value = coder.decodeObject(key);
    const auto* data = value.asData();
    if (!data) return {};
    try {
        if (!jsonNestingAllowed(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))) return {};
        auto json = nlohmann::json::parse(data->begin(), data->end());
        return fromJSON<std::map<std::string, std::vector<Unit>>>(json);
    } catch (const std::exception&) {
        // Damaged legacy values are skipped; the rest of the document still opens.
        return {};
    }
}

}  // namespace

void PivoraState::migrateLegacyLidRotationKeyframes() {
    for (const auto& [id, state] : values().deviceStates)
        if (!state.lidRotationAnimationUnits.empty()) return;
    const KeyframeList keyframes = values().keyframes;
    if (!anyKeyframeHas(keyframes, lidOpenness)) return;
    std::vector<std::string> lidDevices;
    for (const auto& device : values().shownDevices)
        if (device->metadata().lidConfig) lidDevices.push_back(device->id());
    if (lidDevices.empty()) return;
    const auto spans = legacyKeyframeSpans(keyframes, lidOpenness);
    if (spans.empty()) return;
    std::vector<std::vector<DeviceLidRotationUnit>> unitsByDevice;
    for (const auto& id : lidDevices) {
        std::vector<DeviceLidRotationUnit> units;
        for (const auto& span : spans) {
            DeviceLidRotationUnit u;
            u.deviceID = id;
            u.start = span.start;
            u.duration = span.duration;
            u.startRotation = span.startValue;
            u.endRotation = span.endValue;
            u.easingName = Easing::defaultName();
            units.push_back(u);
        }
        unitsByDevice.push_back(std::move(units));
    }
    setKeyframes(copiedLegacyKeyframes(keyframes));
    for (size_t i = 0; i < lidDevices.size(); ++i) setLidRotationUnits(std::move(unitsByDevice[i]), lidDevices[i]);
}

void PivoraState::migrateLegacyScreenScrollKeyframes() {
    for (const auto& [id, state] : values().deviceStates)
        if (!state.screenScrollAnimationUnits.empty()) return;
    const KeyframeList keyframes = values().keyframes;
    if (!anyKeyframeHas(keyframes, screenshotScroll)) return;
    std::vector<std::string> scrollDevices;
    for (const auto& device : values().shownDevices)
        if (device->metadata().supportsScreenScroll) scrollDevices.push_back(device->id());
    if (scrollDevices.empty()) return;
    const auto spans = legacyKeyframeSpans(keyframes, screenshotScroll);
    if (spans.empty()) return;
    for (const auto& id : scrollDevices) {
        DeviceState state = currentDeviceState(id);
        std::vector<DeviceScreenScrollUnit> units;
        for (const auto& span : spans) {
            DeviceScreenScrollUnit u;
            u.deviceID = id;
            u.start = span.start;
            u.duration = span.duration;
            u.startScroll = span.startValue;
            u.endScroll = span.endValue;
            u.easingName = Easing::defaultName();
            units.push_back(u);
        }
        state.screenScrollAnimationUnits = sortedSpanUnits(std::move(units));
        storeDeviceState(state);
    }
    setKeyframes(copiedLegacyKeyframes(keyframes));
    notify("rs.deviceScreenScrollAnimationUnitsChanged", screenScrollUnitsByDevice());
}

void PivoraState::migrateKeyframeLevitationToUnits() {
    if (values().shownDevices.empty() || !values().artboard) return;
    const auto device = values().shownDevices.front();
    if (auto it = values().deviceStates.find(device->id());
        it != values().deviceStates.end() && it->second.baseLevitation)
        return;
    DeviceState state = currentDeviceState(device->id());
    auto& access = SpanSceneAccess::shared();
    const double scale = access.artboardLevitationScale ? access.artboardLevitationScale(*this) : 1.0;
    state.baseLevitation = values().artboardLevitation;
    if (state.levitationAnimationUnits.empty()) {
        const auto& keyframes = values().keyframes;
        const auto positions = keyframePositions(keyframes);
        for (size_t i = 0; i + 1 < keyframes.size(); ++i) {
            const Keyframe& k = *keyframes[i];
            const Keyframe& next = *keyframes[i + 1];
            if (!(k.duration.get() > 1e-4) || !k.artboardItemLevitation || !next.artboardItemLevitation) continue;
            if (*k.artboardItemLevitation == *next.artboardItemLevitation) continue;
            DeviceLevitationUnit u;
            u.deviceID = device->id();
            u.start = positions[i];
            u.duration = k.duration.get();
            u.startLevitation = *k.artboardItemLevitation / scale;
            u.endLevitation = *next.artboardItemLevitation / scale;
            u.easingName = k.easing ? k.easing->name : Easing::defaultName();
            u.isJumpcut = k.isJumpcut.get();
            state.levitationAnimationUnits.push_back(u);
        }
    }
    storeDeviceState(state);
}

void PivoraState::migrateCameraKeyframeFocusToUnits() {
    if (!values().focusBlurUnits.empty()) return;
    const auto& keyframes = values().keyframes;
    if (keyframes.size() < 2) return;
    const auto positions = keyframePositions(keyframes);
    std::vector<FocusBlurUnit> units;
    for (size_t i = 0; i + 1 < keyframes.size(); ++i) {
        const Keyframe& k = *keyframes[i];
        const Keyframe& next = *keyframes[i + 1];
        const double blurK = focusBlurPercentFromFStop(k.fStop), blurNext = focusBlurPercentFromFStop(next.fStop);
        if (!(k.duration.get() > 1e-4)) continue;
        if (!(std::abs(blurK - blurNext) > 1e-4) && !(std::abs(k.focusDistance - next.focusDistance) > 1e-4)) continue;
        FocusBlurUnit u;
        u.start = positions[i];
        u.duration = k.duration.get();
        u.startFocusDistance = k.focusDistance;
        u.endFocusDistance = next.focusDistance;
        u.startBlurAmount = blurK;
        u.endBlurAmount = blurNext;
        u.easingName = k.easing ? k.easing->name : Easing::defaultName();
        u.isJumpcut = k.isJumpcut.get();
        u.propertyTimings = {
            TimelinePropertyTiming::make(Uuid::random().uuidString(), "focus.distance", u.start, u.duration),
            TimelinePropertyTiming::make(Uuid::random().uuidString(), "focus.blur", u.start, u.duration)};
        units.push_back(u);
    }
    if (!units.empty()) storeFocusBlurUnits(std::move(units));
}

LegacyPerDeviceValues PivoraState::migrateLegacyPerDeviceKeys(KeyedUnarchiver& coder) {
    LegacyPerDeviceValues result;
    if (const ArchiveValue dictValue = decodeTimelineValue(coder, "deviceKeyframes"); const auto* dict = dictValue.asDictionary()) {
        std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>> units;
        bool wellFormed = true;
        for (const auto& [key, value] : dict->entries) {
            const auto* id = key.asString();
            const auto* list = value.asArray();
            if (!id || !list) {
                wellFormed = false;
                break;
            }
            auto& target = units[*id];
            for (const auto& item : *list) {
                auto unit = transformUnitFromArchiveValue(item);
                if (!unit) {
                    wellFormed = false;
                    break;
                }
                target.push_back(unit);
            }
        }
        if (wellFormed) result.deviceKeyframes = std::move(units);
    }
    // Numbers under string keys are taken whether stored as plain or boxed numbers; the rest is skipped.
    if (const ArchiveValue dictValue = coder.decodeObject("deviceLidRotations"); const auto* dict = dictValue.asDictionary())
        for (const auto& [key, value] : dict->entries)
            if (const auto* id = key.asString(); id && value.isNumber())
                if (auto number = value.asDouble()) result.deviceLidRotations[*id] = *number;
    result.deviceScreenContentUnits = decodeArchivedJSON<DeviceScreenContentUnit>(coder, "deviceScreenContentUnits");
    result.deviceLidRotationUnits = decodeArchivedJSON<DeviceLidRotationUnit>(coder, "deviceLidRotationUnits");
    if (coder.containsValueForKey("screenshotScroll")) {
        const ArchiveValue value = coder.decodeObject("screenshotScroll");
        if (value.isNumber()) result.screenshotScroll = value.asDouble();
    }
    return result;
}

void PivoraState::applyLegacyPerDeviceValues(const LegacyPerDeviceValues& legacy) {
    if (!values().deviceStates.empty() || !legacy.hasContent()) return;
    std::set<std::string> ids;
    for (const auto& [id, v] : legacy.deviceKeyframes) ids.insert(id);
    for (const auto& [id, v] : legacy.deviceLidRotations) ids.insert(id);
    for (const auto& [id, v] : legacy.deviceLidRotationUnits) ids.insert(id);
    for (const auto& [id, v] : legacy.deviceScreenContentUnits) ids.insert(id);
    if (legacy.screenshotScroll) {
        std::set<std::string> scrolling, all;
        for (const auto& device : values().shownDevices) {
            all.insert(device->id());
            if (device->metadata().supportsScreenScroll) scrolling.insert(device->id());
        }
        const auto& add = scrolling.empty() ? all : scrolling;
        ids.insert(add.begin(), add.end());
    }
    for (const auto& id : ids) {
        DeviceState state = currentDeviceState(id);
        auto keyframes = legacy.deviceKeyframes.find(id);
        state.transformAnimationUnits = copyDeviceTransformUnits(
            keyframes != legacy.deviceKeyframes.end() ? keyframes->second : state.transformAnimationUnits);
        if (auto it = legacy.deviceLidRotations.find(id); it != legacy.deviceLidRotations.end())
            state.baseLidRotation = it->second;
        if (auto it = legacy.deviceLidRotationUnits.find(id); it != legacy.deviceLidRotationUnits.end())
            state.lidRotationAnimationUnits = it->second;
        sortSpanUnits(state.lidRotationAnimationUnits);
        if (!state.baseScreenScroll) state.baseScreenScroll = legacy.screenshotScroll;
        if (auto it = legacy.deviceScreenContentUnits.find(id); it != legacy.deviceScreenContentUnits.end())
            state.screenContentAnimationUnits = it->second;
        sortSpanUnits(state.screenContentAnimationUnits);
        storeDeviceState(state);
    }
}

// ---- hooks -------------------------------------------------------------------------------------

void installSpanUnitStateHooks() {
    auto& hooks = StateHooks::shared();
    hooks.migrateKeyframeLevitationToUnits = [](PivoraState& s) { s.migrateKeyframeLevitationToUnits(); };
    hooks.migrateKeyframeLidRotationToUnits = [](PivoraState& s) { s.migrateLegacyLidRotationKeyframes(); };
    hooks.migrateLegacyScreenScroll = [](PivoraState& s) { s.migrateLegacyScreenScrollKeyframes(); };
    hooks.migrateLegacyCameraFocus = [](PivoraState& s) { s.migrateCameraKeyframeFocusToUnits(); };
    hooks.applyLevitation = [](PivoraState& s, double t) { s.applyLevitation(t); };
    hooks.applyLidRotation = [](PivoraState& s, double t) { s.applyLidRotation(t); };
    hooks.applyScreenScroll = [](PivoraState& s, double t) { s.applyScreenScroll(t); };
    hooks.applyCameraFocusToSelectedFocusBlurEdges = [](PivoraState& s, std::optional<double> distance,
                                                        std::optional<double> blur) {
        s.applyLensValuesToSelectedFocusBlurEdges(distance, blur);
    };
    hooks.screenScroll = [](PivoraState& s, const std::string& deviceID, const std::optional<std::string>& screenID,
                            double t) { return s.screenScroll(deviceID, screenID, t); };
    if (!hooks.focusBlurPercentFromFStop) hooks.focusBlurPercentFromFStop = focusBlurPercentFromFStop;
}

}  // namespace pivora
