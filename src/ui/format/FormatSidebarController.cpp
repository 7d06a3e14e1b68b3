#include "ui/format/FormatSidebarController.h"
#include "ui/editors/OverlayMediaSection.h"

#include "document/DocumentWindowControllerBase.h"
#include "document/Shared.h"
#include "model/catalogue/DeviceSceneStore.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "scene/lighting/SceneFadePresets.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceReplacement.h"
#include "state/PivoraStateValues.h"
#include "canvas/view/CanvasViewController.h"
#include "ui/camera/CameraEditors.h"
#include "ui/camera/CanvasCameraHosting.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/DesktopConfigurationSidebar.h"
#include "state/DesktopCommandProgress.h"

#include <QProgressBar>
#include "ui/format/DevicePoseMenu.h"
#include "ui/format/GettingStartedView.h"
#include "ui/format/DeviceSidebarEditor.h"
#include "ui/format/EnvironmentSidebarEditor.h"
#include "ui/lighting/BackgroundSidebarEditor.h"
#include "ui/lighting/SceneFadeEditors.h"
#include "ui/format/SidebarControls.h"
#include "ui/format/ScenePickerSheet.h"
#include "ui/labels/LabelEditorControls.h"
#include "ui/format/SidebarDeviceList.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"
#include "ui/editors/AnimationEditors.h"
#include "ui/editors/MaterialContentsEditor.h"
#include "ui/editors/SelectedDeviceEditor.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/editors/SpanUnitEditors.h"
#include "ui/shell/ShellAnalytics.h"
#include "ui/shell/WindowMenuCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include <nlohmann/json.hpp>

namespace pivora {

// ---- SidebarPanel ------------------------------------------------------------------------------

namespace {

constexpr std::pair<const char*, bool SidebarPanel::*> kPanelKeys[] = {
    {"background", &SidebarPanel::background},       {"environment", &SidebarPanel::environment},
    {"animationSettings", &SidebarPanel::animationSettings}, {"deviceStyle", &SidebarPanel::deviceStyle},
    {"camera", &SidebarPanel::camera},               {"gettingStarted", &SidebarPanel::gettingStarted},
    {"selectedDevice", &SidebarPanel::selectedDevice}, {"quickExport", &SidebarPanel::quickExport},
};

const std::vector<MaterialContents::ContentType>& backgroundContentTypes() {
    using T = MaterialContents::ContentType;
    static const std::vector<T> types{T::color, T::linear, T::radial, T::gradientPreset, T::image, T::desktopImage, T::video};
    return types;
}

const std::vector<MaterialContents::ContentType>& environmentContentTypes() {
    using T = MaterialContents::ContentType;
    static const std::vector<T> types{T::linear, T::gradientPreset, T::image, T::environmentPreset, T::transparent};
    return types;
}

}  // namespace

SidebarPanel SidebarPanel::load() {
    SidebarPanel panel;
    const auto stored = UserDefaults::standard().object(defaultsKey);
    if (!stored || !stored->is_object()) return panel;
    // A value missing any key does not decode: the default stands.
    for (const auto& [key, member] : kPanelKeys)
        if (!stored->contains(key) || !(*stored)[key].is_boolean()) return SidebarPanel{};
    for (const auto& [key, member] : kPanelKeys) panel.*member = (*stored)[key].get<bool>();
    return panel;
}

void SidebarPanel::store() const {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, member] : kPanelKeys) json[key] = this->*member;
    UserDefaults::standard().setObject(defaultsKey, json);
}

// ---- FormatSidebarView -------------------------------------------------------------------------

FormatSidebarView::CanvasDelegateLookup& FormatSidebarView::canvasDelegate() {
    static CanvasDelegateLookup lookup;
    return lookup;
}

FormatSidebarView::FormatSidebarView(const std::shared_ptr<Shared>& shared, QWidget* parent)
    : QWidget(parent), m_shared(shared), m_state(shared ? shared->pivoraState() : nullptr) {
    setObjectName("formatSidebarView");
    scrollOverUnfocusedControls(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(0);
    setMinimumWidth(200);

    // "Add Device" answers Shift-Command-N wherever the focus is in the sidebar.
    auto* addShortcut = new QShortcut(QKeySequence("Ctrl+Shift+N"), this);
    addShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(addShortcut, &QShortcut::activated, this, [this] {
        if (m_page == Page::main) addDeviceFromList();
    });

    // An indeterminate bar while a desktop change has not reached the canvas yet.
    m_desktopProgress = new QProgressBar(this);
    m_desktopProgress->setObjectName("desktop-command-progress");
    m_desktopProgress->setAccessibleName("Updating scene");
    m_desktopProgress->setRange(0, 0);
    m_desktopProgress->setTextVisible(false);
    m_desktopProgress->setMaximumHeight(6);
    m_desktopProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_desktopProgress->setVisible(false);
    m_column->addWidget(m_desktopProgress);
    if (auto state = shared ? shared->pivoraState() : nullptr; state && state->values().desktopCommandProgress) {
        QPointer<QProgressBar> bar = m_desktopProgress;
        state->values().desktopCommandProgress->activity.sink([bar](bool active) {
            if (bar) bar->setVisible(active);
        }).store(m_subscriptions);
    }

    if (shared) {
        QPointer<FormatSidebarView> self = this;
        if (auto center = shared->notificationCenter()) {
            // Every document notification may change what a page shows: re-read in the next turn.
            m_observers.observe(center, "", [self](const Notification&) {
                if (self) self->scheduleRefresh();
            });
        }
        if (auto state = shared->pivoraState()) {
            state->objectWillChange.sink([self] {
                if (self) self->scheduleRefresh();
            }).store(m_subscriptions);
        }
        shared->sceneContextMenuRequests.sink([self](const SceneContextMenuRequest& request) {
            if (self) self->handleSceneContextMenuRequest(request);
        }).store(m_subscriptions);
        shared->sceneLabelEditorRequest.sinkChanges([self](const std::optional<SceneLabelEditorRequest>& request) {
            if (self) self->handleSceneLabelEditorRequest(request);
        }).store(m_subscriptions);
        if (auto center = shared->notificationCenter()) {
            m_observers.observe(center, "rs.desktopInspectorRequested", [self](const Notification& note) {
                if (!self) return;
                const auto* request = note.objectAs<DesktopInspectorRequest>();
                if (!request) return;
                for (const auto& device : self->shownDevices())
                    if (device->id() == request->deviceID) {
                        self->clearTimelineSelection();
                        self->m_showsFadeEditor = false;
                        self->setDesktopEditorTarget(DesktopEditorTarget{request->deviceID, request->screenID});
                        return;
                    }
            });
        }
    }
    refresh();
}

FormatSidebarView::~FormatSidebarView() = default;

void FormatSidebarView::scheduleRefresh() {
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QPointer<FormatSidebarView> self = this;
    // A posted call, not a timer: it runs in the next turn, after the change that asked for it.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->m_refreshScheduled = false;
            self->refresh();
        },
        Qt::QueuedConnection);
}

