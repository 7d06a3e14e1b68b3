#include "document/DocumentServices.h"

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/NotificationNames.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace fs = std::filesystem;

DocumentServiceHooks& DocumentServiceHooks::shared() {
    static DocumentServiceHooks hooks;
    return hooks;
}

TemplateAnalyticsContext templateAnalyticsContextForDeviceScene(const CatalogueSceneEntry& scene) {
    TemplateAnalyticsContext context;
    context.type = "device";
    context.id = scene.id ? scene.id : std::optional<std::string>(scene.name);
    context.name = scene.displayName;
    context.filename = scene.isProjectDocument ? scene.name + "." + Document::documentExtension : scene.name;
    return context;
}

std::shared_ptr<Shared> frontDocumentShared() {
    // Only the front-most document counts: while it is still opening there is no answer, even when
    // other documents are open behind it.
    auto document = DocumentController::shared().frontDocument();
    if (!document || document->openingController) return nullptr;
    return document->shared();
}

// ---- mutation scopes ------------------------------------------------------------------------------

namespace {
thread_local std::set<const Document*> mutatingDocuments;
}

MutatingDocumentsBinding::MutatingDocumentsBinding(const Document* document)
    : document_(document), added_(mutatingDocuments.insert(document).second) {}

MutatingDocumentsBinding::~MutatingDocumentsBinding() {
    if (added_) mutatingDocuments.erase(document_);
}

bool MutatingDocumentsBinding::contains(const Document* document) { return mutatingDocuments.count(document) > 0; }

bool Document::isMutatingInCurrentScope() const {
    return compositionMutationDepth > 0 || MutatingDocumentsBinding::contains(this);
}

void Document::performDeviceEdit(const std::string& operation, const nlohmann::json& arguments,
                                 DeviceEditCompletion completion) {
    const auto& run = DocumentServiceHooks::shared().runDeviceOperation;
    if (!run) {
        completion(std::make_exception_ptr(Error("Device operations are not available in this version of Pivora.")),
                   nlohmann::json());
        return;
    }
    MutatingDocumentsBinding binding(this);
    try {
        run(*this, operation, arguments, completion);
    } catch (...) {
        // The operation failed before it could answer; its failure goes to the caller unchanged.
        completion(std::current_exception(), nlohmann::json());
    }
}

// ---- making and presenting documents ------------------------------------------------------------------

std::shared_ptr<Document> Document::makeUntitled() {
    auto document = make();
    document->setFileType(documentTypeName);
    return document;
}

void Document::presentInNewWindow(std::function<void()> onSceneChanged) {
    std::weak_ptr<Document> weak = shared_from_this();
    DispatchQueue::main().async([weak, onSceneChanged = std::move(onSceneChanged)] {
        auto self = weak.lock();
        if (!self || self->isClosing_) return;
        DocumentController::shared().addDocument(self);
        self->makeWindowControllers();
        self->showWindows();
        if (!onSceneChanged) return;
        auto center = self->shared_->notificationCenter();
        self->openInNewWindowObserver_ =
            center->addObserver(NotificationName::canvasChangedScene, [weak, onSceneChanged](const Notification&) {
                auto document = weak.lock();
                if (!document || !document->openInNewWindowObserver_) return;
                document->shared_->notificationCenter()->removeObserver(document->openInNewWindowObserver_);
                document->openInNewWindowObserver_ = {};
                onSceneChanged();
            });
    });
}

void Document::openLatestScene(ProgressCallback progress, ErrorCompletion completion) {
    const auto& hooks = DocumentServiceHooks::shared();
    std::optional<CatalogueSceneEntry> latest;
    if (hooks.catalogueScenes) {
        for (const auto& scene : hooks.catalogueScenes()) {
            if (scene.category == "iphone") {
                latest = scene;
                break;
            }
        }
    }
    if (!latest) {
        completion(std::make_exception_ptr(DocumentOpenerError(DocumentOpenerError::Code::noLatestScene)));
        return;
    }
    if (!hooks.downloadScene || !hooks.scenesFolderURL) {
        completion(std::make_exception_ptr(
            Error("Scenes cannot be downloaded in this version of Pivora. Open a document from a file instead.")));
        return;
    }
    const CatalogueSceneEntry scene = *latest;
    auto reportProgress = [progress = std::move(progress)](double value) {
        if (progress) progress(value);
    };
    hooks.downloadScene(scene.name, reportProgress, [scene, completion](std::exception_ptr error) {
        if (error) {
            completion(error);
            return;
        }
        const auto& hooks = DocumentServiceHooks::shared();
        const std::string file =
            (fs::path(hooks.scenesFolderURL()) / (scene.name + "." + documentExtension)).string();
        if (hooks.openTemplateFile) {
            const auto context = templateAnalyticsContextForDeviceScene(scene);
            // The opening goes on behind the loading window; its failures are shown there.
            DispatchQueue::main().async([file, context] {
                if (const auto& open = DocumentServiceHooks::shared().openTemplateFile) open(file, context, "open_scene");
            });
        }
        completion(nullptr);
    });
}

// ---- export usage ---------------------------------------------------------------------------------

void Document::recordExportUsage(std::shared_ptr<ExportUsage> usage, bool transient) {
    const auto& hooks = DocumentServiceHooks::shared();
    auto& values = shared_->pivoraState()->mutableValues();
    if (transient && exportUsageProjectURL_ && hooks.unregisterExportUsage) {
        hooks.unregisterExportUsage(values.exportUsage, *exportUsageProjectURL_);
    }
    values.exportUsage = std::move(usage);
    hasTransientExportUsage_ = transient;
    if (fileURL_ && !transient) {
        if (hooks.bindExportUsageToProjectURL) {
            hooks.bindExportUsageToProjectURL(values.exportUsage, exportUsageProjectURL_, *fileURL_);
        }
        exportUsageProjectURL_ = fileURL_;
    } else {
        exportUsageProjectURL_.reset();
    }
}

void Document::adoptRegisteredExportUsage() {
    if (hasTransientExportUsage_ || !fileURL_) return;
    auto& values = shared_->pivoraState()->mutableValues();
    if (const auto& registered = DocumentServiceHooks::shared().registeredExportUsage) {
        values.exportUsage = registered(*fileURL_, values.exportUsage);
    }
    exportUsageProjectURL_ = fileURL_;
}

// ---- assistant and folder ------------------------------------------------------------------------

std::shared_ptr<DocumentAssistant> Document::assistant() {
    if (storedAssistant_) return storedAssistant_;
    const auto& hooks = DocumentServiceHooks::shared();
    if (!hooks.makeAssistant || !hooks.agentConnectionSettingsURL) return nullptr;
    const fs::path folder = fs::path(hooks.agentConnectionSettingsURL()).parent_path() / "Conversations";
    storedAssistant_ = hooks.makeAssistant(*this, folder.string() + "/");
    return storedAssistant_;
}

std::shared_ptr<DocumentAssistantHistory> Document::assistantHistory() {
    if (!assistantHistory_) {
        if (const auto& make = DocumentServiceHooks::shared().makeAssistantHistory) {
            assistantHistory_ = make(weak_from_this());
        }
    }
    return assistantHistory_;
}

std::optional<std::string> Document::containingFolderURL() const {
    if (!fileURL_) return std::nullopt;
    std::error_code error;
    if (fs::is_directory(*fileURL_, error)) return fileURL_;
    return fs::path(*fileURL_).parent_path().string();
}

}  // namespace pivora
