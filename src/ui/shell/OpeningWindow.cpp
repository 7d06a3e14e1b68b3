#include "ui/shell/OpeningWindow.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QThreadPool>
#include <QToolBar>
#include <nlohmann/json.hpp>

#include "document/Document.h"
#include "document/SafeFile.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"
#include "ui/shell/PivoraWindow.h"

namespace pivora {

namespace fs = std::filesystem;

// ---- DocumentOpeningContentView ----------------------------------------------------------------

DocumentOpeningContentView::Layout DocumentOpeningContentView::layoutFor(double w, double h) {
    const double inspector = std::min(0.35 * w, 263.0);
    const double timeline = std::min(std::max(h - 160, 120.0), 191.0);
    Layout layout;
    layout.inspectorDivider = QRectF(w - inspector, 0, 1, h);
    layout.timelineDivider = QRectF(0, timeline, w - inspector, 1);
    layout.progress = QRectF((w - inspector - 150) * 0.5, (h - timeline - 20) * 0.5 + timeline, 150, 20);
    return layout;
}

DocumentOpeningContentView::DocumentOpeningContentView(QWidget* parent) : QWidget(parent) {
    setObjectName("openingContentView");
    inspectorDivider_ = new QFrame(this);
    inspectorDivider_->setObjectName("inspectorDivider");
    inspectorDivider_->setFrameShape(QFrame::VLine);
    timelineDivider_ = new QFrame(this);
    timelineDivider_->setObjectName("timelineDivider");
    timelineDivider_->setFrameShape(QFrame::HLine);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->setRange(0, 0);  // indeterminate, animating from the start
    progress_->setTextVisible(false);
    progress_->setAccessibleName("Loading");
}

void DocumentOpeningContentView::resizeEvent(QResizeEvent*) {
    const double h = height();
    const Layout layout = layoutFor(width(), h);
    // Our rectangles count from the bottom edge; widgets count from the top.
    const auto place = [h](QWidget* widget, const QRectF& r) {
        widget->setGeometry(QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height()).toRect());
    };
    place(inspectorDivider_, layout.inspectorDivider);
    place(timelineDivider_, layout.timelineDivider);
    place(progress_, layout.progress);
}

// ---- DocumentOpeningInputShield ----------------------------------------------------------------

DocumentOpeningInputShield::DocumentOpeningInputShield(QWidget* parent) : QWidget(parent) {
    setObjectName("inputShield");
    setAccessibleName("Loading scene");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

bool DocumentOpeningInputShield::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Accepted here, so nothing reaches the editor underneath while its scene assembles.
        event->accept();
        return true;
    default: return QWidget::event(event);
    }
}

bool DocumentOpeningInputShield::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

// ---- DocumentOpeningWindowController -----------------------------------------------------------

DocumentOpeningWindowController::EditorWindow& DocumentOpeningWindowController::editorWindow() {
    static EditorWindow hook;
    return hook;
}

std::function<bool()>& DocumentOpeningWindowController::sceneAssemblyReportsFinish() {
    static std::function<bool()> hook;
    return hook;
}

std::optional<QRect> DocumentOpeningWindowController::savedFrame(const std::string& name) {
    const auto stored = UserDefaults::standard().object("windowFrame." + name);
    if (!stored || !stored->is_array() || stored->size() != 4) return std::nullopt;
    for (const auto& value : *stored) {
        if (!value.is_number_integer()) return std::nullopt;
    }
    const QRect frame((*stored)[0].get<int>(), (*stored)[1].get<int>(), (*stored)[2].get<int>(), (*stored)[3].get<int>());
    if (frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
    return frame;
}

void DocumentOpeningWindowController::saveFrame(const std::string& name, const QRect& frame) {
    UserDefaults::standard().setObject("windowFrame." + name, nlohmann::json::array({frame.x(), frame.y(), frame.width(), frame.height()}));
}

DocumentOpeningWindowController::DocumentOpeningWindowController(Token, std::string identifier, const std::string& title)
    : identifier_(std::move(identifier)) {
    auto* window = new PivoraWindow;
    window->setObjectName("openingWindow");
    window->setWindowTitle(QString::fromStdString(title));
    contentView_ = new DocumentOpeningContentView(window);
    window->setCentralWidget(contentView_);
    if (const auto frame = savedFrame(frameName)) {
        window->setGeometry(*frame);
    } else {
        window->resize(960, 500);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            window->move(available.center() - QPoint(480, 250));
        }
    }
    window_ = window;
    // Closing the loading window closes its document, which abandons the opening.
    connect(window, &PivoraWindow::closeRequested, this, &DocumentOpeningWindowController::windowCloseRequested);
}

