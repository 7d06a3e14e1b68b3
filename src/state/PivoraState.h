// PivoraState is the whole state of one open document: its devices and their per-device states,
// the camera keyframes and every kind of timeline unit, the 2D overlays and audio clips, light,
// shadow, backgrounds and lens settings, the export settings, the selections, the playback state
// and the per-document helper objects. The document's hub owns exactly one state (held by
// shared_ptr, reached by the hub's views, renderers and automation) and becomes its `delegate`.
//
// Every edit goes through an operation of the state. An operation registers an undo step under a
// human-readable action name (not while undoing or redoing), stores the new value, applies it to
// the scene where needed and posts a named notification through `notify`, which first posts
// "rs.documentWasChanged" unless the name only reports selections, time or playback.
//
// The fields live in `PivoraStateValues` (state/PivoraStateValues.h), which readers include when
// they read them; this header stays light for the many files that only call operations. Published
// fields are assigned through their setters, which send `objectWillChange` first; plain fields may
// be written directly through `mutableValues()`.
//
// The state belongs to the main thread and has no lock of its own; only `sceneTime` is written by
// the canvas render loop from its own thread.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/archive/KeyedCodable.h"
#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageRef.h"

namespace pivora {

class PivoraStateDelegate;
class StateAnimationPlayer;
class UndoManager;
class KeyedUnarchiver;
class Keyframe;
class DeviceTransformAnimationUnit;
class DeviceState;
class StateDevice;
class StateCustomScene;
class StateDeviceScene;
class StateLabelStore;
class StateOverlayMedia;
struct PivoraStateValues;
struct DeviceMetadata;
struct DeviceScreenContentType;
struct DeviceScreenContentUnit;
struct DeviceLevitationUnit;
struct DeviceLidRotationUnit;
struct DeviceArticulationEdit;
struct DeviceScreenScrollUnit;
struct ScreenContentGap;
struct ScreenVideoEditSnapshot;
enum class TimelineSpeedSection;
enum class DeviceScreenContentPresentationMode;
struct ScreenVideoPresentation;
struct DesktopScreenSettings;
struct Text2DUnit;
struct Text2DUnitKeyframeEdge;
struct AudioUnit;
struct FocusBlurUnit;
struct TimelinePropertyUnit;
struct LegacyPerDeviceValues;
struct CameraConfig;
class RenderConfig;
struct SnapshotConfig;
class AspectRatio;
struct MaterialContents;
struct SceneFadeSettings;
struct SketchArtboard;
struct ColorPickerPresets;
struct ShadowAppearance;
enum class SceneLightSource;
enum class Orientation : std::int64_t;

using KeyframeList = std::vector<std::shared_ptr<Keyframe>>;
using TransformUnitList = std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>;
using TransformUnitsByDevice = std::map<std::string, TransformUnitList>;

class PivoraState final : public ObservableObject,
                          public KeyedCodable,
                          public std::enable_shared_from_this<PivoraState> {
public:
    enum class AnimationStates { playback = 0, paused = 1, editable = 2, rendering = 3, presenting = 4 };
    enum class SceneEditChromeVisibility { visible, hiddenForPreview };
    struct FocusBlurToolData {
        bool isShown = false;
        std::optional<std::pair<double, double>> currentPoint;
        friend bool operator==(const FocusBlurToolData&, const FocusBlurToolData&) = default;
    };
    struct AnimationSubStates {
        bool sceneShouldPlay = false;
        bool animationsShouldBeActive = false;
        friend bool operator==(const AnimationSubStates&, const AnimationSubStates&) = default;
    };
    // An undo or redo action: it is handed the state it was registered on.
    using UndoAction = std::function<void(PivoraState&)>;

    // A new document's state, every field at its initial value (then finishSetup).
    static std::shared_ptr<PivoraState> make();
    PivoraState();
    ~PivoraState() override;

    static std::optional<AnimationStates> animationStateFromRawValue(int64_t raw);

    // ---- values --------------------------------------------------------------------------------
    const PivoraStateValues& values() const { return *v_; }
    // For plain (unpublished) fields only; published fields go through their setters.
    PivoraStateValues& mutableValues() { return *v_; }

    // ---- hub, notification and undo -----------------------------------------------------------
    std::shared_ptr<PivoraStateDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PivoraStateDelegate>& delegate);
    std::shared_ptr<NotificationCenter> notificationCenter() const;
    std::shared_ptr<UndoManager> undoManager() const;

