#include "app/WindowController.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/CanvasArea.h"
#include "ui/canvas/CanvasOnboarding.h"
#include "ui/canvas/DocumentCanvas.h"

#include "app/ToolbarDropdownActions.h"
#include "app/ToolbarDropdownViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/TimelineState.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"
#include "scene/devices/Device.h"
#include "ui/canvas/CanvasCommands.h"
#include "ui/canvas/CanvasOperations.h"
#include "ui/canvas/DraftCapture.h"
#include "ui/export/ExportWindow.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/timeline/AnimationSidebarController.h"
#include "ui/shell/EditingShortcuts.h"
#include "ui/shell/ExportImageToolbarItem.h"
#include "ui/shell/SidebarColumn.h"
#include "ui/shell/KeyboardNudging.h"
#include "ui/timeline/CameraTimelineStrip.h"
#include "ui/timeline/NewTimelineController.h"
#include "ui/shell/ApplicationMenu.h"
#include "state/neighbours/AgentConnection.h"

namespace pivora {

namespace {
using KeyframeList = std::vector<std::shared_ptr<Keyframe>>;

QWidget* placeholder(const QString& name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(120, 80);
    label->setStyleSheet("color: palette(mid);");
    return label;
}

const char* kInspectorTitles[] = {"Format", "Animation", "Assistant"};

std::array<double, 3> toArray(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 toVec(const std::array<double, 3>& a) { return glm::vec3(float(a[0]), float(a[1]), float(a[2])); }

std::array<double, 3> toArray(const glm::dvec3& v) { return {v.x, v.y, v.z}; }
glm::dvec3 toDVec(const std::array<double, 3>& a) { return glm::dvec3(a[0], a[1], a[2]); }

// A shown device as the keyboard moves it: its placement operations, and its root node (the parent of
// its device node) for the conversions to and from the world.
class DeviceNudgeAdapter final : public NudgeableDevice {
public:
    DeviceNudgeAdapter(std::shared_ptr<Device> device, std::shared_ptr<Node> root)
        : device_(std::move(device)), root_(std::move(root)) {}

    std::string id() const override { return device_->id(); }
    std::optional<std::array<double, 2>> measuredSize() override {
        auto measures = device_->measures();
        if (!measures) return std::nullopt;
        return std::array<double, 2>{measures->width, measures->height};
    }
    std::optional<NudgeTransform> transformUnitEditBaseline() override {
        return fromDevice(device_->transformUnitEditBaseline());
    }
    std::array<double, 3> convertToWorld(const std::array<double, 3>& p) const override {
        auto parent = root_->parent();
        return parent ? toArray(parent->convertPositionTo(toVec(p), nullptr)) : p;
    }
    std::array<double, 3> convertFromWorld(const std::array<double, 3>& p) const override {
        auto parent = root_->parent();
        return parent ? toArray(parent->convertPosition(toVec(p), nullptr)) : p;
    }
    void removeTransformAnimations() override { device_->removeTransformAnimations(); }
    void setRootTransformImmediately(const NudgeTransform& t) override {
        ScopedTransaction transaction(0);
        root_->setPosition(toVec(t.position));
        root_->setEulerAngles(toVec(t.eulerAngles));
        root_->setScale(glm::vec3(float(t.scale)));
    }
    void applyTransform(const NudgeTransform& transform) override { device_->setEulerAngles(toDevice(transform)); }
    void recordUserTransformChange(const NudgeTransform& baseline, const std::string& actionName) override {
        device_->recordUserTransformChange(toDevice(baseline), actionName);
    }

private:
    static NudgeTransform fromDevice(const Device::DeviceNodeTransform& t) {
        return NudgeTransform{toArray(t.position), toArray(t.rotation), t.scale};
    }
    static Device::DeviceNodeTransform toDevice(const NudgeTransform& t) {
        Device::DeviceNodeTransform result;
        result.position = toDVec(t.position);
        result.rotation = toDVec(t.eulerAngles);
        result.scale = t.scale;
        return result;
    }

    std::shared_ptr<Device> device_;
    std::shared_ptr<Node> root_;
};

}  // namespace

void WindowController::installDeviceNudging() {
    auto& slot = WindowEditingServices::shared().nudgeableDevice;
    if (slot) return;
    slot = [](const std::shared_ptr<StateDevice>& stateDevice, PivoraState&) -> std::shared_ptr<NudgeableDevice> {
        auto device = std::dynamic_pointer_cast<Device>(stateDevice);
        if (!device || !device->deviceNode()) return nullptr;
        auto root = device->deviceNode()->parent();
        if (!root) return nullptr;
        return std::make_shared<DeviceNudgeAdapter>(device, root);
    };
}

// One command item of the window's menus: what it sends, its title and key equivalents.
struct CommandItemSpec {
    QString title;
    WindowCommand command = WindowCommand::other;
    std::string identifier;
    int tag = 0;
    QList<QKeySequence> shortcuts;
    std::optional<ArrowKey> arrowKey;
    std::function<void(WindowController&)> handler;  // items that are not window commands
};

WindowController::WindowController() {
    logDebug("lc: wc: init window");
    installDeviceNudging();
    commands_ = std::make_unique<WindowMenuCommands>(*this);
    buildWindow();
}

WindowController::~WindowController() {
    logDebug("mem: doc: win: lc: windowcontroller deinit");
    documentNotificationObservers_.removeAll();
    if (window_) {
        window_->setKeyHandler(nullptr);
        window_->closeFromController();
        window_->deleteLater();
    }
}

void WindowController::buildWindow() {
    window_ = new PivoraWindow();
    window_->setObjectName("pivowin");
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setKeyHandler(this);
    window_->resize(1280, 800);
    window_->setMinimumSize(835, 567);
    window_->installEventFilter(this);
    connect(window_, &PivoraWindow::closeRequested, this, &WindowController::closeRequested);

    contentSplit_ = new QSplitter(Qt::Horizontal);
    contentSplit_->setObjectName("contentSplit");
    canvasSplit_ = new QSplitter(Qt::Vertical);
    canvasSplit_->setObjectName("canvasSplit");
    documentCanvas_ = std::make_shared<DocumentCanvas>();
    canvas_ = documentCanvas_;
    installCanvasOperations(documentCanvas_->controller(),
                            {window_, [this] { shutterPressed(); },
                             [this] { performToolbarDropdownAction(ToolbarDropdownItemAction::exportVideo); }});
    canvasSplit_->addWidget(documentCanvas_->area());
    timelineStrip_ = new CameraTimelineStrip;
    canvasSplit_->addWidget(timelineStrip_);
    canvasSplit_->setStretchFactor(0, 3);
    canvasSplit_->setStretchFactor(1, 1);
    sidebar_ = new QStackedWidget;
    sidebar_->setObjectName("sidebarSplit");
    // The format sidebar is built once the document's hub arrives (bindToShared).
    sidebar_->addWidget(new FormatSidebarController);
    sidebar_->addWidget(new AnimationSidebarController);
    for (const char* title : kInspectorTitles) {
        if (QString(title) == "Format" || QString(title) == "Animation") continue;
        sidebar_->addWidget(placeholder(QString(title).toLower() + "Sidebar", QString(title)));
    }
    contentSplit_->addWidget(canvasSplit_);
    contentSplit_->addWidget(sidebar_);
    contentSplit_->setStretchFactor(0, 1);
    window_->setCentralWidget(contentSplit_);
    logDebug("wc: content split");

    auto* toolbar = window_->addToolBar("Toolbar");
    toolbar->setObjectName("toolbar");
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto makeDropdown = [&](const QString& title, ToolbarDropdownButton kind) {
        auto* button = new QToolButton;
        button->setText(title);
        button->setObjectName(kind == ToolbarDropdownButton::importer ? "importDropdown" : "exportDropdown");
        // The controls open the sectioned dropdown (Import has tag 0, Export any other).
        const int tag = kind == ToolbarDropdownButton::importer ? 0 : 1;
        QPointer<WindowController> self = this;
        connect(button, &QToolButton::clicked, this, [self, button, tag] {
            if (!self) return;
            ToolbarDropdownViewController::present(button, tag, [self](ToolbarDropdownItemAction action) {
                if (self) self->performToolbarDropdownAction(action);
            });
        });
        toolbar->addWidget(button);
    };
    makeDropdown("Import", ToolbarDropdownButton::importer);

    deviceMirrorButton_ = new QToolButton;
    deviceMirrorButton_->setObjectName("deviceMirrorButton");
    deviceMirrorButton_->setText("Mirror");
    connect(deviceMirrorButton_, &QToolButton::clicked, this, &WindowController::deviceMirrorClicked);
    deviceMirrorAction_ = toolbar->addWidget(deviceMirrorButton_);
    recordDeviceButton_ = new QToolButton;
    recordDeviceButton_->setObjectName("recordDeviceButton");
    recordDeviceButton_->setText("Record");
    connect(recordDeviceButton_, &QToolButton::clicked, this, &WindowController::recordDeviceClicked);
    recordDeviceAction_ = toolbar->addWidget(recordDeviceButton_);

    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    auto* help = toolbar->addAction("Help");
    help->setObjectName("helpButton");
    help->setToolTip("Open the help pages");
    connect(help, &QAction::triggered, this, &WindowController::helpButtonClicked);
    auto* survey = toolbar->addAction("Survey");
    survey->setObjectName("surveyButton");
    survey->setToolTip("Tell us what you think");
    connect(survey, &QAction::triggered, this, &WindowController::surveyClicked);

    auto* presentation = toolbar->addAction("Present");
    presentation->setObjectName("presentation");
    connect(presentation, &QAction::triggered, this, &WindowController::enterPresentation);

    exportImageItem_ = new ExportImageToolbarItem(toolbar);
    connect(exportImageItem_, &ExportImageToolbarItem::shutterPressed, this, &WindowController::shutterPressed);
    toolbar->addAction(exportImageItem_);

    renderMovieButton_ = new QToolButton;
    renderMovieButton_->setObjectName("renderMovieButton");
    renderMovieButton_->setText("Movie");
    renderMovieButton_->setEnabled(false);
    connect(renderMovieButton_, &QToolButton::clicked, this, &WindowController::renderMovieClicked);
    toolbar->addWidget(renderMovieButton_)->setObjectName("exportMovie");
    makeDropdown("Export", ToolbarDropdownButton::exporter);
    toolbar_ = toolbar;
    // The hint for new users is checked when the toolbar is made and whenever the export count changes.
    scheduleGetStartedItemUpdate();
    QPointer<WindowController> self = this;
    auto onExportCount = [self](const std::optional<nlohmann::json>& value) {
        logDebug("tb: Found an export, now", value ? value->dump() : std::string("0"));
        DispatchQueue::main().async([self] {
            if (self) self->scheduleGetStartedItemUpdate();
        });
    };
    onExportCount(UserDefaults::standard().object("expcou"));
    exportCountSubscription_ = UserDefaults::standard().observe("expcou", onExportCount);

    inspectorControl_ = new QButtonGroup(this);
    for (int index = 0; index < 3; ++index) {
        auto* segment = new QToolButton;
        segment->setText(kInspectorTitles[index]);
        segment->setObjectName(QString("inspectorSegment%1").arg(index));
        segment->setCheckable(true);
        inspectorControl_->addButton(segment, index);
        toolbar->addWidget(segment);
    }
    inspectorControl_->button(0)->setChecked(true);
    inspectorSidebar_ = new InspectorSidebar(contentSplit_, sidebar_, inspectorControl_,
                                             [this] { return documentState(); }, this);

    hideCaptureDevice();
}

bool WindowController::shouldShowGetStartedItem() {
    auto& defaults = UserDefaults::standard();
    if (defaults.boolForKey("oobe.hsoseq")) return false;
    if (!defaults.boolForKey("filawaacast")) return false;
    if (defaults.integerForKey("expcou") > 0) return false;
    // The application's current document, which need not be this window's.
    auto current = DocumentController::shared().frontDocument();
    return !current || !current->fileURL();
}

void WindowController::scheduleGetStartedItemUpdate() {
    QPointer<WindowController> self = this;
    DispatchQueue::main().async([self] {
        if (self) self->updateGetStartedItem(shouldShowGetStartedItem());
    });
}

void WindowController::updateGetStartedItem(bool show) {
    if (!toolbar_) return;
    QAction* hint = nullptr;
    QAction* exportMovie = nullptr;
    for (QAction* action : toolbar_->actions()) {
        if (!hint && action->objectName() == "getStarted") hint = action;
        if (!exportMovie && action->objectName() == "exportMovie") exportMovie = action;
    }
    if (show) {
        if (hint || !exportMovie) return;
        auto* item = new QAction("Get Started", toolbar_);
        item->setObjectName("getStarted");
        item->setPriority(QAction::LowPriority);
        item->setToolTip("Step 2: export your mock-up");
        QPointer<WindowController> self = this;
        connect(item, &QAction::triggered, this, [self] {
            if (self) self->getStartedClicked();
        });
        toolbar_->insertAction(exportMovie, item);
    } else if (hint) {
        toolbar_->removeAction(hint);
        hint->deleteLater();
    }
}

void WindowController::getStartedClicked() {
    // The hint's one lesson: the next step is the export. Once read, the hint has done its work: the
    // canvas ends the first-run sequence (the movie button is asked to bounce, the sequence is seen).
    OOBESeqViewModel sequence;
    if (documentCanvas_) CanvasOnboardingSteps(*documentCanvas_).finishOnboardingSequence(sequence);
    UserDefaults::standard().setBool("oobe.hsoseq", true);
    scheduleGetStartedItemUpdate();
    emit message("Step 2: export your mock-up. Choose Movie in the toolbar to make a movie of the camera's "
                 "keyframes, the camera button for a still image, or Export for a preset.");
}

CameraTimelineStrip* WindowController::timelineStrip() const { return timelineStrip_; }

void WindowController::setShared(const std::shared_ptr<Shared>& shared) {
    const bool hadHub = shared_.lock() != nullptr;
    shared_ = shared;
    if (!hadHub && shared) bindToShared();
}

void WindowController::bindToShared() {
    auto hub = shared_.lock();
    if (!hub) return;
    hub->setWindowController(std::static_pointer_cast<DocumentWindowControllerBase>(shared_from_this()));
    if (documentCanvas_) documentCanvas_->setShared(hub);
    if (timelineStrip_) timelineStrip_->bind(hub->pivoraState(), documentCanvas_ ? documentCanvas_->controller() : nullptr);
    // The window's timeline: play, pause, the playhead and the timeline's commands go through it.
    auto timeline = NewTimelineController::make();
    timeline->connectToShared(hub, documentCanvas_ ? documentCanvas_->controller() : nullptr);
    if (timelineStrip_) timelineStrip_->attachTimeline(timeline->state());
    setTimelineController(timeline);
    logDebug("wc: binding buttons");
    if (auto* format = qobject_cast<FormatSidebarController*>(sidebar_->widget(0))) format->setShared(hub);
    if (auto* animation = qobject_cast<AnimationSidebarController*>(sidebar_->widget(1))) animation->setShared(hub);
    inspectorSidebar_->setLastSelected(inspectorSidebar_->selectedSegment());
    // The assistant's sidebar belongs to document windows only.
    std::vector<std::pair<QWidget*, InspectorSidebar::Kind>> inspectors{
        {sidebar_->widget(0), InspectorSidebar::Kind::format}, {sidebar_->widget(1), InspectorSidebar::Kind::animation}};
    if (std::dynamic_pointer_cast<Document>(hub->delegate()))
        inspectors.emplace_back(sidebar_->widget(2), InspectorSidebar::Kind::assistant);
    inspectorSidebar_->setInspectors(std::move(inspectors));
    observeKeyframes();
    observeAgentStatus();
    inspectorSidebar_->selectInspectorTab(sidebar_->widget(0));
    hideCaptureDevice();
    observeCaptureDevices();
    if (const auto& state = hub->pivoraState()) renderMovieButton_->setEnabled(!state->values().keyframes.empty());
    updateWindowTitle();
    emit boundToShared();
}

void WindowController::observeKeyframes() {
    auto hub = shared_.lock();
    if (!hub) return;
    QPointer<QToolButton> button = renderMovieButton_;
    documentNotificationObservers_.observe(hub->notificationCenter(), NotificationName::keyframesChanged,
                                           [button](const Notification& note) {
                                               const auto* keyframes = note.objectAs<KeyframeList>();
                                               if (!keyframes) return;
                                               const bool any = !keyframes->empty();
                                               DispatchQueue::main().async([button, any] {
                                                   if (button) button->setEnabled(any);
                                               });
                                           });
    // Edits show in the title's edited mark on the next turn, after the document counted them.
    QPointer<WindowController> self = this;
    documentNotificationObservers_.observe(hub->notificationCenter(), NotificationName::documentWasChanged,
                                           [self](const Notification&) {
                                               DispatchQueue::main().async([self] {
                                                   if (self) self->updateWindowTitle();
                                               });
                                           });
}

void WindowController::observeCaptureDevices() {
    QPointer<WindowController> self = this;
    auto center = NotificationCenter::defaultCenter();
    applicationObservers_.observe(center, NotificationName::captureDeviceConnected, [self](const Notification& note) {
        const auto* name = note.objectAs<std::string>();
        if (!name) return;
        const std::string device = *name;
        DispatchQueue::main().async([self, device] {
            if (self) self->showCaptureDevice(device);
        });
    });
    applicationObservers_.observe(center, NotificationName::captureDeviceDisconnected, [self](const Notification&) {
        DispatchQueue::main().async([self] {
            if (self) self->hideCaptureDevice();
        });
    });
}

void WindowController::showCaptureDevice(const std::string& name) {
    // Widgets in a tool bar are shown and hidden through their actions.
    deviceMirrorAction_->setVisible(true);
    deviceMirrorButton_->setEnabled(true);
    recordDeviceButton_->setEnabled(true);
    recordDeviceAction_->setVisible(true);
    recordDeviceButton_->setText(QString::fromStdString("Record " + name));
}

void WindowController::hideCaptureDevice() {
    recordDeviceButton_->setText("Record");
    deviceMirrorAction_->setVisible(false);
    recordDeviceAction_->setVisible(false);
}

void WindowController::updateWindowTitle() {
    if (!window_) return;
    auto hub = shared_.lock();
    auto document = this->document.lock();
    const QString name = document ? QString::fromStdString(document->displayName()) : QString("Untitled");
    window_->setWindowTitle(name + "[*] — Pivora");
    window_->setWindowModified(document && document->isDocumentEdited());
}

void WindowController::showWindow() {
    if (!window_) return;
    if (window_->menuBar()) installMenuCommands(window_->menuBar());
    updateWindowTitle();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void WindowController::closeWindow() {
    if (window_) window_->closeFromController();
}

void WindowController::prepareForDocumentClose() {
    if (didPrepareForDocumentClose_) return;
    didPrepareForDocumentClose_ = true;
    if (timelineStrip_) timelineStrip_->unbind();
    if (auto* timeline = dynamic_cast<NewTimelineController*>(timelineController_.get())) timeline->tearDown();
    if (documentCanvas_) documentCanvas_->prepareForDocumentClose();
    bin_.clear();
    documentNotificationObservers_.removeAll();
    applicationObservers_.removeAll();
    inspectorSidebar_->clearForDocumentClose();
}

bool WindowController::performEditingKeyEquivalent(const QKeyEvent& event) { return handleEditingShortcut(event); }

bool WindowController::handleEditingShortcut(const QKeyEvent& event) {
    EditingKeyEvent key;
    key.keyDown = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;
    key.key = editingKeyFromQt(event.key());
    key.modifiers = editingKeyModifiersFromQt(int(event.modifiers()));
    return pivora::handleEditingShortcut(*this, key, QGuiApplication::mouseButtons() != Qt::NoButton);
}

bool WindowController::canHandleEditingShortcut() const {
    auto document = this->document.lock();
    if (document && document->openingController) return false;
    if (!window_ || !window_->isActiveWindow() || QApplication::activeModalWidget()) return false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QFileDialog*>(top) && top->isVisible()) return false;
    }
    QWidget* focus = QApplication::focusWidget();
    return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus));
}