DocumentOpeningWindowController::~DocumentOpeningWindowController() {
    readyObservation_.removeAll();
    if (openingTask_) openingTask_->cancelled = true;
    if (inputShield_) inputShield_->deleteLater();
    if (window_) window_->deleteLater();
}

std::shared_ptr<Document> DocumentOpeningWindowController::openDocument(const std::string& identifier,
                                                                       const std::string& title,
                                                                       const std::optional<std::string>& templateURL,
                                                                       Loader load, OnReady onReady, Finish finish) {
    for (const auto& document : DocumentController::shared().documents()) {
        auto opening = std::dynamic_pointer_cast<DocumentOpeningWindowController>(document->openingController);
        if (!opening || opening->identifier_ != identifier) continue;
        if (finish) opening->finishCallbacks_.push_back(std::move(finish));
        if (auto editor = opening->presentedEditor()) editor->showWindow();
        else opening->showWindow();
        return document;
    }
    auto document = Document::make();
    auto controller = std::make_shared<DocumentOpeningWindowController>(Token{}, identifier, title);
    document->openingController = controller;
    document->basedOntemplate = templateURL;
    DocumentController::shared().addDocument(document);
    controller->start(document, std::move(load), std::move(onReady), std::move(finish));
    return document;
}

void DocumentOpeningWindowController::start(const std::shared_ptr<Document>& document, Loader load, OnReady onReady,
                                            Finish finish) {
    if (finish) finishCallbacks_.push_back(std::move(finish));
    openingDocument_ = document;
    onReady_ = std::move(onReady);
    if (document && window_) {
        auto& factory = Document::windowControllerFactory();
        auto editor = factory ? factory() : nullptr;
        QMainWindow* editorWin = editor && editorWindow() ? editorWindow()(editor) : nullptr;
        if (editor) {
            editor->setExcludedFromWindowsMenu(true);
            document->addWindowController(editor);
            editor_ = editor;
        }
        if (editorWin) {
            disableToolbar(editorWin);
            // The loading window wears the editor's toolbar, every item off, so nothing jumps when
            // the editor takes over.
            for (QToolBar* bar : editorWin->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
                borrowedToolbars_.push_back(bar);
                editorWin->removeToolBar(bar);
                window_->addToolBar(bar);
                bar->show();
            }
            window_->setMinimumSize(editorWin->minimumSize());
        }
    }
    showWindow();
    if (window_) window_->repaint();

    auto task = std::make_shared<Cancellation>();
    openingTask_ = task;
    std::weak_ptr<DocumentOpeningWindowController> weak = weak_from_this();
    DispatchQueue::main().async([weak, task, load = std::move(load)] {
        auto self = weak.lock();
        if (!self || task->cancelled) return;
        auto completion = [weak, task](std::shared_ptr<PivoraState> state, std::exception_ptr error) {
            auto self = weak.lock();
            if (!self) return;
            if (self->openingTask_ == task) self->openingTask_.reset();
            if (task->cancelled) return;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const OpeningCancelledError&) {
                    return;
                } catch (...) {
                    self->presentFailure(error);
                }
                return;
            }
            self->loaded(std::move(state));
        };
        if (!load) {
            completion(nullptr, std::make_exception_ptr(OpeningInvalidStateError()));
            return;
        }
        try {
            load(task, completion);
        } catch (...) {
            completion(nullptr, std::current_exception());
        }
    });
}

