// CanvasAnimationController compiles a document's timeline into animation players on the scene the
// canvas shows: camera keyframes become camera and rig players, transform units device movement
// players, lid, levitation and screen scroll units their span players, and focus blur units two
// camera players. Players follow the scene time and keep their last value, so the canvas clock or a
// renderer's clock drives them with no work per frame. Every player is recorded in the document
// state's `players` under a fixed key; per-device keys begin with "device-" and no other key does.
//
// One controller per canvas, owned by the canvas, which is its delegate (held weakly). It keeps no
// players of its own. It also starts timeline renders: it saves the editor state, puts the document
// into the rendering state, and puts everything back when the renderer ends.
#pragma once

#include "canvas/animation/AnimationControllerDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

namespace pivora {

class Animatable;
class Animation;
class AnimationPlayer;
class DeviceTransformAnimationUnit;
struct DeviceLidRotationUnit;
struct DeviceLevitationUnit;
struct DeviceScreenScrollUnit;
struct FocusBlurUnit;
class StateAnimationPlayer;

using PlayerRegistry = std::unordered_map<std::string, std::shared_ptr<StateAnimationPlayer>>;

// The registry's view of a scene-graph player: playing and stopping it by key.
class ScenePlayerHandle;

// A movie renderer as the render start sees it.
class TimelineRenderer {
public:
    virtual ~TimelineRenderer() = default;
    virtual void start() = 0;
};

// Thrown by a renderer factory whose task was cancelled: the editor is restored without an alert.
class RenderTaskCancelled : public Error {
public:
    RenderTaskCancelled() : Error("The render was cancelled.") {}
};

class CanvasAnimationController : public std::enable_shared_from_this<CanvasAnimationController> {
public:
    // The editor state saved at the start of a render and put back at its end.
    struct RenderEditorState {
        int animationState = 0;  // PivoraState::AnimationStates
        double sceneTime = 0;
        std::optional<std::vector<std::shared_ptr<Keyframe>>> selectedKeyframes;
        bool sceneWasPaused = false;
        bool canvasWasPlaying = false;
    };
    // Makes the renderer of a render configuration for the controller (it may throw pivora::Error).
    using RendererFactory = std::function<std::shared_ptr<TimelineRenderer>(CanvasAnimationController&)>;

    CanvasAnimationController();
    ~CanvasAnimationController();
    CanvasAnimationController(const CanvasAnimationController&) = delete;
    CanvasAnimationController& operator=(const CanvasAnimationController&) = delete;

    std::weak_ptr<AnimationControllerDelegate> delegate;
    std::shared_ptr<TimelineRenderer> renderer;
    std::optional<RenderEditorState> renderEditorState;

    std::vector<std::shared_ptr<AnimatedDevice>> shownDevices() const;

    // Throws away every timeline animation on the camera, rig, labels and devices, rebuilds all
    // players from the keyframes, the transform units and the state's span and focus blur units, and
    // plays or stops them after the animation sub-state. A device whose players come out exactly as
    // the previous build installed them (and are still installed) keeps those players.
    void makePlayers(std::vector<std::shared_ptr<Keyframe>> keyframes,
                     const std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>>& devices);

    // Partial rebuilds after a change of one kind of device unit (rebuildDevicePlayers keeps the
    // players of unchanged devices as makePlayers does).
    void rebuildDevicePlayers();
    void refreshLevitationPlayers(const std::optional<std::string>& deviceID);
    void refreshLidRotationPlayers(const std::optional<std::string>& deviceID);
    void refreshScreenScrollPlayer(const std::string& deviceID);

    void makeFocusBlurPlayers(const std::vector<FocusBlurUnit>& units, PlayerRegistry& players, double focusDistance,
                              double fStop, double totalDuration);

    // The twelve movement keys of a device.
    static std::set<std::string> transformPlayerKeys(const std::string& deviceID);
    // Removes from a target every animation whose key begins with "device-".
    static void removeDeviceAnimations(Animatable& target);

