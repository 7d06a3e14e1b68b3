// Reading and writing the per-device states of a document, and the per-device appearance
// overrides (case and band colour, clay, glass) with their undo steps.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "model/screens/DeviceScreenContentPresentationMode.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateOrderings.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"
#include "util/ColorValues.h"

namespace pivora {

std::shared_ptr<StateDevice> PivoraState::shownDevice(const std::string& id) const {
    for (const auto& device : v_->shownDevices)
        if (device->id() == id) return device;
    return nullptr;
}

DeviceState PivoraState::makeDeviceState(const std::string& id, const DeviceMetadata* metadata,
                                         const DeviceScreenContentType* screenContents) const {
    auto it = v_->deviceStates.find(id);
    const DeviceState* stored = it == v_->deviceStates.end() ? nullptr : &it->second;
    DeviceState result;
    if (stored) result = *stored;
    result.id = id;
    if (metadata) result.metadata = *metadata;
    else if (!stored) result.metadata = DeviceMetadata{};
    if (screenContents) result.screenContents = *screenContents;
    else if (!stored) result.screenContents = DeviceScreenContentType::placeholder(PlaceholderType::standard());
    sortByStartThenID(result.lidRotationAnimationUnits);
    sortByStartThenID(result.screenScrollAnimationUnits);
    sortByStartThenID(result.screenContentAnimationUnits);
    return result;
}

DeviceState PivoraState::currentDeviceState(const std::string& id) const {
    if (auto device = shownDevice(id)) return makeDeviceState(id, &device->metadata(), &device->screenContents());
    return makeDeviceState(id, nullptr, nullptr);
}

std::map<std::string, DeviceState> PivoraState::resolvedDeviceStates() const {
    std::map<std::string, DeviceState> result;
    if (v_->shownDevices.empty()) {
        for (const auto& [id, state] : v_->deviceStates) result.emplace(id, makeDeviceState(id, nullptr, nullptr));
        return result;
    }
    for (const auto& device : v_->shownDevices)
        result.insert_or_assign(device->id(), makeDeviceState(device->id(), &device->metadata(), &device->screenContents()));
    return result;
}

std::map<std::string, DeviceState> PivoraState::deviceStatesForArchive() const {
    auto states = resolvedDeviceStates();
    for (auto& [id, state] : states) state = state.deepCopy();
    return states;
}

void PivoraState::setDeviceStates(std::map<std::string, DeviceState> states) {
    v_->deviceStates = std::move(states);
    scheduleAudioPlaybackUpdate();
}

void PivoraState::storeDeviceState(const DeviceState& state) {
    v_->deviceStates.insert_or_assign(state.id, state);
    scheduleAudioPlaybackUpdate();
}

TransformUnitList PivoraState::transformAnimationUnits(const std::string& deviceID) const {
    auto it = v_->deviceStates.find(deviceID);
    return it == v_->deviceStates.end() ? TransformUnitList{} : it->second.transformAnimationUnits;
}

// Every resolved device, with or without units (see sortedUnitsByDevice for why the stored states
// answer).
TransformUnitsByDevice PivoraState::transformAnimationUnitsByDevice() const {
    TransformUnitsByDevice result;
    if (v_->shownDevices.empty()) {
        for (const auto& [id, state] : v_->deviceStates) result[id] = state.transformAnimationUnits;
        return result;
    }
    for (const auto& device : v_->shownDevices) {
        auto& units = result[device->id()];
        if (auto it = v_->deviceStates.find(device->id()); it != v_->deviceStates.end())
            units = it->second.transformAnimationUnits;
    }
    return result;
}

TransformUnitsByDevice PivoraState::transformAnimationUnitsSnapshot() const {
    TransformUnitsByDevice result;
    for (const auto& [id, units] : transformAnimationUnitsByDevice()) result[id] = copyDeviceTransformUnits(units);
    return result;
}

std::optional<double> PivoraState::baseLidRotation(const std::string& deviceID) const {
    auto it = v_->deviceStates.find(deviceID);
    return it == v_->deviceStates.end() ? std::nullopt : it->second.baseLidRotation;
}

std::optional<double> PivoraState::baseScreenScroll(const std::string& deviceID) const {
    auto it = v_->deviceStates.find(deviceID);
    if (it != v_->deviceStates.end() && it->second.baseScreenScroll) return it->second.baseScreenScroll;
    auto max = v_->deviceScreenScrollMaxes.find(deviceID);
    if (max != v_->deviceScreenScrollMaxes.end() && max->second > 0) return 0.0;
    return std::nullopt;
}

std::optional<double> PivoraState::screenScrollMaximum(const std::string& deviceID) const {
    auto it = v_->deviceScreenScrollMaxes.find(deviceID);
    return it == v_->deviceScreenScrollMaxes.end() ? std::nullopt : std::optional<double>(it->second);
}

std::shared_ptr<StateLabelStore> PivoraState::labelStore(const std::string& deviceID) const {
    auto it = v_->deviceStates.find(deviceID);
    return it == v_->deviceStates.end() ? nullptr : it->second.labelStore;
}

std::optional<std::string> PivoraState::deviceIDForLabelStore(const std::shared_ptr<StateLabelStore>& store) const {
    for (const auto& [id, state] : v_->deviceStates)
        if (state.labelStore && state.labelStore == store) return id;
    return std::nullopt;
}

void PivoraState::setTransformAnimationUnits(const TransformUnitList& units, const std::string& deviceID) {
    auto state = currentDeviceState(deviceID);
    state.transformAnimationUnits = units;
    storeDeviceState(state);
    notify("rs.deviceTransformAnimationUnitsChanged", transformAnimationUnitsByDevice());
}

void PivoraState::setTransformAnimationUnitsByDevice(const TransformUnitsByDevice& unitsByDevice) {
    // The shown devices by id, looked up once for the whole batch.
    std::unordered_map<std::string, const StateDevice*> shown;
    shown.reserve(v_->shownDevices.size());
    for (const auto& device : v_->shownDevices) shown.emplace(device->id(), device.get());
    auto working = v_->deviceStates;
    for (const auto& [id, units] : unitsByDevice) {
        auto found = shown.find(id);
        const StateDevice* device = found == shown.end() ? nullptr : found->second;
        auto state = device ? makeDeviceState(id, &device->metadata(), &device->screenContents())
                            : makeDeviceState(id, nullptr, nullptr);
        state.transformAnimationUnits = units;
        working.insert_or_assign(id, std::move(state));
    }
    setDeviceStates(std::move(working));
    notify("rs.deviceTransformAnimationUnitsChanged", transformAnimationUnitsByDevice());
}

void PivoraState::setOpeningEffectEnabled(std::optional<bool> enabled, const std::string& deviceID,
                                          bool registersUndo) {
    auto state = currentDeviceState(deviceID);
    const auto old = state.openingEffectEnabled;
    if (old == enabled) return;
    state.openingEffectEnabled = enabled;
    willChange();
    storeDeviceState(state);
    notify("rs.sceneAppearanceChanged");
    if (registersUndo) {
        registerUndo(
            "Opening Effect", [old, deviceID](PivoraState& s) { s.setOpeningEffectEnabled(old, deviceID, false); },
            [enabled, deviceID](PivoraState& s) { s.setOpeningEffectEnabled(enabled, deviceID, false); });
    }
}

void PivoraState::setBaseScreenScroll(std::optional<double> baseScroll, std::optional<double> maximum,
                                      const std::string& deviceID) {
    auto state = currentDeviceState(deviceID);
    state.baseScreenScroll = baseScroll;
    storeDeviceState(state);
    if (maximum) v_->deviceScreenScrollMaxes[deviceID] = *maximum;
    else if (!baseScroll) v_->deviceScreenScrollMaxes.erase(deviceID);
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setLabelStore(const std::shared_ptr<StateLabelStore>& store, const std::string& deviceID) {
    auto state = currentDeviceState(deviceID);
    state.labelStore = store;
    storeDeviceState(state);
    notify("rs.labelStoreUpdated", store ? std::any(store) : std::any());
}

void PivoraState::removeDeviceState(const StateDevice& device) {
    const auto id = device.id();
    v_->deviceStates.erase(id);
    scheduleAudioPlaybackUpdate();
    removeDeviceFromSelections(id);
    v_->deviceScreenScrollMaxes.erase(id);
    v_->deviceTransformAnimationUnitEditBaselines.erase(id);
}

void PivoraState::removeDeviceFromSelections(const std::string& deviceID) {
    auto units = v_->selectedDeviceAnimationUnits;
    units.erase(deviceID);
    setSelectedDeviceAnimationUnits(std::move(units));
    v_->selectedDeviceLevitationUnitIDs.erase(deviceID);
    v_->selectedDeviceLevitationUnitEdgeSelections.erase(deviceID);
    v_->selectedDeviceLidRotationUnitIDs.erase(deviceID);
    v_->selectedDeviceLidRotationUnitEdgeSelections.erase(deviceID);
    v_->selectedDeviceScreenScrollUnitIDs.erase(deviceID);
    v_->selectedDeviceScreenScrollUnitEdgeSelections.erase(deviceID);
    if (v_->selectedDeviceTransformAnimationUnits) v_->selectedDeviceTransformAnimationUnits->erase(deviceID);
    if (v_->selectedDeviceTransformAnimationUnitEditTargets)
        v_->selectedDeviceTransformAnimationUnitEditTargets->erase(deviceID);
}

void PivoraState::restoreDeviceState(const DeviceState& state) {
    storeDeviceState(state);
    applyDeviceAppearance(state, std::nullopt);
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::copyDeviceStateForDuplicate(const StateDevice& source, const StateDevice& duplicate, double dx,
                                              double dy, double dz) {
    auto state = makeDeviceState(source.id(), &source.metadata(), &source.screenContents());
    auto copy = state.deepCopy();
    auto moved = copy.retargeted(duplicate.id(), duplicate.metadata(), copy.screenContents, dx, dy, dz);
    storeDeviceState(moved);
    applyDeviceAppearance(moved, std::nullopt);
    notify("rs.deviceTransformAnimationUnitsChanged", transformAnimationUnitsByDevice());
    notify("rs.deviceLevitationAnimationUnitsChanged", levitationUnitsByDevice());
    notify("rs.deviceLidRotationAnimationUnitsChanged", lidRotationUnitsByDevice());
    notify("rs.deviceScreenScrollAnimationUnitsChanged", screenScrollUnitsByDevice());
    notify("rs.deviceScreenContentAnimationUnitsChanged", screenContentUnitsByDevice());
    auto& hooks = StateHooks::shared();
    const double time = sceneTime();
    if (hooks.applyLevitation) hooks.applyLevitation(*this, time);
    if (hooks.applyLidRotation) hooks.applyLidRotation(*this, time);
    if (hooks.applyScreenScroll) hooks.applyScreenScroll(*this, time);
    if (hooks.reloadScreenContentTimelines) hooks.reloadScreenContentTimelines(*this, duplicate.id());
    if (auto shown = shownDevice(duplicate.id()))
        applyScreenContents({shown}, time, DeviceScreenContentPresentationMode::previewScrubbing);
}

void PivoraState::applyBaseLidRotations() {
    for (const auto& device : v_->shownDevices) {
        auto it = v_->deviceStates.find(device->id());
        if (it == v_->deviceStates.end() || !it->second.baseLidRotation) continue;
        const double angle = *it->second.baseLidRotation;
        if (!std::isfinite(angle)) continue;
        if (!device->hasHingeNode()) continue;
        auto displays = device->resolvedDisplays();
        if (!displays) continue;
        device->setHingeEulerX(angle);
        for (size_t i = 0; i < displays->size(); ++i) {
            const auto& display = (*displays)[i];
            device->setDisplayAngle(i, display.axis, angle * display.factor + display.offset);
        }
    }
}

// ---- units by device ---------------------------------------------------------------------------

namespace {
// Every resolved device's units of one kind in canonical order; devices without such units have no key.
// The units of a resolved device are its stored ones (the shown device adds only its metadata and
// screen), so they are read from the stored states without resolving whole devices.
template <class Unit, class Field>
std::map<std::string, std::vector<Unit>> sortedUnitsByDevice(const PivoraStateValues& values, Field field) {
    std::map<std::string, std::vector<Unit>> result;
    auto add = [&](const std::string& id, const DeviceState& state) {
        auto units = state.*field;
        if (units.empty()) return;
        sortByStartThenID(units);
        result.insert_or_assign(id, std::move(units));
    };
    if (values.shownDevices.empty()) {
        for (const auto& [id, state] : values.deviceStates) add(id, state);
        return result;
    }
    for (const auto& device : values.shownDevices) {
        auto it = values.deviceStates.find(device->id());
        if (it != values.deviceStates.end()) add(device->id(), it->second);
    }
    return result;
}
}  // namespace

std::map<std::string, std::vector<DeviceLevitationUnit>> PivoraState::levitationUnitsByDevice() const {
    return sortedUnitsByDevice<DeviceLevitationUnit>(*v_, &DeviceState::levitationAnimationUnits);
}

std::map<std::string, std::vector<DeviceLidRotationUnit>> PivoraState::lidRotationUnitsByDevice() const {
    return sortedUnitsByDevice<DeviceLidRotationUnit>(*v_, &DeviceState::lidRotationAnimationUnits);
}

// Only the primary screen's units: additional screens scroll through their own screen states.
std::map<std::string, std::vector<DeviceScreenScrollUnit>> PivoraState::screenScrollUnitsByDevice() const {
    return sortedUnitsByDevice<DeviceScreenScrollUnit>(*v_, &DeviceState::screenScrollAnimationUnits);
}

// Likewise only the primary screens' clips: the object of "rs.deviceScreenContentAnimationUnitsChanged".
std::map<std::string, std::vector<DeviceScreenContentUnit>> PivoraState::screenContentUnitsByDevice() const {
    return sortedUnitsByDevice<DeviceScreenContentUnit>(*v_, &DeviceState::screenContentAnimationUnits);
}


// ---- per-device appearance ---------------------------------------------------------------------

std::optional<Color> PivoraState::deviceCaseColor(const StateDevice& device) const {
    auto it = v_->deviceStates.find(device.id());
    if (it != v_->deviceStates.end() && it->second.caseColorHex) return colorFromHexString(*it->second.caseColorHex);
    if (v_->deviceColor) return v_->deviceColor;
    const auto& metadata = device.metadata();
    if (metadata.bandColorPresets && metadata.colorPresets && !metadata.colorPresets->empty())
        return metadata.colorPresets->front();
    return std::nullopt;
}

std::optional<Color> PivoraState::deviceBandColor(const StateDevice& device) const {
    auto it = v_->deviceStates.find(device.id());
    if (it != v_->deviceStates.end() && it->second.bandColorHex) return colorFromHexString(*it->second.bandColorHex);
    const auto& metadata = device.metadata();
    if (metadata.bandColorPresets && !metadata.bandColorPresets->empty()) return metadata.bandColorPresets->front();
    return std::nullopt;
}

bool PivoraState::deviceClayEnabled(const StateDevice& device) const {
    auto it = v_->deviceStates.find(device.id());
    if (it != v_->deviceStates.end() && it->second.clayEnabled) return *it->second.clayEnabled;
    return v_->clay;
}

bool PivoraState::deviceShowsGlass(const StateDevice& device) const {
    auto it = v_->deviceStates.find(device.id());
    if (it != v_->deviceStates.end() && it->second.showGlass) return *it->second.showGlass;
    return v_->showGlass;
}

namespace {
bool sameAppearance(const DeviceState& a, const DeviceState& b) {
    return a.caseColorHex == b.caseColorHex && a.bandColorHex == b.bandColorHex && a.clayEnabled == b.clayEnabled &&
           a.showGlass == b.showGlass;
}
}  // namespace

void PivoraState::setDeviceAppearanceField(const std::string& deviceID, const std::string& actionName,
                                           const std::function<void(DeviceState&)>& change) {
    auto before = currentDeviceState(deviceID);
    auto after = before;
    change(after);
    if (sameAppearance(before, after)) return;
    willChange();
    storeDeviceState(after);
    applyDeviceAppearance(after, std::nullopt);
    registerUndo(actionName, [before, actionName, after](PivoraState& s) { s.undoDeviceAppearance(before, actionName, after); });
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::undoDeviceAppearance(const DeviceState& saved, const std::string& actionName,
                                       const DeviceState& other) {
    restoreDeviceAppearance(saved);
    registerUndo(actionName, [other, actionName, saved](PivoraState& s) { s.undoDeviceAppearance(other, actionName, saved); });
}

void PivoraState::restoreDeviceAppearance(const DeviceState& saved) {
    auto state = currentDeviceState(saved.id);
    state.caseColorHex = saved.caseColorHex;
    state.bandColorHex = saved.bandColorHex;
    state.clayEnabled = saved.clayEnabled;
    state.showGlass = saved.showGlass;
    willChange();
    storeDeviceState(state);
    applyDeviceAppearance(state, std::nullopt);
    notify("rs.sceneAppearanceChanged");
}

void PivoraState::setDeviceCaseColor(const std::string& deviceID, const std::string& actionName,
                                     std::optional<Color> color) {
    setDeviceAppearanceField(deviceID, actionName, [&](DeviceState& s) {
        s.caseColorHex = color ? std::optional<std::string>(hexString(*color)) : std::nullopt;
    });
}

void PivoraState::setDeviceBandColor(const std::string& deviceID, const std::string& actionName,
                                     std::optional<Color> color) {
    setDeviceAppearanceField(deviceID, actionName, [&](DeviceState& s) {
        s.bandColorHex = color ? std::optional<std::string>(hexString(*color)) : std::nullopt;
    });
}

void PivoraState::setDeviceClayEnabled(const std::string& deviceID, const std::string& actionName, bool enabled) {
    setDeviceAppearanceField(deviceID, actionName, [&](DeviceState& s) { s.clayEnabled = enabled; });
}

void PivoraState::setDeviceShowsGlass(const std::string& deviceID, const std::string& actionName, bool show) {
    setDeviceAppearanceField(deviceID, actionName, [&](DeviceState& s) { s.showGlass = show; });
}

void PivoraState::applyDeviceAppearance(const DeviceState& state, std::optional<bool> clayOverride) {
    auto device = shownDevice(state.id);
    if (!device) return;
    if (device->metadata().propKind) {
        device->applyPropSurface(*this);
        return;
    }
    const bool clay = state.clayEnabled ? *state.clayEnabled : clayOverride ? *clayOverride : v_->clay;
    if (clay != device->clay()) {
        device->setClay(clay);
        device->applyClayMode();
    }
    std::optional<Color> caseColor = state.caseColorHex ? std::optional<Color>(colorFromHexString(*state.caseColorHex))
                                                        : v_->deviceColor;
    applyCaseColorToDevice(caseColor, *device);
    device->applyCaseColorMaterialPresets(caseColor);
    std::optional<Color> bandColor;
    if (state.bandColorHex) {
        bandColor = colorFromHexString(*state.bandColorHex);
        device->setBandColor(bandColor);
        device->applyBandColor();
    } else {
        device->resetBandColor();
    }
    device->applyFinishMaterialPresets(caseColor, bandColor);
    const bool glass = state.showGlass ? *state.showGlass : v_->showGlass;
    device->setShowGlass(glass);
    if (device->isConnected()) {
        logDebug("cc: showglass to", glass ? "true" : "false");
        device->setGlassColorWriteMask(glass ? 15 : 0);
    }
    device->refreshBrowserPresentation();
}

void PivoraState::applyCaseColorToDevice(const std::optional<Color>& color, StateDevice& device) {
    if (!color) {
        device.refreshColorMaterials();
        return;
    }
    const auto& native = device.metadata().nativeCaseColorHex;
    if (native && hexString(*color) == hexString(colorFromHexString(*native))) {
        device.refreshColorMaterials();
        return;
    }
    device.setCaseColor(color);
    device.applyCaseColor();
}

}  // namespace pivora
