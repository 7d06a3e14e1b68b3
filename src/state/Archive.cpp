// The document state as the root object of a document's keyed archive: the keys it writes, the
// keys (current and older) it reads back with their fallbacks, and unarchiving a document's bytes.
#include <algorithm>
#include <cmath>

#include <QImage>
#include <nlohmann/json.hpp>

#include "export/ExportArchiving.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "model/materials/LegacyEnvironment.h"
#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/archive/RecordingCoder.h"
#include "platform/compression/Lzfse.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/InputLimits.h"
#include "state/services/SavedDevice.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateArchive.h"
#include "state/services/StateHooks.h"
#include "state/services/StateServices.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/TimelineArchiving.h"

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
    // Document JSON nested deeper than any real value is damaged; it is never parsed.
    if (!jsonNestingAllowed(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
        return std::nullopt;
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

// A coded value of the newer model (coded through Codable.h) under a key, or nullopt when the key
// holds no data object or its JSON does not decode as T.
template <class T>
std::optional<T> decodeCodedAt(KeyedUnarchiver& coder, const std::string& key) {
    auto json = jsonAt(coder, key);
    if (!json) return std::nullopt;
    try {
        return fromJSON<T>(*json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes the JSON of a coded value under a key. `makeJSON` holds its own copy of the value: with
// the save snapshot's recording coder the JSON is made later, on the save thread, from that copy,
// and a failure there is the snapshot's to report. With any other coder it is made now, and a value
// that cannot be coded leaves the key out (returning the error's description; empty on success).
template <class F>
std::optional<std::string> writeCoded(KeyedArchiveEncoder& coder, const std::string& key, F makeJSON) {
    if (auto* recorder = dynamic_cast<RecordingCoder*>(&coder)) {
        recorder->appendPending([key, makeJSON = std::move(makeJSON)]() -> ArchiveRecord::Write {
            ArchiveValue data = jsonData(makeJSON());
            return [key, data](KeyedArchiveEncoder& real) { real.encodeObject(data, key); };
        });
        return std::nullopt;
    }
    try {
        ArchiveValue data = jsonData(makeJSON());
        coder.encodeObject(data, key);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// JSON through the value's nlohmann coding (the state's own value types).
template <class T>
auto plainJSON(T value) {
    return [value = std::move(value)] { return nlohmann::json(value); };
}
// JSON through Codable.h (the value types of the model, timeline and export areas).
template <class T>
auto codedJSON(T value) {
    return [value = std::move(value)] { return toJSON(value); };
}

// An image of an old document's background; one whose data shows no picture reads as an image of no
// size, which gives the white background.
ImageRef legacyBackgroundImage(const ArchivedImage& image) {
    try {
        return makeImageRef(decodeImage(image.encodedData));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void appendTrailEvent(const std::string& event) {
    if (const auto& append = StateHooks::shared().appendDocumentTrailEvent) append(event);
}

}  // namespace

void PivoraState::registerArchiveClassNames() {
    // Today's names, and the names older archives carry, of every class a document archive holds.
    ArchiveClassRegistry::shared().registerClass<LegacyEnvironment>("Pivora.Environment");
    ArchiveClassRegistry::shared().registerClass<PivoraState>("Pivora.PivoraState");
    // The custom scene and the scene labels belong to scene assembly, which registers them.
    if (const auto& registerScene = StateHooks::shared().registerSceneArchiveClasses) registerScene();
    registerDeviceSceneArchiveClasses();
    registerExportArchiveClasses();
    registerTimelineArchiveClasses();
}

void PivoraState::encodeWithCoder(KeyedArchiveEncoder& coder) {
    auto& hooks = StateHooks::shared();
    const auto version = hooks.applicationVersion ? hooks.applicationVersion() : std::nullopt;
    logDebug("saving with " + version.value_or("nil"));
    // Property timings are migrated once, when a document is read (`unarchive`); edits keep them in
    // their current form, so a save writes the state as it is and changes nothing.
    const auto& v = *v_;
    coder.encodeObject(ArchiveValue(version), "lastSavedAppVersion");
    coder.encodeDouble(v.totalDuration, "totalDuration");
    coder.encodeObject(ArchiveValue(v.sourceTemplateID), "sourceTemplateID");
    writeCoded(coder, "templateAnalyticsContext", plainJSON(v.templateAnalyticsContext));
    coder.encodeBool(v.devicesHaveBeenUserTransformed, "devicesHaveBeenUserTransformed");
    if (v.deviceScene) coder.encodeObject(ArchiveValue(v.deviceScene->name()), "deviceSceneName");
    coder.encodeBool(v.clay, "clayState");
    coder.encodeBool(v.shadowAppearance.mode != ShadowAppearance::Mode::none, "sceneShadows");
    coder.encodeBool(v.shadowAppearance.mode == ShadowAppearance::Mode::custom, "usesRealShadows");
    writeCoded(coder, "realShadowSettings", plainJSON(v.shadowAppearance.customSettings));
    writeCoded(coder, "shadowAppearance", plainJSON(v.shadowAppearance));
    writeCoded(coder, "customShadowPlaneAnchors", [anchors = v.customShadowPlaneAnchors] {
        return anchors ? nlohmann::json(*anchors) : nlohmann::json();
    });
    coder.encodeObject(ArchiveValue::real(v.legacyShadowIntensity), "shadowIntensity");
    std::optional<std::string> bakedName = v.shadowAppearance.bakedName;
    if (!bakedName && v.deviceScene && v.deviceScene->hasMultiShadowsController())
        bakedName = v.deviceScene->visibleShadowName();
    coder.encodeObject(ArchiveValue(bakedName), "multishadowname");
    const auto background = v.sceneBackgroundContents.encodedData();
    coder.encodeObject(ArchiveValue(std::vector<uint8_t>(background.begin(), background.end())), "sceneBackgroundContents");
    writeCoded(coder, "sceneFade", plainJSON(v.sceneFade));
    const auto environment = v.environmentContents.encodedData();
    coder.encodeObject(ArchiveValue(std::vector<uint8_t>(environment.begin(), environment.end())), "environmentContents");
    coder.encodeBool(v.showEnvironmentBackground, "showEnvironmentBackground");
    coder.encodeDouble(v.environmentReflectionRotationDegrees, "environmentReflectionRotationDegrees");
    if (v.timelineZoom) coder.encodeDouble(*v.timelineZoom, "timelineZoom");
    coder.encodeObject(v.viewportCamera ? archiveValue(v.viewportCamera) : ArchiveValue(), "viewportCamera");
    coder.encodeObject(archiveValue(v.keyframes), "keyframes");
    writeCoded(coder, "focusBlurUnits", codedJSON(v.focusBlurUnits));
    writeCoded(coder, "deviceStates", [states = deviceStatesForArchive()] {
        auto json = nlohmann::json::object();
        for (const auto& [id, state] : states) json[id] = nlohmann::json(state);
        return json;
    });
    writeCoded(coder, "desktopPresets", plainJSON(v.desktopPresets));
    writeCoded(coder, "text2DUnits", codedJSON(v.text2DUnits));
    if (v.pendingLegacySceneLabelStore)
        coder.encodeObject(ArchiveValue(std::shared_ptr<KeyedCodable>(v.pendingLegacySceneLabelStore)), "sceneLabelStore");
    coder.encodeObject(ArchiveValue(v.legacyLabelAnimationDeviceID), "legacyLabelAnimationDeviceID");
    coder.encodeObject(v.aspectRatio ? archiveValue(v.aspectRatio) : ArchiveValue(), "aspectRatio");
    coder.encodeInteger(v.selectedInspectorTab, "selectedInspectorTab");
    coder.encodeInteger(v.animationModeTab, "animationModeTab");
    coder.encodeObject(ArchiveValue(v.defaultEasing), "defaultEasing");
    coder.encodeDouble(v.defaultDuration, "defaultDuration");
    writeCoded(coder, "cameraConfig", codedJSON(v.cameraConfig));
    writeCoded(coder, "audioUnits", codedJSON(v.audioUnits));
    coder.encodeObject(v.renderConfig ? archiveValue(v.renderConfig) : ArchiveValue(), "renderConfig");
    coder.encodeObject(ArchiveValue(rawValue(v.lightSource)), "lightSource");
    coder.encodeBool(v.renderedViewEnabled, "renderedViewEnabled");
    coder.encodeBool(v.renderedViewExportsEnabled, "renderedViewExportsEnabled");
    writeCoded(coder, "snapshotConfig", [config = v.snapshotConfig] {
        return config ? toJSON(*config) : nlohmann::json();
    });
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
    if (v.artboard) {
        if (auto failure = writeCoded(coder, "artboard", plainJSON(*v.artboard))) logDebug("ab: can't encode", *failure);
    }
    coder.encodeObject(ArchiveValue::real(v.artboardLevitation), "artboardLevitation");
    std::vector<std::pair<std::string, ArchiveValue>> intensities, positions, scales;
    for (const auto& [name, value] : v.multiShadowIntensities) intensities.emplace_back(name, ArchiveValue::real(value));
    for (const auto& [name, values] : v.multiShadowPositions) positions.emplace_back(name, ArchiveValue::arrayOfReals(values));
    for (const auto& [name, values] : v.multiShadowScales) scales.emplace_back(name, ArchiveValue::arrayOfReals(values));
    coder.encodeObject(ArchiveValue::stringDictionary(intensities), "multishadowIntensities");
    coder.encodeObject(ArchiveValue::stringDictionary(positions), "multishadowPositions");
    coder.encodeObject(ArchiveValue::stringDictionary(scales), "multishadowScales");
    // The devices' saved forms are copies of their values taken now, so that nothing the save snapshot
    // keeps refers to a live device; with the snapshot's recorder their JSON is made on the save thread.
    std::vector<SavedDevice> devices;
    devices.reserve(v.shownDevices.size());
    for (const auto& device : v.shownDevices) devices.push_back(device->savedForm());
    const auto failure = writeCoded(coder, "shownDevices", [devices = std::move(devices)] {
        nlohmann::json json = nlohmann::json::array();
        for (const auto& device : devices) json.push_back(device.codedForm());
        return json;
    });
    if (failure) {
        logDebug("dref: assd: rs no showndevices to encode");
        appendTrailEvent("noShownDevicesFoundInPivoraState");
        return;
    }
    logDebug("dref: assd: rs encoded " + std::to_string(v.shownDevices.size()) + " showndevices");
    appendTrailEvent("decodedMetadata");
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
    if (const auto held = coder.decodeObject("sceneBackgroundContents"); const auto* bytes = held.asData()) {
        try {
            background = MaterialContents::decodeData(std::string(bytes->begin(), bytes->end()));
        } catch (const std::exception&) {
        }
    }
    if (!background) {
        const auto legacy = coder.decodeObject("sceneBackground");
        MaterialContents::RawValue raw;
        if (const auto* color = legacy.asColor()) raw = *color;
        else if (const auto* image = legacy.asImage()) raw = legacyBackgroundImage(*image);
        else if (const auto* data = legacy.asData()) raw = Bytes(*data);
        else if (const auto* url = legacy.asUrl()) raw = VideoURL{url->relative};
        else if (!legacy.isNone()) raw = MaterialContents::OtherValue{};
        background = MaterialContents::fromRawValue(raw);
    }
    setSceneBackgroundContents(*background);
    bool environmentRead = false;
    if (const auto held = coder.decodeObject("environmentContents"); const auto* bytes = held.asData()) {
        try {
            v.environmentContents = MaterialContents::decodeData(std::string(bytes->begin(), bytes->end()));
            environmentRead = true;
        } catch (const std::exception&) {
        }
    }
    if (!environmentRead) {
        const auto legacy = coder.decodeObjectOfClasses<LegacyEnvironment>("environment");
        try {
            if (auto environment = legacy.asObjectOf<LegacyEnvironment>()) {
                v.environmentContents = environment->makeEnvironmentContents();
            } else if (!legacy.isNone() && hooks.legacyEnvironmentContents) {
                if (auto contents = hooks.legacyEnvironmentContents(legacy)) v.environmentContents = *contents;
            }
        } catch (const std::exception& error) {
            logDebug("legenv: Can't restore environment", std::string(error.what()));
        }
        if (!coder.decodeBool("useEnvironment")) v.environmentContents.contentType = MaterialContents::ContentType::transparent;
    }
    if (coder.containsValueForKey("environmentReflectionRotationDegrees")) {
        const double degrees = coder.decodeDouble("environmentReflectionRotationDegrees");
        v.environmentReflectionRotationDegrees = std::isfinite(degrees) ? degrees : 0;
    }
    if (coder.containsValueForKey("showEnvironmentBackground"))
        setShowEnvironmentBackground(coder.decodeBool("showEnvironmentBackground"));
    if (const auto held = coder.decodeObject("deviceColor"); const auto* color = held.asColor()) {
        const auto old = v.deviceColor;
        v.deviceColor = *color;
        deviceColorDidChange(old);
    }
    if (auto camera = keyframeFromArchiveValue(decodeTimelineValue(coder, "viewportCamera"))) v.viewportCamera = camera;
    {
        const auto archived = decodeTimelineValue(coder, "keyframes");
        // A list with anything but keyframes in it is no keyframe list.
        if (const auto* items = archived.asArray()) {
            auto keyframes = keyframesFromArchiveValue(archived);
            if (keyframes.size() == items->size()) v.keyframes = std::move(keyframes);
        }
    }
    const LegacyPerDeviceValues legacyPerDevice = migrateLegacyPerDeviceKeys(coder);
    v.desktopPresets = decodeAt<std::vector<DesktopNamedPreset>>(coder, "desktopPresets").value_or(std::vector<DesktopNamedPreset>{});
    stateChanged(true, true);
    if (auto json = jsonAt(coder, "deviceStates"); json && json->is_object()) {
        try {
            std::map<std::string, DeviceState> states;
            for (const auto& [id, item] : json->items()) states.emplace(id, item.get<DeviceState>());
            v.deviceStates = std::move(states);
        } catch (const std::exception&) {
        }
    }
    if (auto units = decodeCodedAt<std::vector<Text2DUnit>>(coder, "text2DUnits")) {
        v.text2DUnits = std::move(*units);
        text2DUnitsDidChange();
    }
    if (auto units = decodeCodedAt<std::vector<FocusBlurUnit>>(coder, "focusBlurUnits")) {
        // Sorted by start, then by the ids' text, with normalised timings.
        storeFocusBlurUnits(std::move(*units));
    }
    v.pendingLegacySceneLabelStore = coder.decodeObjectOfClass<StateLabelStore>("sceneLabelStore");
    v.legacyLabelAnimationDeviceID = coder.decodeString("legacyLabelAnimationDeviceID");
    if (auto ratio = aspectRatioFromArchiveValue(decodeExportValue(coder, "aspectRatio"))) {
        const auto old = v.aspectRatio;
        v.aspectRatio = ratio;
        aspectRatioDidChange(old);
    }
    v.selectedInspectorTab = coder.decodeInteger("selectedInspectorTab");
    v.animationModeTab = coder.decodeInteger("animationModeTab");
    const double defaultDuration = coder.decodeDouble("defaultDuration");
    if (defaultDuration != 0) v.defaultDuration = defaultDuration;
    if (auto easing = coder.decodeString("defaultEasing")) v.defaultEasing = *easing;
    if (auto config = decodeCodedAt<CameraConfig>(coder, "cameraConfig")) {
        logDebug("rs: decoded camera config struct");
        setCameraConfig(*config);
    } else if (const auto camera = coder.decodeObject("cameraSettings");
               camera.asObject() && hooks.cameraConfigFromLegacyCamera) {
        if (auto legacy = hooks.cameraConfigFromLegacyCamera(camera)) {
            logDebug("rs: decoded legacy camera");
            setCameraConfig(*legacy);
        }
    }
    if (hooks.migrateLegacyCameraFocus) hooks.migrateLegacyCameraFocus(*this);
    if (auto units = decodeCodedAt<std::vector<AudioUnit>>(coder, "audioUnits")) {
        setAudioUnits(std::move(*units));
    } else if (const auto held = coder.decodeObject("audioFile"); const auto* url = held.asUrl()) {
        const std::string fileURL = url->base ? *url->base + url->relative : url->relative;
        const auto fileDuration = hooks.audioDurationOfFile ? hooks.audioDurationOfFile(fileURL) : std::nullopt;
        double total = coder.decodeDouble("totalDuration");
        if (!(total > 0)) total = 5;
        AudioUnit unit;
        unit.fileURL = fileURL;
        unit.duration = fileDuration ? std::min(total, *fileDuration) : total;
        unit.fileDuration = fileDuration;
        setAudioUnits({unit});
    }
    scheduleAudioPlaybackRefresh();
    if (auto config = renderConfigFromArchiveValue(decodeExportValue(coder, "renderConfig"))) {
        v.renderConfig = config;
        logDebug("rs: rc: coder: restored renderconfig", config->name.get());
    }
    v.snapshotConfig = decodeCodedAt<SnapshotConfig>(coder, "snapshotConfig");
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
    const auto pivot = coder.decodeObject("pivotPoint");
    if (const auto* vector = pivot.asVector(); vector && vector->components.size() >= 3) {
        logDebug("doc: got pivot");
        setPivotPoint(std::array<double, 3>{vector->components[0], vector->components[1], vector->components[2]});
    }
    // A custom scene that cannot be read here (damaged, or written by another application) leaves the
    // rest of the document readable; the scene assembly reports the sentence.
    try {
        if (auto scene = coder.decodeObjectOfClass<StateCustomScene>("customScene")) setCustomScene(scene);
        else logDebug("No custom scene");
    } catch (const Error& error) {
        logDebug("custom: " + std::string(error.what()));
        v.customSceneReadError = error.what();
    }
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
                if (!jsonNestingAllowed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
                    throw Error("The artboard is nested too deeply.");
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
        if (const auto held = coder.decodeObject(key); const auto* dictionary = held.asDictionary()) apply(*dictionary);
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
    applyLegacyPerDeviceValues(legacyPerDevice);
    v.deviceStates = resolvedDeviceStates();
    const double total = coder.decodeDouble("totalDuration");
    if (total != 0) v.totalDuration = total;
    const auto screensContents = coder.decodeObject("deviceScreensContents");
    if (const auto* contents = screensContents.asDictionary(); contents && !hasShownDeviceScreenContent()) {
        for (size_t index = 0; index < v.shownDevices.size(); ++index) {
            for (const auto& [key, value] : contents->entries) {
                const auto position = key.asInteger();
                if (position && *position == static_cast<int64_t>(index)) {
                    v.shownDevices[index]->applyLegacyScreenContent(value);
                    break;
                }
            }
        }
    }
}

std::vector<uint8_t> archivedStateData(const std::shared_ptr<PivoraState>& state) {
    PivoraState::registerArchiveClassNames();
    return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(state));
}

std::shared_ptr<PivoraState> PivoraState::unarchive(const std::vector<uint8_t>& bytes) {
    // A compressed document is read from its decoded bytes, a bare archive as it is.
    LzfseBytes decoded;
    try {
        decoded = lzfseDecode(bytes);
    } catch (const std::exception&) {
    }
    const uint8_t* data = decoded.empty() ? bytes.data() : decoded.data();
    const size_t size = decoded.empty() ? bytes.size() : decoded.size();
    registerArchiveClassNames();
    ArchiveValue root;
    std::string rootClass;
    try {
        KeyedUnarchiver unarchiver(data, size);
        root = unarchiver.decodeObjectOfClasses<PivoraState>("root");
        rootClass = unarchiver.archivedClassNameForKey("root");
    } catch (const std::exception& error) {
        logDebug("pivorastate: can't unarchive PivoraState: ", std::string(error.what()));
        return nullptr;
    }
    if (auto state = root.asObjectOf<PivoraState>()) {
        if (StateHooks::shared().migratePropertyTimingsIfNeeded) StateHooks::shared().migratePropertyTimingsIfNeeded(*state);
        return state;
    }
    // An object of another class was left unread; its archived name says what it was.
    logDebug("pivorastate: unarchived unexpected top-level object:",
             !root.isNone() ? archiveClassNameOf(root) : !rootClass.empty() ? rootClass : std::string("nil"));
    return nullptr;
}

}  // namespace pivora
