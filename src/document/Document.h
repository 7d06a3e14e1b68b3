// The document file object behind every document window. A Document owns its Shared hub (which owns
// the PivoraState), its undo manager, its window controllers and its observers; the hub refers back to
// it weakly. Documents are made and kept by the DocumentController; a document lives until it closes and
// its last holder lets go.
//
// The file (".pivora", or ".pivoratemplate" for a template) is the keyed archive of the state compressed
// as one LZFSE stream, or the bare archive when compression fails; reading accepts both. Saving records a
// DocumentArchiveSnapshot on the main thread and archives, compresses and writes it on the background
// save queue (safe-saving: a temporary file moved into place), so the user may edit again at once.
// Autosaves go to a separate autosave file and never touch the user's file; an autosave asked for while
// the user moves the camera waits for the gesture to end.
//
// Every call belongs on the main thread, except what the save queue runs inside `writeToURL`.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "document/Shared.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"

namespace pivora {

class DocumentArchiveSnapshot;
class DocumentWindowControllerBase;
class DocumentOpeningHandle;
class ExportUsage;
class Timer;
struct ShowAndRenderContent;
struct TemplateAnalyticsContext;

// A document's assistant and its per-turn undo history, as the document sees them: it makes them on
// first use (through `DocumentServiceHooks`), closes the assistant when it closes and tells it when
// the project moved. The assistant area derives from these.
class DocumentAssistant {
public:
    virtual ~DocumentAssistant() = default;
    virtual void close() = 0;
    // The project now lives elsewhere: agent sessions bound to the old place start again.
    virtual void resetAfterDocumentMove() = 0;
    // Follows whether the assistant has models to answer with: the current answer at once, then
    // each change. An assistant that never has models answers false once.
    virtual AnyCancellable observeModelsAvailable(std::function<void(bool)> handler) {
        handler(false);
        return AnyCancellable();
    }
};
class DocumentAssistantHistory {
public:
    virtual ~DocumentAssistantHistory() = default;
};

// A failure of a document operation, with what the platform layer would call its kind.
class DocumentError : public Error {
public:
    enum class Code { userCancelled, fileReadCorruptFile, fileReadUnknown, fileWriteUnknown, verbatim };
    // A failure told in the document's own words (show and render).
    static DocumentError verbatim(const std::string& message) { return DocumentError(Code::verbatim, message); }
    DocumentError(Code code, const std::string& message) : Error(message), code_(code) {}
    Code code() const { return code_; }
    static DocumentError userCancelled();

private:
    Code code_;
};

// Opening the newest catalogue scene found no phone scene in the catalogue.
class DocumentOpenerError : public Error {
public:
    enum class Code { noLatestScene };
    explicit DocumentOpenerError(Code code)
        : Error("No phone scene is available in the device catalogue. Check the connection and try again."), code_(code) {}
    Code code() const { return code_; }
    friend bool operator==(const DocumentOpenerError& a, const DocumentOpenerError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

class Document final : public SharedDelegate, public std::enable_shared_from_this<Document> {
    struct Token {};

public:
    enum class SaveOperation { save = 0, saveAs = 1, saveTo = 2, autosaveElsewhere = 3 };
    enum class ChangeType { done = 0, undone = 1, cleared = 2, redoneAndDiscardable = 3, autosaved = 4, redone = 5 };
    enum class DebugTrailEventKind {
        verbatim,
        decodedMetadata,
        noShownDevicesFoundInPivoraState,
        assemblerAddedShownDevices,
        assemblerRestoredShownDevices,
        assemberUsedStoredMetadata
    };
    struct DebugTrailEvent {
        DebugTrailEventKind kind = DebugTrailEventKind::verbatim;
        std::string message;  // for verbatim
        std::string description() const;
    };
    struct DebugTrailItem {
        DebugTrailEvent event;
        Date time;
    };
    using Completion = std::function<void(const std::optional<DocumentError>&)>;

    static inline const std::string documentTypeName = "Pivora Document";
    static inline const std::string templateTypeName = "Pivora Template";
    static inline const std::string documentExtension = "pivora";
    static inline const std::string templateExtension = "pivoratemplate";

    // A new document with a hub around a default state.
    static std::shared_ptr<Document> make();
    // A new document adopting a hub whose state was built or read before.
    static std::shared_ptr<Document> makeWithShared(std::shared_ptr<Shared> shared);
    Document(Token, std::shared_ptr<Shared> shared);
    ~Document() override;

    // Installed by the application: makes the window controller of a document window.
    using WindowControllerFactory = std::function<std::shared_ptr<DocumentWindowControllerBase>()>;
    static WindowControllerFactory& windowControllerFactory();
    // Installed by the device catalogue: loads the built-in scenes when they are not loaded yet.
    static std::function<void()>& ensureSceneCatalogueLoaded();
    // Delay between a change and the autosave it causes, in seconds (the application sets 10).
    static double& autosavingDelay();
    // Told the file of every successful save (the recent-documents list listens).
    static std::function<void(const std::string& path)>& savedToURL();

    const std::shared_ptr<Shared>& shared() const { return shared_; }
    std::shared_ptr<UndoManager> undoManager() override { return undoManager_; }

    // ---- file --------------------------------------------------------------------------------
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    void setFileURL(std::optional<std::string> path);
    const std::string& fileType() const { return fileType_; }
    void setFileType(std::string type) { fileType_ = std::move(type); }
    // The file name without extension, or "Untitled".
    std::string displayName() const;
    static std::string typeForPath(const std::string& path);
    // The largest file read as a document; anything larger is refused before it is read.
    static constexpr uint64_t maximumFileBytes = uint64_t(2) << 30;

    // Reads the file's bytes into the hub; throws DocumentError (fileReadCorruptFile) when they hold no
    // document, leaving the current state in place.
    void readFromData(const std::vector<uint8_t>& data, const std::string& typeName);
    void readFromURL(const std::string& path, const std::string& typeName);
    static void loadState(std::shared_ptr<PivoraState> state, Shared& shared);

    // The archive of the state, made now on the main thread.
    std::vector<uint8_t> archiveState(const std::string& typeName);
    // LZFSE, or the archive itself when compression fails.
    static std::vector<uint8_t> compressArchive(const std::vector<uint8_t>& archive);
    std::vector<uint8_t> dataOfType(const std::string& typeName);
    // Records the save snapshot for the next background write; false off the main thread or while
    // opening.
    bool prepareSaveSnapshot();
    bool hasPreparedSaveSnapshot() const;
    // Writes the file: from a new archive on the main thread, from the prepared snapshot elsewhere.
    void writeToURL(const std::string& path, const std::string& typeName);

    // ---- saving ------------------------------------------------------------------------------
    // The extension every save gives its file: "pivora", or "pivoratemplate" after "Template" was chosen.
    const std::string& chosenExtension() const { return chosenExtension_; }
    // The save panel's Document/Template choice; other titles change nothing.
    void dropdownSelectionChanged(const std::optional<std::string>& title);
    static std::vector<std::string> savePanelFileTypeTitles() { return {"Document", "Template"}; }
    void saveToURL(const std::string& path, const std::string& typeName, SaveOperation operation, Completion completion);
    // The file a save to path writes: path with its last extension replaced by extension.
    static std::string savedFilePath(const std::string& path, const std::string& extension);
    // Saves to the current file; throws DocumentError when the document has none.
    void save(Completion completion);
    void autosave(bool implicitlyCancellable, Completion completion);
    std::optional<std::string> autosavedContentsFileURL() const { return autosaveURL_; }
    // Reads the file again. When it cannot be read the document keeps its state and the read's
    // DocumentError is thrown.
    void revertToContentsOfURL(const std::string& path, const std::string& typeName);
    // Waits (running the main queue) until no save of this document is in flight.
    bool isSaving() const { return savesInFlight_ > 0; }

    // ---- change tracking ---------------------------------------------------------------------
    void updateChangeCount(ChangeType change);
    void updateChangeCount(ChangeType change, bool affectsEmbeddedScene, bool affectsRenderedScene);
    bool isDocumentEdited() const { return changeCount_ != 0; }
    bool hasUnautosavedChanges() const { return unautosaved_; }
    Published<uint64_t> automationRevision{uint64_t{0}};
    int compositionMutationDepth = 0;

    // ---- opening, windows, closing -----------------------------------------------------------
    std::shared_ptr<DocumentOpeningHandle> openingController;
    void makeWindowControllers();
    void showWindows();
    const std::vector<std::shared_ptr<DocumentWindowControllerBase>>& windowControllers() const {
        return windowControllers_;
    }
    void addWindowController(const std::shared_ptr<DocumentWindowControllerBase>& controller);
    // Whether a menu item of the window may be enabled: never while opening.
    bool validateUserInterfaceItem() const { return !openingController; }
    void close();
    bool isClosing() const { return isClosing_; }

    // ---- services for automation and presentation --------------------------------------------
    // A new untitled document of the type "Pivora Document"; neither listed nor shown.
    static std::shared_ptr<Document> makeUntitled();
    // On a later main-queue turn: lists the document, makes and shows its windows. onSceneChanged
    // runs once, on the first "canvas.changedScene" of the document's hub (the new window's canvas has
    // put its scene in place).
    void presentInNewWindow(std::function<void()> onSceneChanged = nullptr);
    bool hasOpenInNewWindowObserver() const { return static_cast<bool>(openInNewWindowObserver_); }

    using ErrorCompletion = std::function<void(std::exception_ptr error)>;
    using ProgressCallback = std::function<void(double progress)>;
    // Downloads the newest phone scene of the catalogue and opens it through the application's
    // template route. Completes with DocumentOpenerError (noLatestScene) when the catalogue has none,
    // with the download's error when it fails, else with none once the opening has started.
    static void openLatestScene(ProgressCallback progress, ErrorCompletion completion);

    // Runs one device or screen operation of the editor commands inside this document's mutation
    // binding; completes with its result or its error.
    using DeviceEditCompletion = std::function<void(std::exception_ptr error, const nlohmann::json& result)>;
    void performDeviceEdit(const std::string& operation, const nlohmann::json& arguments,
                           DeviceEditCompletion completion);
    // Runs body inside a mutation scope: state changes it makes do not mark the document edited
    // (undo steps still do, through the undo manager). Scopes nest; the depth is restored also when
    // body throws.
    template <class Body>
    decltype(auto) withCompositionMutation(Body&& body);
    // Whether change marking of this document is suppressed for the running operation.
    bool isMutatingInCurrentScope() const;

    // Installs the export usage of an automation job; a transient one is never registered under the
    // document's file.
    void recordExportUsage(std::shared_ptr<ExportUsage> usage, bool transient);
    const std::optional<std::string>& exportUsageProjectURL() const { return exportUsageProjectURL_; }
    bool hasTransientExportUsage() const { return hasTransientExportUsage_; }
    // Takes the usage the process-wide registry keeps for this document's file (window creation).
    void adoptRegisteredExportUsage();

    // The document's assistant and its undo history, made on first use; nullptr while the assistant
    // area is not installed.
    std::shared_ptr<DocumentAssistant> assistant();
    bool hasAssistant() const { return storedAssistant_ != nullptr; }
    std::shared_ptr<DocumentAssistantHistory> assistantHistory();
    // The folder the document lives in: none when untitled, the file URL itself when it names a
    // folder, else its parent.
    std::optional<std::string> containingFolderURL() const;

    // ---- show and render (the design-tool bridge) ---------------------------------------------
    using ImageCompletion = std::function<void(std::exception_ptr error, const ImageRef& image)>;
    // Shows content in the front document when it shows the scene named sceneName (compared exactly),
    // else in a new document made from that catalogue scene, and renders a snapshot of its canvas.
    static void showAndRender(const ShowAndRenderContent& content, const std::string& sceneName,
                              ImageCompletion completion);
    static bool frontDocumentShowsScene(const std::string& sceneName);
    static void showAndRenderInCurrentDocument(const ShowAndRenderContent& content, ImageCompletion completion);
    static void showAndRenderInNewDocument(const ShowAndRenderContent& content, const std::string& sceneName,
                                           ImageCompletion completion);
    // Opens a window on state through the application delegate; throws DocumentError without it.
    static std::shared_ptr<Document> openNewDocument(const std::shared_ptr<PivoraState>& state);
    // Calls done once the state's scene assembly has finished (at once when it already has).
    static void waitForSceneAssembly(const std::shared_ptr<PivoraState>& state, std::function<void()> done);
    static void bringToFront(const std::shared_ptr<Document>& document);
    static void snapshotCanvas(const std::shared_ptr<Document>& document, ImageCompletion completion);

    // ---- trail and bookkeeping ---------------------------------------------------------------
    void appendDebugTrail(DebugTrailEvent event);
    const std::vector<DebugTrailItem>& debugTrail() const { return debugTrail_; }
    std::optional<std::string> basedOntemplate;
    size_t deferredAutosaveCount() const { return deferredAutosaveCompletions_.size(); }

private:
    void installObservers();
    void removeObservers();
    void documentWasChanged(const Notification& notification);
    void fileURLDidChange();
    void applyDocumentName();
    void resumeDeferredAutosave();
    std::vector<Completion> takeDeferredAutosaveCompletions();
    void performSave(const std::string& path, const std::string& typeName, SaveOperation operation,
                     Completion completion);
    void finishSave(const std::string& path, const std::string& typeName, SaveOperation operation, long savedChanges,
                    const std::optional<DocumentError>& error, const Completion& completion);
    void scheduleAutosave();
    std::string autosaveLocation();

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<UndoManager> undoManager_;
    uint64_t undoObserver_ = 0;
    CancellableSet bin_;
    NotificationObserverBag documentNotificationObservers_;
    bool isClosing_ = false;
    mutable std::mutex writeArchiveLock_;
    std::unique_ptr<DocumentArchiveSnapshot> preparedSaveSnapshot_;
    AnyCancellable cameraIdleAutosave_;
    std::vector<Completion> deferredAutosaveCompletions_;
    std::string chosenExtension_ = documentExtension;
    std::vector<DebugTrailItem> debugTrail_;
    std::optional<std::string> fileURL_;
    std::string fileType_ = documentTypeName;
    std::vector<std::shared_ptr<DocumentWindowControllerBase>> windowControllers_;
    long changeCount_ = 0;
    bool unautosaved_ = false;
    std::optional<std::string> autosaveURL_;
    std::shared_ptr<Timer> autosaveTimer_;
    int savesInFlight_ = 0;
    std::vector<std::function<void()>> waitingSaves_;
    ObserverToken openInNewWindowObserver_;
    std::optional<std::string> exportUsageProjectURL_;
    bool hasTransientExportUsage_ = false;
    std::shared_ptr<DocumentAssistant> storedAssistant_;
    std::shared_ptr<DocumentAssistantHistory> assistantHistory_;
};

// The documents whose change notifications the running operation keeps from marking them edited.
// A binding lasts for its scope on its thread; nested bindings add to the set and restore it.
class MutatingDocumentsBinding {
public:
    explicit MutatingDocumentsBinding(const Document* document);
    ~MutatingDocumentsBinding();
    MutatingDocumentsBinding(const MutatingDocumentsBinding&) = delete;
    MutatingDocumentsBinding& operator=(const MutatingDocumentsBinding&) = delete;
    static bool contains(const Document* document);

private:
    const Document* document_;
    bool added_;
};

template <class Body>
decltype(auto) Document::withCompositionMutation(Body&& body) {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(compositionMutationDepth);
    MutatingDocumentsBinding binding(this);
    return body();
}

}  // namespace pivora
