// Device: one device shown in a document's scene. It ties together the device's scene nodes, its
// `DeviceModel` (the resolved nodes and material groups of its 3D model), its `DeviceMetadata`,
// what its primary screen shows, its lid, colours, clay, glass and shadow state and its 3D label
// attachment.
//
// Devices are reference types (std::make_shared). The document state owns the shown devices; a
// device owns its device node and model and refers weakly to the hub (the state's delegate), the
// label attachment nodes and the canvas. A new or decoded device is unattached until `attach` gives
// it its node and model; most scene operations do nothing before then. Main thread only.
#pragma once

#include "model/devices/DeviceDuplicationSource.h"
#include "model/devices/DeviceLid.h"
#include "model/devices/DeviceMetadata.h"
#include "model/devices/DeviceModel.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Published.h"
#include "platform/scenegraph/Material.h"
#include "model/screens/ContentsTransformer.h"
#include "model/screens/DeviceScreenLayout.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "scene/devices/DeviceScreenContentTarget.h"
#include "scene/devices/DeviceLabelAttachment.h"
#include "scene/devices/ScreenContentEditing.h"
#include "scene/devices/DeviceUniversalScreen.h"
#include "state/services/StateServices.h"

#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class Node;
class PivoraState;
class PlaneGeometry;
class VideoPlayer;
class DeviceScreenServices;
class DeviceArtboard;
struct ScreenImagePalette;
struct PreparedScreenImage;
class DeviceDelegate;
class DeviceTransformAnimationUnit;
class Timer;
class DeviceScreenContentTimeline;
class DeviceScreen;
class DeviceFoldDisplayEffect;
class DeviceRecorder;
class DeviceRecorderDelegate;
struct BrowserDeviceSettings;
struct DeviceWebCaptureState;
struct ScreencastLayer;
using TransformUnitsByDevice = std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>>;

