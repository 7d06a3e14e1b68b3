#include "canvas/view/CanvasViewController.h"

#include "state/DesktopCommandProgress.h"
#include "canvas/view/CanvasPositionPresets.h"

#include "canvas/gizmo/TransformGizmos.h"

#include "canvas/animation/CanvasAnimationController.h"
#include "canvas/animation/DeviceAnimationAdapter.h"
#include "canvas/layout/DeviceLayoutController.h"
#include "canvas/operations/CanvasSceneAppearance.h"
#include "canvas/view/CanvasDeviceDelegate.h"
#include "canvas/view/CanvasViewHost.h"
#include "canvas/view/SelectionOutlinePass.h"
#include "document/CrashTrail.h"
#include "document/Document.h"
#include "document/DocumentCodingSupport.h"
#include "document/Shared.h"
#include "model/camera/CameraConfig.h"
#include "model/devices/DeviceSceneMetadata.h"
#include "model/materials/MaterialContents.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/CustomScene.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"
#include "state/spans/SpanStateTypes.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"
#include "timeline/camera/KeyframeCameraPose.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <sstream>

namespace pivora {

namespace {

constexpr const char* kCategory = "app.canvas";

}  // namespace

CanvasAnalytics::Sink& CanvasAnalytics::sink() {
    static Sink sink;
    return sink;
}

void CanvasAnalytics::track(const std::string& event, const std::vector<std::pair<std::string, std::string>>& properties) {
    if (auto& s = sink()) {
        s(event, properties);
        return;
    }
    std::string line = "analytics: " + event;
    for (const auto& [key, value] : properties) line += " " + key + "=" + value;
    logDebug(line);
}

std::shared_ptr<CanvasViewController> CanvasViewController::make() { return std::make_shared<CanvasViewController>(); }

CanvasViewController::CanvasViewController()
    : m_animationController(std::make_shared<CanvasAnimationController>()),
      m_lightingRules(std::make_unique<CanvasLightingRules>()) {}

CanvasViewController::~CanvasViewController() {
    logDebug("cvc: deinit");
    if (m_assemblyCancelled) *m_assemblyCancelled = true;
    m_observers.removeAll();
}

std::shared_ptr<DeviceDelegate> CanvasViewController::deviceDelegate() const {
    if (!m_deviceDelegate)
        m_deviceDelegate = std::make_shared<CanvasDeviceDelegate>(
            std::const_pointer_cast<CanvasViewController>(shared_from_this()));
    return m_deviceDelegate;
}

std::shared_ptr<Scene> CanvasViewController::makeMasterScene() {
    auto scene = Scene::make();
    auto rig = Node::make("Rig");
    auto camera = Node::make(SceneNodeNames::camera);
    camera->setCamera(makePivoraCamera());
    camera->setPosition({0, 0, defaultCameraDistance});
    rig->addChildNode(camera);
    scene->rootNode()->addChildNode(rig);
    scene->rootNode()->addChildNode(Node::make(SceneNodeNames::deviceScene));
    // The backdrop planes show the canvas background colour far behind everything; the plane is
    // unlit so that it shows the colour as chosen, and it takes no clicks.
    auto planes = Node::make("planes");
    auto plane = PlaneGeometry::make(4000, 4000);
    auto material = Material::make();
    material->setLightingModel(LightingModel::Constant);
    material->diffuse()->setContents(Color::white(1));
    plane->setMaterials({material});
    auto backdrop = Node::make(plane, "backdrop");
    backdrop->setPosition({0, 0, -600});
    backdrop->setCategoryBitMask(CanvasCategory::shadowPlane);
    backdrop->setCastsShadow(false);
    planes->addChildNode(backdrop);
    planes->setHidden(true);
    scene->rootNode()->addChildNode(planes);
    return scene;
}

// ---- life cycle -------------------------------------------------------------------------------

void CanvasViewController::viewDidLoad(const std::shared_ptr<CanvasViewHost>& view) {
    logDebug("lc: cvc viewdidload");
    m_view = view;
    m_animationController->delegate = std::weak_ptr<AnimationControllerDelegate>(shared_from_this());
    if (view) {
        auto outline = std::make_shared<SelectionOutlinePass>();
        std::weak_ptr<CanvasViewController> weak = weak_from_this();
        // Only the selected device is outlined.
        outline->isOutlining = [weak] {
            auto self = weak.lock();
            auto state = self ? self->pivoraState() : nullptr;
            return state && state->values().selectedDevice;
        };
        view->addRenderPass(outline);
    }
    CrashTrail::step(kCategory, "canvas.load_master_scene_begin", {{"isMainThread", DispatchQueue::isMainThread()}});
    logDebug("lc: cvc load master scene");
    m_masterScene = makeMasterScene();
    int nodeCount = 0, lightCount = 0;
    m_masterScene->rootNode()->enumerateChildNodes([&](const std::shared_ptr<Node>& node) {
        ++nodeCount;
        if (node->light()) ++lightCount;
        return true;
    });
    CrashTrail::step(kCategory, "canvas.attach_master_scene_begin",
                     {{"nodeCount", nodeCount},
                      {"lightCount", lightCount},
                      {"isMainThread", DispatchQueue::isMainThread()},
                      {"autoenablesDefaultLighting", view ? view->renderSettings().autoenablesDefaultLighting : false}});
    if (view) {
        view->setScene(m_masterScene);
        view->setPointOfView(cameraNode());
        CanvasRenderSettings settings = view->renderSettings();
        settings.rendersContinuously = false;
        settings.jittering = true;
        settings.autoenablesDefaultLighting = true;
        view->applyRenderSettings(settings);
    }
    CrashTrail::step(kCategory, "canvas.attach_master_scene_end");
    applyCanvasBackgroundColor(*m_masterScene, Color::white(1));
    // No view stands behind the scene here: its own background shows the canvas colour.
    m_masterScene->background()->setContents(Color::white(1));
    CrashTrail::step(kCategory, "canvas.setup_end");
}

namespace {
// The canvases by hub; entries whose canvas or hub went are dropped as the registry is used.
std::vector<std::pair<std::weak_ptr<Shared>, std::weak_ptr<CanvasViewController>>>& canvasRegistry() {
    static std::vector<std::pair<std::weak_ptr<Shared>, std::weak_ptr<CanvasViewController>>> registry;
    return registry;
}
}  // namespace

std::shared_ptr<CanvasViewController> CanvasViewController::canvasForShared(const Shared& shared) {
    auto& registry = canvasRegistry();
    std::erase_if(registry, [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->first.lock().get() == &shared) return it->second.lock();
    return nullptr;
}

void CanvasViewController::setShared(const std::shared_ptr<Shared>& shared) {
    const bool heldNone = !m_shared.lock();
    m_shared = shared;
    if (shared) canvasRegistry().emplace_back(shared, weak_from_this());
    if (shared && heldNone) sharedBecameReady();
}

void CanvasViewController::sharedBecameReady() {
    logDebug("cvc: sharedbecameready");
    auto hub = shared();
    auto view = this->view();
    if (!hub || !view || !hub->pivoraState()) return;
    // The canvas builds scenes from the catalogue and archives them with the document.
    registerDocumentCodingSupport();
    m_labels = SceneLabelCanvas::make(hub->pivoraState());
    m_cameraMover = std::make_shared<CameraMover>(rigNode(), cameraNode(),
                                                  std::weak_ptr<CameraMoverDelegate>(shared_from_this()));
    // The rotation widget and the keyboard's rotate commands turn this canvas's rig.
    hub->rotationModel = std::make_shared<RotationModel>(rigNode());
    hub->rotationModel->delegate = std::static_pointer_cast<RotationModelDelegate>(shared_from_this());
    // The camera bar's move and zoom buttons and the end of keyboard camera moves move its camera.
    hub->translationModel = std::make_shared<TranslationModel>(rigNode(), cameraNode());
    hub->translationModel->delegate = std::static_pointer_cast<TranslationModelDelegate>(shared_from_this());
    // Shift-drags and Alt-scrolling on the canvas pan through it too.
    m_cameraMover->translationModel = hub->translationModel;
    applyCameraConfigToCamera();
    // The assembly runs as a task on the main queue, after the listener below is live.
    m_assemblyCancelled = std::make_shared<bool>(false);
    std::weak_ptr<CanvasViewController> weak = shared_from_this();
    auto cancelled = m_assemblyCancelled;
    DispatchQueue::main().async([weak, cancelled] {
        if (*cancelled) return;
        if (auto self = weak.lock()) self->assembleDocumentScene();
    });
    startPivoraStateListener();
    observePositionPresets(shared_from_this());
    applyCanvasRenderSettings();
}

void CanvasViewController::applyCanvasRenderSettings() {
    auto view = this->view();
    if (!view) return;
    CanvasRenderSettings settings = view->renderSettings();
    settings.rendersContinuously = false;
    settings.sampleCount = 16;
    settings.jittering = true;
    view->applyRenderSettings(settings);
}

// A document made from nothing (New Document) starts with the first device of the catalogue.
void CanvasViewController::ensureNewDocumentScene(PivoraState& state) {
    if (state.values().deviceScene || !state.values().shownDevices.empty()) return;
    const auto entries = sceneCatalogueEntries();
    if (entries.empty()) return;
    auto scene = makeDeviceScene(entries.front().name);
    if (!scene) return;
    logDebug("cvc: new document gets", entries.front().name);
    state.suspendUndoRegistration();
    state.setDeviceScene(scene);
    state.resumeUndoRegistration();
}

void CanvasViewController::assembleDocumentScene() {
    auto hub = shared();
    if (!hub || m_closed) return;
    auto state = hub->pivoraState();
    if (!state) return;
    auto document = std::dynamic_pointer_cast<Document>(hub->delegate());
    // Setting the scene up is no edit: the document's changes are not marked meanwhile.
    if (document) {
        document->withCompositionMutation([&] { assembleDocumentScene(*state, !document->fileURL()); });
    } else {
        assembleDocumentScene(*state, false);
    }
}

void CanvasViewController::assembleDocumentScene(PivoraState& stateRef, bool isNewDocument) {
    auto state = stateRef.shared_from_this();
    if (isNewDocument) ensureNewDocumentScene(*state);
    auto deviceScene = std::dynamic_pointer_cast<DeviceScene>(state->values().deviceScene);
    if (!deviceScene) return;
    auto scene = currentScene();
    if (!scene) return;
    try {
        auto cancelled = m_assemblyCancelled;
        if (cancelled && *cancelled) throw CancellationError();
        std::optional<DeviceMetadata> legacy;
        if (auto custom = std::dynamic_pointer_cast<CustomScene>(state->values().customScene); custom && custom->metadata)
            legacy = custom->metadata->legacyFirstDeviceMetadata;
        auto assembler = SceneAssembler::make(weak_from_this());
        assembler->cancelled = [cancelled] { return cancelled && *cancelled; };
        assembler->assemble(state, deviceScene, scene, legacy, false);
        m_labels->adoptSceneLabelStores();
        m_labels->attachAllSceneLabels();
        if (cancelled && *cancelled) throw CancellationError();
    } catch (const CancellationError&) {
        return;
    } catch (const ModelLoadingError& error) {
        if (error.kind == ModelLoadingError::Kind::invalidPivoraState) {
            if (m_extensions.showSuppressibleAlert)
                m_extensions.showSuppressibleAlert(
                    "Pivora could not open this scene. If you're trying to load an image or movie, open a scene first, "
                    "then drag your file onto the mockup device. We're ready to help at support@pivora.app",
                    "invalidpivorastate");
            return;
        }
        logDebug("cvc: scene assembly failed", std::string(error.what()));
        CanvasAnalytics::track("scene_assembler_error_other", {{"error", error.what()}});
        return;
    } catch (const std::exception& error) {
        logDebug("cvc: scene assembly failed", std::string(error.what()));
        CanvasAnalytics::track("scene_assembler_error_other", {{"error", error.what()}});
        return;
    }
    if (!m_sceneListenerStarted) startSceneStateListener();
    refreshShadows();
    rebuildAnimationPlayers();
    for (const auto& callback : std::vector(m_assembledCallbacks)) callback();
    setNeedsDisplay();
    scheduleInteractiveWarmUp();
}

void CanvasViewController::scheduleInteractiveWarmUp() {
    if (m_warmUpScheduled) return;
    m_warmUpScheduled = true;
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_warmUpScheduled = false;
        auto view = self->m_closed ? nullptr : self->view();
        if (view) view->warmUpInteractiveDrawing();
    });
}