std::vector<std::shared_ptr<Device>> FormatSidebarView::shownDevices() const {
    std::vector<std::shared_ptr<Device>> devices;
    if (auto state = m_state.lock())
        for (const auto& shown : state->values().shownDevices)
            if (auto device = std::dynamic_pointer_cast<Device>(shown)) devices.push_back(device);
    return devices;
}

void FormatSidebarView::observeDevices() {
    const auto devices = shownDevices();
    bool same = devices.size() == m_observedDevices.size();
    for (size_t i = 0; same && i < devices.size(); ++i) same = m_observedDevices[i].lock() == devices[i];
    if (same) return;
    m_deviceSubscriptions = CancellableSet{};
    m_observedDevices.clear();
    QPointer<FormatSidebarView> self = this;
    for (const auto& device : devices) {
        device->objectWillChange.sink([self] {
            if (self) self->scheduleRefresh();
        }).store(m_deviceSubscriptions);
        m_observedDevices.push_back(device);
    }
}

ChevronSidebarView* FormatSidebarView::panel(const std::string& name) const {
    const auto it = m_panels.find(name);
    return it == m_panels.end() ? nullptr : it->second;
}

bool FormatSidebarView::timelineSelectionIsEmpty() const {
    auto state = m_state.lock();
    if (!state) return true;
    const auto& v = state->values();
    if (!v.selectedAnimationKeyframes.empty()) return false;
    if (v.selectedDevice) {
        const std::string id = v.selectedDevice->id();
        if (v.selectedDeviceTransformAnimationUnits) {
            const auto it = v.selectedDeviceTransformAnimationUnits->find(id);
            if (it != v.selectedDeviceTransformAnimationUnits->end() && !it->second.empty()) return false;
        }
        for (const auto* ids : {&v.selectedDeviceLidRotationUnitIDs, &v.selectedDeviceLevitationUnitIDs,
                                &v.selectedDeviceScreenScrollUnitIDs}) {
            const auto it = ids->find(id);
            if (it != ids->end() && !it->second.empty()) return false;
        }
    }
    return v.selectedFocusBlurUnitIDs.empty() && v.selectedText2DUnitIDs.empty() && v.selectedAudioUnitIDs.empty();
}

std::optional<FormatSidebarView::ManualEditTarget> FormatSidebarView::manualEditTarget() const {
    auto state = m_state.lock();
    if (!state) return std::nullopt;
    if (UserDefaults::standard().stringForKey("keyframeWritingMode") == std::optional<std::string>("automatic"))
        return std::nullopt;
    if (!timelineSelectionIsEmpty()) return std::nullopt;
    const auto& v = state->values();
    if (v.selectedDevice) {
        const std::string id = v.selectedDevice->id();
        if (auto it = v.selectedDeviceLevitationUnitEdgeSelections.find(id);
            it != v.selectedDeviceLevitationUnitEdgeSelections.end() && !it->second.empty())
            return ManualEditTarget::levitation;
        if (auto it = v.selectedDeviceLidRotationUnitEdgeSelections.find(id);
            it != v.selectedDeviceLidRotationUnitEdgeSelections.end() && !it->second.empty())
            return ManualEditTarget::lidRotation;
        if (state->transformAnimationUnits(id).size() >= 2 && v.selectedDeviceTransformAnimationUnits) {
            const auto it = v.selectedDeviceTransformAnimationUnits->find(id);
            if (it != v.selectedDeviceTransformAnimationUnits->end() && !it->second.empty())
                return ManualEditTarget::transform;
        }
    }
    if (v.keyframes.size() < 2) return std::nullopt;
    if (v.selectedKeyframes && !v.selectedKeyframes->empty()) return ManualEditTarget::camera;
    return std::nullopt;
}

std::string FormatSidebarView::animationPageTitle() const {
    auto state = m_state.lock();
    if (!state) return "Animation";
    const auto& v = state->values();
    auto counted = [](size_t n, const std::string& one, const std::string& many) {
        return n == 1 ? one : std::to_string(n) + many;
    };
    if (!v.selectedFocusBlurUnitIDs.empty())
        return counted(v.selectedFocusBlurUnitIDs.size(), "Focus Blur", " Focus Blur Animations");
    if (!v.selectedAudioUnitIDs.empty()) return counted(v.selectedAudioUnitIDs.size(), "Audio", " Audio Clips");
    if (v.selectedText2DUnitIDs.size() >= 2) return std::to_string(v.selectedText2DUnitIDs.size()) + " Overlays";
    if (v.selectedDevice) {
        const std::string id = v.selectedDevice->id();
        auto count = [&](const std::map<std::string, std::set<Uuid>>& ids) -> size_t {
            const auto it = ids.find(id);
            return it == ids.end() ? 0 : it->second.size();
        };
        if (const size_t n = count(v.selectedDeviceLidRotationUnitIDs)) {
            const auto& lid = v.selectedDevice->metadata().lidConfig;
            const std::string title =
                lid ? lid->controlName.value_or("Lid") + " Rotation" : std::string("Rotation");
            return n == 1 ? title : std::to_string(n) + " " + title + "s";
        }
        if (const size_t n = count(v.selectedDeviceScreenScrollUnitIDs)) return counted(n, "Screen Scroll", " Screen Scrolls");
        if (const size_t n = count(v.selectedDeviceLevitationUnitIDs)) return counted(n, "Levitation", " Levitations");
    }
    if (v.selectedText2DUnitIDs.size() == 1) return "Text";
    return "Animation";
}

