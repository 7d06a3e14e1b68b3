// The hub of one open document. A Document owns exactly one Shared; the hub owns the document's
// PivoraState, a notification centre of its own on which the document's state, renderer and editor
// notifications travel, and the per-document controllers that the canvas, the sidebars and the
// timeline share. The state reaches the hub through its weak delegate (the hub implements
// PivoraStateDelegate), and through the hub's own weak delegate (the document) the undo manager.
//
// Later areas plug their per-document controllers in through `Shared::ControllerFactories`: each
// factory runs once when a hub is made and its result is kept for the hub's life. A slot whose area
// has not arrived stays empty. The hub lives on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Published.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageRef.h"
#include "state/services/StateServices.h"

namespace pivora {

class NotificationCenter;
class UndoManager;
class PivoraState;
class StateDevice;
class DocumentWindowControllerBase;
// Per-document controllers of other areas; the hub only keeps them.
class PersonalCameraSession;
class DeviceModelStore;
class DefaultsController;
class DeviceLayoutController;
class TranslationModel;
class RotationModel;

// What the hub needs from its owning document: the undo manager state changes register with.
class SharedDelegate {
public:
    virtual ~SharedDelegate() = default;
    virtual std::shared_ptr<UndoManager> undoManager() = 0;
};

enum class CameraInteraction { rotating, zooming, translatingWithDragWidget, translatingWithScrollWheel, notInteracting };

// A request to open the editor of one 3D label of a device.
struct SceneLabelEditorRequest {
    Uuid id = Uuid::random();
    std::string deviceID;
    std::string position;
    friend bool operator==(const SceneLabelEditorRequest&, const SceneLabelEditorRequest&) = default;
};

// The object of "rs.desktopInspectorRequested": open the desktop editor of a device screen (no
// screen id: the primary screen).
struct DesktopInspectorRequest {
    std::string deviceID;
    std::optional<std::string> screenID;
};

// A request from the canvas context menu: replace this device, or add one.
struct SceneContextMenuRequest {
    struct ReplaceDevice {
        std::shared_ptr<StateDevice> device;
    };
    struct AddDevice {};
    std::variant<ReplaceDevice, AddDevice> request;
};

class Shared final : public ObservableObject,
                     public PivoraStateDelegate,
                     public std::enable_shared_from_this<Shared> {
    struct Token {};

public:
    struct ControllerFactories {
        std::function<std::shared_ptr<PersonalCameraSession>()> personalCamera;
        std::function<std::shared_ptr<DeviceModelStore>()> deviceModelStore;
        std::function<std::shared_ptr<DefaultsController>()> defaults;
        std::function<std::shared_ptr<DeviceLayoutController>()> deviceLayoutController;
        static ControllerFactories& shared();
    };

    // A hub around a new state built with its defaults.
    static std::shared_ptr<Shared> make();
    // A hub around a state built or read before its document.
    static std::shared_ptr<Shared> makeWithState(std::shared_ptr<PivoraState> state);

    Shared(Token, std::shared_ptr<PivoraState> state);
    ~Shared() override;

    // Fields, as the rest of the window reaches them.
    const std::shared_ptr<PivoraState>& pivoraState() const { return pivoraState_; }
    // Replaces the state (a file read into an open document) and makes the hub its delegate's owner.
    void setPivoraState(std::shared_ptr<PivoraState> state) { pivoraState_ = std::move(state); }
    const std::shared_ptr<NotificationCenter>& notificationCenter() const { return notificationCenter_; }
    std::shared_ptr<SharedDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SharedDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<DocumentWindowControllerBase> windowController() const { return windowController_.lock(); }
    void setWindowController(std::weak_ptr<DocumentWindowControllerBase> controller) {
        windowController_ = std::move(controller);
    }
    const std::string& id() const { return id_; }
    const std::string& onboardingDraftCapture() const { return onboardingDraftCapture_; }

    Published<std::optional<SceneLabelEditorRequest>> sceneLabelEditorRequest{this, std::nullopt};
    Published<CameraInteraction> userIsMovingCamera{this, CameraInteraction::notInteracting};
    PassthroughSubject<SceneContextMenuRequest> sceneContextMenuRequests;
    PassthroughSubject<Size> windowSizePublisher;

    std::shared_ptr<PersonalCameraSession> personalCamera;
    std::shared_ptr<DeviceModelStore> deviceModelStore;
    std::shared_ptr<DefaultsController> defaults;
    std::shared_ptr<DeviceLayoutController> deviceLayoutController;
    std::shared_ptr<TranslationModel> translationModel;
    std::shared_ptr<RotationModel> rotationModel;

    // PivoraStateDelegate.
    std::shared_ptr<NotificationCenter> stateNotificationCenter() override { return notificationCenter_; }
    std::shared_ptr<UndoManager> stateUndoManager() override;

    // A file that does not exist yet for fileName ("Clip.mov"): in Downloads when the user default
    // `saveInDownloads` is true, else in Caches; "Clip 1.mov", "Clip 2.mov", … when taken. Nothing is
    // created on disk.
    static std::string uniqueOutputURL(const std::string& fileName);

    // Hands completion one picture of the movie, taken at a third of its duration; an empty 1 by 1
    // picture when none can be read. The media layer installs `posterFrameReader`; without it every
    // movie gives the empty picture. The completion runs exactly once, possibly on another thread.
    using PosterFrameReader = std::function<std::optional<ImageRef>(const std::string& movieFile, double atSeconds)>;
    using DurationReader = std::function<std::optional<double>(const std::string& movieFile)>;
    static PosterFrameReader& posterFrameReader();
    static DurationReader& movieDurationReader();
    static void videoPosterFrame(const std::string& movieFile, std::function<void(const ImageRef&)> completion);

private:
    void finishSetup(const char* birth);

    std::weak_ptr<SharedDelegate> delegate_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    std::shared_ptr<PivoraState> pivoraState_;
    std::weak_ptr<DocumentWindowControllerBase> windowController_;
    std::string onboardingDraftCapture_ = "onboardingDraftCapture";
    std::string id_;
};

}  // namespace pivora