bool WindowController::togglePlayback() {
    TimelineState* timeline = timelineController_ ? timelineController_->timelineState() : nullptr;
    // While the document renders or presents the space bar is left to the focused view.
    if (auto state = documentState(); state && (state->animationState() == PivoraState::AnimationStates::rendering ||
                                                state->animationState() == PivoraState::AnimationStates::presenting))
        return false;
    if (!timeline) {
        // Without a timeline controller the document's scene plays; while it renders or presents the
        // space bar is left to the focused view.
        auto state = documentState();
        return state && toggleScenePlayback(*state);
    }
    if (timeline->isPlaying.get()) timeline->enterEditMode();
    else timeline->startPlayback();
    return true;
}

std::shared_ptr<PivoraState> WindowController::documentState() const {
    auto hub = shared_.lock();
    return hub ? hub->pivoraState() : nullptr;
}

std::shared_ptr<NotificationCenter> WindowController::documentNotificationCenter() const {
    auto hub = shared_.lock();
    return hub ? hub->notificationCenter() : nullptr;
}

bool WindowController::documentIsOpening() const {
    auto document = this->document.lock();
    return document && document->openingController;
}

void WindowController::setTimelineController(std::shared_ptr<WindowTimelineController> controller, QWidget* view) {
    timelineController_ = std::move(controller);
    replaceCanvasSplitPane(1, view);
}