void CanvasViewController::viewDidAppear() {
    if (auto state = pivoraState()) state->setAnimationState(PivoraState::AnimationStates::editable);
    logDebug("cvc appear");
    CanvasAnalytics::track("canvas_appeared");
}

void CanvasViewController::prepareForDocumentClose() {
    m_closed = true;
    if (m_assemblyCancelled) *m_assemblyCancelled = true;
    if (m_gizmo) m_gizmo->detach(false);
    m_bin.clear();
    m_observers.removeAll();
    m_animationController->renderer = nullptr;
    if (auto view = this->view()) {
        CanvasRenderSettings settings = view->renderSettings();
        settings.rendersContinuously = false;
        view->applyRenderSettings(settings);
        view->setPlaying(false);
    }
    m_scenePaused = true;
}

// ---- scene and nodes --------------------------------------------------------------------------

std::shared_ptr<Scene> CanvasViewController::currentScene() const {
    if (auto view = this->view(); view && view->scene()) return view->scene();
    return m_masterScene;
}

std::shared_ptr<Node> CanvasViewController::currentSceneRoot() const {
    auto scene = currentScene();
    return scene ? scene->rootNode() : nullptr;
}

std::shared_ptr<Node> CanvasViewController::displayedPointOfView() const {
    if (auto view = this->view(); view && view->pointOfView()) return view->pointOfView();
    return nullptr;
}