    void stateChanged(bool affectsEmbeddedScene, bool affectsRenderedScene);
    void notify(const std::string& name, std::any object = {}, UserInfo userInfo = {},
                bool affectsEmbeddedScene = true);
    static bool notificationMarksDocumentChanged(const std::string& name);
    void registerUndo(const std::string& actionName, UndoAction undo, UndoAction redo = nullptr);
    void suspendUndoRegistration();
    void resumeUndoRegistration();
    // Posts directly on the hub's centre, marking nothing.
    void postDirect(const std::string& name, std::any object = {});

    // ---- document state object ----------------------------------------------------------------
    void finishSetup();
    double keyframeStartTime(const Keyframe& keyframe) const;
    bool hasShownDeviceScreenContent() const;
    void inferDevicesHaveBeenUserTransformed();

    // ---- device states -------------------------------------------------------------------------
    DeviceState makeDeviceState(const std::string& id, const DeviceMetadata* metadata,
                                const DeviceScreenContentType* screenContents) const;
    // makeDeviceState with the shown device's metadata and contents when a device has the id.
    DeviceState currentDeviceState(const std::string& id) const;
    std::map<std::string, DeviceState> resolvedDeviceStates() const;
    std::map<std::string, DeviceState> deviceStatesForArchive() const;
    // Replaces the whole map (one change: one audio playback update) and stores one entry.
    void setDeviceStates(std::map<std::string, DeviceState> states);
    void storeDeviceState(const DeviceState& state);
    TransformUnitList transformAnimationUnits(const std::string& deviceID) const;
    TransformUnitsByDevice transformAnimationUnitsByDevice() const;
    TransformUnitsByDevice transformAnimationUnitsSnapshot() const;
    std::optional<double> baseLidRotation(const std::string& deviceID) const;
    std::optional<double> baseScreenScroll(const std::string& deviceID) const;
    std::optional<double> screenScrollMaximum(const std::string& deviceID) const;
    std::shared_ptr<StateLabelStore> labelStore(const std::string& deviceID) const;
    std::optional<std::string> deviceIDForLabelStore(const std::shared_ptr<StateLabelStore>& store) const;
    void setTransformAnimationUnits(const TransformUnitList& units, const std::string& deviceID);
    void setTransformAnimationUnitsByDevice(const TransformUnitsByDevice& unitsByDevice);
    void setOpeningEffectEnabled(std::optional<bool> enabled, const std::string& deviceID, bool registersUndo);
    void setBaseScreenScroll(std::optional<double> baseScroll, std::optional<double> maximum,
                             const std::string& deviceID);
    void setLabelStore(const std::shared_ptr<StateLabelStore>& store, const std::string& deviceID);
    void removeDeviceState(const StateDevice& device);
    void removeDeviceFromSelections(const std::string& deviceID);
    void restoreDeviceState(const DeviceState& state);
    void copyDeviceStateForDuplicate(const StateDevice& source, const StateDevice& duplicate, double dx, double dy,
                                     double dz);
    void applyBaseLidRotations();
    std::shared_ptr<StateDevice> shownDevice(const std::string& id) const;

    // Units by device (objects of the "changed" notifications) and per-screen readers.
    std::map<std::string, std::vector<DeviceLevitationUnit>> levitationUnitsByDevice() const;
    std::map<std::string, std::vector<DeviceLidRotationUnit>> lidRotationUnitsByDevice() const;
    std::map<std::string, std::vector<DeviceScreenScrollUnit>> screenScrollUnitsByDevice() const;
    std::map<std::string, std::vector<DeviceScreenContentUnit>> screenContentUnitsByDevice() const;
    std::vector<DeviceScreenContentUnit> allScreenContentUnits() const;
    // Puts back start, duration, video timing and the movie-end flag of stored units by id, in their
    // stored order; no notification, no undo.
    void replaceStoredScreenContentUnits(const std::vector<DeviceScreenContentUnit>& units);