void WindowController::setCanvas(std::shared_ptr<WindowCanvas> canvas, QWidget* view) {
    canvas_ = std::move(canvas);
    replaceCanvasSplitPane(0, view);
}

// Puts a plugged-in view where its placeholder stood; the placeholder goes once the event loop
// is free of it.
void WindowController::replaceCanvasSplitPane(int index, QWidget* view) {
    if (!view) return;
    QWidget* old = canvasSplit_->widget(index);
    canvasSplit_->replaceWidget(index, view);
    if (old && old != view) old->deleteLater();
}

void WindowController::setAnimationState(int raw) {
    auto hub = shared_.lock();
    if (!hub || !hub->pivoraState()) return;
    const auto state = static_cast<PivoraState::AnimationStates>(raw);
    auto& document = *hub->pivoraState();
    // Applies the state, stores it and announces it.
    document.setAnimationState(state);
}

void WindowController::shutterPressed() { ExportWindow::exportImage(shared_.lock(), window()); }

void WindowController::renderMovieClicked() {
    setAnimationState(int(PivoraState::AnimationStates::editable));
    ExportWindow::toggleMoviePopover(shared_.lock(), renderMovieButton_);
}

void WindowController::enterPresentation() {
    if (!shared_.lock()) return;
    setAnimationState(int(PivoraState::AnimationStates::presenting));
    logDebug("analytics: enter_presentation_mode");
    logDebug("analytics: Export", "location", "toolbar", "type", "presentation_mode");
}

