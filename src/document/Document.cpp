#include "document/Document.h"

#include "document/DocumentCodingSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>


#include "document/AutosaveRecovery.h"
#include "document/CrashTrail.h"
#include "document/DocumentArchiveSnapshot.h"
#include "document/DocumentServices.h"
#include "document/DocumentWindowControllerBase.h"
#include "document/SafeFile.h"
#include "document/NotificationNames.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/compression/Lzfse.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Uuid.h"
#include "document/DocumentOutput.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {


const char* kCategory = "app.document";

std::string quotedName(const std::optional<std::string>& path) {
    return path ? "“" + fs::path(*path).filename().string() + "”" : std::string("document");
}

DispatchQueue& saveQueue() {
    static std::shared_ptr<DispatchQueue> queue = DispatchQueue::makeSerial("app.vesko.pivora.document-save");
    return *queue;
}

}  // namespace

DocumentError DocumentError::userCancelled() { return DocumentError(Code::userCancelled, "The operation was cancelled."); }

std::string Document::DebugTrailEvent::description() const {
    switch (kind) {
    case DebugTrailEventKind::verbatim: return "verbatim(" + message + ")";
    case DebugTrailEventKind::decodedMetadata: return "decodedMetadata";
    case DebugTrailEventKind::noShownDevicesFoundInPivoraState: return "noShownDevicesFoundInPivoraState";
    case DebugTrailEventKind::assemblerAddedShownDevices: return "assemblerAddedShownDevices";
    case DebugTrailEventKind::assemblerRestoredShownDevices: return "assemblerRestoredShownDevices";
    case DebugTrailEventKind::assemberUsedStoredMetadata: return "assemberUsedStoredMetadata";
    }
    return "unknown";
}

Document::WindowControllerFactory& Document::windowControllerFactory() {
    static WindowControllerFactory factory;
    return factory;
}

std::function<void()>& Document::ensureSceneCatalogueLoaded() {
    static std::function<void()> loader;
    return loader;
}

double& Document::autosavingDelay() {
    static double delay = 0;
    return delay;
}

std::shared_ptr<Document> Document::make() {
    printDocumentLine("doc: shared: creating shared");
    CrashTrail::step(kCategory, "document.init_default");
    auto document = std::make_shared<Document>(Token{}, Shared::make());
    document->installObservers();
    return document;
}

std::shared_ptr<Document> Document::makeWithShared(std::shared_ptr<Shared> shared) {
    printDocumentLine("doc: shared: using passed in shared");
    CrashTrail::step(kCategory, "document.init_with_shared");
    auto document = std::make_shared<Document>(Token{}, std::move(shared));
    document->installObservers();
    return document;
}

Document::Document(Token, std::shared_ptr<Shared> shared)
    : shared_(std::move(shared)), undoManager_(std::make_shared<UndoManager>()) {}

Document::~Document() {
    if (undoObserver_) undoManager_->removeEventObserver(undoObserver_);
    printDocumentLine("mem: document deinit ");
}

void Document::installObservers() {
    shared_->setDelegate(std::weak_ptr<SharedDelegate>(shared_from_this()));
    std::weak_ptr<Document> weak = shared_from_this();
    documentNotificationObservers_.observe(shared_->notificationCenter(), NotificationName::documentWasChanged,
                                           [weak](const Notification& note) {
                                               if (auto self = weak.lock()) self->documentWasChanged(note);
                                           });
    // Undo and redo move the change count the way the edits they reverse did.
    undoObserver_ = undoManager_->addEventObserver([weak](UndoManager::Event event) {
        auto self = weak.lock();
        if (!self) return;
        // A closed top-level group is one edit, whatever mutation scope registered it.
        if (event == UndoManager::Event::didCloseGroup && self->undoManager_->groupingLevel() == 0 &&
            !self->undoManager_->isUndoing() && !self->undoManager_->isRedoing()) {
            self->updateChangeCount(ChangeType::done);
        }
        if (event == UndoManager::Event::didUndo) self->updateChangeCount(ChangeType::undone);
        if (event == UndoManager::Event::didRedo) self->updateChangeCount(ChangeType::redone);
    });
}