    // ---- per-device appearance -----------------------------------------------------------------
    std::optional<Color> deviceCaseColor(const StateDevice& device) const;
    std::optional<Color> deviceBandColor(const StateDevice& device) const;
    bool deviceClayEnabled(const StateDevice& device) const;
    bool deviceShowsGlass(const StateDevice& device) const;
    void setDeviceCaseColor(const std::string& deviceID, const std::string& actionName, std::optional<Color> color);
    void setDeviceBandColor(const std::string& deviceID, const std::string& actionName, std::optional<Color> color);
    void setDeviceClayEnabled(const std::string& deviceID, const std::string& actionName, bool enabled);
    void setDeviceShowsGlass(const std::string& deviceID, const std::string& actionName, bool show);
    void applyDeviceAppearance(const DeviceState& state, std::optional<bool> clayOverride);
    void applyCaseColorToDevice(const std::optional<Color>& color, StateDevice& device);

    // ---- scene appearance ----------------------------------------------------------------------
    void setClay(bool clay);
    void setLidRotation(std::optional<double> rotation);
    void setOrientation(Orientation orientation);
    void setEnvironmentContents(const MaterialContents& contents);
    void setEnvironmentReflectionRotation(double degrees);
    void storeEnvironmentReflectionRotationDegrees(double degrees);  // the binding: stores only
    void setShowEnvironmentBackground(bool show);
    void setSimpleLighting(bool simple);
    void setShowGlass(bool show);
    void setSceneFade(const SceneFadeSettings& fade);
    void setBackgroundColorPresets(const ColorPickerPresets& presets);
    void setSceneBackgroundContents(const MaterialContents& contents);
    void setDeviceColor(std::optional<Color> color);
    void deviceColorDidChange(const std::optional<Color>& previous);
    void setPivotPoint(std::optional<std::array<double, 3>> point);
    void setScreenCornerRadius(std::optional<double> radius);
    void setAspectRatio(const std::shared_ptr<AspectRatio>& ratio);
    void aspectRatioDidChange(const std::shared_ptr<AspectRatio>& previous);
    void setReflectionProbe(bool on);
    void setReflectionProbeIntensity(double intensity);
    void setFocusBlurTool(const FocusBlurToolData& tool);
    void setCameraConfig(const CameraConfig& config);
    void cameraConfigDidChange(const CameraConfig& previous);
    void setArtboardLevitation(double levitation);
    void updateScreenColorSuggestions();
    ColorPickerPresets deviceColorPresets() const;
    void inferScreenCornerRadiusIfNeeded();
    void refreshSimpleLighting();
    bool showsSceneEditChrome() const;

    // ---- lighting and render engines -----------------------------------------------------------
    void setLightSource(SceneLightSource source);
    void setLighting(SceneLightSource source, std::optional<int> environmentContentType);
    void setRenderedViewEnabled(bool enabled);
    void setRenderedViewExportsEnabled(bool enabled);
    void syncRenderEngines();
    void setRenderConfig(const std::shared_ptr<RenderConfig>& config);
    void renderConfigDidChange();
    void setSnapshotConfig(const std::optional<SnapshotConfig>& config);
    void snapshotConfigDidChange(const std::optional<SnapshotConfig>& previous);
    std::set<const void*> screenLightMaterials() const;
    bool litByScreens() const;

    // ---- shadows -------------------------------------------------------------------------------
    void setShadowAppearance(const ShadowAppearance& appearance);
    void setBakedShadowName(std::optional<std::string> name);
    void applyCompositionShadowDefaultsIfNeeded();
    void setLegacyShadowIntensity(double intensity);
    void setMultiShadowIntensities(const std::map<std::string, double>& values);
    void setMultiShadowPositions(const std::map<std::string, std::vector<double>>& values);
    void setMultiShadowScales(const std::map<std::string, std::vector<double>>& values);
    bool usesMultiShadows() const;
    std::optional<std::string> currentShadowName() const;
    double currentShadowIntensity() const;
    void setCurrentShadowIntensity(double value);
    double currentShadowPosition(int index) const;
    void setCurrentShadowPosition(double value, int index);
    double currentShadowScale(int index) const;
    void setCurrentShadowScale(double value, int index);