void FormatSidebarView::clearTimelineSelection() {
    auto state = m_state.lock();
    if (!state) return;
    state->setSelectedAnimationKeyframes({});
    state->setSelectedKeyframes(KeyframeList{});
    state->mutableValues().selectedKeyframeEditTargets.reset();
    state->setSelectedDeviceTransformAnimationUnits(std::nullopt);
    state->mutableValues().selectedDeviceTransformAnimationUnitEditTargets.reset();
    state->setSelectedAudioUnitIDs({});
    state->setSelectedFocusBlurUnitIDs({});
    state->mutableValues().selectedFocusBlurUnitEdgeSelections.clear();
    state->setSelectedDeviceAnimationUnits({});
    state->setSelectedDeviceLidRotationUnitIDs({});
    state->mutableValues().selectedDeviceLidRotationUnitEdgeSelections.clear();
    state->setSelectedDeviceLevitationUnitIDs({});
    state->mutableValues().selectedDeviceLevitationUnitEdgeSelections.clear();
    state->setSelectedDeviceScreenScrollUnitIDs({});
    state->mutableValues().selectedDeviceScreenScrollUnitEdgeSelections.clear();
    state->setSelectedText2DUnitIDs({});
    scheduleRefresh();
}

std::shared_ptr<DeviceDelegate> FormatSidebarView::deviceDelegate() const {
    auto shared = m_shared.lock();
    if (shared && canvasDelegate())
        if (auto canvas = canvasDelegate()(*shared)) return canvas;
    for (const auto& device : shownDevices())
        if (auto canvas = device->delegate.lock()) return canvas;
    return nullptr;
}

void FormatSidebarView::selectDeviceFromList(const std::shared_ptr<Device>& device) {
    auto state = m_state.lock();
    if (!state || !device) return;
    if (auto canvas = deviceDelegate()) canvas->selectDevice(device);
    if (state->values().selectedDevice != device) state->setSelectedDevice(device);
    refresh();
}

void FormatSidebarView::removeDeviceFromList(const std::shared_ptr<Device>& device) {
    removeDevice(device, "device_list_sidebar");
}

void FormatSidebarView::removeDevice(const std::shared_ptr<Device>& device, const std::string& location) {
    if (!device) return;
    if (!deviceDelegate()) {
        // Without a canvas nothing can take the device out of the scene: say so with the beep.
        logDebug("multiscene: can't delete: no canvas");
        QApplication::beep();
        return;
    }
    if (auto state = m_state.lock(); state && state->values().selectedDevice == device) state->setSelectedDevice(nullptr);
    device->deleteFromMultiScene(location);
}

void FormatSidebarView::addDeviceFromList() {
    ShellAnalytics::track("multiscene_add_device_clicked");
    openScenePicker(nullptr);
}

void FormatSidebarView::openScenePicker(const std::shared_ptr<Device>& replaceDevice) {
    // One sheet at a time: a new request takes the place of an open one.
    if (m_scenePicker) {
        m_scenePicker->close();
        m_scenePicker->deleteLater();
    }
    m_scenePicker = new ScenePickerSheet(deviceDelegate(), replaceDevice, window());
    m_scenePicker->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FormatSidebarView> self = this;
    connect(m_scenePicker, &QDialog::finished, this, [self] {
        if (self) self->refresh();
    });
    m_scenePicker->open();
}

ScenePickerSheet* FormatSidebarView::scenePicker() const { return m_scenePicker; }

bool FormatSidebarView::addDevice(const std::string& sceneName) {
    auto canvas = deviceDelegate();
    if (!canvas) {
        QApplication::beep();
        return false;
    }
    try {
        canvas->addDeviceScene(sceneName);
        selectLastDevice(*canvas);
    } catch (const std::exception& error) {
        logDebug(std::string("multiscene: can't add: ") + error.what());
        QApplication::beep();
        return false;
    }
    refresh();
    return true;
}

void FormatSidebarView::deselectDevice() {
    auto state = m_state.lock();
    if (!state) return;
    state->setSelectedDevice(nullptr);
    refresh();
}

void FormatSidebarView::duplicateDevice(const std::shared_ptr<Device>& device, const std::string& location) {
    auto shared = m_shared.lock();
    auto* context = shared ? dynamic_cast<WindowCommandContext*>(shared->windowController().get()) : nullptr;
    if (!context || !context->canvas() || !device) return;
    std::weak_ptr<DocumentWindowControllerBase> window = shared->windowController();
    std::weak_ptr<Device> weakDevice = device;
    DispatchQueue::main().async([window, weakDevice] {
        auto controller = window.lock();
        auto* context = dynamic_cast<WindowCommandContext*>(controller.get());
        if (auto d = weakDevice.lock(); d && context && context->canvas())
            context->canvas()->duplicateDeviceUnlessBusy(d, DuplicateMode::onTop);
    });
    ShellAnalytics::track("multiscene_duplicate_device", {{"location", location}});
}

std::shared_ptr<Device> FormatSidebarView::lidTargetDevice() const {
    auto state = m_state.lock();
    if (!state) return nullptr;
    if (auto selected = std::dynamic_pointer_cast<Device>(state->values().selectedDevice)) return selected;
    const auto devices = shownDevices();
    return devices.size() == 1 ? devices.front() : nullptr;
}

std::optional<double> FormatSidebarView::lidRotation() const {
    auto state = m_state.lock();
    auto device = lidTargetDevice();
    if (!state || !device) return std::nullopt;
    if (auto value = state->lidRotation(device->id(), state->sceneTime())) return value;
    if (auto base = state->baseLidRotation(device->id())) return base;
    if (auto hinge = device->hingeEulerAngles()) return double(hinge->x);
    if (const auto& lid = device->metadata().lidConfig) return lid->defaultRotation;
    return std::nullopt;
}

void FormatSidebarView::setLidRotation(std::optional<double> rotation) {
    auto state = m_state.lock();
    auto device = lidTargetDevice();
    if (!state || !device || !rotation || !std::isfinite(*rotation)) return;
    state->setLidRotation(*rotation, device->id(), state->sceneTime());
}

std::shared_ptr<Device> FormatSidebarView::levitationDevice() const {
    auto state = m_state.lock();
    if (!state) return nullptr;
    if (auto selected = std::dynamic_pointer_cast<Device>(state->values().selectedDevice)) return selected;
    const auto devices = shownDevices();
    return devices.empty() ? nullptr : devices.front();
}