void Document::removeObservers() {
    undoManager_->removeAllActions();
    bin_.clear();
    if (openInNewWindowObserver_) {
        shared_->notificationCenter()->removeObserver(openInNewWindowObserver_);
        openInNewWindowObserver_ = {};
    }
    documentNotificationObservers_.removeAll();
    shared_->setDelegate({});
}

void Document::documentWasChanged(const Notification& notification) {
    // Automation scopes and openings change the state without the user editing the document.
    if (isMutatingInCurrentScope() || openingController) return;
    const bool* embedded = notification.value<bool>("affectsEmbeddedScene");
    const bool* rendered = notification.value<bool>("affectsRenderedScene");
    const bool affectsEmbedded = embedded ? *embedded : true;
    const bool affectsRendered = rendered ? *rendered : true;
    std::weak_ptr<Document> weak = shared_from_this();
    DispatchQueue::main().async([weak, affectsEmbedded, affectsRendered] {
        if (auto self = weak.lock()) self->updateChangeCount(ChangeType::done, affectsEmbedded, affectsRendered);
    });
}

void Document::updateChangeCount(ChangeType change) { updateChangeCount(change, true, true); }

void Document::updateChangeCount(ChangeType change, bool affectsEmbeddedScene, bool affectsRenderedScene) {
    if (openingController || isClosing_) return;
    const bool edit = change == ChangeType::done || change == ChangeType::undone || change == ChangeType::redone;
    if (edit) {
        if (affectsRenderedScene) automationRevision = automationRevision.get() + 1;
        const auto& state = shared_->pivoraState();
        if (affectsEmbeddedScene && state && state->values().customScene) {
            state->values().customScene->setNeedsCanvasSnapshot(true);
        }
    }
    switch (change) {
    case ChangeType::done:
    case ChangeType::redone:
    case ChangeType::redoneAndDiscardable: ++changeCount_; break;
    case ChangeType::undone: --changeCount_; break;
    case ChangeType::cleared: changeCount_ = 0; break;
    case ChangeType::autosaved: unautosaved_ = false; return;
    }
    unautosaved_ = change != ChangeType::cleared;
    if (unautosaved_) scheduleAutosave();
}

void Document::scheduleAutosave() {
    if (autosaveTimer_ || autosavingDelay() <= 0 || !DispatchQueue::isMainThread()) return;
    std::weak_ptr<Document> weak = shared_from_this();
    autosaveTimer_ = Timer::scheduledTimer(autosavingDelay(), false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self) return;
        self->autosaveTimer_.reset();
        self->autosave(true, [](const std::optional<DocumentError>& error) {
            if (error && error->code() != DocumentError::Code::userCancelled) {
                logDebug("doc: autosave failed:", error->message());
            }
        });
    });
}

// ---- file ---------------------------------------------------------------------------------------

void Document::setFileURL(std::optional<std::string> path) {
    if (path == fileURL_) return;
    fileURL_ = std::move(path);
    fileURLDidChange();
}

void Document::fileURLDidChange() {
    // The export usage follows the project to its new place.
    if (exportUsageProjectURL_ && fileURL_ && !hasTransientExportUsage_) {
        const auto& state = shared_->pivoraState();
        if (const auto& bind = DocumentServiceHooks::shared().bindExportUsageToProjectURL) {
            bind(state->values().exportUsage, exportUsageProjectURL_, *fileURL_);
        }
        exportUsageProjectURL_ = fileURL_;
    }
    applyDocumentName();
}

void Document::applyDocumentName() {
    // The name follows the file; it is no edit of the document.
    withCompositionMutation([&] {
        if (const auto& state = shared_->pivoraState()) state->mutableValues().currentDocumentName = displayName();
    });
}

std::string Document::displayName() const { return fileURL_ ? fs::path(*fileURL_).stem().string() : "Untitled"; }

std::string Document::typeForPath(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    return ext == "." + templateExtension ? templateTypeName : documentTypeName;
}