DocumentOpeningWindowController::Loader DocumentOpeningWindowController::openDocumentAsync(const std::string& path) {
    return [path](std::shared_ptr<Cancellation> task, LoadCompletion completion) {
        QThreadPool::globalInstance()->start([path, task, completion] {
            std::vector<uint8_t> bytes;
            std::optional<std::string> unreadable;
            if (!task->cancelled) {
                // Only a plain file of bounded size: a pipe, a device or a folder is refused with a sentence.
                try {
                    bytes = readRegularFile(path, Document::maximumFileBytes);
                } catch (const std::exception& error) {
                    unreadable = error.what();
                }
            }
            DispatchQueue::main().async([path, task, completion, bytes = std::move(bytes), unreadable] {
                const std::string name = "“" + fs::path(path).filename().string() + "”";
                if (task->cancelled) return completion(nullptr, std::make_exception_ptr(OpeningCancelledError()));
                if (unreadable) {
                    return completion(nullptr, std::make_exception_ptr(DocumentError(DocumentError::Code::fileReadUnknown,
                                                                                     *unreadable)));
                }
                // Compressed or bare archives both read here.
                auto state = PivoraState::unarchive(bytes);
                if (!state) {
                    return completion(nullptr, std::make_exception_ptr(DocumentError(
                        DocumentError::Code::fileReadCorruptFile,
                        "The file " + name + " couldn't be opened because it isn't in the correct format.")));
                }
                completion(std::move(state), nullptr);
            });
        });
    };
}

void DocumentOpeningWindowController::loaded(std::shared_ptr<PivoraState> state) {
    auto keepAlive = shared_from_this();
    auto document = openingDocument_.lock();
    if (isCancelled_ || !document || !window_) return;
    // Devices without their scene cannot be shown. A document that never had a device (a new one saved
    // as a template) has no scene yet and still opens.
    if (!state || (StateHooks::shared().deviceSceneNamed && !state->values().deviceScene &&
                   !state->values().shownDevices.empty())) {
        presentFailure(std::make_exception_ptr(OpeningInvalidStateError()));
        return;
    }
    state->mutableValues().newDevicesUseExplicitPoses = true;
    const auto& hub = document->shared();
    if (const auto& current = hub->pivoraState()) current->setDelegate(nullptr);
    hub->setPivoraState(state);
    state->setDelegate(hub);

    restoreToolbar();
    auto* loadingWindow = window_.data();
    const QRect frame = loadingWindow->geometry();
    returnToolbarsToEditor();
    document->makeWindowControllers();

    std::shared_ptr<DocumentWindowControllerBase> editor;
    QMainWindow* editorWin = nullptr;
    for (const auto& controller : document->windowControllers()) {
        if (QMainWindow* candidate = editorWindow() ? editorWindow()(controller) : nullptr) {
            editor = controller;
            editorWin = candidate;
            break;
        }
    }
    if (!editor) {
        presentFailure(std::make_exception_ptr(OpeningInvalidStateError()));
        return;
    }
    disableToolbar(editorWin);
    presentedEditor_ = editor;

    // The editor takes the loading window's place: same frame, and the loading window goes.
    editorWin->setGeometry(frame);
    saveFrame(frameName, frame);
    editor->showWindow();
    window_.clear();
    loadingWindow->hide();
    loadingWindow->deleteLater();

    installInputShield(editorWin);
    editorWin->repaint();

    std::weak_ptr<DocumentOpeningWindowController> weak = weak_from_this();
    auto ready = [weak] {
        DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->documentDidBecomeReady();
        });
    };
    const bool assemblyReports = sceneAssemblyReportsFinish() && sceneAssemblyReportsFinish()();
    if (!assemblyReports || state->values().sceneAssemblyProgress == SceneAssemblyProgress::didFinish) {
        ready();
        return;
    }
    readyObservation_.observe(hub->notificationCenter(), "rs.scenesetupdidfinish",
                              [ready](const Notification&) { ready(); });
}

void DocumentOpeningWindowController::documentDidBecomeReady() {
    auto keepAlive = shared_from_this();
    auto document = openingDocument_.lock();
    if (!document || isCancelled_ || document->openingController.get() != this) return;
    document->openingController.reset();
    removeInputShield();
    readyObservation_.removeAll();
    runFinishCallbacks();
    if (auto editor = presentedEditor(); editor && editorWindow()) {
        if (QMainWindow* editorWin = editorWindow()(editor)) {
            editorWin->activateWindow();
            if (QWidget* central = editorWin->centralWidget()) central->setFocus();
        }
    }
    if (onReady_) onReady_(document);
}

