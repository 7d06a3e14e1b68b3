// The canvas of a document window: the owner of the master scene the window shows, of the scene
// assembly into it, of the reactions that keep the scene in step with the document, of camera input
// and camera keyframe writing, and of clicks and the device selection.
//
// Start-up: `make()` → `viewDidLoad(view)` (the master scene is built and attached to the view) →
// `setShared(hub)` (the first time: subscriptions and the scene assembly start) → `viewDidAppear()`.
// `prepareForDocumentClose()` ends every reaction. Nothing here knows widgets: the view is a
// `CanvasViewHost`, the window's scene view or an `OffscreenCanvasView`.
//
// Other canvas features plug in through `extensions()` (drops, paste, the context menu, background
// rendering) and `onSceneAssembled()`. Main thread only, unless a function says otherwise.
#pragma once

#include "canvas/animation/AnimationControllerDelegate.h"
#include "canvas/camera/CameraControllers.h"
#include "canvas/camera/RotationModel.h"
#include "canvas/camera/TranslationModel.h"
#include "canvas/view/CanvasLiveCameraEdit.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"
#include "platform/scenegraph/HitTest.h"
#include "scene/assembly/SceneAssembler.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

class CanvasAnimationController;
class CanvasDeviceDelegate;
class CanvasLightingRules;
class CanvasViewHost;
struct CameraConfig;
class DispatchWorkItem;
class Keyframe;
class Node;
class PivoraState;
class Scene;
class SceneLabelCanvas;
class SceneShadowCoordinator;
struct MaterialContents;
class Shared;
class StateDevice;
class TransformGizmos;
class Uuid;
struct ImageData;

// Where a device selection came from (reported with the selection).
enum class DeviceSelectionSource { canvas, sidebar, timeline, automatic };

// Category bits of canvas nodes: the gizmo, the selected device's outlined geometry, the shadow
// receiver plane. Presses and clicks test everything but the gizmo and the shadow plane; focus picks
// everything but the shadow plane.
namespace CanvasCategory {
inline constexpr unsigned gizmo = 2;
inline constexpr unsigned outlined = 4;
inline constexpr unsigned shadowPlane = 8;
inline constexpr unsigned clickMask = ~(gizmo | shadowPlane);
inline constexpr unsigned focusMask = ~shadowPlane;
}  // namespace CanvasCategory

// Pointer modifiers as the canvas tests them (the raw flag bits of the platform's key state).
namespace CanvasModifier {
inline constexpr unsigned shift = 0x20000;
inline constexpr unsigned control = 0x40000;
inline constexpr unsigned option = 0x80000;
inline constexpr unsigned command = 0x100000;
}  // namespace CanvasModifier

// The hooks other canvas features fill; each may stay empty.
struct CanvasExtensions {
    // Files dropped at a view point (points, y down); whether the drop was taken.
    std::function<bool(const std::vector<std::string>& paths, Point location)> dropFiles;
    // Whether a drag of these files over that point would be taken (the drag cursor).
    std::function<bool(const std::vector<std::string>& paths, Point location)> canDropFiles;
    // Paste onto the canvas (the Edit menu's Paste while the canvas has focus); whether it pasted.
    std::function<bool()> paste;
    // The scene context menu at a view point (a secondary click or Control-click).
    std::function<void(Point location, const std::vector<HitTestResult>& hits)> contextMenu;
    // Draws the document's scene background; when empty, a colour background is shown directly.
    std::function<void(Scene& scene, const PivoraState& state)> renderSceneBackground;
    // Shows an alert with a do-not-show-again box stored under the key (the window fills it).
    std::function<void(const std::string& message, const std::string& suppressionKey)> showSuppressibleAlert;
    // Shows a render error in a modal alert.
    std::function<void(const std::string& message)> showError;
};

// Analytics events of the canvas, with their properties; until a client is installed they are logged.
struct CanvasAnalytics {
    using Sink = std::function<void(const std::string& event, const std::vector<std::pair<std::string, std::string>>&)>;
    static Sink& sink();
    static void track(const std::string& event, const std::vector<std::pair<std::string, std::string>>& properties = {});
};