    // ---- selections and lists ------------------------------------------------------------------
    void setSceneEditChromeVisibility(SceneEditChromeVisibility visibility);
    void setSelectedDevice(const std::shared_ptr<StateDevice>& device);
    void setResetKeyframe(const std::shared_ptr<Keyframe>& keyframe);
    // Replaces the camera keyframes and announces them.
    void setKeyframes(KeyframeList keyframes);
    void keyframesDidChange();
    void appendTimelineDragDebugInfo(const std::vector<std::string>& lines);
    void setSelectedAudioUnitIDs(std::set<Uuid> ids);
    void setFocusBlurUnits(std::vector<FocusBlurUnit> units);
    void setSelectedText2DUnitIDs(std::set<Uuid> ids);  // stores, then selectedText2DUnitIDsDidChange
    void selectedText2DUnitIDsDidChange();
    void setSelectedText2DUnitKeyframeEdges(std::map<Uuid, std::vector<Text2DUnitKeyframeEdge>> edges);
    void setSelectedKeyframes(std::optional<KeyframeList> keyframes);
    void setSelectedDeviceTransformAnimationUnits(std::optional<TransformUnitsByDevice> units);
    void setSelectedDeviceAnimationUnits(TransformUnitsByDevice units);
    void setSelectedAnimationKeyframes(KeyframeList keyframes);
    void setPresentingKeyframe(const std::shared_ptr<Keyframe>& keyframe);
    void setAutoAnimationMode(bool on);
    // Plain selection stores of the span units (bindings store only).
    void setSelectedDeviceLevitationUnitIDs(std::map<std::string, std::set<Uuid>> ids);
    void setSelectedDeviceLidRotationUnitIDs(std::map<std::string, std::set<Uuid>> ids);
    void setSelectedDeviceScreenScrollUnitIDs(std::map<std::string, std::set<Uuid>> ids);
    void setSelectedFocusBlurUnitIDs(std::set<Uuid> ids);

    // ---- playback ------------------------------------------------------------------------------
    static const std::vector<std::string>& cameraPlayerKeys();
    static const std::vector<std::string>& cameraMovieKeys();
    AnimationStates animationState() const;
    const Published<AnimationStates>& animationStatePublisher() const { return animationState_; }
    void setAnimationState(AnimationStates state);
    void applyAnimationState(AnimationStates state);
    void postAnimationStateChanged();
    void setPlayersActive(bool active, const std::set<std::string>& keys);
    // Every registered player and the camera's, as `setPlayersActive(active, allPlayerKeys())` would.
    void setAllPlayersActive(bool active);
    std::set<std::string> allPlayerKeys() const;
    void setCameraMovieActive(bool active);
    bool cameraMovieActive() const;
    void refreshPlayersForAnimationSubState(bool keepsPlayersActive);
    void stopManualPreviewPlayers(const std::set<std::string>& keys);
    void endManualPreview();

    // ---- overlays ------------------------------------------------------------------------------
    std::vector<Text2DUnit> displayedText2DUnits() const;
    std::vector<Text2DUnit> replaceText2DUnits(const std::vector<Text2DUnit>& proposed,
                                               const std::map<Uuid, std::vector<Text2DUnitKeyframeEdge>>* edges);
    void setText2DUnits(std::vector<Text2DUnit> units);  // stores, then text2DUnitsDidChange
    // The sound of overlay videos: mute flag and volume (clamped to 0...1, 1 when not finite) of the
    // video overlays among ids; with an action name one undo step, without none. Other items are
    // left alone.
    void setOverlayVideoAudio(const std::set<Uuid>& ids, const std::optional<std::string>& actionName, bool muted,
                              float volume);
    // One undo step "Change Video Volume" from the overlays before to after (their sound only);
    // none when no item's sound differs.
    void registerOverlayVideoVolumeUndo(const std::vector<Text2DUnit>& before, const std::vector<Text2DUnit>& after);
    // Puts the media of `media` (an image or video item) on the image items among ids, as one undo
    // step "Replace Media Overlay"; false when none of them is an image item.
    bool replaceOverlayMedia(const std::set<Uuid>& ids, const Text2DUnit& media);
    void text2DUnitsDidChange();
    void clearManualText2DPreviews();
    std::shared_ptr<StateOverlayMedia> overlayMedia();

    // ---- audio ---------------------------------------------------------------------------------
    void setAudioUnits(std::vector<AudioUnit> units);
    void scheduleAudioPlaybackUpdate();
    void scheduleAudioPlaybackRefresh();
    void performAudioPlaybackUpdate();
    std::vector<AudioUnit> audioTimelineSources() const;