void WindowController::moveToStart() {
    auto hub = shared_.lock();
    if (!hub || !hub->pivoraState()) return;
    auto& state = *hub->pivoraState();
    using S = PivoraState::AnimationStates;
    switch (state.animationState()) {
    case S::paused:
    case S::editable: state.setSceneTime(0); break;
    case S::rendering:
    case S::presenting: break;
    case S::playback:
        setAnimationState(int(S::editable));
        state.setSceneTime(0);
        setAnimationState(int(S::playback));
        break;
    }
}

void WindowController::positionForTutorial() {
    if (!window_) return;
    const QRect frame = window_->geometry();
    window_->setGeometry(frame.width(), frame.height(), 835, 567);
}

void WindowController::recordDeviceClicked() {
    emit message("Recording a connected device is not available on this system.");
}

void WindowController::deviceMirrorClicked() {
    logDebug("wc: mirror, sending to canvas");
    // Mirroring shows on the first shown device that is not a prop; a second click stops it.
    auto state = documentState();
    std::shared_ptr<Device> target;
    if (state)
        for (const auto& shown : state->values().shownDevices) {
            auto device = std::dynamic_pointer_cast<Device>(shown);
            if (device && !device->metadata().propKind) {
                target = device;
                break;
            }
        }
    if (!target) return;
    if (target->deviceRecorder) {
        target->stopScreencast();
        return;
    }
    try {
        target->startScreencast();
    } catch (const Error& error) {
        emit message(QString::fromStdString(error.message()));
    }
}