double FormatSidebarView::levitation() const {
    auto state = m_state.lock();
    auto device = levitationDevice();
    if (!state || !device) return 0;
    if (auto edge = state->selectedLevitationEdgeValue(device->id())) return *edge;
    return state->levitation(device->id(), state->sceneTime());
}

void FormatSidebarView::setLevitation(double value) {
    auto state = m_state.lock();
    auto device = levitationDevice();
    if (state && device) state->setLevitation(value, device->id(), state->sceneTime());
}

void FormatSidebarView::handleSceneContextMenuRequest(const SceneContextMenuRequest& request) {
    if (std::holds_alternative<SceneContextMenuRequest::AddDevice>(request.request)) {
        addDeviceFromList();
        return;
    }
    const auto& replace = std::get<SceneContextMenuRequest::ReplaceDevice>(request.request);
    if (replace.device && !replace.device->metadata().propKind) {
        emit replacementRequested(QString::fromStdString(replace.device->id()));
        if (auto device = std::dynamic_pointer_cast<Device>(replace.device)) openScenePicker(device);
    }
}

void FormatSidebarView::refresh() {
    auto state = m_state.lock();
    observeDevices();
    Page page = Page::main;
    std::string key = "main";
    auto selected = state ? std::dynamic_pointer_cast<Device>(state->values().selectedDevice) : nullptr;
    const auto target = manualEditTarget();
    const bool empty = timelineSelectionIsEmpty();

    // A new selected device, or a selection on the timeline, closes the Fade and Desktop pages.
    const std::optional<std::string> selectedID = selected ? std::optional<std::string>(selected->id()) : std::nullopt;
    if (selectedID != m_lastSelectedDeviceID || (!empty && m_lastTimelineSelectionEmpty)) {
        m_showsFadeEditor = false;
        m_desktopEditorTarget.reset();
    }
    m_lastSelectedDeviceID = selectedID;
    m_lastTimelineSelectionEmpty = empty;

    bool desktopShown = false;
    if (m_desktopEditorTarget)
        for (const auto& device : shownDevices()) desktopShown |= device->id() == m_desktopEditorTarget->deviceID;

    if (m_showsFadeEditor) {
        page = Page::fade;
        key = "fade";
    } else if (desktopShown) {
        // A target whose device left the scene falls through and stays set.
        page = Page::desktop;
        key = "desktop:" + m_desktopEditorTarget->deviceID + ":" + m_desktopEditorTarget->screenID.value_or("");
    } else if (target) {
        page = Page::editTarget;
        key = "edit:" + std::to_string(int(*target));
    } else if (!empty) {
        page = Page::animation;
        key = "animation:" + animationPageTitle();
        // Another selection of overlays is another page (their media card edits the ones selected).
        if (auto state = m_state.lock())
            for (const auto& id : state->values().selectedText2DUnitIDs) key += ":" + id.uuidString();
    } else if (selected) {
        const bool prop = selected->metadata().propKind.has_value();
        page = prop ? Page::selectedProp : Page::selectedDevice;
        key = (prop ? "prop:" : "device:") + selected->id();
    }
    // The camera editors come and go with the window's canvas; Getting Started with its dismissal.
    if (page == Page::main || target == ManualEditTarget::camera) key += canvas() ? "+camera" : "";
    if (page == Page::main) key += DismissedInfo::load().gettingStartedSidebar ? "" : "+gettingStarted";
    if (key != m_pageKey) rebuildPage(page, key);
    else if (m_pageRefresh) m_pageRefresh();
}

void FormatSidebarView::setFadeEditorShown(bool shown) {
    if (shown == m_showsFadeEditor) return;
    m_showsFadeEditor = shown;
    refresh();
}

void FormatSidebarView::setDesktopEditorTarget(std::optional<DesktopEditorTarget> target) {
    m_desktopEditorTarget = std::move(target);
    if (m_desktopEditorTarget) m_showsFadeEditor = false;
    refresh();
}

void FormatSidebarView::handleSceneLabelEditorRequest(const std::optional<SceneLabelEditorRequest>& request) {
    auto state = m_state.lock();
    if (!request || !state || !state->values().selectedDevice) return;
    if (request->deviceID != state->values().selectedDevice->id()) return;
    clearTimelineSelection();
    DeviceSidebarExpandedSections::setExpanded(request->deviceID, "labels", true);
    if (m_deviceEditor)
        if (auto* section = m_deviceEditor->section("labels")) section->refresh();
    scheduleRefresh();
}