    // ---- duration and scene time ---------------------------------------------------------------
    bool setTotalDuration(double duration, std::optional<std::string> actionName);
    void storeTotalDuration(double duration);
    double totalDuration() const;
    double sceneTime() const { return sceneTime_.load(); }
    // Assigns the scene time (from any thread) and announces it.
    void setSceneTime(double time);
    void storeSceneTime(double time) { sceneTime_.store(time); }
    void sceneTimeDidChange(double previous);

    // ---- whole-state announcements and teardown ------------------------------------------------
    void setCustomScene(const std::shared_ptr<StateCustomScene>& scene);
    void setDeviceScene(const std::shared_ptr<StateDeviceScene>& scene);
    void setShownDevices(std::vector<std::shared_ptr<StateDevice>> devices);
    void notifyAllChanged();
    void tearDownScene();
    // Installs an incoming design as the artboard, or shows its picture on the first device that is
    // not a prop.
    void applyArtboard(const SketchArtboard& design, const ImageRef& image, Size imageSize, bool showOnDevice);
    void setArtboard(const std::optional<SketchArtboard>& artboard);

    // ---- archive -------------------------------------------------------------------------------
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;
    // The state held by a document's bytes (LZFSE-compressed or raw), or nullptr; failures are logged.
    static std::shared_ptr<PivoraState> unarchive(const std::vector<uint8_t>& bytes);
    static void registerArchiveClassNames();

    // Span unit operations
    // Lid rotation, levitation and screen scroll units of the devices and the document's focus blur
    // units: canonical reads, values at a time, applying them to the scene, the edits with their undo
    // steps, and the migrations of old documents. Implemented in state/spans/.
    std::vector<DeviceLidRotationUnit> lidRotationUnits(const std::string& deviceID) const;
    std::vector<DeviceLevitationUnit> levitationUnits(const std::string& deviceID) const;
    std::vector<DeviceScreenScrollUnit> screenScrollUnits(const std::string& deviceID,
                                                          const std::optional<std::string>& screenID) const;
    std::vector<double> screenScrollUnitEdgeTimes(const std::set<std::string>& deviceIDs) const;
    std::vector<double> lidRotationUnitEdgeTimes(const std::set<std::string>& deviceIDs) const;
    std::vector<double> levitationUnitEdgeTimes(const std::set<std::string>& deviceIDs) const;
    std::optional<DeviceLidRotationUnit> lidRotationUnit(const std::string& deviceID, double time) const;
    std::optional<double> lidRotation(const std::string& deviceID, double time) const;
    bool lidOpeningEffectEnabled(const std::string& deviceID, double time) const;
    std::optional<double> screenScroll(const std::string& deviceID, const std::optional<std::string>& screenID,
                                       double time) const;
    double levitation(const std::string& deviceID, double time) const;
    bool timelinePlayersAreRunning() const;
    void applyLidRotation(double time);
    void applyScreenScroll(double time);
    void applyLevitation(double time);

    std::vector<FocusBlurUnit> sortedFocusBlurUnits() const;
    std::optional<std::pair<double, double>> focusBlur(double time) const;
    void syncFocusBlurPreview(double focusDistance, double blurAmount);
    // Stores the units sorted with normalised timings (through setFocusBlurUnits); returns them.
    std::vector<FocusBlurUnit> storeFocusBlurUnits(std::vector<FocusBlurUnit> units);
    void removeFocusBlurUnits(const std::set<Uuid>& ids);
    std::pair<double, double> cameraFocusBlurValues() const;
    std::optional<FocusBlurUnit> addFocusBlurUnit(std::optional<double> time, double duration);
    void changeFocusBlurUnitTime(const FocusBlurUnit& unit, std::optional<double> startDelta,
                                 std::optional<double> endDelta);
    void changeFocusBlurPropertyTime(const TimelinePropertyUnit& property, std::optional<double> startDelta,
                                     std::optional<double> endDelta);
    void applyLensValuesToSelectedFocusBlurEdges(std::optional<double> focusDistance, std::optional<double> blurAmount);