void Document::readFromData(const std::vector<uint8_t>& data, const std::string& typeName) {
    printDocumentLine("doc: read");
    CrashTrail::step(kCategory, "document.read_begin",
                     {{"typeName", typeName}, {"bytes", data.size()}, {"hasFileURL", fileURL_.has_value()}});
    registerDocumentCodingSupport();
    auto state = PivoraState::unarchive(data);
    if (!state) {
        printDocumentLine("Can't read document. See trail.");
        CrashTrail::step(kCategory, "document.read_failed", {{"typeName", typeName}, {"bytes", data.size()}},
                         CrashTrailLevel::error);
        throw DocumentError(DocumentError::Code::fileReadCorruptFile,
                            "The file " + quotedName(fileURL_) + " couldn't be opened because it isn't in the correct format.");
    }
    if (ensureSceneCatalogueLoaded()) ensureSceneCatalogueLoaded()();
    // Loading is no edit: what the new state announces while it takes its place does not mark the
    // document.
    withCompositionMutation([&] { loadState(state, *shared_); });
    applyDocumentName();
    CrashTrail::step(kCategory, "document.read_end", {{"hasDeviceScene", state->values().deviceScene != nullptr}});
}

void Document::readFromURL(const std::string& path, const std::string& typeName) {
    std::vector<uint8_t> data;
    try {
        data = readRegularFile(path, maximumFileBytes);
    } catch (const Error& error) {
        throw DocumentError(DocumentError::Code::fileReadUnknown, error.message());
    }
    readFromData(data, typeName);
}

void Document::loadState(std::shared_ptr<PivoraState> state, Shared& shared) {
    printDocumentLine("loadstate from document static");
    CrashTrail::step(kCategory, "document.load_state_begin", {{"hasDeviceScene", state->values().deviceScene != nullptr}});
    auto current = shared.pivoraState();
    auto delegate = current ? current->delegate() : nullptr;
    if (current) state->mutableValues().exportUsage = current->values().exportUsage;
    shared.setPivoraState(state);
    state->setDelegate(delegate);
    CrashTrail::step(kCategory, "document.load_state_end", {{"hasDeviceScene", state->values().deviceScene != nullptr}});
}

std::vector<uint8_t> Document::archiveState(const std::string& typeName) {
    if (!DispatchQueue::isMainThread()) throw Error("A document can only be archived on the main thread.");
    if (openingController) throw DocumentError::userCancelled();
    CrashTrail::step(kCategory, "document.encode_begin", {{"typeName", typeName}});
    PivoraState::registerArchiveClassNames();
    return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(shared_->pivoraState()));
}

std::vector<uint8_t> Document::compressArchive(const std::vector<uint8_t>& archive) {
    std::vector<uint8_t> output;
    bool compressed = false;
    try {
        output = lzfseEncode(archive);
        compressed = !output.empty();
    } catch (const std::exception& error) {
        logDebug("doc: compression failed, writing the archive as it is:", std::string(error.what()));
    }
    if (!compressed) output = archive;
    CrashTrail::step(kCategory, "document.encode_end",
                     {{"rawBytes", archive.size()}, {"outputBytes", output.size()}, {"compressed", compressed}});
    return output;
}

std::vector<uint8_t> Document::dataOfType(const std::string& typeName) { return compressArchive(archiveState(typeName)); }

bool Document::prepareSaveSnapshot() {
    if (!DispatchQueue::isMainThread() || openingController) return false;
    const auto& state = shared_->pivoraState();
    if (!state) return false;
    PivoraState::registerArchiveClassNames();
    auto snapshot = std::make_unique<DocumentArchiveSnapshot>(state);
    std::lock_guard guard(writeArchiveLock_);
    preparedSaveSnapshot_ = std::move(snapshot);
    return true;
}

bool Document::hasPreparedSaveSnapshot() const {
    std::lock_guard guard(writeArchiveLock_);
    return preparedSaveSnapshot_ != nullptr;
}

