// The scene assembler builds a document's 3D scene inside the master scene that the canvas shows:
// it loads the device scene's stage file, installs the device models of the document's custom scene
// (reading the catalogue's scene document when the document has none), places the result under the
// master scene's "Device Scene" node, connects the document's shown devices to the model wrappers
// by position and finishes the scene (baked shadow name, placeholder screens, lid angle). The same
// road, with the adding flag on, adds a further catalogue scene's devices to an open document.
//
// Each run uses a new assembler whose only field is its weak delegate, the canvas. Runs happen on
// the main thread; undo registration is suspended for the run and resumed on every way out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/devices/DeviceMetadata.h"
#include "model/scene/SceneAssemblyProgress.h"
#include "platform/foundation/Error.h"

namespace pivora {

class CustomScene;
class Device;
class DeviceDelegate;
class DeviceScene;
class Node;
class PivoraState;
class Scene;

// What the assembler asks of the canvas that shows the scene.
class SceneAssemblerDelegate {
public:
    virtual ~SceneAssemblerDelegate() = default;
    virtual void sceneAssemblyProgressChanged(const SceneAssemblyProgress& progress) = 0;
    virtual void sceneSetupDidFinish() = 0;
    virtual void setUndoRegistrationEnabled(bool enabled) = 0;
    // The open document's state (through the canvas's hub); null when the hub is gone.
    virtual std::shared_ptr<PivoraState> pivoraState() const = 0;
    // The scene the canvas shows now.
    virtual std::shared_ptr<Scene> currentScene() const = 0;
    // The master scene's "Device Scene" node, or a new empty node when the scene has none.
    virtual std::shared_ptr<Node> deviceSceneNode() const = 0;
    // The hinge nodes of the shown devices whose model has a rotatable lid, in device order.
    virtual std::vector<std::shared_ptr<Node>> lidHingeNodes() const = 0;
    // The canvas in its role as delegate of the devices it shows (may be null).
    virtual std::shared_ptr<DeviceDelegate> deviceDelegate() const = 0;
};

// Failures of scene assembly; `verbatim` carries its message, `invalidPivoraState` has none.
class ModelLoadingError : public Error {
public:
    enum class Kind { verbatim, invalidPivoraState, noDeviceScene };
    ModelLoadingError(Kind kind, const std::string& message) : Error(message), kind(kind) {}
    static ModelLoadingError verbatim(const std::string& message) { return {Kind::verbatim, message}; }
    static ModelLoadingError invalidPivoraState() {
        return {Kind::invalidPivoraState, "The scene document could not be read as a document."};
    }
    static ModelLoadingError noDeviceScene() {
        return {Kind::noDeviceScene, "The canvas has no place for the device scene."};
    }
    Kind kind;
};

class SceneAssembler : public std::enable_shared_from_this<SceneAssembler> {
public:
    explicit SceneAssembler(std::weak_ptr<SceneAssemblerDelegate> delegate) : delegate(std::move(delegate)) {}
    static std::shared_ptr<SceneAssembler> make(std::weak_ptr<SceneAssemblerDelegate> delegate) {
        return std::make_shared<SceneAssembler>(std::move(delegate));
    }

    std::weak_ptr<SceneAssemblerDelegate> delegate;

    // Throws ModelLoadingError, the scene loader's error or the download's error. `cancelled` is
    // asked before each device is connected; when it answers true the run stops with
    // CancellationError.
    void assemble(const std::shared_ptr<PivoraState>& state, const std::shared_ptr<DeviceScene>& deviceScene,
                  const std::shared_ptr<Scene>& masterScene, const std::optional<DeviceMetadata>& legacyMetadata,
                  bool isAddingToScene);
    std::shared_ptr<Node> loadDeviceSceneNode(const std::shared_ptr<DeviceScene>& deviceScene,
                                              std::shared_ptr<CustomScene> customScene,
                                              const std::shared_ptr<PivoraState>& state, bool isAddingToScene);
    // `sceneState`, when given, receives the downloaded scene document's state.
    std::shared_ptr<CustomScene> downloadEmbeddedScene(const std::string& name,
                                                       std::shared_ptr<PivoraState>* sceneState = nullptr);
    void adoptSceneShadowName(PivoraState& state, const DeviceScene& deviceScene);
    void resetPlaceholderScreens(const std::vector<std::shared_ptr<Device>>& devices, PivoraState& state);
    void publishLidRotation(const std::shared_ptr<PivoraState>& state);

    // Pairs the wrappers of the canvas's "Devices" group with the shown devices by index.
    void connectShownDevices(const std::shared_ptr<PivoraState>& state,
                             const std::optional<DeviceMetadata>& legacyMetadata, bool merged);
    void applyLegacyMetadata(const std::optional<DeviceMetadata>& metadata, Device& device);
    void ensureExplicitPoseState(const Device& device, PivoraState& state);

    std::function<bool()> cancelled;

private:
    void report(const SceneAssemblyProgress& progress);
    void reenableUndo();
    void throwIfCancelled();
};

// Thrown when a run is cancelled.
class CancellationError : public Error {
public:
    CancellationError() : Error("The scene assembly was cancelled.") {}
};

// The shown devices of a state as devices.
std::vector<std::shared_ptr<Device>> shownDevicesOf(const PivoraState& state);

}  // namespace pivora