    std::pair<DeviceState, DeviceState> setLidRotationUnits(std::vector<DeviceLidRotationUnit> units,
                                                            const std::string& deviceID);
    void restoreLidRotationState(const DeviceState& snapshot);
    std::optional<DeviceLidRotationUnit> addLidRotationUnit(const std::string& deviceID, std::optional<double> time,
                                                            double startRotation, double endRotation, double duration);
    void changeLidRotationUnit(const DeviceLidRotationUnit& unit);
    void changeLidRotationUnitTime(const DeviceLidRotationUnit& unit, std::optional<double> startDelta,
                                   std::optional<double> endDelta);
    bool changeLidRotationUnitsTime(const std::string& deviceID, const std::set<Uuid>& ids, double delta);
    void removeLidRotationUnits(const std::set<Uuid>& ids, const std::string& deviceID);
    void migrateLegacyLidRotationKeyframes();
    // Lid angle edits at a time: the device's lid state after putting the lid at `rotation` (none
    // when the angle cannot be applied; changes nothing), its commit as "Change Rotation", and the
    // sidebar's angle field, which only previews in manual mode without a selected lid edge.
    std::optional<DeviceArticulationEdit> articulationEdit(const std::string& deviceID, double time,
                                                           double rotation) const;
    void commitArticulationEdit(const std::vector<DeviceLidRotationUnit>& units, double base,
                                const std::string& deviceID, std::optional<double> previousBase, double rotation);
    void setLidRotation(double rotation, const std::string& deviceID, double time);

    bool addScreenScrollUnit(const std::string& deviceID, const std::optional<std::string>& screenID,
                             std::optional<double> time, double startScroll, double endScroll, double duration);
    void changeScreenScrollUnitTime(const DeviceScreenScrollUnit& unit, std::optional<double> startDelta,
                                    std::optional<double> endDelta);
    bool changeScreenScrollUnitsTime(const std::string& deviceID, const std::set<Uuid>& ids, double delta);
    std::optional<std::pair<double, double>> selectedScreenScrollSpan(const std::string& deviceID,
                                                                      const std::set<Uuid>& ids) const;
    void restoreScreenScrollState(const DeviceState& snapshot);
    void removeScreenScrollUnits(const std::set<Uuid>& ids, const std::string& deviceID);
    void changeScreenScrollUnit(const DeviceScreenScrollUnit& unit);
    std::pair<DeviceState, DeviceState> setScreenScrollUnits(std::vector<DeviceScreenScrollUnit> units,
                                                             const std::string& deviceID);
    std::optional<double> selectedScreenScrollEdgeValue(const std::string& deviceID,
                                                        const std::optional<std::string>& screenID) const;
    void setSelectedScreenScrollEdges(double scroll, const std::string& deviceID,
                                      const std::optional<std::string>& screenID);
    void setBaseScreenScroll(double scroll, const std::string& deviceID, const std::optional<std::string>& screenID);
    bool addScreenScrollUnitForEdit(double scroll, const std::string& deviceID,
                                    const std::optional<std::string>& screenID, double time);
    void setScreenScroll(double scroll, const std::string& deviceID, const std::optional<std::string>& screenID,
                         double time);
    void migrateLegacyScreenScrollKeyframes();

    void setLevitationUnits(std::vector<DeviceLevitationUnit> units, const std::string& deviceID,
                            std::optional<double> baseLevitation, const std::string& actionName);
    void restoreLevitationState(const DeviceState& snapshot);
    std::optional<DeviceLevitationUnit> addLevitationUnit(const std::string& deviceID, std::optional<double> time,
                                                          double startLevitation, double endLevitation,
                                                          double duration);
    void changeLevitationUnit(const DeviceLevitationUnit& unit);
    std::vector<DeviceLevitationUnit> levitationUnitsRetiming(const DeviceLevitationUnit& unit,
                                                              std::optional<double> startDelta,
                                                              std::optional<double> endDelta) const;
    bool changeLevitationUnitsTime(const std::string& deviceID, const std::set<Uuid>& ids, double delta);
    void removeLevitationUnits(const std::set<Uuid>& ids, const std::string& deviceID);
    std::optional<double> selectedLevitationEdgeValue(const std::string& deviceID) const;
    void setLevitation(double levitation, const std::string& deviceID, double time);
    void previewLevitationUnitDrag(const DeviceLevitationUnit& unit, const std::set<Uuid>& selectedIDs,
                                   std::optional<double> startDelta, std::optional<double> endDelta);

    LegacyPerDeviceValues migrateLegacyPerDeviceKeys(KeyedUnarchiver& coder);
    void applyLegacyPerDeviceValues(const LegacyPerDeviceValues& values);
    void migrateKeyframeLevitationToUnits();
    void migrateCameraKeyframeFocusToUnits();
    // End of span unit operations