std::shared_ptr<Node> CanvasViewController::currentPointOfView() const {
    if (auto pov = displayedPointOfView()) return pov;
    return cameraNode();
}

std::shared_ptr<Node> CanvasViewController::cameraNode() const {
    auto scene = currentScene();
    auto node = scene ? scene->rootNode()->childNode(SceneNodeNames::camera, true) : nullptr;
    if (!node) logDebug("--> Can't get camera node");
    return node;
}

std::shared_ptr<Node> CanvasViewController::rigNode() const {
    auto scene = currentScene();
    if (auto node = scene ? scene->rootNode()->childNode("Rig", true) : nullptr) return node;
    logDebug("--> Can't get Rig node");
    return Node::make();
}

std::shared_ptr<Node> CanvasViewController::deviceSceneNode() const {
    auto scene = currentScene();
    if (auto node = scene ? scene->rootNode()->childNode(SceneNodeNames::deviceScene, true) : nullptr) return node;
    logDebug("--> Can't get Device scene node");
    return Node::make();
}

std::shared_ptr<Node> CanvasViewController::devicesNode() const {
    auto scene = currentScene();
    return scene ? scene->rootNode()->childNode(SceneNodeNames::devices, true) : nullptr;
}

std::shared_ptr<Node> CanvasViewController::planesNode() const {
    auto scene = currentScene();
    return scene ? scene->rootNode()->childNode("planes", true) : nullptr;
}