void Document::writeToURL(const std::string& path, const std::string& typeName) {
    std::vector<uint8_t> archive;
    if (DispatchQueue::isMainThread()) {
        if (openingController) throw DocumentError::userCancelled();
        archive = archiveState(typeName);
    } else {
        std::unique_ptr<DocumentArchiveSnapshot> snapshot;
        {
            std::lock_guard guard(writeArchiveLock_);
            snapshot = std::move(preparedSaveSnapshot_);
        }
        if (!snapshot) {
            throw DocumentError(DocumentError::Code::fileWriteUnknown,
                                "The document " + quotedName(path) + " couldn't be saved. Try saving it again.");
        }
        archive = snapshot->archivedData();
    }
    const std::vector<uint8_t> bytes = compressArchive(archive);
    // Safe-saving: the bytes go to a temporary file beside the target, which replaces the target only
    // once every byte is written and on the disk, so a failed save leaves the previous file untouched.
    try {
        replaceFileContents(path, bytes);
    } catch (const Error& error) {
        throw DocumentError(DocumentError::Code::fileWriteUnknown, error.message());
    }
}

// ---- saving -------------------------------------------------------------------------------------

void Document::dropdownSelectionChanged(const std::optional<std::string>& title) {
    if (!title) {
        logDebug("No title in dropdown");
        return;
    }
    logDebug("Selected is " + *title);
    if (*title == "Document") chosenExtension_ = documentExtension;
    if (*title == "Template") chosenExtension_ = templateExtension;
    logDebug("Dropdown set fileType to " + chosenExtension_);
}

void Document::saveToURL(const std::string& path, const std::string& typeName, SaveOperation operation,
                         Completion completion) {
    if (openingController) {
        completion(DocumentError::userCancelled());
        return;
    }
    const auto& state = shared_->pivoraState();
    if (auto controller = shared_->windowController(); controller && state &&
        state->values().sceneAssemblyProgress == SceneAssemblyProgress::didFinish &&
        state->animationState() != PivoraState::AnimationStates::rendering) {
        // The saved document reopens with the view the user last saw.
        if (auto camera = controller->cameraKeyframeFromPresentation()) state->mutableValues().viewportCamera = camera;
    }
    const std::string type = chosenExtension_ == templateExtension ? templateTypeName : typeName;
    performSave(savedFilePath(path, chosenExtension_), type, operation, std::move(completion));
}

std::string Document::savedFilePath(const std::string& path, const std::string& extension) {
    fs::path target(path);
    target.replace_extension(extension);
    return target.string();
}

void Document::save(Completion completion) {
    if (!fileURL_) {
        completion(DocumentError(DocumentError::Code::fileWriteUnknown,
                                 "The document has no file yet. Choose Save As to give it a name and a place."));
        return;
    }
    saveToURL(*fileURL_, fileType_, SaveOperation::save, std::move(completion));
}

void Document::performSave(const std::string& path, const std::string& typeName, SaveOperation operation,
                           Completion completion) {
    // One save at a time: a later save waits until the one in flight has finished, so that it cannot
    // replace the snapshot the earlier write is about to take.
    if (savesInFlight_ > 0) {
        std::weak_ptr<Document> weak = shared_from_this();
        waitingSaves_.push_back([weak, path, typeName, operation, completion] {
            if (auto self = weak.lock()) self->performSave(path, typeName, operation, completion);
        });
        return;
    }
    ++savesInFlight_;
    const long savedChanges = changeCount_;
    std::optional<DocumentError> failure;
    bool inBackground = false;
    try {
        inBackground = prepareSaveSnapshot();
    } catch (const std::exception& error) {
        logDebug("doc: save snapshot failed, saving on the main thread:", std::string(error.what()));
    }
    if (inBackground) {
        auto self = shared_from_this();  // a document stays alive while it saves
        saveQueue().async([self, path, typeName, operation, savedChanges, completion] {
            std::optional<DocumentError> error;
            try {
                self->writeToURL(path, typeName);
            } catch (const DocumentError& e) {
                error = e;
            } catch (const std::exception& e) {
                error = DocumentError(DocumentError::Code::verbatim, e.what());
            }
            DispatchQueue::main().async([self, path, typeName, operation, savedChanges, error, completion] {
                self->finishSave(path, typeName, operation, savedChanges, error, completion);
            });
        });
        return;
    }
    try {
        writeToURL(path, typeName);
    } catch (const DocumentError& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = DocumentError(DocumentError::Code::verbatim, e.what());
    }
    finishSave(path, typeName, operation, savedChanges, failure, completion);
}