QMessageBox* DocumentOpeningWindowController::failureSheet() const { return failureSheet_.data(); }

void DocumentOpeningWindowController::showWindow() {
    if (auto editor = presentedEditor()) {
        editor->showWindow();
        return;
    }
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void DocumentOpeningWindowController::presentFailure(const std::exception_ptr& error) {
    if (isCancelled_ || isPresentingFailure_ || !error) return;
    auto document = openingDocument_.lock();
    QWidget* host = window_.data();
    if (!host) {
        if (auto editor = presentedEditor(); editor && editorWindow()) host = editorWindow()(editor);
    }
    if (!document || !host) return;
    std::string message = "The document could not be opened.";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        message = thrown.what();
    } catch (...) {
    }
    logDebug("open: failed", message);
    isPresentingFailure_ = true;
    auto* sheet = new QMessageBox(QMessageBox::Warning, "Pivora", QString::fromStdString(message), QMessageBox::Ok, host);
    sheet->setObjectName("openingFailureSheet");
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    failureSheet_ = sheet;
    std::weak_ptr<DocumentOpeningWindowController> weak = weak_from_this();
    connect(sheet, &QMessageBox::finished, this, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Whatever the answer, the document closes, which cancels the opening.
        if (auto document = self->openingDocument_.lock()) document->close();
    });
    sheet->open();
}

void DocumentOpeningWindowController::cancel() {
    auto keepAlive = shared_from_this();
    isCancelled_ = true;
    if (failureSheet_) {
        failureSheet_->disconnect(this);
        failureSheet_->close();
        failureSheet_.clear();
    }
    if (openingTask_) {
        openingTask_->cancelled = true;
        openingTask_.reset();
    }
    readyObservation_.removeAll();
    runFinishCallbacks();
    returnToolbarsToEditor();
    if (inputShield_) removeInputShield();
    if (window_) {
        auto* window = window_.data();
        window_.clear();
        window->closeFromController();
        window->deleteLater();
    }
}

void DocumentOpeningWindowController::windowCloseRequested() {
    if (auto document = openingDocument_.lock()) {
        document->close();
    } else {
        cancel();
    }
}

void DocumentOpeningWindowController::runFinishCallbacks() {
    auto callbacks = std::exchange(finishCallbacks_, {});
    for (const auto& callback : callbacks) {
        if (callback) callback();
    }
}

void DocumentOpeningWindowController::disableToolbar(QMainWindow* window) {
    if (!window) return;
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            toolbarStates_.emplace_back(action, action->isEnabled());
            if (QWidget* control = bar->widgetForAction(action)) {
                toolbarControlStates_.emplace_back(control, control->isEnabled());
                control->setEnabled(false);
            }
            action->setEnabled(false);
        }
    }
}

void DocumentOpeningWindowController::restoreToolbar() {
    for (const auto& [action, enabled] : toolbarStates_) {
        if (action) action->setEnabled(enabled);
    }
    for (const auto& [control, enabled] : toolbarControlStates_) {
        if (control) control->setEnabled(enabled);
    }
    toolbarStates_.clear();
    toolbarControlStates_.clear();
}

void DocumentOpeningWindowController::returnToolbarsToEditor() {
    auto editor = editor_.lock();
    QMainWindow* editorWin = editor && editorWindow() ? editorWindow()(editor) : nullptr;
    for (const auto& bar : borrowedToolbars_) {
        if (!bar) continue;
        auto* toolbar = static_cast<QToolBar*>(bar.data());
        if (window_) window_->removeToolBar(toolbar);
        if (editorWin) {
            editorWin->addToolBar(toolbar);
            toolbar->show();
        }
    }
    borrowedToolbars_.clear();
}

void DocumentOpeningWindowController::installInputShield(QMainWindow* window) {
    if (!window) return;
    auto* shield = new DocumentOpeningInputShield(window);
    shield->raise();
    shield->show();
    shield->setFocus();
    inputShield_ = shield;
}

void DocumentOpeningWindowController::removeInputShield() {
    if (inputShield_) {
        inputShield_->hide();
        inputShield_->deleteLater();
        inputShield_.clear();
    }
    restoreToolbar();
}

}  // namespace pivora
