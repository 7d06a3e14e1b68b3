// Duplicating a device of the scene: the copy, its place, its document state, the automatic row
// and the one undo step "Duplicate Device".
#include "canvas/view/CanvasDeviceDelegate.h"
#include "state/DesktopCommandProgress.h"

#include "canvas/view/CanvasViewController.h"
#include "model/devices/DeviceModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceReplacement.h"
#include "scene/devices/DeviceScreenCopies.h"
#include "scene/labels/SceneLabelCanvas.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string_view>

namespace pivora {

namespace {

bool s_duplicationInProgress = false;

std::shared_ptr<Node> transformNodeOf(const Device& device) {
    const auto& node = device.deviceNode();
    return node ? node->parent() : nullptr;
}

void beep() {
    if (auto& sound = MultiSceneServices::shared().beep) sound();
}

void removeAnimationsBelow(Node& node) {
    node.removeAllAnimations();
    for (const auto& child : node.childNodes()) removeAnimationsBelow(*child);
}

std::string duplicationDetails(const Device& device) {
    std::ostringstream text;
    text << "deviceID=" << device.id() << " model=" << device.metadata().model.value_or("nil") << " source=";
    if (device.duplicationSource && device.duplicationSource->singleDeviceScene)
        text << *device.duplicationSource->singleDeviceScene;
    else
        text << "none";
    return text.str();
}

std::vector<Device::CatalogueScene> catalogueForDuplication() {
    std::vector<Device::CatalogueScene> scenes;
    for (const auto& entry : sceneCatalogueEntries()) scenes.push_back({entry.name, entry.displayName});
    return scenes;
}

// Puts the replacement of each source material in its place in the copy, walking both trees in step.
void useMaterialReplacements(const Node& source, Node& copy,
                             const std::map<const Material*, std::shared_ptr<Material>>& replacements) {
    if (replacements.empty()) return;
    if (source.geometry() && copy.geometry() && copy.geometry() != source.geometry()) {
        auto materials = copy.geometry()->materials();
        const auto& originals = source.geometry()->materials();
        bool changed = false;
        for (size_t i = 0; i < std::min(materials.size(), originals.size()); ++i)
            if (auto it = replacements.find(originals[i].get()); it != replacements.end()) {
                materials[i] = it->second;
                changed = true;
            }
        if (changed) copy.geometry()->setMaterials(std::move(materials));
    }
    const auto& sourceChildren = source.childNodes();
    const auto& copyChildren = copy.childNodes();
    for (size_t i = 0; i < std::min(sourceChildren.size(), copyChildren.size()); ++i)
        useMaterialReplacements(*sourceChildren[i], *copyChildren[i], replacements);
}

}  // namespace

bool CanvasDeviceDelegate::duplicationInProgress() { return s_duplicationInProgress; }
void CanvasDeviceDelegate::setDuplicationInProgress(bool running) { s_duplicationInProgress = running; }

std::shared_ptr<Device> CanvasDeviceDelegate::makeDeviceCopy(const std::shared_ptr<Device>& source) {
    auto state = documentState();
    auto transform = source ? transformNodeOf(*source) : nullptr;
    auto container = transform ? transform->parent() : nullptr;
    if (!state || !container) return nullptr;

    // Geometry and materials are copied, so editing the copy leaves the source alone; its screens
    // start from still copies of what the source's screens show.
    auto clone = transform->deepCopy();
    useMaterialReplacements(*transform, *clone, snapshotMaterialReplacements(*source));
    removeAnimationsBelow(*clone);
    std::shared_ptr<Node> copyNode;
    for (const auto& child : clone->childNodes())
        if (!std::string_view(child->name()).starts_with("Device Labels Attachment ")) {
            copyNode = child;
            break;
        }
    if (!copyNode) return nullptr;

    auto copy = Device::make();
    copy->publishedMetadata = source->metadata();
    copy->duplicationSource = source->duplicationSource;
    container->addChildNode(clone);
    copy->setUp(copyNode, deviceModelForNode(copyNode), shared_from_this(), state, false);
    copy->regenerateIdentity();

    auto list = state->values().shownDevices;
    list.push_back(copy);
    state->setShownDevices(std::move(list));
    state->updateScreenColorSuggestions();
    state->applyDeviceAppearance(state->makeDeviceState(copy->id(), &copy->metadata(), &copy->screenContents()),
                                 std::nullopt);
    if (auto canvas = m_canvas.lock()) state->notify("canvas.changedScene", canvas->currentScene());
    redraw();
    return copy;
}

void CanvasDeviceDelegate::addDeviceToScene(const Device& source, const Device& copy, const glm::dvec3& offset) {
    auto state = documentState();
    if (!state) return;
    state->copyDeviceStateForDuplicate(source, copy, offset.x, offset.y, offset.z);
    auto canvas = m_canvas.lock();
    if (!canvas || !canvas->labels()) return;
    canvas->labels()->adoptSceneLabelStores();
    if (auto shown = std::dynamic_pointer_cast<Device>(state->shownDevice(copy.id())))
        canvas->labels()->attachSceneLabels(shown);
}

void CanvasDeviceDelegate::registerDuplicateDeviceUndo(const std::shared_ptr<Device>& copy,
                                                       const std::optional<LayoutSnapshot>& before) {
    auto state = documentState();
    if (!state || !copy) return;
    const std::optional<LayoutSnapshot> after = before ? std::optional<LayoutSnapshot>(layoutSnapshot()) : std::nullopt;
    auto record = std::make_shared<std::shared_ptr<MultiSceneRemovedDevice>>();
    std::weak_ptr<CanvasDeviceDelegate> self = weak_from_this();
    state->registerUndo(
        "Duplicate Device",
        [self, copy, record, before](PivoraState& s) {
            if (s.values().selectedDevice == copy) s.setSelectedDevice(nullptr);
            *record = removeDeviceFromMultiScene(copy, s);
            if (before) restoreLayout(*before);
            if (auto delegate = self.lock()) delegate->redraw();
        },
        [self, record, after](PivoraState& s) {
            if (!*record) return;
            pivora::restoreRemovedDevice(**record, s);
            if (after) restoreLayout(*after);
            if (auto delegate = self.lock()) delegate->redraw();
        });
}

std::shared_ptr<Device> CanvasDeviceDelegate::duplicateNow(const std::shared_ptr<Device>& source, DuplicateMode mode) {
    auto state = documentState();
    auto sourceTransform = transformNodeOf(*source);
    if (!state || !sourceTransform) return nullptr;
    const glm::vec3 rotation = sourceTransform->eulerAngles();
    const glm::vec3 position = sourceTransform->position();
    const DeviceScreenContentType contents = source->screenContents();
    const LayoutSnapshot before = layoutSnapshot();
    logDebug("duplicate device: requested", duplicationDetails(*source));

    // The selection goes while the copy is made; the copy is selected at the end.
    if (state->values().selectedDevice) state->setSelectedDevice(nullptr);
    auto copy = makeDeviceCopy(source);
    if (!copy) {
        // The nodes could not be copied: the source's own device scene is loaded once more.
        const auto sceneName = source->resolvedDuplicationSource(catalogueForDuplication());
        if (!sceneName) {
            ConsoleLogger::error("duplicate device: no scene source", duplicationDetails(*source));
            beep();
            return nullptr;
        }
        logDebug("duplicate device: resolved scene source", *sceneName);
        try {
            const auto added = addSceneDevices(*sceneName);
            if (!added.empty()) copy = added.back();
        } catch (const std::exception& error) {
            ConsoleLogger::error("duplicate device: add scene failed", *sceneName + ": " + error.what());
            beep();
            return nullptr;
        }
    }
    auto copyTransform = copy ? transformNodeOf(*copy) : nullptr;
    if (!copyTransform) return nullptr;

    copyTransform->setEulerAngles(rotation);
    copyTransform->setPosition(position);
    if (mode != DuplicateMode::onTop) {
        const glm::vec3 size = copyTransform->boundingBox().size() * copyTransform->scale();
        copyTransform->setPosition(copyTransform->position() +
                                   glm::vec3(duplicationPlacementOffset(mode, size.x, size.y, size.z)));
    }
    // Undoing the duplication takes the copy away with its screen, so this is no step of its own.
    copy->setScreenContents(contents, 0, false, true);
    auto canvas = m_canvas.lock();
    const bool laidOut = !copy->metadata().propKind && canvas && canvas->layOutDevicesIfUntouched();
    addDeviceToScene(*source, *copy, glm::dvec3(copyTransform->position() - position));
    registerDuplicateDeviceUndo(copy, laidOut ? std::optional<LayoutSnapshot>(before) : std::nullopt);
    if (canvas) canvas->selectDevice(copy, DeviceSelectionSource::automatic);
    return copy;
}

void CanvasDeviceDelegate::duplicateDeviceUnlessBusy(const std::shared_ptr<Device>& source, DuplicateMode mode,
                                                     std::function<void(const std::shared_ptr<Device>&)> done) {
    if (s_duplicationInProgress) {
        logDebug("busy: was busy");
        beep();
        return;
    }
    auto state = documentState();
    if (!source || !state) return;
    s_duplicationInProgress = true;
    auto progress = state->values().desktopCommandProgress;
    const auto revision = progress ? progress->beginCommand() : std::nullopt;
    if (duplicationPreview.show) duplicationPreview.show(source, mode);

    // One main-queue turn lets the outline reach the screen before the copy is built.
    std::weak_ptr<CanvasDeviceDelegate> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf, source, mode, progress, revision, done] {
        auto self = weakSelf.lock();
        auto state = self ? self->documentState() : nullptr;
        std::shared_ptr<Device> copy;
        bool began = false;
        if (state) {
            const auto& shown = state->values().shownDevices;
            began = std::find(shown.begin(), shown.end(), std::static_pointer_cast<StateDevice>(source)) != shown.end();
        }
        if (began) {
            logDebug("busy: was NOT busy");
            try {
                copy = self->duplicateNow(source, mode);
            } catch (const std::exception& error) {
                ConsoleLogger::error("duplicate device: failed", error.what());
                beep();
                copy = nullptr;
            }
        }
        if (self && self->duplicationPreview.finish) self->duplicationPreview.finish(copy);
        if (progress) progress->endCommand(revision);
        if (self) self->redraw();
        if (began) logDebug("busy: done, busy now false");
        s_duplicationInProgress = false;
        if (done) done(copy);
    });
}

}  // namespace pivora