std::shared_ptr<Node> CanvasViewController::legacyLabelAnimationNode() const {
    auto state = pivoraState();
    if (!state || !state->values().legacyLabelAnimationDeviceID) return nullptr;
    for (const auto& device : shownDevicesOf(*state))
        if (device->id() == *state->values().legacyLabelAnimationDeviceID) return device->labelContainerNode();
    return nullptr;
}

std::vector<std::shared_ptr<Node>> CanvasViewController::lidHingeNodes() const {
    std::vector<std::shared_ptr<Node>> hinges;
    if (auto state = pivoraState())
        for (const auto& device : shownDevicesOf(*state))
            if (device->hasHingeNode()) hinges.push_back(device->deviceModel()->nodes->hinge);
    return hinges;
}

std::shared_ptr<PivoraState> CanvasViewController::pivoraState() const {
    auto hub = shared();
    return hub ? hub->pivoraState() : nullptr;
}

std::vector<std::shared_ptr<AnimatedDevice>> CanvasViewController::shownDevices() const {
    auto state = pivoraState();
    return state ? DeviceAnimationAdapter::shownDevices(state) : std::vector<std::shared_ptr<AnimatedDevice>>{};
}

bool CanvasViewController::layOutDevicesIfUntouched() {
    auto state = pivoraState();
    if (!state || state->values().devicesHaveBeenUserTransformed) return false;
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& shown : state->values().shownDevices) {
        auto device = std::dynamic_pointer_cast<Device>(shown);
        if (!device) continue;
        if (device->metadata().propKind) return false;
        devices.push_back(device);
    }
    if (devices.size() < 2) return false;
    GridLayoutSettings row;
    row.layoutMode = GridLayoutSettings::LayoutMode::row;
    auto layout = std::make_shared<DeviceLayoutController>();
    layout->applyGridLayout(devices, row, false, false, false);
    setNeedsDisplay();
    return true;
}

bool CanvasViewController::isViewPlaying() const {
    auto view = this->view();
    return view && view->isPlaying();
}

void CanvasViewController::setViewPlaying(bool playing) {
    if (auto view = this->view()) view->setPlaying(playing);
}

void CanvasViewController::scheduleOnMainThread(std::function<void()> task) { DispatchQueue::main().async(std::move(task)); }

void CanvasViewController::showRenderError(const std::string& message) {
    if (m_extensions.showError) m_extensions.showError(message);
    else logDebug("cvc: render error", message);
}

// ---- scene assembler delegate -----------------------------------------------------------------