    // Timeline render: false (nothing changed) without view, scene, hub or state.
    bool prepareTimelineRender(const std::vector<std::shared_ptr<Keyframe>>& keyframes);
    void startTimelineRender(const std::vector<std::shared_ptr<Keyframe>>& keyframes, RendererFactory makeRenderer);
    // Puts the saved editor state back; called by the renderers when they end.
    void finishTimelineRender();
    bool isObservingRenderFinish() const { return bool(m_renderFinished); }

    // The scene-graph player behind a registry entry (nullptr for players of other kinds).
    static std::shared_ptr<AnimationPlayer> scenePlayer(const std::shared_ptr<StateAnimationPlayer>& player);

private:
    struct Context;
    class DeviceIndexScope;
    struct PlannedPlayer;
    struct InstalledPlayer;
    using PlayerPlan = std::vector<PlannedPlayer>;
    struct PlayerSink;
    struct DevicePlayerCache;
    struct DevicePass;
    enum class ScrollPlan { none, planned, ownCompositor };

    // The shown device with this id: from the index while a build runs (one lookup per device,
    // whatever the number of devices), else from the delegate's list.
    std::shared_ptr<AnimatedDevice> deviceWithID(const std::string& id) const;
    void addPlayers(Context& context, const Keyframe& keyframe, bool positionAndRig, bool eulerAngles, double t);
    void makeCameraPropertyPlayers(Context& context, const std::vector<std::shared_ptr<Keyframe>>& keyframes,
                                   double totalDuration);

    // The players of one device's units, planned but not installed (or only the inputs that decide
    // them, written to the sink's signature).
    void planDeviceTransformPlayers(const AnimatedDevice* device, const std::string& deviceID,
                                    const std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>& units,
                                    double totalDuration, PlayerSink& sink) const;
    void planLevitationPlayers(const AnimatedDevice* device, const std::string& deviceID,
                               const std::vector<DeviceLevitationUnit>& units, double totalDuration,
                               PlayerSink& sink) const;
    void planLidRotationPlayers(const AnimatedDevice* device, const std::string& deviceID,
                                const std::vector<DeviceLidRotationUnit>& units, double totalDuration,
                                PlayerSink& sink) const;
    ScrollPlan planScreenScrollPlayer(const AnimatedDevice* device, const std::string& deviceID,
                                      const std::vector<DeviceScreenScrollUnit>& units, double totalDuration,
                                      PlayerSink& sink) const;

    // Plans every device's players and sorts the devices into those whose players of the previous
    // build come out the same (kept as they are) and those to install.
    void planDevicePlayers(PivoraState& state,
                           const std::map<std::string, std::vector<std::shared_ptr<DeviceTransformAnimationUnit>>>& units,
                           DevicePass& pass);
    // Takes the registry's players that are not kept out of it (only "device-" keys in a device
    // rebuild, whose players are then stopped); kept players stay registered.
    void releasePlayers(DevicePass& pass, PlayerRegistry& players);
    // Installs the changed devices' players and forgets the devices this build did not see.
    void installChangedDevicePlayers(DevicePass& pass, PlayerRegistry& players);
    // Plays or stops the players after the animation sub-state; kept players that already play (or
    // are already stopped) as they should are left as they are.
    void activateBuiltPlayers(PivoraState& state, const DevicePass& pass);
    // Forgets what the previous builds installed for a device (all devices without an id): its next
    // build makes all its players anew.
    void forgetDevicePlayers(const std::optional<std::string>& deviceID);

    std::shared_ptr<NotificationCenter> m_renderFinishedCenter;
    ObserverToken m_renderFinished;
    std::unordered_map<std::string, std::shared_ptr<AnimatedDevice>> m_deviceIndex;
    int m_deviceIndexDepth = 0;
    std::unique_ptr<DevicePlayerCache> m_devicePlayers;
};

}  // namespace pivora