void WindowController::helpButtonClicked() { WebLink::open(WebLink::Landing::help, "o"); }

void WindowController::surveyClicked() { WebLink::openURL(WebLink::baseURL() + "/survey"); }

void WindowController::copyToPaste() {
    if (canvas_) copyCanvasImage(false);
}

void WindowController::observeAgentStatus() {
    QPointer<WindowController> self = this;
    // Values may arrive while a setter runs; the badge changes on the next turn of the main queue.
    auto refresh = [self] {
        DispatchQueue::main().async([self] {
            if (!self || !self->inspectorSidebar_) return;
            self->inspectorSidebar_->updateAgentStatus(PivoraAgentConnection::shared().isAgentConnected(),
                                                       self->assistantReady_);
        });
    };
    auto& agent = PivoraAgentConnection::shared();
    bin_.insert(agent.enabled.sinkChanges([refresh](const bool&) { refresh(); }));
    bin_.insert(agent.clientName.sinkChanges([refresh](const std::optional<std::string>&) { refresh(); }));
    bin_.insert(agent.connectionError.sinkChanges([refresh](const std::optional<std::string>&) { refresh(); }));
    auto hub = shared_.lock();
    auto document = hub ? std::dynamic_pointer_cast<Document>(hub->delegate()) : nullptr;
    if (auto assistant = document ? document->assistant() : nullptr)
        bin_.insert(assistant->observeModelsAvailable([self, refresh](bool ready) {
            if (!self) return;
            self->assistantReady_ = ready;
            refresh();
        }));
    refresh();
}