    // Screen content clips
    // The timed clips of device screens: canonical reads, the one write path, snapshot undo, and
    // the edits (add, place, spread, replace, remove, clear, ripple delete and gaps, retiming, group
    // shifts, presentation, held frames, clip audio, relinking). Implemented in state/screencontent/.
    std::vector<DeviceScreenContentUnit> screenContentUnits(const std::string& deviceID,
                                                            const std::optional<std::string>& screenID) const;
    bool hasScreenContentUnits(const std::vector<std::shared_ptr<StateDevice>>& devices) const;
    std::optional<DeviceScreenContentUnit> primaryScreenContentUnit(const std::string& deviceID, double time) const;
    std::vector<double> screenContentEdgeTimes(const std::set<std::string>& deviceIDs) const;
    // Normalises (retimed durations, the movie-end flag), sorts, stores and announces one screen's
    // clips; returns the device state before and after for the caller's undo step.
    std::pair<DeviceState, DeviceState> setScreenContentUnits(std::vector<DeviceScreenContentUnit> units,
                                                              const std::string& deviceID,
                                                              const std::optional<std::string>& screenID,
                                                              const std::set<Uuid>& changedIDs = {});
    void reloadScreenContentTimelines(const std::string& deviceID);
    void registerScreenContentUndo(const std::string& actionName, const DeviceState& before, const DeviceState& after);
    void restoreScreenContentState(const DeviceState& state, const std::set<std::string>& desktopScreenKeys);
    void restoreScreenContentStates(const std::vector<DeviceState>& states);
    static bool desktopScreenSettingsDiffer(const std::string& key, const DeviceState& a, const DeviceState& b);

    bool addScreenContents(const std::vector<DeviceScreenContentType>& contents, const std::string& deviceID,
                           const std::optional<std::string>& screenID, double time, bool spread);
    bool canAddScreenContents(size_t count, const std::string& deviceID,
                              const std::optional<std::string>& screenID) const;
    bool replaceScreenContent(const std::string& deviceID, const std::optional<std::string>& screenID,
                              const Uuid& unitID, const DeviceScreenContentType& content);
    bool replaceAllScreenContents(const std::string& deviceID, const std::optional<std::string>& screenID,
                                  const DeviceScreenContentType& content);
    void removeScreenContentUnits(const std::set<Uuid>& ids, const std::string& deviceID);
    void clearMockupScreens();
    bool placeScreenContents(const std::vector<DeviceScreenContentType>& contents, const std::string& deviceID,
                             const std::optional<std::string>& screenID, double time);
    std::optional<std::vector<DeviceScreenContentUnit>> spreadScreenContentUnits(
        std::vector<DeviceScreenContentUnit> units) const;
    std::optional<ScreenVideoPresentation> defaultVideoPresentation(
        const DeviceScreenContentType& content, const std::optional<ScreenVideoPresentation>& existing,
        const std::string& deviceID, const std::optional<std::string>& screenID) const;

    // Ripple delete of the selected clips, or deleting a gap; false when nothing changed.
    bool deleteScreenContent(const std::string& deviceID, const std::set<Uuid>& ids,
                             const std::optional<ScreenContentGap>& gap);
    void changeScreenContentTime(const DeviceScreenContentUnit& unit, std::optional<double> startDelta,
                                 std::optional<double> endDelta);
    bool shiftScreenContentUnits(const std::set<Uuid>& ids, const std::string& deviceID, double offset);
    std::optional<std::pair<double, double>> screenContentShiftRange(const std::string& deviceID,
                                                                     const std::set<Uuid>& ids) const;
    // Stretches or shortens the last clip of every screen that follows the movie end.
    void extendScreenContentToMovieEnd(double previousDuration, double newDuration);