class Device : public StateDevice,
               public ObservableObject,
               public ScreenContentEditing,
               public std::enable_shared_from_this<Device> {
public:
    // A device's placement as the user edits it: position, Euler angles (radians), uniform scale.
    struct DeviceNodeTransform {
        glm::dvec3 position{1, 1, 1};
        glm::dvec3 rotation{2, 2, 2};
        double scale = 1;
        friend bool operator==(const DeviceNodeTransform&, const DeviceNodeTransform&) = default;
    };
    struct Measures {
        double width = 0, height = 0, depth = 0;
    };

    Device();
    ~Device() override;
    static std::shared_ptr<Device> make() { return std::make_shared<Device>(); }

    // ---- coded form -------------------------------------------------------------------------
    // {"id", "metadata", "screenContents", "duplicationSource"}; throws DecodingError.
    static std::shared_ptr<Device> decode(const nlohmann::json& json);
    SavedDevice savedForm() const override;

    // ---- identity ---------------------------------------------------------------------------
    std::string id() const override { return m_id; }
    bool idWasDecodedFromFile() const { return m_idWasDecodedFromFile; }
    // The name shown in lists: the model (or "Device"), with " (n)" for the n-th of a kind.
    std::string displayName(const std::vector<std::shared_ptr<Device>>& devices) const;
    // A new id, a new metadata id and the label attachment root renamed after the new id.
    void regenerateIdentity();
    void selectScreen(const std::optional<std::string>& screenID);
    // The selected screen when it is one of the additional screens; none: the primary screen.
    std::optional<std::string> validSelectedScreenID() const;

    // ---- published state --------------------------------------------------------------------
    Published<DeviceScreenContentType> publishedScreenContents{this, DeviceScreenContentType::placeholder()};
    Published<std::optional<std::string>> selectedScreenID{this};
    Published<DeviceMetadata> publishedMetadata{this, DeviceMetadata::makeDefault()};
    Published<DeviceNodeTransform> deviceNodeTransform{this};
    Published<std::optional<Size>> universalScreenSize{this};
    Published<bool> connected{this, false};

    const DeviceMetadata& metadata() const override { return publishedMetadata.get(); }
    const DeviceScreenContentType& screenContents() const override { return publishedScreenContents.get(); }
    std::optional<DeviceDuplicationSource> duplicationSource;

    // ---- scene ------------------------------------------------------------------------------
    // Connects the device to its root node and model: sets the model up, records the authored
    // case and band colours, marks the device set up and connected and adopts an existing label
    // attachment. `hub` is the document's state delegate (may be null).
    void attach(const std::shared_ptr<Node>& deviceNode, const std::shared_ptr<DeviceModel>& model,
                const std::shared_ptr<PivoraState>& state = nullptr);
    // Ties the device to a scene node and model: drops what belonged to an earlier node, attaches
    // the new one, keeps the canvas (`delegate`) and the document state weakly, adopts the label
    // attachment and, when restoresScreenContents, re-applies the screen contents in a later main
    // queue turn. Props get no screen binding. Nothing is thrown.
    void setUp(const std::shared_ptr<Node>& node, const std::shared_ptr<DeviceModel>& model,
               const std::shared_ptr<DeviceDelegate>& delegate, const std::shared_ptr<PivoraState>& state,
               bool restoresScreenContents);
    const std::shared_ptr<Node>& deviceNode() const { return m_deviceNode; }
    const std::shared_ptr<DeviceModel>& deviceModel() const { return m_deviceModel; }
    bool deviceIsSetup() const { return m_deviceIsSetup; }
    // The model's material groups as colour, clay, glass, screen and artboard operations see them:
    // while the device is not connected, present with every group empty and no screen material;
    // once connected, the model's groups (nullopt without a model or without groups).
    std::optional<DeviceModel::Materials> materials() const;
    // Every material of the device node and its descendants, each once, in walk order.
    std::vector<std::shared_ptr<Material>> allMaterials() const;
    // colorables then colorablesInClayMode, each once; empty without a model.
    std::vector<std::shared_ptr<Material>> caseMaterials() const;

    // ---- lid --------------------------------------------------------------------------------
    std::optional<glm::vec3> hingeEulerAngles() const;
    std::shared_ptr<Node> authoredDeviceRoots() const;
    std::optional<std::vector<ResolvedLidJoint>> resolvedLidJoints() const;
    std::optional<RotatableLidSettings> lidSettings() const;
    void applyLidRotation(double angle);

    // ---- colours, clay, glass ---------------------------------------------------------------
    bool clay() const override { return m_clay; }
    void setClay(bool clay) override { m_clay = clay; }
    std::optional<Color> caseColor() const override { return m_caseColor; }
    void setCaseColor(std::optional<Color> color) override { m_caseColor = std::move(color); }
    std::optional<Color> bandColor() const override { return m_bandColor; }
    void setBandColor(std::optional<Color> color) override { m_bandColor = std::move(color); }
    bool showGlass() const override { return m_showGlass; }
    void setShowGlass(bool show) override;
    bool isConnected() const override { return connected.get(); }

    void applyClayMode() override;
    void enterClayMode();
    void leaveClayMode();
    void applyCaseColor() override;
    void applyBandColor() override;
    void backupDefaultCaseDiffuse();
    void backupDefaultBandDiffuse();
    void refreshColorMaterials() override;
    void refreshBandColorMaterials();
    void resetBandColor() override { refreshBandColorMaterials(); }
    void applyCaseColorMaterialPresets(const std::optional<Color>& caseColor) override;
    void applyFinishMaterialPresets(const std::optional<Color>& caseColor,
                                    const std::optional<Color>& bandColor) override;
    void setGlassColorWriteMask(int mask) override;
    // Animated over one second; nothing without a screen light.
    void setScreenLightColor(const Color& color);
    void setArtboardBackgroundColor(const Color& color);
    std::shared_ptr<PlaneGeometry> screenPlane() const;

    // Width, height and depth of the transform node's content without shadow plane and labels;
    // computed on the first read and kept, also when absent.
    std::optional<Measures> measures();

    // ---- labels -----------------------------------------------------------------------------
    std::shared_ptr<Node> labelAttachmentRoot() const { return m_labelAttachmentRoot.lock(); }
    std::shared_ptr<Node> labelContainerNode() const { return m_labelContainerNode.lock(); }
    void adoptExistingLabelAttachment();
    void attachLabelContainer(const std::shared_ptr<Node>& labels, const std::shared_ptr<Node>& referenceNode);
    std::shared_ptr<Node> labelContainer(const std::shared_ptr<Node>& parentNode);

    // ---- duplication ------------------------------------------------------------------------
    // A catalogue entry as the duplication source lookup sees it.
    struct CatalogueScene {
        std::string name;
        std::string displayName;
    };
    std::optional<std::string> resolvedDuplicationSource(const std::vector<CatalogueScene>& catalogue) const;

    // ---- the document state's view of the device --------------------------------------------
    std::shared_ptr<const ScreenImagePaletteRequest> activePalette() const override { return m_activePalette; }
    std::vector<std::shared_ptr<StateDeviceScreen>> additionalScreens() const override;
    // The additional displays bound from the metadata's display list, in display order.
    std::vector<std::shared_ptr<DeviceScreen>> deviceScreens() const;
    // Turns the metadata's display list into additional screens (DeviceDisplayBinding.cpp). Throws
    // DeviceError, before changing anything, for a list that cannot be bound.
    void bindDisplays();
    std::optional<StateNodeTransform> rootNodeTransform() const override;
    std::optional<double> firstCornerAdjustableRadius() const override;
    const void* primaryScreenMaterialIdentity() const override;
    bool hasHingeNode() const override;
    std::optional<std::vector<StateResolvedDisplay>> resolvedDisplays() const override;
    void setHingeEulerX(double angle) override;
    void setDisplayAngle(size_t displayIndex, int axis, double angle) override;
    // Gives the prop's nodes its effective surface (scene/props); nothing for devices.
    void applyPropSurface(PivoraState& state) override;
    // Re-fits a browser window's chrome to its effective settings and page size, then asks for a
    // canvas redraw (scene/browser).
    void refreshBrowserPresentation() override;
    // The outline highlight: with `enabled`, the geometry under the device node (the shadow, the
    // "Shadows" groups and the screen parts left out) goes into the outline category (4), each node's
    // first mask kept; without, every node gets its kept mask back (4 without one becomes 1) and the
    // kept masks are dropped. A device that is not connected is left alone.
    void applyOutlineCategoryMasks(bool enabled);
    std::vector<std::shared_ptr<Node>> outlineNodes() const;
    // The state's name for the outline highlight while the editing chrome shows.
    void applyShadowCategoryMasks(bool showsEditChrome) override;
    // Stores the primary screen's contents; with registersUndo the change is undoable as
    // "Set Device Screen Contents". Additional screens are not handled here.
    void setScreenContents(const DeviceScreenContentType& contents, int index, bool registersUndo,
                           bool secondOption) override;
    // An old document's bare screen contents (an image or a URL); stored without installing.
    void applyLegacyScreenContent(const ArchiveValue& value) override;
    void releaseResources() override;

    bool shadow = true;
    double shadowIntensity = 0.3;

    // ---- screen ----
    // The primary screen: what is installed on it and how it is laid out. The published
    // `screenContents` is what the document stores; the fields below are the live screen state that
    // direct switches, placeholders, the screen-content timeline and autorotation keep in step.
    struct TimelineInstalledContent {
        Size size;
        bool isVideo = false;
        std::optional<double> preferredRotation;
        friend bool operator==(const TimelineInstalledContent&, const TimelineInstalledContent&) = default;
    };
    // The offer to lengthen the movie to a first screen video that is longer than it.
    struct InitialScreenVideoDurationExtension {
        std::string videoURL;
        double videoDuration = 0;
        double currentTotalDuration = 0;
        // Asks the user (main thread only; elsewhere the offer counts as declined). True: lengthen.
        bool askToExtendMovie() const;
    };

    const std::shared_ptr<ContentsTransformer> screenTransformer = std::make_shared<ContentsTransformer>();
    DeviceContentType currentContentType = DeviceContentType::still;
    std::optional<double> preferredScreenRotation;
    int64_t legacyVideoQuarterTurns = 0;
    // Raised by every set-up and layout of the primary screen; deferred screen work that finds
    // another value was overtaken and drops its result.
    int64_t screenSetupGeneration = 0;
    std::optional<Size> poseContentSize;
    std::optional<Size> desktopScreenContentSize;
    bool desktopScreenIsVideo = false;
    std::optional<Size> browserSourceSize;
    std::optional<Size> placeholderLayoutSize;
    std::optional<ScreenVideoPresentation> videoPresentation;
    std::optional<double> legacyPoseScrollMaximum;
    std::optional<TimelineInstalledContent> timelineInstalledContent;
    std::shared_ptr<VideoPlayer> videoPlayer;
    std::optional<float> videoLayerFrameRate;
    bool videoIsAtEndTime = false;
    // The services this device's screen uses; null: DeviceScreenServices::shared().
    std::shared_ptr<DeviceScreenServices> screenServices;

    // The document state of the device's hub; null when the hub or its state is gone.
    std::shared_ptr<PivoraState> documentState() const { return m_state.lock(); }
    std::shared_ptr<DeviceScreenServices> services() const;
    // The `screen` material of the model's groups; null without one.
    std::shared_ptr<Material> screenMaterial() const;
    // The screen material's diffuse contents transform from `screenTransformer`.
    void applyScreenContentsTransform();
    bool isBrowserWindowDevice() const;
    // The browser source size for browser windows, else the metadata's screen size, sides swapped
    // for explicitly posed devices with odd quarter turns; nullopt when neither is known.
    std::optional<Size> effectivePrimaryScreenSize() const;
    bool hasPrimaryDesktopScreenSettings() const;

    // Layout and set-up for new content (DevicePrimaryScreenLayout.cpp, DeviceScreenSetup.cpp).
    void layoutScreenContent();
    void prepareForContentType(DeviceContentType type);
    void setupScreenForNewContent(std::optional<double> preferredRotation, bool deferFollowUp,
                                  bool resetBrowserSourceSize, Size contentSize);

    // Direct switches (DeviceScreenContents.cpp). Props have no screen: nothing happens for them.
    // With registerUndo the switch is undoable as "Set Device Screen Contents".
    void setScreenContents(const DeviceScreenContentType& contents, bool locateMissingVideo, bool registerUndo,
                           bool notifyAppearance);
    void publishScreenContents(const DeviceScreenContentType& contents);
    void showCompleteArtboard();
    void playScreenVideo(const std::string& url);
    void refreshScreenContentsAfterAttach();
    void releaseScreenResources();
    void announceAppearanceChange();

    // Placeholders (ScreenPlaceholders.cpp). showPlaceholder and installPlaceholderImage throw
    // DeviceError.
    bool placeholderMayShow(const PlaceholderType& type) const;
    void showPlaceholder(const PlaceholderType& type, bool notifyAppearance);
    void installPlaceholderImage(const ImageRef& image, const PlaceholderType& type, bool notifyAppearance,
                                 double width, double height);

    // Timeline installs on the primary screen, without undo (DeviceScreenContentTarget.cpp).
    std::shared_ptr<DeviceScreenContentTarget> screenContentTarget();
    // The content timeline of the primary screen, made on first use and driving this device.
    std::shared_ptr<DeviceScreenContentTimeline> primaryScreenContentTimeline();
    bool ensureTimelineInstalledContent(bool isVideo, std::optional<double> preferredRotation, Size size);
    void installTimelineStill(const ImageRef& image, bool generateColors, bool withArtboard, bool publish,
                              bool redraw, const std::shared_ptr<PreparedScreenImage>& prepared,
                              std::optional<Size> logicalSize);
    void installTimelineVideo(const std::shared_ptr<VideoPlayer>& player, std::optional<Size> size,
                              std::optional<double> preferredRotation, bool redraw);
    void presentExportFrame(const ScreenExportFrame& frame, std::optional<double> preferredRotation);
    void clearTimelineContent(bool showPlaceholder);
    void setVideoPresentation(const std::optional<ScreenVideoPresentation>& presentation);
    void updateScroll(double time);
    void requestCanvasRedraw();
    // The contents a renderer may prepare once: an image, or the installed still's own texture.
    MaterialPropertyContents preparableScreenContents(const MaterialPropertyContents& contents) const;

    // Mirroring a connected phone or tablet (DeviceScreencast.cpp). startScreencast throws
    // pivora::Error, before changing anything, when the capture cannot start.
    void startScreencast();
    void stopScreencast();
    // The capture's preview layer: it replaces the screen's picture until the screencast stops.
    void deviceRecorderDidDeliverLayer(const std::shared_ptr<ScreencastLayer>& layer);
    void showScreencastLayer(const std::shared_ptr<ScreencastLayer>& layer);
    // Once a second while mirroring: the live picture changed.
    void screencastTick();

    // ---- website capture (DeviceWebCapture.cpp) ----
    // The capture state: the latest request id, the status the inspector shows, the preview laid
    // over the screen material and the running task. Made on first use.
    DeviceWebCaptureState& webCapture() const;
    // The settings that apply now: the chrome's preview while a value is dragged, else the stored
    // settings of the device's document state, else the defaults.
    BrowserDeviceSettings browserSettings() const;
    // Ends any preview, cancels the running capture and returns the id of a new request (status
    // loading at 0).
    Uuid beginWebCapture();
    // Shows an intermediate snapshot of the current request; dropped when the request is stale, the
    // capture is not running, the document renders, the lock is busy or something else displaced the
    // preview.
    void setWebCapturePreview(const ImageRef& image, const Uuid& requestID);
    // Puts back what the screen showed before the preview of `requestID` (none: any request), unless
    // the screen shows something else by now.
    void endWebCapturePreview(const std::optional<Uuid>& requestID, bool redraw);
    // The screen material still shows the preview's last image.
    bool isShowingWebCapturePreview() const;
    // Re-applies the screen material's wrap mode and contents transform after a layout change,
    // recomposes the desktop screen and redraws.
    void refreshScreenContentsTransform();

    // ---- fold display effect (DeviceFoldDisplayEffect.cpp) ----
    // Brings the foldable's display effect in line with the document at time: built, updated,
    // disabled or torn down. Non-blocking (the canvas's render thread) skips the frame when another
    // thread holds the lock.
    void updateFoldDisplayEffect(double time, bool nonBlocking);
    // The fold settings when an effect can be built for the device now, else nothing.
    std::optional<FoldDisplayEffectSettings> makeFoldDisplayEffect();
    // Detaches and drops the effect; with released, later updates do nothing until the next set-up.
    void dropFoldDisplayEffect(bool released);
    std::shared_ptr<DeviceFoldDisplayEffect> foldDisplayEffect;
    mutable std::recursive_mutex foldDisplayEffectLock;
    bool foldDisplayEffectIsReleased = false;
    std::shared_ptr<DeviceRecorder> deviceRecorder;
    std::shared_ptr<Timer> screencastScreenshotTimer;
    // The screen's picture from before the screencast layer replaced it.
    std::optional<MaterialPropertyContents> diffuseBackup;

    // ---- editing the primary screen's clips (DeviceScreenContentEditing.cpp) ----
    EditingContext editingContext() const override;
    std::shared_ptr<NotificationCenter> notificationCenter() const override;
    Size contentSize() const override;
    void seek(double time) override;
    std::optional<DeviceScreenContentUnit> currentContentUnit() const override;
    std::vector<DeviceScreenContentUnit> contentUnits() const override;
    void setContent(const DeviceScreenContentType& content, double time, bool spread,
                    const std::string& location) override;
    void setMediaFiles(const std::vector<std::string>& paths, double time, bool spread, bool generateColors,
                       bool withArtboard, const std::string& location) override;
    void replaceContent(const Uuid& unitID, const DeviceScreenContentType& content,
                        const std::string& location) override;
    void replaceContentWithFile(const Uuid& unitID, const std::string& path, const std::string& location) override;
    // Adds contents to the primary screen (one clip each), first offering to lengthen the movie to
    // a first video that is longer than it; all of it one undo step.
    void placeScreenContents(const std::vector<DeviceScreenContentType>& contents, double time, bool spread,
                             const std::string& location);

    // The first-video duration offer (InitialScreenVideoDuration.cpp).
    std::optional<InitialScreenVideoDurationExtension>
    initialScreenVideoDurationExtension(const std::vector<DeviceScreenContentType>& contents) const;

    // ---- materials and artboard ----
    // The artboard export folder handed to the device (a local path), and the artboard it shows.
    std::optional<std::string> artboardFolderUrl;
    Published<std::shared_ptr<DeviceArtboard>> artboard{this};
    // Loads the artboard of `artboardFolderUrl` into the model's placeholder node.
    void loadArtboardFolder();
    void loadArtboard(const std::string& folder);
    // Connects the current artboard to the placeholder node and makes the screen show it.
    void updateArtboardPlaceholder();

    // The still prepared by the screen-content timeline that the primary screen shows, if any.
    std::shared_ptr<PreparedScreenImage> installedScreenImage;
    // The still the primary screen currently shows: the picture behind the screen material's contents
    // (the installed still's texture or pixels, or pixels made by `screenImageData`), else null.
    ImageRef currentScreenImage() const;
    // Asks for the palette of the image about to be shown on the primary screen; its background
    // colours the screen light when it arrives while the image is still shown. Main thread.
    void requestScreenPalette(const ImageRef& image);
    static void applyScreenPalette(const std::optional<ScreenImagePalette>& palette, const std::weak_ptr<Device>& device,
                                   const std::weak_ptr<const QImage>& image,
                                   const std::weak_ptr<ScreenImagePaletteRequest>& request);
    // Unregisters from the active request, drops it and refreshes the document's colour suggestions.
    void releaseActivePalette();
    // The image whose palette stands for what the device shows (process-wide, devices held weakly).
    static void setPaletteSourceImage(const Device& device, const ImageRef& image);
    static void removePaletteSourceImage(const Device& device);
    static ImageRef paletteSourceImage(const Device& device);

    // ---- screen scroll ----
    // A still taller than the screen is shown through a window the scroll position (0 = top) moves.
    // The scroll last applied; the simulated desktop reads it when it recomposes.
    double desktopScreenScroll = 0;
    // Stores the scroll and, on a connected scrolling device with a screen material, moves the
    // primary screen's picture to it; the desktop is recomposed in every case.
    void applyScreenScroll(double scroll);
    // After new still content of contentSize: the share of it the screen shows and how far it may
    // scroll. deferFollowUp (a direct switch) runs it in a later main-queue turn and resets the
    // document's base scroll; otherwise it runs now and only refreshes the stored maximum. A set-up
    // overtaken by a newer one (another `screenSetupGeneration`) does nothing.
    void setupScreenScroll(int64_t generation, bool deferFollowUp, Size contentSize);

    // ---- placement ----
    // The canvas that shows the device; set by the canvas when it attaches the device.
    std::weak_ptr<DeviceDelegate> delegate;
    // The device's subscriptions; they end with the device.
    CancellableSet bin;

    // Transform hooks. The published `deviceNodeTransform` and the transform node (the device
    // node's parent) are kept in step both ways; in editable state with auto-animation on, a
    // placement change is also written into the device's selected transform units.
    void observeNodeTransform();
    bool isNodeTransformInSync() const;
    bool nodeTransformMatches(const DeviceNodeTransform& transform) const;
    void syncNodeTransformFromScene();
    void applyPublishedNodeTransform(const DeviceNodeTransform& transform);
    // Sets the published transform as a scene sync (no animation stop, no unit edit) when it differs.
    void applyNodeTransformIfChanged(const DeviceNodeTransform& transform);
    // The whole placement at once, without animation, as a user change.
    void setEulerAngles(const DeviceNodeTransform& transform);
    void removeTransformAnimations();
    DeviceNodeTransform transformUnitEditBaseline() const;
    // Records the placement that selected transform units are edited from.
    void storeTransformUnitEditBaseline(PivoraState& state, const DeviceNodeTransform& transform) const;
    void applyTransformToSelectedUnits(const DeviceNodeTransform& transform, bool notify, bool registerUndo);
    void scheduleTransformUnitUndo(const std::shared_ptr<PivoraState>& state);
    bool commitPendingTransformUnitUndo(const std::shared_ptr<PivoraState>& state);
    // Makes a finished edit undoable under actionName ("Move Device", "Rotate Device", ...).
    void recordUserTransformChange(const DeviceNodeTransform& previous, const std::string& actionName);
    // The twelve animation keys of the device's position, Euler angles and scale.
    static std::vector<std::string> transformAnimationKeys(const std::string& deviceID);
    bool readyToTransformFromUI = false;
    bool isSyncingDeviceNodeTransformFromScene = false;
    bool didRegisterDeviceTransformAnimationUnitUndoForLatestTransform = false;
    std::optional<TransformUnitsByDevice> pendingDeviceTransformAnimationUnitUndoStart;
    std::shared_ptr<Timer> pendingDeviceTransformAnimationUnitUndoTimer;
    static constexpr double deviceTransformAnimationUnitUndoCoalesceDelay = 0.25;

    // Orientation. `usesExplicitPoses`: the document keeps a state for the device whose
    // `usesExplicitPoses` flag is true.
    bool usesExplicitPoses() const;
    void setOrientation(Orientation orientation);
    // Autorotation when new content of contentSize arrives on the primary screen.
    void maybeRotateDeviceAndScreenMaterial(Size contentSize, std::optional<double> preferredRotation);

    // Asks the canvas to delete the device; `location` names where the request came from
    // ("menu", "keyboard", ...). Runs in a later main-queue turn; failures are logged and beeped.
    void deleteFromMultiScene(const std::string& location);

    // The box of the device's visible geometry in the space of the device node's parent.
    std::optional<LabelLayoutBox> labelLayoutBounds() const;

    // Universal (resizable) screens. The logical screen size (the published `universalScreenSize`
    // is the size last applied), the device's scene geometry (made or refreshed) and the resize.
    Size currentUniversalScreenSize() const;
    std::shared_ptr<DeviceUniversalSceneGeometry> universalSceneGeometry();
    void resizeUniversalScreen(double width, double height);
    // The layout of the primary screen's content over time; empty when nothing provides it.
    std::function<UniversalSceneLayoutTimeline()> universalLayoutTimeline;

private:
    // ---- placement ----
    std::shared_ptr<DeviceUniversalSceneGeometry> m_universalSceneGeometry;
    double m_lastRenderSignalTime = -1;
    bool m_renderSignalSeen = false;

    std::string m_id;
    bool m_idWasDecodedFromFile = false;
    std::weak_ptr<PivoraState> m_state;
    std::shared_ptr<DeviceScreenContentTarget> m_primaryScreenTarget;
    std::shared_ptr<DeviceScreenContentTimeline> m_primaryScreenTimeline;
    std::shared_ptr<DeviceRecorderDelegate> m_screencastDelegate;
    std::vector<std::shared_ptr<DeviceScreen>> m_additionalScreens;
    std::shared_ptr<Node> m_deviceNode;
    std::shared_ptr<DeviceModel> m_deviceModel;
    std::weak_ptr<Node> m_labelAttachmentRoot;
    std::weak_ptr<Node> m_labelContainerNode;
    std::vector<std::pair<std::weak_ptr<Node>, unsigned>> m_outlinedNodeMasks;
    std::shared_ptr<ScreenImagePaletteRequest> m_activePalette;
    // Requests made for images that the screen-content timeline did not prepare, by image.
    std::vector<std::pair<std::weak_ptr<const QImage>, std::shared_ptr<ScreenImagePaletteRequest>>> m_legacyPalettes;
    bool m_deviceIsSetup = false;
    bool m_clay = false;
    std::optional<Color> m_caseColor;
    std::optional<Color> m_bandColor;
    bool m_showGlass = true;
    // Authored diffuse contents by material identity (monostate stands for "none").
    std::map<const Material*, MaterialPropertyContents> m_defaultCaseDiffuseContents;
    std::map<const Material*, MaterialPropertyContents> m_defaultBandDiffuseContents;
    bool m_measured = false;
    std::optional<Measures> m_measures;
    mutable std::unique_ptr<DeviceWebCaptureState> m_webCapture;
};