void WindowController::performToolbarDropdownAction(ToolbarDropdownItemAction action) {
    pivora::performToolbarDropdownAction(*this, action);
}

void WindowController::selectInspectorTab(int index) { inspectorSidebar_->showInspector(index); }

int WindowController::selectedInspectorTab() const { return inspectorSidebar_->selectedSegment(); }

void WindowController::setToolbarEnabled(bool enabled) {
    for (QToolBar* toolbar : window_->findChildren<QToolBar*>()) {
        for (QAction* action : toolbar->actions()) {
            if (action != exportImageItem_) action->setEnabled(enabled);
        }
        toolbar->setEnabled(enabled);
    }
    exportImageItem_->setItemEnabled(enabled);
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        if (auto hub = shared_.lock()) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            hub->windowSizePublisher.send(Size{double(size.width()), double(size.height())});
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pivora

namespace pivora {

namespace {
constexpr const char* kCommandProperty = "pivoraCommand";
constexpr const char* kTagProperty = "pivoraTag";
constexpr const char* kArrowProperty = "pivoraArrow";

// The application's menus carry object names ("editMenu", "windowMenu"); others are found by title.
QMenu* menuTitled(QMenuBar* bar, const QString& title) {
    const QString name = title.toLower() + "Menu";
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->menu()->objectName() == name) return action->menu();
    }
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text() == title) return action->menu();
    }
    return nullptr;
}

QList<QKeySequence> keys(std::initializer_list<const char*> texts) {
    QList<QKeySequence> result;
    for (const char* text : texts) result.append(QKeySequence(text));
    return result;
}

MenuItemSender senderOf(const QAction* action) {
    MenuItemSender sender;
    sender.identifier = action->objectName().toStdString();
    sender.tag = action->property(kTagProperty).toInt();
    const QVariant arrow = action->property(kArrowProperty);
    if (arrow.isValid()) sender.arrowKey = static_cast<ArrowKey>(arrow.toInt());
    return sender;
}

std::vector<CommandItemSpec> arrangeItems() {
    std::vector<CommandItemSpec> items;
    auto nudge = [&](const char* title, const char* id, ArrowKey arrow, const char* key) {
        const QString k(key);
        items.push_back({title, WindowCommand::panWithKeyboard, id, 0,
                         keys({key}) << QKeySequence("Shift+" + k) << QKeySequence("Ctrl+Shift+" + k), arrow, {}});
    };
    nudge("Move Left", "left", ArrowKey::left, "Left");
    nudge("Move Right", "right", ArrowKey::right, "Right");
    nudge("Move Up", "up", ArrowKey::up, "Up");
    nudge("Move Down", "down", ArrowKey::down, "Down");
    items.push_back({});
    items.push_back({"Move Camera In", WindowCommand::keyboardMoveCamera, "in", 0, keys({"Alt+Up", "Alt+Shift+Up"}),
                     std::nullopt, {}});
    items.push_back({"Move Camera Out", WindowCommand::keyboardMoveCamera, "out", 0,
                     keys({"Alt+Down", "Alt+Shift+Down"}), std::nullopt, {}});
    items.push_back({});
    auto rotate = [&](const char* title, const char* id, ArrowKey arrow, const char* key) {
        // Rotation ignores Shift, and Shift with the move keys is the device's half-size step.
        items.push_back({title, WindowCommand::keyboardRotate, id, 0, keys({key}), arrow, {}});
    };
    rotate("Rotate Up", "x.up", ArrowKey::up, "Ctrl+Up");
    rotate("Rotate Down", "x.down", ArrowKey::down, "Ctrl+Down");
    rotate("Rotate Left", "y.up", ArrowKey::left, "Ctrl+Left");
    rotate("Rotate Right", "y.down", ArrowKey::right, "Ctrl+Right");
    rotate("Roll Left", "z.down", ArrowKey::left, "Ctrl+Alt+Left");
    rotate("Roll Right", "z.up", ArrowKey::right, "Ctrl+Alt+Right");
    items.push_back({});
    rotate("Rotate Up a Little", "x.up.small", ArrowKey::up, "Ctrl+Meta+Up");
    rotate("Rotate Down a Little", "x.down.small", ArrowKey::down, "Ctrl+Meta+Down");
    rotate("Rotate Left a Little", "y.up.small", ArrowKey::left, "Ctrl+Meta+Left");
    rotate("Rotate Right a Little", "y.down.small", ArrowKey::right, "Ctrl+Meta+Right");
    rotate("Roll Left a Little", "z.down.small", ArrowKey::left, "Ctrl+Alt+Meta+Left");
    rotate("Roll Right a Little", "z.up.small", ArrowKey::right, "Ctrl+Alt+Meta+Right");
    return items;
}
}  // namespace