QWidget* FormatSidebarView::makeFadePage() {
    auto* page = new QWidget(this);
    page->setObjectName("fadePage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 10);
    m_header = new SidebarNavigationHeader("Fade", [this] { setFadeEditorShown(false); }, nullptr, page);
    column->addWidget(m_header);
    auto* editor = new SceneFadeEditor(m_state.lock(), page);
    column->addWidget(editor);
    column->addStretch(1);
    m_pageRefresh = [editor = QPointer<SceneFadeEditor>(editor)] {
        if (editor) editor->refresh();
    };
    return page;
}

QWidget* FormatSidebarView::makeDesktopPage(const DesktopEditorTarget& target) {
    auto* page = new QWidget(this);
    page->setObjectName("desktopPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 10);
    m_header = new SidebarNavigationHeader("Desktop", [this] { setDesktopEditorTarget(std::nullopt); }, nullptr, page);
    column->addWidget(m_header);
    auto* editor = new DesktopConfigurationSidebar(m_state.lock(), target.deviceID, target.screenID, page);
    column->addWidget(editor);
    column->addStretch(1);
    m_pageRefresh = [editor = QPointer<DesktopConfigurationSidebar>(editor)] {
        if (editor) editor->refresh();
    };
    return page;
}

CameraConfigEditor* FormatSidebarView::cameraEditor() const { return m_cameraEditor; }

std::shared_ptr<CanvasViewController> FormatSidebarView::canvas() const {
    auto hub = m_shared.lock();
    return hub ? CanvasViewController::canvasForShared(*hub) : nullptr;
}

QWidget* FormatSidebarView::makeCameraEditor(bool transformOnly, QWidget* parent) {
    auto canvas = this->canvas();
    auto hub = m_shared.lock();
    if (!canvas || !hub) return nullptr;
    auto* editor = new CameraConfigEditor(hub, makeCameraEditorCanvas(canvas), transformOnly, parent);
    editor->setObjectName("cameraEditor");
    m_cameraEditor = editor;
    return editor;
}

void FormatSidebarView::rebuildPage(Page page, const std::string& key) {
    if (m_pageWidget) {
        m_column->removeWidget(m_pageWidget);
        m_pageWidget->hide();
        m_pageWidget->deleteLater();
    }
    m_page = page;
    m_pageKey = key;
    m_header = nullptr;
    m_deviceList = nullptr;
    m_deviceEditor = nullptr;
    m_environmentEditor = nullptr;
    m_backgroundEditor = nullptr;
    m_deviceStyleEditor = nullptr;
    m_cameraEditor = nullptr;
    m_panels.clear();
    m_pageRefresh = nullptr;
    auto state = m_state.lock();
    auto selected = state ? std::dynamic_pointer_cast<Device>(state->values().selectedDevice) : nullptr;
    switch (page) {
    case Page::main: m_pageWidget = makeMainPage(); break;
    case Page::selectedDevice:
    case Page::selectedProp: m_pageWidget = makeDevicePage(selected, page == Page::selectedProp); break;
    case Page::animation: m_pageWidget = makeAnimationPage(); break;
    case Page::editTarget: m_pageWidget = makeEditTargetPage(*manualEditTarget()); break;
    case Page::fade: m_pageWidget = makeFadePage(); break;
    case Page::desktop: m_pageWidget = makeDesktopPage(*m_desktopEditorTarget); break;
    }
    m_column->addWidget(m_pageWidget);
    if (m_pageRefresh) m_pageRefresh();
    emit pageChanged();
}

QWidget* FormatSidebarView::makeMainPage() {
    auto* page = new QWidget(this);
    page->setObjectName("mainPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_deviceList = new SidebarDeviceList([this](const auto& d) { selectDeviceFromList(d); },
                                         [this](const auto& d) { removeDeviceFromList(d); },
                                         [this] { addDeviceFromList(); }, page);
    column->addWidget(m_deviceList);
    column->addSpacing(8);

    std::weak_ptr<PivoraState> weakState = m_state;
    auto addPanel = [&](const std::string& name, bool SidebarPanel::*flag, const QString& symbol,
                        const QString& title, int inset, std::function<QWidget*()> content) {
        auto* panel = new ChevronSidebarView(
            new SidebarLabel(symbol, title), [flag] { return SidebarPanel::load().*flag; },
            [flag](bool open) {
                auto panels = SidebarPanel::load();
                panels.*flag = open;
                panels.store();
            },
            inset, false, page);
        panel->setObjectName(QString::fromStdString(name) + "Panel");
        panel->setContentFactory(std::move(content));
        column->addWidget(panel);
        m_panels[name] = panel;
    };

    if (!DismissedInfo::load().gettingStartedSidebar) {
        addPanel("gettingStarted", &SidebarPanel::gettingStarted, "checklist.unchecked", "Getting Started", 10, [this] {
            QPointer<FormatSidebarView> self = this;
            return new GettingStartedView(TutorialSet::gettingStarted(),
                                          {[] { return DismissedInfo::load().gettingStartedSidebar; },
                                           [self](const bool& dismissed) {
                                               auto info = DismissedInfo::load();
                                               info.gettingStartedSidebar = dismissed;
                                               info.store();
                                               if (self) self->scheduleRefresh();
                                           }});
        });
    } else {
        // Getting Started is gone: a divider stands above the Camera panel.
        auto* divider = new QFrame(page);
        divider->setObjectName("gettingStartedDivider");
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        column->addSpacing(3);
    }
    auto fadePresets = std::make_shared<QPointer<SceneFadePresetEditor>>();

    // Without the window's canvas there is no camera to edit.
    if (canvas())
        addPanel("camera", &SidebarPanel::camera, "camera", "Camera", 10, [this] { return makeCameraEditor(false, nullptr); });
    addPanel("background", &SidebarPanel::background, "square.2.layers.3d.bottom.filled", "Background", 0, [this, weakState, fadePresets] {
        auto state = weakState.lock();
        Binding<MaterialContents> contents{
            [weakState] {
                auto s = weakState.lock();
                return s ? s->values().sceneBackgroundContents : MaterialContents{};
            },
            [weakState](const MaterialContents& value) {
                if (auto s = weakState.lock()) s->setSceneBackgroundContents(value);
            }};
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        m_backgroundEditor = new BackgroundSidebarEditor(contents,
                                                         state ? state->values().backgroundColorPresets
                                                               : ColorPickerPresets::defaultPresets(),
                                                         backgroundContentTypes(), content);
        stack->addWidget(m_backgroundEditor);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        stack->addWidget(divider);
        // The committed fade, with a way to the detailed editor of the Fade page.
        Binding<SceneFadeSettings> fade{[weakState] {
                                            auto s = weakState.lock();
                                            return s ? s->values().sceneFade : SceneFadeSettings{};
                                        },
                                        [weakState](const SceneFadeSettings& value) {
                                            if (auto s = weakState.lock()) s->setSceneFade(value);
                                        }};
        QPointer<FormatSidebarView> self = this;
        *fadePresets = new SceneFadePresetEditor(fade, [self] {
            if (self) self->setFadeEditorShown(true);
        }, content);
        stack->addWidget(*fadePresets);
        return content;
    });
    addPanel("deviceStyle", &SidebarPanel::deviceStyle, "ipad", "Devices & Shadows", 10, [this, weakState] {
        DeviceSidebarEditor::Inputs inputs;
        inputs.shadowAppearance = {[weakState] {
                                       auto s = weakState.lock();
                                       return s ? s->values().shadowAppearance : ShadowAppearance{};
                                   },
                                   [weakState](const ShadowAppearance& appearance) {
                                       if (auto s = weakState.lock()) s->setShadowAppearance(appearance);
                                   }};
        inputs.masterIntensity = {[weakState] {
                                      auto s = weakState.lock();
                                      return s ? s->currentShadowIntensity() : 0.0;
                                  },
                                  [weakState](const double& value) {
                                      if (auto s = weakState.lock()) s->setCurrentShadowIntensity(value);
                                  }};
        inputs.cornerRadius = {[weakState] {
                                   auto s = weakState.lock();
                                   return s ? s->values().screenCornerRadius : std::nullopt;
                               },
                               [weakState](const std::optional<double>& radius) {
                                   if (auto s = weakState.lock()) s->setScreenCornerRadius(radius);
                               }};
        inputs.shownDevices = shownDevices();
        inputs.isShowingArtboard = [weakState] {
            auto s = weakState.lock();
            return s && s->values().artboard.has_value();
        };
        QPointer<FormatSidebarView> self = this;
        inputs.artboardLevitation = {[self] { return self ? self->levitation() : 0.0; },
                                     [self](const double& value) {
                                         if (self) self->setLevitation(value);
                                     }};
        if (auto hub = m_shared.lock()) inputs.layoutController = hub->deviceLayoutController;
        if (auto s = weakState.lock()) inputs.undoManager = s->undoManager();
        m_deviceStyleEditor = new DeviceSidebarEditor(std::move(inputs));
        return m_deviceStyleEditor;
    });
    addPanel("environment", &SidebarPanel::environment, "globe.europe.africa", "Environment", 10, [this, weakState] {
        EnvironmentSidebarEditor::Inputs inputs;
        auto read = [weakState](auto getter) {
            return [weakState, getter] {
                auto s = weakState.lock();
                return s ? getter(s->values()) : getter(PivoraStateValues{});
            };
        };
        inputs.lightSource = {read([](const PivoraStateValues& v) { return v.lightSource; }),
                              [weakState](const SceneLightSource& source) {
                                  if (auto s = weakState.lock()) s->setLighting(source, std::nullopt);
                              }};
        inputs.contents = {read([](const PivoraStateValues& v) { return v.environmentContents; }),
                           [weakState](const MaterialContents& contents) {
                               if (auto s = weakState.lock()) {
                                   s->setEnvironmentContents(contents);
                                   s->stateChanged(true, true);
                               }
                           }};
        inputs.showEnvironmentBackground = {read([](const PivoraStateValues& v) { return v.showEnvironmentBackground; }),
                                            [weakState](const bool& show) {
                                                if (auto s = weakState.lock()) s->setShowEnvironmentBackground(show);
                                            }};
        inputs.simpleLighting = {read([](const PivoraStateValues& v) { return v.simpleLighting; }),
                                 [weakState](const bool& on) {
                                     auto s = weakState.lock();
                                     if (!s || s->values().simpleLighting == on) return;
                                     s->setSimpleLighting(on);
                                     s->registerUndo("Simple Lighting", [on](PivoraState& st) {
                                         st.setSimpleLighting(!on);
                                         st.stateChanged(true, true);
                                     });
                                     s->stateChanged(true, true);
                                 }};
        inputs.reflectionProbe = {read([](const PivoraStateValues& v) { return v.reflectionProbe; }),
                                  [weakState](const bool& on) {
                                      if (auto s = weakState.lock()) s->setReflectionProbe(on);
                                  }};
        inputs.reflectionProbeIntensity = {read([](const PivoraStateValues& v) { return v.reflectionProbeIntensity; }),
                                           [weakState](const double& value) {
                                               if (auto s = weakState.lock()) s->setReflectionProbeIntensity(value);
                                           }};
        inputs.selectEnvironmentType = [weakState](MaterialContents::ContentType type) {
            if (auto s = weakState.lock()) s->setLighting(SceneLightSource::environment, int(type));
        };
        inputs.reflectionRotation = {read([](const PivoraStateValues& v) { return v.environmentReflectionRotationDegrees; }),
                                     [weakState](const double& degrees) {
                                         if (auto s = weakState.lock()) s->setEnvironmentReflectionRotation(degrees);
                                     }};
        inputs.beginReflectionRotationDrag = [weakState] {
            auto s = weakState.lock();
            if (s && !s->values().environmentReflectionRotationDragStart)
                s->mutableValues().environmentReflectionRotationDragStart = s->values().environmentReflectionRotationDegrees;
        };
        inputs.endReflectionRotationDrag = [weakState] {
            auto s = weakState.lock();
            if (!s || !s->values().environmentReflectionRotationDragStart) return;
            const double start = *s->values().environmentReflectionRotationDragStart;
            s->mutableValues().environmentReflectionRotationDragStart.reset();
            // The whole drag is one step back to where it started.
            if (s->values().environmentReflectionRotationDegrees == start) return;
            s->registerUndo("Rotate Reflections", [start](PivoraState& st) { st.setEnvironmentReflectionRotation(start); });
            s->stateChanged(false, true);
        };
        inputs.contentTypes = environmentContentTypes();
        m_environmentEditor = new EnvironmentSidebarEditor(std::move(inputs));
        return m_environmentEditor;
    });
    column->addStretch(1);

    m_pageRefresh = [this, fadePresets] {
        if (m_deviceList) {
            std::vector<std::shared_ptr<Device>> devices;
            for (const auto& device : shownDevices())
                if (!device->metadata().propKind) devices.push_back(device);
            m_deviceList->setDevices(devices);
        }
        for (auto& [name, panel] : m_panels) panel->refresh();
        if (m_environmentEditor) m_environmentEditor->refresh();
        if (m_backgroundEditor) m_backgroundEditor->refresh();
        if (*fadePresets) (*fadePresets)->refresh();
        if (m_deviceStyleEditor) m_deviceStyleEditor->setShownDevices(shownDevices());
    };
    return page;
}

QWidget* FormatSidebarView::makeDevicePage(const std::shared_ptr<Device>& device, bool prop) {
    auto* page = new QWidget(this);
    page->setObjectName(prop ? "propPage" : "devicePage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto state = m_state.lock();
    const auto devices = shownDevices();
    // Props have no poses: their header carries no pose menu.
    DevicePoseMenu* poses = prop ? nullptr : new DevicePoseMenu(device);
    m_header = new SidebarNavigationHeader(QString::fromStdString(device->displayName(devices)),
                                           [this] { deselectDevice(); }, poses, page);
    column->addWidget(m_header);

    std::weak_ptr<PivoraState> weakState = m_state;
    std::weak_ptr<Device> weakDevice = device;
    const std::string id = device->id();
    SelectedDevicePageInputs inputs;
    auto colorBinding = [weakState, weakDevice, id](bool band, const char* action) {
        return Binding<std::optional<Color>>{
            [weakState, weakDevice, band]() -> std::optional<Color> {
                auto s = weakState.lock();
                auto d = weakDevice.lock();
                if (!s || !d) return std::nullopt;
                return band ? s->deviceBandColor(*d) : s->deviceCaseColor(*d);
            },
            [weakState, id, band, action](const std::optional<Color>& color) {
                auto s = weakState.lock();
                if (!s) return;
                if (band) s->setDeviceBandColor(id, action, color);
                else s->setDeviceCaseColor(id, action, color);
            }};
    };
    inputs.deviceColor = colorBinding(false, "Change Device Color");
    inputs.bandColor = colorBinding(true, "Change Band Color");
    inputs.clayEnabled = {[weakState, weakDevice] {
                              auto s = weakState.lock();
                              auto d = weakDevice.lock();
                              return s && d && s->deviceClayEnabled(*d);
                          },
                          [weakState, id](const bool& on) {
                              if (auto s = weakState.lock()) s->setDeviceClayEnabled(id, "Toggle Device Clay Mode", on);
                          }};
    inputs.showGlass = {[weakState, weakDevice] {
                            auto s = weakState.lock();
                            auto d = weakDevice.lock();
                            return s && d && s->deviceShowsGlass(*d);
                        },
                        [weakState, id](const bool& on) {
                            if (auto s = weakState.lock()) s->setDeviceShowsGlass(id, "Change Glass Reflections", on);
                        }};
    if (state) inputs.colorPresets = state->deviceColorPresets();
    inputs.bandColorPresets = ColorPickerPresets::defaultPresets();
    inputs.bandColorPresets.categories.push_back(
        {"officialColors", "Official Device Colors", device->metadata().bandColorPresets.value_or(std::vector<Color>{})});
    QPointer<FormatSidebarView> self = this;
    inputs.lidRotation = {[self] { return self ? self->lidRotation() : std::nullopt; },
                          [self](const std::optional<double>& value) {
                              if (self) self->setLidRotation(value);
                          }};
    inputs.cornerRadius = {[weakState] {
                               auto s = weakState.lock();
                               return s ? s->values().screenCornerRadius : std::nullopt;
                           },
                           [weakState](const std::optional<double>& radius) {
                               if (auto s = weakState.lock()) s->setScreenCornerRadius(radius);
                           }};
    inputs.screenshotScroll = {[weakState, id]() -> std::optional<double> {
                                   auto s = weakState.lock();
                                   if (!s) return std::nullopt;
                                   if (auto edge = s->selectedScreenScrollEdgeValue(id, std::nullopt)) return edge;
                                   if (auto at = s->screenScroll(id, std::nullopt, s->sceneTime())) return at;
                                   return s->baseScreenScroll(id);
                               },
                               [weakState, weakDevice, id](const std::optional<double>& scroll) {
                                   auto s = weakState.lock();
                                   if (!s || !scroll) return;
                                   s->setScreenScroll(*scroll, id, std::nullopt, s->sceneTime());
                                   if (auto d = weakDevice.lock()) d->applyScreenScroll(*scroll);
                               }};
    inputs.screenshotScrollMax = {[weakState, id]() -> std::optional<double> {
        auto s = weakState.lock();
        return s ? s->screenScrollMaximum(id) : std::nullopt;
    }, nullptr};
    inputs.isShowingArtboard = state && state->values().artboard.has_value();
    inputs.artboardLevitation = {[self] { return self ? self->levitation() : 0.0; },
                                 [self](const double& value) {
                                     if (self) self->setLevitation(value);
                                 }};
    inputs.configureDesktop = [self, id](std::optional<std::string> screenID) {
        if (self) self->setDesktopEditorTarget(DesktopEditorTarget{id, std::move(screenID)});
    };
    const std::string location = prop ? "selected_prop_sidebar" : "selected_device_sidebar";
    inputs.duplicate = [self, weakDevice, location] {
        if (auto d = weakDevice.lock(); d && self) self->duplicateDevice(d, location);
    };
    inputs.remove = [self, weakDevice, location] {
        if (auto d = weakDevice.lock(); d && self) self->removeDevice(d, location);
    };
    inputs.requestReplacement = [self, id, weakDevice] {
        if (!self) return;
        emit self->replacementRequested(QString::fromStdString(id));
        if (auto d = weakDevice.lock()) self->openScenePicker(d);
    };
    if (!prop) inputs.labelEditor = [hub = m_shared, id] { return new LabelEditorWrapperView(hub.lock(), id); };
    m_deviceEditor = new SelectedDeviceSidebarEditor(
        device, std::move(inputs),
        prop ? SelectedDeviceSidebarEditor::Kind::prop : SelectedDeviceSidebarEditor::Kind::device, page);
    column->addWidget(m_deviceEditor);
    column->addStretch(1);
    m_pageRefresh = [this, poses = QPointer<DevicePoseMenu>(poses)] {
        if (m_deviceEditor) m_deviceEditor->refresh();
        if (poses) poses->refresh();
    };
    return page;
}

QWidget* FormatSidebarView::makeAnimationPage() {
    auto* page = new QWidget(this);
    page->setObjectName("animationPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_header = new SidebarNavigationHeader(QString::fromStdString(animationPageTitle()),
                                           [this] { clearTimelineSelection(); }, nullptr, page);
    column->addWidget(m_header);

    // The selected device's moves, else the selected camera keyframes: shared objects edited in place.
    std::weak_ptr<PivoraState> weakState = m_state;
    auto deviceUnits = [weakState]() -> InspectableItems {
        auto s = weakState.lock();
        if (!s || !s->values().selectedDevice || !s->values().selectedDeviceTransformAnimationUnits) return {};
        const auto& selected = *s->values().selectedDeviceTransformAnimationUnits;
        const auto it = selected.find(s->values().selectedDevice->id());
        if (it == selected.end()) return {};
        return InspectableItems(it->second.begin(), it->second.end());
    };
    auto items = [weakState, deviceUnits]() -> InspectableItems {
        auto s = weakState.lock();
        if (!s) return {};
        const auto& v = s->values();
        if (!v.selectedFocusBlurUnitIDs.empty() || !v.selectedAudioUnitIDs.empty() || !v.selectedText2DUnitIDs.empty())
            return {};
        if (auto units = deviceUnits(); !units.empty()) return units;
        const KeyframeList& keyframes =
            v.selectedKeyframes && !v.selectedKeyframes->empty() ? *v.selectedKeyframes : v.selectedAnimationKeyframes;
        return InspectableItems(keyframes.begin(), keyframes.end());
    };
    auto propsChanged = [weakState, deviceUnits] {
        auto s = weakState.lock();
        if (!s) return;
        if (!deviceUnits().empty())
            s->notify("rs.deviceTransformAnimationUnitPropertiesChanged", s->transformAnimationUnitsByDevice());
        else
            s->notify("rs.keyframePropertiesChanged", s->values().keyframes);
    };
    const auto state = m_state.lock();
    const auto spanKind = state && deviceUnits().empty() ? SpanUnitSidebarEditor::kindFor(*state) : std::nullopt;
    const auto& v = state ? state->values() : PivoraStateValues{};
    const bool ownEditor = state && (!v.selectedFocusBlurUnitIDs.empty() || !v.selectedAudioUnitIDs.empty() ||
                                     !v.selectedText2DUnitIDs.empty());
    if (state && !v.selectedText2DUnitIDs.empty()) {
        // Selected image and video overlays: their appearance starts with their media card.
        auto* media = new OverlayMediaSection(state, v.selectedText2DUnitIDs);
        if (media->selectedMediaOverlays().empty()) {
            delete media;
        } else {
            auto* appearance = new QWidget(page);
            appearance->setObjectName("overlayAppearance");
            auto* rows = new QVBoxLayout(appearance);
            rows->setContentsMargins(10, 8, 10, 8);
            rows->addWidget(new SidebarLabel("paintpalette", "Appearance", false, appearance));
            media->setParent(appearance);
            rows->addWidget(media);
            column->addWidget(appearance);
            m_pageRefresh = [media = QPointer<OverlayMediaSection>(media)] {
                if (media) media->refresh();
            };
        }
    }
    if (spanKind && !ownEditor) {
        // Lid rotations, screen scrolls and levitations of the selected device have editors of their own.
        auto* editor = SpanUnitSidebarEditor::make(state, *spanKind, page);
        column->addWidget(editor);
        m_pageRefresh = [editor] { editor->refresh(); };
    } else if (!items().empty()) {
        auto* editor = new AnimationSidebarEditor(items, nullptr, propsChanged, page);
        editor->setObjectName("animationEditor");
        column->addWidget(editor);
        m_pageRefresh = [editor] { editor->refresh(); };
    }
    column->addStretch(1);
    return page;
}

QWidget* FormatSidebarView::makeEditTargetPage(ManualEditTarget target) {
    auto* page = new QWidget(this);
    page->setObjectName("editTargetPage");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QString title;
    auto state = m_state.lock();
    auto selected = state ? std::dynamic_pointer_cast<Device>(state->values().selectedDevice) : nullptr;
    switch (target) {
    case ManualEditTarget::camera: title = "Camera"; break;
    case ManualEditTarget::transform: title = "Position & Scale"; break;
    case ManualEditTarget::levitation: title = "Levitation"; break;
    case ManualEditTarget::lidRotation: {
        std::string name = "Lid";
        if (selected && deviceHasEditableLid(*selected) && selected->metadata().lidConfig->controlName)
            name = *selected->metadata().lidConfig->controlName;
        title = QString::fromStdString(name + " Rotation");
        break;
    }
    }
    m_header = new SidebarNavigationHeader(title, [this] { clearTimelineSelection(); }, nullptr, page);
    column->addWidget(m_header);
    if (target == ManualEditTarget::camera) {
        if (auto* editor = makeCameraEditor(true, page)) column->addWidget(editor);
    } else if (target == ManualEditTarget::transform && selected) {
        auto* editor = new SelectedDeviceEditor(selected, page);
        column->addWidget(editor);
        m_pageRefresh = [editor] { editor->refresh(); };
    } else if (target == ManualEditTarget::lidRotation && selected && deviceHasEditableLid(*selected)) {
        InspectorField::Options options;
        options.dragMultiplier = 0.01;
        options.keyMultiplier = 0.01;
        auto* field = new InspectorField("Rotation", options, page);
        field->setObjectName("lidRotation");
        QPointer<FormatSidebarView> self = this;
        connect(field, &InspectorField::valueEdited, this, [self](double value) {
            if (self) self->setLidRotation(value);
        });
        column->addWidget(field);
        m_pageRefresh = [self, field] {
            if (self) field->setValue(self->lidRotation().value_or(0));
        };
    }
    if (target == ManualEditTarget::levitation) {
        auto* field = makeLevitationField(page);
        QPointer<FormatSidebarView> self = this;
        connect(field, &InspectorField::valueEdited, this, [self](double value) {
            if (self) self->setLevitation(value);
        });
        column->addWidget(field);
        m_pageRefresh = [self, field] {
            if (self) field->setValue(self->levitation());
        };
    }
    column->addStretch(1);
    return page;
}

// ---- FormatSidebarController -------------------------------------------------------------------

FormatSidebarController::FormatSidebarController(QWidget* parent) : QWidget(parent) {
    setObjectName("formatSidebar");
    setMinimumWidth(262);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    // The catalogue the add-device picker and the pose menus read is built on the next turn.
    DispatchQueue::main().async([] { DeviceSceneStore::shared().loadBuiltInScenes(); });
}

void FormatSidebarController::setShared(const std::shared_ptr<Shared>& shared) {
    m_shared = shared;
    if (!m_view) installSidebar();
}

void FormatSidebarController::installSidebar() {
    auto shared = m_shared.lock();
    if (!shared || !shared->pivoraState()) return;
    m_view = new FormatSidebarView(shared);
    m_scroll->setWidget(m_view);
}

void FormatSidebarController::flattenArtboard() {
    if (auto shared = m_shared.lock()) {
        if (auto state = shared->pivoraState())
            for (const auto& shown : state->values().shownDevices)
                if (auto device = std::dynamic_pointer_cast<Device>(shown)) device->showCompleteArtboard();
    }
    ShellAnalytics::track("Flatten artboard");
}

}  // namespace pivora