class CanvasViewController final : public SceneAssemblerDelegate,
                                   public AnimationControllerDelegate,
                                   public CameraMoverDelegate,
                                   public TranslationModelDelegate,
                                   public std::enable_shared_from_this<CanvasViewController> {
public:
    static std::shared_ptr<CanvasViewController> make();
    CanvasViewController();
    ~CanvasViewController() override;
    CanvasViewController(const CanvasViewController&) = delete;
    CanvasViewController& operator=(const CanvasViewController&) = delete;

    // ---- life cycle ---------------------------------------------------------------------------
    // Builds the master scene and attaches it to the view (held weakly; the view outlives nothing).
    void viewDidLoad(const std::shared_ptr<CanvasViewHost>& view);
    // Sets the window's hub; the first time a hub arrives, subscriptions and the assembly start.
    void setShared(const std::shared_ptr<Shared>& shared);
    void viewDidAppear();
    // Cancels the assembly and drops every subscription; harmless twice.
    void prepareForDocumentClose();
    // On-demand drawing, 16 samples, jittering (after an export gave the scene back).
    void applyCanvasRenderSettings();

    // The canvas of a document window's hub (the latest one given that hub), or null.
    static std::shared_ptr<CanvasViewController> canvasForShared(const Shared& shared);

    // ---- scene and nodes ----------------------------------------------------------------------
    std::shared_ptr<Shared> shared() const { return m_shared.lock(); }
    std::shared_ptr<CanvasViewHost> view() const { return m_view.lock(); }
    std::shared_ptr<Scene> currentScene() const override;
    // The camera node edits apply to: the view's point of view.
    std::shared_ptr<Node> currentPointOfView() const override;
    std::shared_ptr<Node> displayedPointOfView() const;
    std::shared_ptr<Node> cameraNode() const override;
    // The named node, or a new detached node when the scene has none (writes to it are lost).
    std::shared_ptr<Node> rigNode() const override;
    std::shared_ptr<Node> deviceSceneNode() const override;
    std::shared_ptr<Node> devicesNode() const;
    std::shared_ptr<Node> planesNode() const;
    std::shared_ptr<Node> legacyLabelAnimationNode() const;
    std::vector<std::shared_ptr<Node>> lidHingeNodes() const override;
    CanvasAnimationController& animationController() { return *m_animationController; }
    const std::shared_ptr<SceneLabelCanvas>& labels() const { return m_labels; }
    // Whether the first assembly has finished and the scene reactions are live.
    bool isSceneAssembled() const { return m_sceneListenerStarted; }
    // Runs after every successful assembly (the first one included), on the main thread.
    void onSceneAssembled(std::function<void()> callback) { m_assembledCallbacks.push_back(std::move(callback)); }
    CanvasExtensions& extensions() { return m_extensions; }

    // ---- lighting and shadows -----------------------------------------------------------------
    // Applies the document's shadow look again, forced (after assembly and device changes), then
    // the clay lighting rules.
    void refreshShadows();
    SceneShadowCoordinator& shadowCoordinator();
    // Whether an environment or background picture is being drawn for the scene.
    bool isRenderingSceneLook() const;

    // ---- drawing ------------------------------------------------------------------------------
    // Asks the view to draw again (coalesced by the view).
    void setNeedsDisplay();
    // The current scene rendered off screen through the current point of view at the state's scene
    // time (pixels, straight alpha, rows top to bottom); null without a scene or a GL context.
    std::shared_ptr<const ImageData> renderSnapshot(int width, int height, int sampleCount = 4);
    // The view calls these around each frame it draws: before, with its monotonic frame clock in
    // seconds (while the scene plays, the scene time follows that clock from the playhead and loops
    // at the end of the movie); after, once the frame is drawn (the shown camera pose is published).
    void rendererWillRenderScene(double frameTime);
    void rendererDidRenderScene();
    bool didRenderFirstFrame() const { return m_didRenderFirstFrame; }

    // ---- hit tests and selection --------------------------------------------------------------
    // Every hit under a view point (points, y down), nearest first, limited to a category mask.
    std::vector<HitTestResult> hitTest(Point location, unsigned categoryMask = CanvasCategory::clickMask) const;
    // The view point of a world position and its depth (0 near, 1 far); none without a camera.
    std::optional<glm::vec3> projectPoint(const glm::vec3& world) const;
    // The first shown device whose device node's parent (its transform node) is `node` or above it.
    std::shared_ptr<StateDevice> deviceForNode(const std::shared_ptr<Node>& node) const;
    // The transform node of the selected device (or a selected 3D overlay node).
    std::shared_ptr<Node> selectedNode() const { return m_selectedNode.lock(); }
    // The hits of the last primary press that started no gizmo gesture.
    const std::vector<HitTestResult>& lastMouseDownHitResults() const { return m_lastMouseDownHits; }
    void setLastMouseDownHitResults(std::vector<HitTestResult> hits) { m_lastMouseDownHits = std::move(hits); }
    // Selects what the nearest hit shows: an overlay item placed in the scene (`selectOverlayUnit`,
    // extending with `extendOverlaySelection`), else the device hit first (nodes named "…shadow…"
    // are never targets); clears the device and overlay selections when the hits hold neither.
    void selectFromHitResults(const std::vector<HitTestResult>& hits, DeviceSelectionSource source,
                              bool extendOverlaySelection = false);
    // Selects the document's overlay item with this id when it is placed in the scene (text, or a
    // picture without a video): the selection of a click on it (`overlayClickSelection`). The device
    // selection stays. False (nothing changes) without such an item.
    bool selectOverlayUnit(const Uuid& id, bool extend);
    // A click on an overlay: extending toggles the id; otherwise a selection of several that holds
    // the id stays (so a press on one of them moves them all), else the id alone.
    static std::set<Uuid> overlayClickSelection(const std::set<Uuid>& current, const Uuid& id, bool extend);
    // Whether a click at a view point would select something of the scene: a gizmo handle, a device
    // or an overlay item placed in the scene. The canvas's 2D overlay layer lets such clicks through.
    bool hasSelectableContent(Point location);
    void selectDevice(const std::shared_ptr<StateDevice>& device, DeviceSelectionSource source);
    void clearDeviceSelection();
    // While the user has moved no device, no shown device is a prop and at least two are shown, lays
    // every shown device out in one row centred on the origin (no undo step, not marked as moved by
    // the user); whether it did.
    bool layOutDevicesIfUntouched();
    // The transform gizmo (made on first use); it hangs on the selected device's transform node.
    const std::shared_ptr<TransformGizmos>& gizmo();
    // Attaches the gizmo to the selected device's transform node, or detaches it without a selection.
    void syncGizmoToSelection();
    // A primary click at a view point: focus with Option, otherwise select, then the click is posted.
    void handleClick(Point location, unsigned modifiers);
    // Focuses the camera on the nearest surface under a view point; whether something was hit.
    bool focus(Point location);
    // Moves the rig (the orbit centre) to the world point under a view point; whether one was hit.
    bool setPivot(Point location);

    // ---- camera -------------------------------------------------------------------------------
    std::shared_ptr<CameraMover> cameraMover() const { return m_cameraMover; }
    void beginCameraEdit(bool suspendPlayers, bool force);
    void cameraDidMove(std::optional<CameraControlSource> source, bool postsAppearanceChange, bool tracksViewportChange,
                       bool suspendPlayers, bool force);
    // A keyframe of the camera as set (the live point of view and rig); none without a camera.
    std::shared_ptr<Keyframe> makeCameraKeyframe() const;
    // The same, as shown on screen at the view's scene time (running animations applied).
    std::shared_ptr<Keyframe> makeCameraKeyframeFromPresentation() const;
    void recordViewportCamera(const std::shared_ptr<Keyframe>& keyframe);
    bool applyCameraKeyframeDirectly(const std::shared_ptr<Keyframe>& keyframe, bool postsNotifications,
                                     bool marksDocumentChanged);
    void commitCameraSettingsUndo();
    void goToKeyframe(const std::shared_ptr<Keyframe>& keyframe, bool instantly, bool keepsSceneTime);
    void presentKeyframe(const std::shared_ptr<Keyframe>& keyframe);
    void resetView();
    std::vector<std::shared_ptr<Keyframe>> directCameraEditKeyframes() const;
    bool playheadIsInsideCameraAnimation(const std::vector<std::shared_ptr<Keyframe>>& keyframes) const;
    CanvasLiveCameraEdit& liveCameraEdit() { return m_liveEdit; }
    // Rebuilds every timeline player from the state's keyframes and transform units.
    void rebuildAnimationPlayers();

    // RotationModelDelegate: a camera widget's edit begins (the camera players suspended) and ends:
    // "Commit tranrot" is logged, the hub's camera activity ends and "rs.cameraSettingsChanged" is
    // posted from the drag widget.
    void beginCameraWidgetEdit() override { beginCameraEdit(true, false); }
    void commitCameraWidgetEdit() override;
    // TranslationModelDelegate: the hub, and each step of a camera widget move (keyframes follow).
    std::shared_ptr<Shared> translationShared() const override { return shared(); }
    void cameraWidgetDidMove() override;

    // CameraMoverDelegate.
    void cameraInteractionDidBegin(CameraInteraction interaction) override;
    void cameraInteractionDidEnd(CameraControlSource source) override;
    void cameraDidMove(std::optional<CameraControlSource> source) override;
    // Frames favour speed while the user moves the camera; the first frame after is full quality.
    void setInteractiveDrawing(bool interactive);
    // After the scene gained devices: an unseen interactive frame on a later main-queue turn
    // prepares the renderer for them, so the first camera move does not stall.
    void scheduleInteractiveWarmUp();

    // SceneAssemblerDelegate.
    void sceneAssemblyProgressChanged(const SceneAssemblyProgress& progress) override;
    void sceneSetupDidFinish() override;
    void setUndoRegistrationEnabled(bool enabled) override;
    std::shared_ptr<PivoraState> pivoraState() const override;
    // The canvas's side of device deletion, adding, replacement and selection (made on first use).
    std::shared_ptr<DeviceDelegate> deviceDelegate() const override;

    // AnimationControllerDelegate.
    std::shared_ptr<PivoraState> documentState() const override { return pivoraState(); }
    bool hasView() const override { return bool(view()); }
    std::shared_ptr<Node> currentSceneRoot() const override;
    std::shared_ptr<Node> labelsContainerNode() const override { return legacyLabelAnimationNode(); }
    std::vector<std::shared_ptr<AnimatedDevice>> shownDevices() const override;
    bool isScenePaused() const override { return m_scenePaused; }
    void setScenePaused(bool paused) override { m_scenePaused = paused; }
    bool isViewPlaying() const override;
    void setViewPlaying(bool playing) override;
    void scheduleOnMainThread(std::function<void()> task) override;
    void showRenderError(const std::string& message) override;

    // The master scene built in code: "Rig" holding "Camera" (the document camera at its default
    // pose), "Device Scene" and "planes".
    static std::shared_ptr<Scene> makeMasterScene();
    // The camera's pose when nothing else says where it stands.
    static constexpr float defaultCameraDistance = 30;

private:
    void sharedBecameReady();
    void assembleDocumentScene();
    void assembleDocumentScene(PivoraState& state, bool isNewDocument);
    void startPivoraStateListener();
    void startSceneStateListener();
    void observe(const std::string& name, std::function<void(const Notification&)> reaction);
    void stateWillChange();
    void syncSceneToState();
    void applyCameraConfigToCamera();
    void applySceneBackground();
    void applySceneLook();
    void renderLightingEnvironment(const MaterialContents& contents, bool showsBackground);
    struct Look;
    Look& look();
    void applyPivotPoint(const std::array<double, 3>& point);
    // Orientation, artboard, lid angle, screen corners and the environment's turn, each when it
    // changed since it was last applied.
    void applyDeviceShapeReactions();
    void applyClayLightingRules();
    void applyAnimationStateToView(int state);
    void sceneTimeChanged(double time);
    void ensureNewDocumentScene(PivoraState& state);
    bool userIsMovingCamera() const;

    std::weak_ptr<CanvasViewHost> m_view;
    std::weak_ptr<Shared> m_shared;
    std::shared_ptr<Scene> m_masterScene;
    std::shared_ptr<CanvasAnimationController> m_animationController;
    std::shared_ptr<SceneLabelCanvas> m_labels;
    mutable std::shared_ptr<CanvasDeviceDelegate> m_deviceDelegate;
    std::shared_ptr<CameraMover> m_cameraMover;
    CancellableSet m_bin;
    NotificationObserverBag m_observers;
    std::shared_ptr<bool> m_assemblyCancelled;
    bool m_sceneListenerStarted = false;
    bool m_scenePaused = false;
    bool m_syncScheduled = false;
    bool m_closed = false;
    bool m_didRenderFirstFrame = false;
    bool m_warmUpScheduled = false;
    std::optional<double> m_sceneTimeOffset;
    std::optional<std::vector<std::shared_ptr<Keyframe>>> m_cameraSettingsUndoStartKeyframes;
    std::weak_ptr<Node> m_selectedNode;
    std::shared_ptr<TransformGizmos> m_gizmo;
    std::vector<HitTestResult> m_lastMouseDownHits;
    CanvasExtensions m_extensions;
    CanvasLiveCameraEdit m_liveEdit;
    std::vector<std::function<void()>> m_assembledCallbacks;
    // What was last applied, so a change of the state only touches what changed.
    std::optional<std::array<double, 3>> m_appliedPivot;
    std::shared_ptr<Look> m_look;
    std::shared_ptr<CameraConfig> m_appliedCameraConfig;
    std::optional<int64_t> m_appliedOrientation;
    std::optional<size_t> m_appliedOrientationDeviceCount;
    std::optional<std::string> m_appliedArtboard;
    std::optional<double> m_appliedLidRotation;
    std::optional<double> m_appliedCornerRadius;
    std::optional<double> m_appliedEnvironmentRotation;
    std::unique_ptr<CanvasLightingRules> m_lightingRules;
};

}  // namespace pivora