void WindowController::addCommandItems(QMenu* menu, const std::vector<CommandItemSpec>& items) {
    menu->setToolTipsVisible(true);
    for (const auto& item : items) {
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        auto* action = menu->addAction(item.title);
        action->setObjectName(QString::fromStdString(item.identifier));
        action->setShortcuts(item.shortcuts);
        action->setProperty(kCommandProperty, int(item.command));
        action->setProperty(kTagProperty, item.tag);
        if (item.arrowKey) action->setProperty(kArrowProperty, int(*item.arrowKey));
        if (item.command == WindowCommand::toggleRenderedViewport) action->setCheckable(true);
        QPointer<WindowController> self = this;
        const auto handler = item.handler;
        connect(action, &QAction::triggered, this, [self, action, handler] {
            if (!self) return;
            if (handler) {
                handler(*self);
                return;
            }
            const auto command = static_cast<WindowCommand>(action->property(kCommandProperty).toInt());
            // Shift and Command are read as they are held when the command runs.
            const auto held = QGuiApplication::keyboardModifiers();
            self->commands_->perform(command, senderOf(action),
                                     CommandModifiers{bool(held & Qt::ShiftModifier), bool(held & Qt::ControlModifier)});
        });
    }
    // Connected after the application's own validation of the menu, so the commands' answer stands.
    QPointer<QMenu> guarded = menu;
    connect(menu, &QMenu::aboutToShow, this, [this, guarded] {
        if (guarded) validateCommandItems(guarded);
    });
}

void WindowController::validateMenuAction(QAction* action) {
    const QVariant property = action->property(kCommandProperty);
    if (!property.isValid()) return;
    const auto command = static_cast<WindowCommand>(property.toInt());
    if (command == WindowCommand::other) {
        action->setEnabled(!documentIsOpening());
        return;
    }
    const auto validation = commands_->validate(command, senderOf(action));
    action->setEnabled(validation.enabled);
    if (validation.checked) action->setChecked(*validation.checked);
    if (validation.title) action->setText(QString::fromStdString(*validation.title));
    action->setToolTip(QString::fromStdString(validation.toolTip));
}

void WindowController::validateCommandItems(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) validateCommandItems(sub);
        else validateMenuAction(action);
    }
}

void WindowController::validateMenuCommands() {
    for (const auto& bar : commandMenuBars_) {
        if (!bar) continue;
        for (QAction* action : bar->actions()) {
            if (QMenu* menu = action->menu()) validateCommandItems(menu);
        }
    }
}

