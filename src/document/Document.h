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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "document/Shared.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Published.h"

namespace pivora {

class DocumentArchiveSnapshot;
class DocumentWindowControllerBase;
class DocumentOpeningHandle;
class Timer;

// A failure of a document operation, with what the platform layer would call its kind.
class DocumentError : public Error {
public:
    enum class Code { userCancelled, fileReadCorruptFile, fileReadUnknown, fileWriteUnknown, verbatim };
    DocumentError(Code code, const std::string& message) : Error(message), code_(code) {}
    Code code() const { return code_; }
    static DocumentError userCancelled();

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
    // Saves to the current file; throws DocumentError when the document has none.
    void save(Completion completion);
    void autosave(bool implicitlyCancellable, Completion completion);
    std::optional<std::string> autosavedContentsFileURL() const { return autosaveURL_; }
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
};

}  // namespace pivora
