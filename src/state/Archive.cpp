// The document state as the root object of a document's keyed archive: the keys it writes, the
// keys (current and older) it reads back with their fallbacks, and unarchiving a document's bytes.
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/compression/Lzfse.h"
#include "platform/foundation/Log.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"

namespace pivora {

namespace {

ArchiveValue jsonData(const nlohmann::json& json) {
    const std::string text = json.dump();
    return ArchiveValue(std::vector<uint8_t>(text.begin(), text.end()));
}

// The JSON under a key when the key holds a data object that parses; nullopt otherwise.
std::optional<nlohmann::json> jsonAt(KeyedUnarchiver& coder, const std::string& key) {
    const auto value = coder.decodeObject(key);
    const auto* bytes = value.asData();
    if (!bytes) return std::nullopt;
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

template <class T>
std::optional<T> decodeAt(KeyedUnarchiver& coder, const std::string& key) {
    auto json = jsonAt(coder, key);
    if (!json || json->is_null()) return std::nullopt;
    try {
        return json->get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes a coded value's JSON; a value that cannot be coded leaves the key out.
template <class T>
void writeJSON(KeyedArchiveEncoder& coder, const std::string& key, const T& value) {
    try {
        nlohmann::json json = value;
        coder.encodeObject(jsonData(json), key);
    } catch (const std::exception&) {
    }
}

}  // namespace

void PivoraState::registerArchiveClassNames() {
    ArchiveClassRegistry::shared().registerClass<PivoraState>("Pivora.PivoraState");
}

void PivoraState::encodeWithCoder(KeyedArchiveEncoder& coder) {
    auto& hooks = StateHooks::shared();
    const auto version = hooks.applicationVersion ? hooks.applicationVersion() : std::nullopt;
    logDebug("saving with " + version.value_or("nil"));
    if (hooks.migratePropertyTimingsIfNeeded) hooks.migratePropertyTimingsIfNeeded(*this);
    const auto& v = *v_;
    coder.encodeObject(ArchiveValue(version), "lastSavedAppVersion");
    coder.encodeDouble(v.totalDuration, "totalDuration");
    coder.encodeObject(ArchiveValue(v.sourceTemplateID), "sourceTemplateID");
    writeJSON(coder, "templateAnalyticsContext", v.templateAnalyticsContext);
    coder.encodeBool(v.devicesHaveBeenUserTransformed, "devicesHaveBeenUserTransformed");
    if (v.deviceScene) coder.encodeObject(ArchiveValue(v.deviceScene->name()), "deviceSceneName");
    coder.encodeBool(v.clay, "clayState");
    coder.encodeBool(v.shadowAppearance.mode != ShadowAppearance::Mode::none, "sceneShadows");
    coder.encodeBool(v.shadowAppearance.mode == ShadowAppearance::Mode::custom, "usesRealShadows");
    writeJSON(coder, "realShadowSettings", v.shadowAppearance.customSettings);
    writeJSON(coder, "shadowAppearance", v.shadowAppearance);
    writeJSON(coder, "customShadowPlaneAnchors",
              v.customShadowPlaneAnchors ? nlohmann::json(*v.customShadowPlaneAnchors) : nlohmann::json());
    coder.encodeObject(ArchiveValue::real(v.legacyShadowIntensity), "shadowIntensity");
    std::optional<std::string> bakedName = v.shadowAppearance.bakedName;
    if (!bakedName && v.deviceScene && v.deviceScene->hasMultiShadowsController())
        bakedName = v.deviceScene->visibleShadowName();
    coder.encodeObject(ArchiveValue(bakedName), "multishadowname");
    const auto background = v.sceneBackgroundContents.encodedData();
    coder.encodeObject(ArchiveValue(std::vector<uint8_t>(background.begin(), background.end())), "sceneBackgroundContents");
    writeJSON(coder, "sceneFade", v.sceneFade);
    const auto environment = v.environmentContents.encodedData();
    coder.encodeObject(ArchiveValue(std::vector<uint8_t>(environment.begin(), environment.end())), "environmentContents");
    coder.encodeBool(v.showEnvironmentBackground, "showEnvironmentBackground");
    coder.encodeDouble(v.environmentReflectionRotationDegrees, "environmentReflectionRotationDegrees");
    if (v.timelineZoom) coder.encodeDouble(*v.timelineZoom, "timelineZoom");
    coder.encodeObject(ArchiveValue(v.legacyLabelAnimationDeviceID), "legacyLabelAnimationDeviceID");
    coder.encodeInteger(v.selectedInspectorTab, "selectedInspectorTab");
    coder.encodeInteger(v.animationModeTab, "animationModeTab");
    coder.encodeObject(ArchiveValue(v.defaultEasing), "defaultEasing");
    coder.encodeDouble(v.defaultDuration, "defaultDuration");
    coder.encodeObject(ArchiveValue(rawValue(v.lightSource)), "lightSource");
    coder.encodeBool(v.renderedViewEnabled, "renderedViewEnabled");
    coder.encodeBool(v.renderedViewExportsEnabled, "renderedViewExportsEnabled");
    coder.encodeInteger(static_cast<int64_t>(v.orientation), "orientation");
    coder.encodeObject(v.pivotPoint ? ArchiveValue(ArchivedVector{{(*v.pivotPoint)[0], (*v.pivotPoint)[1], (*v.pivotPoint)[2]}})
                                    : ArchiveValue(),
                       "pivotPoint");
    coder.encodeObject(v.customScene ? ArchiveValue(std::shared_ptr<KeyedCodable>(v.customScene)) : ArchiveValue(),
                       "customScene");
    logDebug(std::string("Simple: Saving: ") + (v.simpleLighting ? "true" : "false"));
    coder.encodeBool(v.simpleLighting, "forcedDefaultLighting");
    coder.encodeBool(v.showGlass, "showGlass");
    coder.encodeObject(v.screenCornerRadius ? ArchiveValue::real(*v.screenCornerRadius) : ArchiveValue(),
                       "screenCornerRadius");
    coder.encodeBool(v.reflectionProbe, "reflectionProbe");
    coder.encodeObject(ArchiveValue::real(v.reflectionProbeIntensity), "reflectionProbeIntensity");
    if (v.artboard) writeJSON(coder, "artboard", *v.artboard);
    coder.encodeObject(ArchiveValue::real(v.artboardLevitation), "artboardLevitation");
    std::vector<std::pair<std::string, ArchiveValue>> intensities, positions, scales;
    for (const auto& [name, value] : v.multiShadowIntensities) intensities.emplace_back(name, ArchiveValue::real(value));
    for (const auto& [name, values] : v.multiShadowPositions) positions.emplace_back(name, ArchiveValue::arrayOfReals(values));
    for (const auto& [name, values] : v.multiShadowScales) scales.emplace_back(name, ArchiveValue::arrayOfReals(values));
    coder.encodeObject(ArchiveValue::stringDictionary(intensities), "multishadowIntensities");
    coder.encodeObject(ArchiveValue::stringDictionary(positions), "multishadowPositions");
    coder.encodeObject(ArchiveValue::stringDictionary(scales), "multishadowScales");
    try {
        auto devices = nlohmann::json::array();
        for (const auto& device : v.shownDevices) devices.push_back(device->codedForm());
        coder.encodeObject(jsonData(devices), "shownDevices");
    } catch (const std::exception&) {
        logDebug("dref: assd: rs no showndevices to encode");
        return;
    }
    logDebug("dref: assd: rs encoded " + std::to_string(v.shownDevices.size()) + " showndevices");
}

void PivoraState::initWithCoder(KeyedUnarchiver& coder) {
    logDebug("lc: decode pivorastate");
    suspendUndoRegistration();
    v_->wasLoadedFromFile = true;
    v_->usesCompositionShadowDefaults = false;
    v_->newDevicesUseExplicitPoses = false;
    decodeKeys(coder);
    resumeUndoRegistration();
    finishSetup();
}

void PivoraState::decodeKeys(KeyedUnarchiver& coder) {
    auto& v = *v_;
    auto& hooks = StateHooks::shared();
    v.lastSavedAppVersion = coder.decodeString("lastSavedAppVersion");
    v.sourceTemplateID = coder.decodeString("sourceTemplateID");
    if (auto context = decodeAt<TemplateAnalyticsContext>(coder, "templateAnalyticsContext")) {
        v.templateAnalyticsContext = *context;
    } else if (v.sourceTemplateID) {
        v.templateAnalyticsContext = TemplateAnalyticsContext{"inApp", v.sourceTemplateID, std::nullopt, std::nullopt};
    }
    v.hasStoredDevicesHaveBeenUserTransformedFlag = coder.containsValueForKey("devicesHaveBeenUserTransformed");
    v.devicesHaveBeenUserTransformed = coder.decodeBool("devicesHaveBeenUserTransformed");
    if (auto name = coder.decodeString("deviceSceneName")) {
        logDebug("ds: Found devicescenename");
        auto scene = hooks.deviceSceneNamed ? hooks.deviceSceneNamed(*name) : nullptr;
        if (scene) logDebug("lc: set device scene");
        else if (hooks.deviceSceneNamed) scene = hooks.deviceSceneNamed("Universal");
        v.deviceScene = scene;
    } else {
        logDebug("save: could not decode scene");
    }
    setClay(coder.decodeBool("clayState"));
    if (coder.containsValueForKey("customShadowPlaneAnchors"))
        v.customShadowPlaneAnchors = decodeAt<ShadowPlaneAnchors>(coder, "customShadowPlaneAnchors");
    if (auto appearance = decodeAt<ShadowAppearance>(coder, "shadowAppearance")) {
        setShadowAppearance(*appearance);
    } else {
        ShadowAppearance legacy;
        const bool shadows = coder.decodeBool("sceneShadows");
        const bool real = coder.decodeBool("usesRealShadows");
        legacy.mode = !shadows ? ShadowAppearance::Mode::none
                               : (real ? ShadowAppearance::Mode::custom : ShadowAppearance::Mode::baked);
        if (auto settings = decodeAt<RealShadowSettings>(coder, "realShadowSettings")) legacy.replaceCustomSettings(*settings);
        legacy.bakedName = coder.decodeString("multishadowname");
        setShadowAppearance(legacy);
    }
    if (auto intensity = coder.decodeNumber("shadowIntensity")) setLegacyShadowIntensity(*intensity);
    setSceneFade(decodeAt<SceneFadeSettings>(coder, "sceneFade").value_or(SceneFadeSettings{}));
    std::optional<MaterialContents> background;
    if (const auto* bytes = coder.decodeObject("sceneBackgroundContents").asData()) {
        try {
            background = MaterialContents::decodeData(std::string(bytes->begin(), bytes->end()));
        } catch (const std::exception&) {
        }
    }
    if (!background) {
        const auto legacy = coder.decodeObject("sceneBackground");
        MaterialContents::RawValue raw;
        if (const auto* color = legacy.asColor()) raw = *color;
        else if (const auto* url = legacy.asUrl()) raw = VideoURL{url->relative};
        else if (!legacy.isNone()) raw = MaterialContents::OtherValue{};
        background = MaterialContents::fromRawValue(raw);
    }
    setSceneBackgroundContents(*background);
    bool environmentRead = false;
    if (const auto* bytes = coder.decodeObject("environmentContents").asData()) {
        try {
            v.environmentContents = MaterialContents::decodeData(std::string(bytes->begin(), bytes->end()));
            environmentRead = true;
        } catch (const std::exception&) {
        }
    }
    if (!environmentRead) {
        const auto legacy = coder.decodeObject("environment");
        if (!legacy.isNone() && hooks.legacyEnvironmentContents) {
            try {
                if (auto contents = hooks.legacyEnvironmentContents(legacy)) v.environmentContents = *contents;
            } catch (const std::exception& error) {
                logDebug("legenv: Can't restore environment", std::string(error.what()));
            }
        }
        if (!coder.decodeBool("useEnvironment")) v.environmentContents.contentType = MaterialContents::ContentType::transparent;
    }
    if (coder.containsValueForKey("environmentReflectionRotationDegrees")) {
        const double degrees = coder.decodeDouble("environmentReflectionRotationDegrees");
        v.environmentReflectionRotationDegrees = std::isfinite(degrees) ? degrees : 0;
    }
    if (coder.containsValueForKey("showEnvironmentBackground"))
        setShowEnvironmentBackground(coder.decodeBool("showEnvironmentBackground"));
    if (const auto* color = coder.decodeObject("deviceColor").asColor()) {
        const auto old = v.deviceColor;
        v.deviceColor = *color;
        deviceColorDidChange(old);
    }
    v.desktopPresets.clear();
    stateChanged(true, true);
    v.pendingLegacySceneLabelStore = coder.decodeObjectOfClass<StateLabelStore>("sceneLabelStore");
    v.legacyLabelAnimationDeviceID = coder.decodeString("legacyLabelAnimationDeviceID");
    v.selectedInspectorTab = coder.decodeInteger("selectedInspectorTab");
    v.animationModeTab = coder.decodeInteger("animationModeTab");
    const double defaultDuration = coder.decodeDouble("defaultDuration");
    if (defaultDuration != 0) v.defaultDuration = defaultDuration;
    if (auto easing = coder.decodeString("defaultEasing")) v.defaultEasing = *easing;
    if (hooks.migrateLegacyCameraFocus) hooks.migrateLegacyCameraFocus(*this);
    scheduleAudioPlaybackRefresh();
    if (coder.containsValueForKey("timelineZoom")) {
        const double zoom = coder.decodeDouble("timelineZoom");
        v.timelineZoom = zoom > 0 && std::isfinite(zoom) ? std::optional<double>(zoom) : std::nullopt;
    }
    SceneLightSource source = SceneLightSource::environment;
    if (auto text = coder.decodeString("lightSource"); text && *text == "screens") source = SceneLightSource::screens;
    setLightSource(source);
    if (source == SceneLightSource::screens) {
        willChange();
        v.renderedViewEnabled = true;
    } else {
        setRenderedViewEnabled(coder.decodeBool("renderedViewEnabled"));
    }
    setRenderedViewExportsEnabled(coder.containsValueForKey("renderedViewExportsEnabled")
                                      ? coder.decodeBool("renderedViewExportsEnabled")
                                      : true);
    if (v.renderedViewEnabled || litByScreens()) syncRenderEngines();
    const int64_t orientation = coder.decodeInteger("orientation");
    if (orientation == 0 || orientation == 1) setOrientation(static_cast<Orientation>(orientation));
    if (const auto* vector = coder.decodeObject("pivotPoint").asVector(); vector && vector->components.size() >= 3) {
        logDebug("doc: got pivot");
        setPivotPoint(std::array<double, 3>{vector->components[0], vector->components[1], vector->components[2]});
    }
    if (auto scene = coder.decodeObjectOfClass<StateCustomScene>("customScene")) setCustomScene(scene);
    else logDebug("No custom scene");
    if (auto radius = coder.decodeNumber("screenCornerRadius")) {
        setScreenCornerRadius(*radius);
    } else {
        logDebug("corner: No radius decoded, looking in geo");
        v.shouldInferScreenCornerRadiusAfterSceneSetup = true;
    }
    if (coder.containsValueForKey("forcedDefaultLighting")) {
        v.simpleLighting = coder.decodeBool("forcedDefaultLighting");
        logDebug(std::string("simple: force: 1. found ") + (v.simpleLighting ? "true" : "false") + " in pivorastate file");
    }
    if (coder.containsValueForKey("showGlass")) v.showGlass = coder.decodeBool("showGlass");
    if (coder.containsValueForKey("reflectionProbeIntensity"))
        if (auto value = coder.decodeNumber("reflectionProbeIntensity")) setReflectionProbeIntensity(*value);
    setReflectionProbe(coder.containsValueForKey("reflectionProbe") && coder.decodeBool("reflectionProbe"));
    if (coder.containsValueForKey("artboard")) {
        logDebug("ab:dec: found artboard in file");
        const auto value = coder.decodeObject("artboard");
        if (!value.asData()) {
            logDebug("ab: artboard data failed");
        } else {
            logDebug("ab: got artboard data");
            const auto& bytes = *value.asData();
            try {
                setArtboard(nlohmann::json::parse(bytes.begin(), bytes.end()).get<SketchArtboard>());
            } catch (const std::exception& error) {
                logDebug("ab: can't decode", std::string(error.what()));
            }
        }
    } else {
        logDebug("ab: no artboard in file");
    }
    if (coder.containsValueForKey("artboardLevitation"))
        if (auto value = coder.decodeNumber("artboardLevitation")) {
            v.artboardLevitation = *value;
            stateChanged(true, true);
        }
    auto readMap = [&](const std::string& key, auto apply) {
        if (!coder.containsValueForKey(key)) return;
        if (const auto* dictionary = coder.decodeObject(key).asDictionary()) apply(*dictionary);
    };
    readMap("multishadowIntensities", [&](const ArchiveDictionary& d) {
        std::map<std::string, double> values;
        for (const auto& [key, value] : d.entries)
            if (key.asString() && value.asDouble()) values[*key.asString()] = *value.asDouble();
        setMultiShadowIntensities(values);
    });
    auto listMap = [](const ArchiveDictionary& d) {
        std::map<std::string, std::vector<double>> values;
        for (const auto& [key, value] : d.entries) {
            if (!key.asString() || !value.asArray()) continue;
            std::vector<double> numbers;
            for (const auto& item : *value.asArray())
                if (auto n = item.asDouble()) numbers.push_back(*n);
            values[*key.asString()] = numbers;
        }
        return values;
    };
    readMap("multishadowPositions", [&](const ArchiveDictionary& d) { setMultiShadowPositions(listMap(d)); });
    readMap("multishadowScales", [&](const ArchiveDictionary& d) { setMultiShadowScales(listMap(d)); });
    bool devicesRead = false;
    if (auto json = jsonAt(coder, "shownDevices"); json && json->is_array() && hooks.decodeDevice) {
        try {
            std::vector<std::shared_ptr<StateDevice>> devices;
            for (const auto& item : *json) devices.push_back(hooks.decodeDevice(item));
            v.shownDevices = std::move(devices);
            devicesRead = true;
            updateScreenColorSuggestions();
            logDebug("dref: rs Restored", v.shownDevices.size(), "Devices");
        } catch (const std::exception&) {
        }
    }
    if (!devicesRead) logDebug("dref: rs No showndevice to decode");
    v.deviceStates = resolvedDeviceStates();
    const double total = coder.decodeDouble("totalDuration");
    if (total != 0) v.totalDuration = total;
}

std::shared_ptr<PivoraState> PivoraState::unarchive(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> data = bytes;
    try {
        auto decoded = lzfseDecode(bytes);
        if (!decoded.empty()) data = std::move(decoded);
    } catch (const std::exception&) {
    }
    registerArchiveClassNames();
    ArchiveValue root;
    try {
        root = KeyedUnarchiver::unarchiveTopLevelObject(data);
    } catch (const std::exception& error) {
        logDebug("pivorastate: can't unarchive PivoraState: ", std::string(error.what()));
        return nullptr;
    }
    if (auto state = root.asObjectOf<PivoraState>()) {
        if (StateHooks::shared().migratePropertyTimingsIfNeeded) StateHooks::shared().migratePropertyTimingsIfNeeded(*state);
        return state;
    }
    logDebug("pivorastate: unarchived unexpected top-level object:", root.isNone() ? std::string("nil") : archiveClassNameOf(root));
    return nullptr;
}

}  // namespace pivora
