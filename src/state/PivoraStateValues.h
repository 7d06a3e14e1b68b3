// The fields of a PivoraState, in declaration order, with their initial values. Include this
// header to read them (`state.values()`); assign published fields through the state's setters so
// that observers hear of the change and the change handlers run.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/audio/AudioUnit.h"
#include "model/camera/CameraConfig.h"
#include "model/materials/MaterialContents.h"
#include "model/overlays/Text2DUnit.h"
#include "model/scene/SceneAssemblyProgress.h"
#include "model/units/SpanUnits.h"
#include "export/OutputRatio.h"
#include "export/RenderConfig.h"
#include "export/SnapshotConfig.h"
#include "platform/foundation/Published.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/SceneLightSource.h"
#include "state/ShadowAppearance.h"
#include "state/StateValueTypes.h"
#include "model/scene/SceneFadeSettings.h"
#include "state/neighbours/NeighbourTypes.h"
#include "timeline/Keyframe.h"
#include "util/ColorPickerPresets.h"

namespace pivora {

class StateAnimationPlayer;
class StateAudioPlayback;
class StateScreenColorSuggestions;
class StateVideoFrameGenerator;
class StateDeviceScreen;

struct PivoraStateValues {
    std::string id;
    std::shared_ptr<StateOverlayMedia> overlayMedia;  // made on first use
    std::optional<std::string> videoBackgroundGeneratorURL;
    std::shared_ptr<StateVideoFrameGenerator> videoBackgroundGenerator;
    std::optional<std::string> lastSavedAppVersion;
    std::optional<std::string> sourceTemplateID;
    std::shared_ptr<ExportUsage> exportUsage;  // made by makeDocumentHelpers
    TemplateAnalyticsContext templateAnalyticsContext;
    std::optional<RenderedImage> lastSnapshot;
    bool spacebarWasPanning = false;
    std::shared_ptr<PassthroughSubject<void>> didRenderInEditMode = std::make_shared<PassthroughSubject<void>>();
    std::shared_ptr<CameraPreviewStream> cameraPreview;  // made by makeDocumentHelpers
    std::shared_ptr<DesktopCommandProgress> desktopCommandProgress;  // made by makeDocumentHelpers
    std::vector<std::shared_ptr<StateDevice>> shownDevices;
    bool devicesHaveBeenUserTransformed = false;
    bool wasLoadedFromFile = false;
    bool newDevicesUseExplicitPoses = true;
    bool hasStoredDevicesHaveBeenUserTransformedFlag = false;
    bool shouldInferScreenCornerRadiusAfterSceneSetup = false;
    PivoraState::SceneEditChromeVisibility sceneEditChromeVisibility = PivoraState::SceneEditChromeVisibility::visible;
    std::shared_ptr<StateDevice> selectedDevice;
    std::shared_ptr<StateDeviceScene> deviceScene;
    SceneAssemblyProgress sceneAssemblyProgress;
    std::shared_ptr<StateCustomScene> customScene;
    // Why the document's own custom scene could not be read (a damaged or foreign scene), if so.
    std::optional<std::string> customSceneReadError;
    bool clay = false;
    std::shared_ptr<Keyframe> resetKeyframe;
    std::shared_ptr<RenderConfig> renderConfig = RenderConfig::make(RenderDefaultsKind::movie);
    std::optional<SnapshotConfig> snapshotConfig;
    bool renderedViewEnabled = false;
    bool renderedViewExportsEnabled = true;
    SceneLightSource lightSource = SceneLightSource::environment;
    std::optional<double> lidRotation;
    Orientation orientation = Orientation::portrait;
    MaterialContents environmentContents = defaultEnvironmentContents();
    double environmentReflectionRotationDegrees = 0;
    std::optional<double> environmentReflectionRotationDragStart;
    bool showEnvironmentBackground = false;
    bool simpleLighting = false;
    bool showGlass = true;
    std::shared_ptr<StateScreenColorSuggestions> screenColorSuggestions;
    std::optional<ShadowPlaneAnchors> customShadowPlaneAnchors;
    bool usesCompositionShadowDefaults = true;
    ShadowAppearance shadowAppearance;
    double legacyShadowIntensity = 0.31;
    std::map<std::string, double> multiShadowIntensities;
    std::map<std::string, std::vector<double>> multiShadowPositions;
    std::map<std::string, std::vector<double>> multiShadowScales;
    SceneFadeSettings sceneFade;
    std::shared_ptr<SceneFadePreviewState> sceneFadePreview;  // made by makeDocumentHelpers
    ColorPickerPresets backgroundColorPresets = ColorPickerPresets::defaultPresets();
    MaterialContents sceneBackgroundContents = defaultSceneBackgroundContents();
    std::optional<Color> deviceColor;
    KeyframeList keyframes;
    std::vector<std::string> lastTimelineTimingDebugInfo;
    std::vector<std::string> lastTimelineDragDebugInfo;
    std::vector<std::string> lastCameraEditDebugInfo;
    std::vector<DesktopNamedPreset> desktopPresets;
    std::map<std::string, DeviceState> deviceStates;  // change through the state's operations
    std::map<Uuid, Text2DUnit> manualText2DPreviews;
    std::shared_ptr<CameraAnimationActivity> cameraMovieActivity = std::make_shared<CameraAnimationActivity>();
    std::set<std::string> manualPreviewPlayerKeys;
    std::vector<std::weak_ptr<StateDeviceScreen>> manualPreviewScreens;
    std::vector<Text2DUnit> text2DUnits;
    std::vector<AudioUnit> audioUnits;
    std::set<Uuid> selectedAudioUnitIDs;
    std::vector<FocusBlurUnit> focusBlurUnits;
    std::set<Uuid> selectedText2DUnitIDs;
    std::map<Uuid, std::vector<Text2DUnitKeyframeEdge>> selectedText2DUnitKeyframeEdges;
    std::optional<KeyframeList> selectedKeyframes;
    std::optional<KeyframeList> selectedKeyframeEditTargets;
    std::shared_ptr<Keyframe> cameraKeyframeEditBaseline;
    bool cameraKeyframeEditRequiresDelta = false;
    std::optional<TransformUnitsByDevice> selectedDeviceTransformAnimationUnits;
    std::optional<TransformUnitsByDevice> selectedDeviceTransformAnimationUnitEditTargets;
    std::map<std::string, DeviceNodeTransform> deviceTransformAnimationUnitEditBaselines;
    TransformUnitsByDevice selectedDeviceAnimationUnits;
    std::map<std::string, std::set<Uuid>> selectedDeviceLevitationUnitIDs;
    std::map<std::string, std::vector<DeviceLevitationUnitEdgeSelection>> selectedDeviceLevitationUnitEdgeSelections;
    std::map<std::string, std::set<Uuid>> selectedDeviceLidRotationUnitIDs;
    std::map<std::string, std::vector<DeviceLidRotationUnitEdgeSelection>> selectedDeviceLidRotationUnitEdgeSelections;
    std::map<std::string, std::set<Uuid>> selectedDeviceScreenScrollUnitIDs;
    std::map<std::string, std::vector<DeviceScreenScrollUnitEdgeSelection>> selectedDeviceScreenScrollUnitEdgeSelections;
    std::set<Uuid> selectedFocusBlurUnitIDs;
    std::vector<FocusBlurUnitEdgeSelection> selectedFocusBlurUnitEdgeSelections;
    KeyframeList selectedAnimationKeyframes;
    std::shared_ptr<Keyframe> presentingKeyframe;
    std::optional<std::array<double, 3>> pivotPoint;
    std::optional<double> screenCornerRadius;
    std::map<std::string, double> deviceScreenScrollMaxes;
    std::unordered_map<std::string, std::shared_ptr<StateAnimationPlayer>> players;
    PivoraState::AnimationSubStates animSubState;
    bool editableAnimationPreviewKeepsPlayersActive = false;
    double totalDuration = 5;
    bool userWantsToCancelRender = false;
    bool viewportModelIsUpToDate = false;
    std::optional<double> timelineZoom;
    std::shared_ptr<Keyframe> viewportCamera;
    std::shared_ptr<StateAudioPlayback> audioPlaybackModel;
    std::shared_ptr<ScreenVideoSourceMetadata> screenVideoSourceMetadata;  // made by makeDocumentHelpers
    std::vector<AudioUnit> lastMovieAudioUnits;
    bool audioPlaybackUpdatePending = false;
    std::shared_ptr<StateLabelStore> pendingLegacySceneLabelStore;
    std::optional<std::string> legacyLabelAnimationDeviceID;
    bool autoAnimationMode = true;
    std::shared_ptr<AspectRatio> aspectRatio;
    int64_t selectedInspectorTab = 0;
    int64_t animationModeTab = 0;
    double defaultDuration = 1;
    std::string defaultEasing = "Ease In Out";
    bool reflectionProbe = true;
    double reflectionProbeIntensity = 200;
    PivoraState::FocusBlurToolData focusBlurTool;
    bool isSyncingFocusBlurPreviewToCameraConfig = false;
    CameraConfig cameraConfig;
    std::optional<SketchArtboard> artboard;
    double artboardLevitation = 1.23;
    std::string windowAutosave = "not set";
    std::string currentDocumentName = "Untitled";
};

}  // namespace pivora