void CanvasViewController::sceneAssemblyProgressChanged(const SceneAssemblyProgress& progress) {
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak, progress] {
        auto self = weak.lock();
        auto state = self ? self->pivoraState() : nullptr;
        if (!state || state->values().sceneAssemblyProgress == progress) return;
        // Observers of the state (the loading overlay) learn of the new stage.
        state->objectWillChange.send();
        state->mutableValues().sceneAssemblyProgress = progress;
    });
}

void CanvasViewController::sceneSetupDidFinish() {
    if (auto state = pivoraState()) state->notify("canvas.changedScene", currentScene(), {}, true);
}

void CanvasViewController::setUndoRegistrationEnabled(bool enabled) {
    auto state = pivoraState();
    if (!state) return;
    if (enabled) state->resumeUndoRegistration();
    else state->suspendUndoRegistration();
}

// ---- drawing ----------------------------------------------------------------------------------

void CanvasViewController::setNeedsDisplay() {
    // While a movie renders, the renderer has the scene; the canvas draws again when it is back.
    auto state = pivoraState();
    if (state && state->animationState() == PivoraState::AnimationStates::rendering) return;
    if (auto view = this->view()) view->setNeedsDisplay();
}

std::shared_ptr<const ImageData> CanvasViewController::renderSnapshot(int width, int height, int sampleCount) {
    auto scene = currentScene();
    auto pov = currentPointOfView();
    if (!scene || !pov || width < 1 || height < 1) return nullptr;
    static thread_local std::unique_ptr<OffscreenRenderer> renderer;
    try {
        if (!renderer) renderer = std::make_unique<OffscreenRenderer>();
    } catch (const std::exception& error) {
        logDebug("cvc: no offscreen renderer", std::string(error.what()));
        return nullptr;
    }
    FrameRequest request;
    request.scene = scene;
    request.pointOfView = pov;
    auto state = pivoraState();
    request.sceneTime = state ? state->sceneTime() : 0;
    request.width = width;
    request.height = height;
    request.sampleCount = sampleCount;
    request.autoenablesDefaultLighting = true;
    return renderer->render(request);
}

void CanvasViewController::rendererWillRenderScene(double frameTime) {
    auto state = pivoraState();
    if (state && state->values().desktopCommandProgress) state->values().desktopCommandProgress->prepareFrame();
    auto view = this->view();
    if (!state || !view || m_closed) return;
    // Foldables draw their displays through the fold effect at the time being drawn; a frame whose
    // effect is busy elsewhere (an export) goes without an update.
    for (const auto& device : shownDevicesOf(*state)) device->updateFoldDisplayEffect(view->sceneTime(), true);
    if (!state->values().animSubState.sceneShouldPlay) return;
    const double total = state->totalDuration();
    if (!m_sceneTimeOffset) m_sceneTimeOffset = state->sceneTime() >= total ? frameTime : frameTime - state->sceneTime();
    view->setSceneTime(frameTime - *m_sceneTimeOffset);
    const double previous = state->sceneTime();
    state->storeSceneTime(view->sceneTime());
    state->sceneTimeDidChange(previous);
    std::weak_ptr<CanvasViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        auto state = self ? self->pivoraState() : nullptr;
        auto view = self ? self->view() : nullptr;
        if (state && view && view->sceneTime() >= state->totalDuration()) self->m_sceneTimeOffset.reset();
    });
}

void CanvasViewController::rendererDidRenderScene() {
    m_didRenderFirstFrame = true;
    auto state = pivoraState();
    // A desktop change counts as shown once a frame carrying it was presented and confirmed.
    if (state && state->values().desktopCommandProgress) {
        std::weak_ptr<CanvasViewController> weak = weak_from_this();
        state->values().desktopCommandProgress->finishFrame([weak] {
            if (auto self = weak.lock()) self->setNeedsDisplay();
        });
    }
    if (!state || state->animationState() != PivoraState::AnimationStates::editable) return;
    auto pov = displayedPointOfView();
    auto view = this->view();
    if (!pov || !view) return;
    const double time = view->sceneTime();
    const glm::dvec3 position(pov->presentation(time).position);
    const glm::dvec3 rig = glm::dvec3(rigNode()->presentation(time).eulerAngles) * (180 / 3.141592653589793);
    const VisibleCameraPose pose{position.x, position.y, position.z, rig.x, rig.y, rig.z};
    if (const auto& stream = state->values().cameraPreview) stream->submit(pose);
    if (const auto& rendered = state->values().didRenderInEditMode) rendered->send();
}

}  // namespace pivora