// Failures of the multi-device operations; the message is shown as it stands.
class MultiSceneError : public Error {
public:
    using Error::Error;
    static constexpr const char* deviceNotOnScene = "Device is not on scene";
    static constexpr const char* missingDependency = "missing one or more dependency";
    static constexpr const char* missingScene = "Missing device scene or master scene";
    static constexpr const char* sceneUnavailable = "Couldn't download or get the scene";
    static constexpr const char* missingReplacement = "Missing replacement device";
};

// The record a deleted device leaves for its undo: its nodes, its document state and the places
// it held, so that the deletion can be undone exactly. Made only by the deletion; it keeps the
// device, its nodes and its state alive as long as the undo step (or completion) holding it.
class MultiSceneRemovedDevice {
public:
    MultiSceneRemovedDevice(std::shared_ptr<Node> transformNode, std::shared_ptr<Node> transformNodeParent,
                            std::shared_ptr<Device> device, std::shared_ptr<const DeviceState> documentState,
                            std::optional<double> screenScrollMaximum, int64_t deviceIndex, int64_t transformNodeIndex,
                            bool wasLegacyLabelAnimationOwner);

    const std::shared_ptr<Node> transformNode;        // the device node's parent
    const std::shared_ptr<Node> transformNodeParent;  // what the transform node was removed from
    const std::shared_ptr<Device> device;
    const std::shared_ptr<const DeviceState> documentState;  // independent copy taken at removal
    const std::optional<double> screenScrollMaximum;
    const int64_t deviceIndex;         // in the document's device list
    const int64_t transformNodeIndex;  // among transformNodeParent's children
    const bool wasLegacyLabelAnimationOwner;
};

}  // namespace pivora

namespace pivora {
// Lets the document state read coded devices as `Device` objects. Called once at start-up.
void installDeviceStateHooks();
}  // namespace pivora