void Document::finishSave(const std::string& path, const std::string& typeName, SaveOperation operation,
                          long savedChanges, const std::optional<DocumentError>& error, const Completion& completion) {
    --savesInFlight_;
    const std::optional<std::string> previousURL = fileURL_;
    if (!error) {
        if (operation == SaveOperation::save || operation == SaveOperation::saveAs) {
            fileType_ = typeName;
            setFileURL(path);
            // Edits made while the file was being written stay unsaved.
            changeCount_ -= savedChanges;
            unautosaved_ = changeCount_ != 0;
            if (autosaveURL_) {
                AutosaveRecovery::remove(*autosaveURL_);
                autosaveURL_.reset();
            }
            if (savedToURL()) savedToURL()(path);
        } else if (operation == SaveOperation::autosaveElsewhere) {
            autosaveURL_ = path;
            // What a later start needs to offer this version back, should this run end without closing.
            AutosaveRecovery::noteAutosave(path, fileURL_, displayName());
            unautosaved_ = changeCount_ != savedChanges;
        }
        if (fileURL_ && !hasTransientExportUsage_) {
            if (const auto& bind = DocumentServiceHooks::shared().bindExportUsageToProjectURL) {
                bind(shared_->pivoraState()->values().exportUsage, exportUsageProjectURL_, *fileURL_);
            }
            exportUsageProjectURL_ = fileURL_;
        }
        // Agent sessions know the project by its place; after a move they must start again.
        if (operation == SaveOperation::saveAs && previousURL && fileURL_ && storedAssistant_ &&
            fs::path(*previousURL).lexically_normal() != fs::path(*fileURL_).lexically_normal()) {
            storedAssistant_->resetAfterDocumentMove();
        }
    }
    completion(error);
    if (!waitingSaves_.empty()) {
        auto next = std::move(waitingSaves_.front());
        waitingSaves_.erase(waitingSaves_.begin());
        next();
    }
}

std::function<void(const std::string&)>& Document::savedToURL() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::string Document::autosaveLocation() {
    if (autosaveURL_) return *autosaveURL_;
    const fs::path folder = AutosaveRecovery::folder();
    const std::string name = displayName() + " (Autosaved " + Uuid::random().uuidString().substr(0, 8) + ")." +
                             (fileType_ == templateTypeName ? templateExtension : documentExtension);
    return (folder / name).string();
}

void Document::autosave(bool implicitlyCancellable, Completion completion) {
    if (isClosing_ || openingController) {
        completion(DocumentError::userCancelled());
        return;
    }
    if (implicitlyCancellable && shared_->userIsMovingCamera.get() != CameraInteraction::notInteracting) {
        deferredAutosaveCompletions_.push_back(std::move(completion));
        if (cameraIdleAutosave_.isActive()) return;
        std::weak_ptr<Document> weak = shared_from_this();
        auto fired = std::make_shared<bool>(false);
        cameraIdleAutosave_ = shared_->userIsMovingCamera.sinkChanges([weak, fired](const CameraInteraction& value) {
            if (value != CameraInteraction::notInteracting || *fired) return;
            *fired = true;
            DispatchQueue::main().async([weak] {
                if (auto self = weak.lock()) self->resumeDeferredAutosave();
            });
        });
        return;
    }
    auto taken = takeDeferredAutosaveCompletions();
    Completion all = [completion = std::move(completion), taken](const std::optional<DocumentError>& error) {
        completion(error);
        for (const auto& each : taken) each(error);
    };
    if (!unautosaved_) {
        all(std::nullopt);
        return;
    }
    performSave(autosaveLocation(), fileType_, SaveOperation::autosaveElsewhere, std::move(all));
}

void Document::resumeDeferredAutosave() {
    auto taken = takeDeferredAutosaveCompletions();
    autosave(true, [taken](const std::optional<DocumentError>& error) {
        for (const auto& each : taken) each(error);
    });
}