    void setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation,
                              const DeviceScreenContentUnit& unit);
    void applyVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation,
                                const DeviceScreenContentUnit& unit);
    void setHoldVideoFrames(bool enabled, const DeviceScreenContentUnit& unit);
    void applyHoldVideoFrames(std::optional<bool> flag, const DeviceScreenContentUnit& unit);
    void setScreenVideoAudio(bool muted, const DeviceScreenContentUnit& unit, bool registersUndo, float volume);
    void toggleScreenVideoAudio(const DeviceScreenContentUnit& unit);
    void registerScreenVideoAudioUndo(const DeviceScreenContentUnit& before, const DeviceScreenContentUnit& after);
    void reapplyScreenVideoAudio(const DeviceScreenContentUnit& unit);
    // Stores (or, with none, removes) the simulated desktop of one screen (no screen id: the
    // primary screen) as one undo step; false when nothing changed.
    bool setDesktopScreenSettings(const std::string& deviceID, const std::optional<std::string>& screenID,
                                  const std::optional<DesktopScreenSettings>& settings, const std::string& actionName);

    // Points the device's video clips at the files the mapping answers (a different URL); true when
    // a clip changed. No undo step.
    bool relinkScreenVideos(const std::string& deviceID,
                            const std::function<std::optional<std::string>(const std::string&)>& mapping);
    // Shows the devices' screen contents at a time: each non-prop device's primary timeline (when it has
    // clips), then each additional screen's timeline, scroll and material.
    void applyScreenContents(const std::vector<std::shared_ptr<StateDevice>>& devices, double time,
                             DeviceScreenContentPresentationMode mode);
    // Points the device's video clips whose files are gone at where `locate` finds them (a URL; none
    // leaves the clip). Each missing file is asked for once. True when a clip changed; no undo step.
    bool locateMissingScreenVideos(const std::string& deviceID,
                                   const std::function<std::optional<std::string>(const std::string& url)>& locate);
    // The device's screens show these clips instead of the stored ones while a drag is in progress;
    // none shows the stored ones again. Nothing is stored, posted or registered for undo.
    void previewScreenContentUnits(const std::optional<std::vector<DeviceScreenContentUnit>>& units,
                                   const std::string& deviceID);

    // Screen-video timing edits (speed sections, split, whole-clip retime, committed retimes, cut
    // moves). Each is one undo step that swaps whole-document snapshots of the clips and the movie
    // length.
    // The playable source range of a video clip's file, when known; a first query starts loading it
    // and "screenVideoSourceBoundsChanged" (object: the clip's device id) follows.
    std::optional<std::pair<double, double>> screenVideoSourceBounds(const DeviceScreenContentUnit& unit);
    std::optional<DeviceScreenContentUnit> storedVideoUnit(const DeviceScreenContentUnit& matching) const;
    ScreenVideoEditSnapshot makeScreenVideoEditSnapshot() const;
    void restoreScreenVideoEditSnapshot(const ScreenVideoEditSnapshot& snapshot);
    void restoreScreenVideoEditSnapshot(const ScreenVideoEditSnapshot& snapshot, const ScreenVideoEditSnapshot& other,
                                        const std::string& actionName);
    std::optional<DeviceScreenContentUnit> addRetimeSection(TimelineSpeedSection kind, const DeviceScreenContentUnit& unit,
                                                            double time);
    bool splitScreenContentUnit(const DeviceScreenContentUnit& unit, double time);
    void retimeScreenVideo(const DeviceScreenContentUnit& unit);
    bool commitScreenVideoRetime(const DeviceScreenContentUnit& unit, const std::string& actionName);
    bool moveScreenContentCut(const DeviceScreenContentUnit& left, const DeviceScreenContentUnit& right, double time);
    void pauseIfPlaying();
    // End of screen content clips

private:
    void activatePlayer(StateAnimationPlayer& player, const std::string& key, bool active, bool editing);
    void setCameraMovieActivity(bool active, bool editing);
    struct LightingSelection;
    LightingSelection captureLightingSelection() const;
    void restoreLightingSelection(const LightingSelection& selection);
    void undoDeviceAppearance(const DeviceState& saved, const std::string& actionName, const DeviceState& other);
    void restoreDeviceAppearance(const DeviceState& saved);
    void setDeviceAppearanceField(const std::string& deviceID, const std::string& actionName,
                                  const std::function<void(DeviceState&)>& change);
    void putDurationSet(const std::vector<DeviceScreenContentUnit>& units, double duration, double sceneTime);
    void decodeKeys(KeyedUnarchiver& coder);
    void willChange() { objectWillChange.send(); }

    std::unique_ptr<PivoraStateValues> v_;
    std::weak_ptr<PivoraStateDelegate> delegate_;
    Published<AnimationStates> animationState_{this, AnimationStates::editable};
    std::atomic<double> sceneTime_{0};
};

}  // namespace pivora
