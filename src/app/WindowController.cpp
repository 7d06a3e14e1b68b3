#include "app/WindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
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

#include "document/Document.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/shell/ExportImageToolbarItem.h"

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
}  // namespace

WindowController::WindowController() {
    logDebug("lc: wc: init window");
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
    canvasSplit_->addWidget(placeholder("canvas", "Canvas"));
    canvasSplit_->addWidget(placeholder("timeline", "Timeline"));
    canvasSplit_->setStretchFactor(0, 3);
    canvasSplit_->setStretchFactor(1, 1);
    sidebar_ = new QStackedWidget;
    sidebar_->setObjectName("sidebarSplit");
    sidebar_->setMinimumWidth(262);
    sidebar_->setMaximumWidth(720);
    for (const char* title : kInspectorTitles) {
        sidebar_->addWidget(placeholder(QString(title).toLower() + "Sidebar", QString(title)));
    }
    contentSplit_->addWidget(canvasSplit_);
    contentSplit_->addWidget(sidebar_);
    contentSplit_->setStretchFactor(0, 1);
    window_->setCentralWidget(contentSplit_);

    auto* toolbar = window_->addToolBar("Toolbar");
    toolbar->setObjectName("toolbar");
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto makeDropdown = [&](const QString& title, ToolbarDropdownButton kind) {
        auto* button = new QToolButton;
        button->setText(title);
        button->setObjectName(kind == ToolbarDropdownButton::importer ? "importDropdown" : "exportDropdown");
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        for (const auto& item : ToolbarDropdownItem::items(kind)) {
            const auto action = item.action;
            menu->addAction(QString::fromStdString(item.name), this, [this, action] { performToolbarDropdownAction(action); });
        }
        button->setMenu(menu);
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
    toolbar->addWidget(renderMovieButton_);
    makeDropdown("Export", ToolbarDropdownButton::exporter);

    inspectorControl_ = new QButtonGroup(this);
    inspectorControl_->setExclusive(true);
    for (int index = 0; index < 3; ++index) {
        auto* segment = new QToolButton;
        segment->setText(kInspectorTitles[index]);
        segment->setObjectName(QString("inspectorSegment%1").arg(index));
        segment->setCheckable(true);
        inspectorControl_->addButton(segment, index);
        toolbar->addWidget(segment);
    }
    inspectorControl_->button(0)->setChecked(true);
    connect(inspectorControl_, &QButtonGroup::idClicked, this, &WindowController::selectInspectorTab);

    hideCaptureDevice();
}

void WindowController::setShared(const std::shared_ptr<Shared>& shared) {
    const bool hadHub = shared_.lock() != nullptr;
    shared_ = shared;
    if (!hadHub && shared) bindToShared();
}

void WindowController::bindToShared() {
    auto hub = shared_.lock();
    if (!hub) return;
    hub->setWindowController(std::static_pointer_cast<DocumentWindowControllerBase>(shared_from_this()));
    logDebug("wc: binding buttons");
    lastSelected_ = selectedInspectorTab();
    observeKeyframes();
    selectInspectorTab(0);
    hideCaptureDevice();
    observeCaptureDevices();
    if (const auto& state = hub->pivoraState()) renderMovieButton_->setEnabled(!state->values().keyframes.empty());
    updateWindowTitle();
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
    bin_.clear();
    documentNotificationObservers_.removeAll();
    applicationObservers_.removeAll();
}

bool WindowController::performEditingKeyEquivalent(const QKeyEvent&) {
    // The timeline's own shortcuts (Delete on selections, …) plug in here with the timeline.
    return false;
}

bool WindowController::canHandleEditingShortcut() const {
    auto document = this->document.lock();
    if (document && document->openingController) return false;
    if (!window_ || !window_->isActiveWindow() || QApplication::activeModalWidget()) return false;
    QWidget* focus = QApplication::focusWidget();
    return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus));
}

bool WindowController::togglePlayback() {
    // Playback belongs to the timeline; without it the space bar is left to the focused view.
    return false;
}

void WindowController::setAnimationState(int raw) {
    auto hub = shared_.lock();
    if (!hub || !hub->pivoraState()) return;
    const auto state = static_cast<PivoraState::AnimationStates>(raw);
    auto& document = *hub->pivoraState();
    // Applies the state, stores it and announces it.
    document.setAnimationState(state);
}

void WindowController::shutterPressed() {
    logDebug("wc:Shutterpressed");
    emit message("Saving still images needs the canvas, which this version of Pivora does not have yet.");
}

void WindowController::renderMovieClicked() {
    logDebug("analytics: render_dialog_show", "location", "toolbar", "type", "video");
    setAnimationState(int(PivoraState::AnimationStates::editable));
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
    emit message("Mirroring a connected device is not available on this system.");
}

void WindowController::performToolbarDropdownAction(ToolbarDropdownItemAction action) {
    using A = ToolbarDropdownItemAction;
    switch (action) {
    case A::exportSnapshot: shutterPressed(); return;
    case A::recordDevice: recordDeviceClicked(); return;
    case A::mirrorDevice: deviceMirrorClicked(); return;
    case A::exportVideo:
    case A::exportVimeo:
    case A::exportYoutube:
    case A::exportSocialMedia:
    case A::exportDribbble:
    case A::exportProRes4444:
    case A::exportPNGSequence:
    case A::exportWebAnimation:
        setAnimationState(int(PivoraState::AnimationStates::editable));
        emit message("Exporting is not available in this version of Pivora yet.");
        return;
    case A::importImageFile:
    case A::importVideoFile:
    case A::importAudioFile:
    case A::importBackground: emit message("Importing media is not available in this version of Pivora yet."); return;
    }
}

void WindowController::selectInspectorTab(int index) {
    if (index < 0 || index >= sidebar_->count()) return;
    sidebar_->setCurrentIndex(index);
    if (auto* button = inspectorControl_->button(index)) button->setChecked(true);
    lastSelected_ = index;
}

int WindowController::selectedInspectorTab() const { return inspectorControl_->checkedId(); }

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