std::vector<Document::Completion> Document::takeDeferredAutosaveCompletions() {
    cameraIdleAutosave_.cancel();
    return std::exchange(deferredAutosaveCompletions_, {});
}

void Document::revertToContentsOfURL(const std::string& path, const std::string& typeName) {
    try {
        readFromURL(path, typeName);
    } catch (const std::exception& error) {
        // The document keeps its state; the caller tells the user that the revert did not happen.
        printDocumentLine(std::string("revert: ") + error.what());
        throw;
    }
    undoManager_->removeAllActions();
    changeCount_ = 0;
    unautosaved_ = false;
    // The views catch up with the file's contents; that is the revert itself, not a new edit.
    withCompositionMutation([&] { shared_->pivoraState()->notifyAllChanged(); });
    if (auto controller = shared_->windowController()) controller->reattachSceneLabels();
}

// ---- windows and closing ------------------------------------------------------------------------

void Document::addWindowController(const std::shared_ptr<DocumentWindowControllerBase>& controller) {
    for (const auto& each : windowControllers_) {
        if (each == controller) return;
    }
    controller->document = shared_from_this();
    windowControllers_.push_back(controller);
}

void Document::makeWindowControllers() {
    adoptRegisteredExportUsage();
    printDocumentLine("doc: makeWindowControllers  ");
    CrashTrail::step(kCategory, "document.make_window_controllers_begin", {{"hasFileURL", fileURL_.has_value()}});
    std::shared_ptr<DocumentWindowControllerBase> controller;
    if (openingController) {
        controller = openingController->presentedEditor();
        if (!controller && !windowControllers_.empty()) controller = windowControllers_.front();
    }
    if (!controller && windowControllerFactory()) controller = windowControllerFactory()();
    if (controller) {
        if (controller->hasWindow()) controller->setExcludedFromWindowsMenu(openingController != nullptr);
        // Setting up the window (its inspector, its first selection) is no edit of the document.
        withCompositionMutation([&] { controller->setShared(shared_); });
        applyDocumentName();
        if (controller->document.lock().get() != this) addWindowController(controller);
    } else {
        applyDocumentName();
    }
    CrashTrail::step(kCategory, "document.make_window_controllers_end", {{"windowControllerCount", windowControllers_.size()}});
}

void Document::showWindows() {
    if (openingController) {
        if (auto editor = openingController->presentedEditor()) {
            editor->showWindow();
        } else {
            openingController->showOpeningWindow();
        }
        return;
    }
    for (const auto& controller : windowControllers_) controller->showWindow();
}

void Document::appendDebugTrail(DebugTrailEvent event) {
    logDebug("debugtrail: " + event.description());
    debugTrail_.push_back({std::move(event), Date::now()});
}

void Document::close() {
    if (isClosing_) {
        CrashTrail::step(kCategory, "document.close_reentrant_ignored", {{"windowControllerCount", windowControllers_.size()}});
        return;
    }
    isClosing_ = true;
    auto keepAlive = shared_from_this();
    if (auto assistant = std::exchange(storedAssistant_, nullptr)) assistant->close();
    if (openingController) {
        openingController->cancel();
        openingController.reset();
    }
    for (const auto& completion : takeDeferredAutosaveCompletions()) completion(DocumentError::userCancelled());
    CrashTrail::step(kCategory, "document.close_begin", {{"windowControllerCount", windowControllers_.size()}});
    NotificationCenter::defaultCenter()->post(NotificationName::aDocumentWillClose, keepAlive);
    removeObservers();
    for (const auto& controller : windowControllers_) {
        if (!controller->didPrepareForDocumentClose()) controller->prepareForDocumentClose();
    }
    if (const auto& state = shared_->pivoraState()) state->tearDownScene();
    if (autosaveTimer_) autosaveTimer_->invalidate();
    autosaveTimer_.reset();
    auto controllers = std::exchange(windowControllers_, {});
    for (const auto& controller : controllers) controller->closeWindow();
    if (autosaveURL_) AutosaveRecovery::remove(*autosaveURL_);
    CrashTrail::step(kCategory, "document.close_end");
}

}  // namespace pivora