void WindowController::installMenuCommands(QMenuBar* bar) {
    if (!bar) return;
    std::erase_if(commandMenuBars_, [](const QPointer<QMenuBar>& b) { return b.isNull(); });
    for (const auto& known : commandMenuBars_) {
        if (known == bar) return;
    }
    commandMenuBars_.emplace_back(bar);

    auto topMenu = [bar](const QString& title, const QString& before) {
        if (QMenu* existing = menuTitled(bar, title)) return existing;
        auto* menu = new QMenu(title, bar);
        QAction* anchor = nullptr;
        if (QMenu* next = menuTitled(bar, before)) anchor = next->menuAction();
        bar->insertMenu(anchor, menu);
        return menu;
    };

    QMenu* edit = topMenu("Edit", "Export");
    edit->addSeparator();
    addCommandItems(edit, {
        {"Delete", WindowCommand::deleteSelection, "delete", 0, keys({"Backspace", "Del"}), std::nullopt, {}},
        {"Select All", WindowCommand::selectAll, "selectAll", 0, {QKeySequence::SelectAll}, std::nullopt, {}},
        {},
        {"Delete Device", WindowCommand::deleteDevice, "deleteDevice", 0, keys({"Ctrl+Shift+Backspace"}), std::nullopt, {}},
        {},
        {"Copy Rendered Image", WindowCommand::other, "copyToPaste", 0, keys({"Ctrl+Shift+C"}), std::nullopt,
         [](WindowController& c) { c.copyToPaste(); }},
        {"Paste onto Device", WindowCommand::other, "paste", 0, {QKeySequence::Paste}, std::nullopt,
         [](WindowController& c) { c.pasteOntoCanvas(); }},
        {"Paste as Background", WindowCommand::other, "pasteSceneBackground", 0, keys({"Ctrl+Alt+Shift+V"}),
         std::nullopt, [](WindowController& c) { c.pasteSceneBackground(); }},
        {"Clear All Screens", WindowCommand::other, "removeScreenContents", 0, {}, std::nullopt,
         [](WindowController& c) { c.clearAllScreens(); }},
    });
    QMenu* duplicate = edit->addMenu("Duplicate");
    addCommandItems(duplicate, {
        {"On Top", WindowCommand::duplicateDevice, "onTop", 0, keys({"Ctrl+D"}), std::nullopt, {}},
        {"Above", WindowCommand::duplicateDevice, "above", 0, {}, std::nullopt, {}},
        {"Below", WindowCommand::duplicateDevice, "below", 0, {}, std::nullopt, {}},
        {"Right", WindowCommand::duplicateDevice, "right", 0, {}, std::nullopt, {}},
        {"Left", WindowCommand::duplicateDevice, "left", 0, {}, std::nullopt, {}},
        {"Right, Half Down", WindowCommand::duplicateDevice, "rightHalfDown", 0, {}, std::nullopt, {}},
        {"Left, Half Down", WindowCommand::duplicateDevice, "leftHalfDown", 0, {}, std::nullopt, {}},
    });

    QMenu* view = topMenu("View", "Window");
    std::vector<CommandItemSpec> viewItems{
        {"Rendered View", WindowCommand::toggleRenderedViewport, "renderedView", 0, keys({"Ctrl+Alt+R"}), std::nullopt, {}},
        {},
        {"Format Sidebar", WindowCommand::other, "looksSidebar", 0, keys({"Ctrl+Alt+1"}), std::nullopt,
         [](WindowController& c) { c.inspectorSidebar_->looksSidebarClicked(); }},
        {"Animation Sidebar", WindowCommand::other, "animationSidebar", 0, keys({"Ctrl+Alt+2"}), std::nullopt,
         [](WindowController& c) { c.inspectorSidebar_->animationSidebarClicked(); }},
        {"Assistant Sidebar", WindowCommand::other, "lensSidebar", 0, keys({"Ctrl+Alt+3"}), std::nullopt,
         [](WindowController& c) { c.inspectorSidebar_->lensSidebarClicked(); }},
        {},
    };
    addCommandItems(view, viewItems);
    QMenu* presets = view->addMenu("Camera Position");
    std::vector<CommandItemSpec> presetItems{
        {"Default View", WindowCommand::preset, "preset0", 0, keys({"0"}), std::nullopt, {}}};
    for (int digit = 1; digit <= 9; ++digit) {
        presetItems.push_back({QString("Position %1").arg(digit), WindowCommand::preset, "preset" + std::to_string(digit),
                               digit, {QKeySequence(QString::number(digit))}, std::nullopt, {}});
    }
    addCommandItems(presets, presetItems);
    addCommandItems(view, {
        {},
        {"Start or Stop Draft Capture", WindowCommand::other, "recordDraft", 0, {}, std::nullopt,
         [](WindowController& c) { c.recordDraftCapture(!(c.draftCapture() && c.draftCapture()->isRecording())); }},
        {"Custom Canvas Size…", WindowCommand::other, "customCanvasSize", 0, {}, std::nullopt,
         [](WindowController& c) { CanvasCommands::chooseCustomSize(c.shared(), c.window()); }},
        {"Flip Canvas", WindowCommand::other, "flipAspect", 0, {}, std::nullopt,
         [](WindowController& c) { CanvasCommands::flipAspect(c.shared()); }},
    });

    QMenu* timeline = topMenu("Timeline", "Window");
    addCommandItems(timeline, {
        {"Play/Pause", WindowCommand::menuPlayPause, "playPause", 0, {}, std::nullopt, {}},
        {"Add Keyframe", WindowCommand::menuAddKeyframe, "addKeyframe", 0, keys({"Ctrl+Alt+K"}), std::nullopt, {}},
        {"Delete Animation", WindowCommand::menuAnimationDelete, "animationDelete", 0, keys({"Ctrl+Backspace"}),
         std::nullopt, {}},
        {},
        {"Zoom In", WindowCommand::zoomInTimeline, "zoomIn", 0, keys({"Ctrl+=", "Ctrl++"}), std::nullopt, {}},
        {"Zoom Out", WindowCommand::zoomOutTimeline, "zoomOut", 0, keys({"Ctrl+-"}), std::nullopt, {}},
        {"Zoom to Fit", WindowCommand::fitTimeline, "fit", 0, keys({"Ctrl+0"}), std::nullopt, {}},
    });

    QMenu* arrange = topMenu("Arrange", "Window");
    addCommandItems(arrange, arrangeItems());
    validateMenuCommands();
}

}  // namespace pivora
