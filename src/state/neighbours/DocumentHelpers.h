// The per-document service objects a document state holds for areas that run beside it: the
// automation usage counters read at export time, the camera pose handed from the render thread to
// the main thread, the desktop-command tracker, the scene fade being previewed and the cache of
// screen video source facts. Each state makes its own set when it is made (`makeDocumentHelpers`);
// they live as long as the state. The objects that other threads reach carry their own locks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "model/camera/VisibleCameraPose.h"
#include "platform/foundation/Published.h"
#include "state/screencontent/ScreenVideoSourceMetadata.h"
#include "state/neighbours/NeighbourTypes.h"

namespace pivora {

struct PivoraStateValues;

// Counts a document's command-palette, MCP and command-line use, for export analytics. The
// process-wide registry maps a document's file (made absolute, symbolic links resolved) to the
// usage of the document saved there, so that an automation job reaching that file counts into the
// same object. Thread-safe.
class ExportUsage {
public:
    // Adds one use of a command under `source` ("mcp", "cli", "palette").
    void recordCall(const std::string& source);
    std::map<std::string, int> calls() const;

    // Registry. `bindToProjectURL`: with a previous URL whose key differs from the new one and maps
    // to this very usage, that entry goes; then the new key maps to the usage.
    static void bindToProjectURL(const std::shared_ptr<ExportUsage>& usage, const std::optional<std::string>& previous,
                                 const std::string& url);
    // The usage registered under the URL's key; when there is none, `own` is registered and answered.
    static std::shared_ptr<ExportUsage> registered(const std::shared_ptr<ExportUsage>& own, const std::string& url);
    // Removes the URL's entry when it maps to this very usage.
    static void unregister(const std::shared_ptr<ExportUsage>& usage, const std::string& url);
    // The registry key of a file URL or path.
    static std::string registryKey(const std::string& url);

private:
    mutable std::mutex lock_;
    std::map<std::string, int> calls_;
};

// Hands the pose shown by the render thread to the main thread. Submissions are coalesced under the
// stream's lock: the newest pose replaces a pending one, and at most one delivery to the main queue
// is in flight. `values` keeps the latest delivered pose and is read on the main thread.
class CameraPreviewStream : public std::enable_shared_from_this<CameraPreviewStream> {
public:
    CurrentValueSubject<std::optional<VisibleCameraPose>> values{std::nullopt};
    // Any thread.
    void submit(const VisibleCameraPose& pose);

private:
    void deliver();
    std::mutex lock_;
    std::optional<VisibleCameraPose> pending_;
    bool deliveryScheduled_ = false;
};

class UserDefaults;

// A document window's observable bridge to the user defaults: every change of a stored default
// announces `objectWillChange`, so window bindings re-read the value through `userDefaults()`.
// Made by the hub with the document; main thread.
class DefaultsController : public ObservableObject {
public:
    explicit DefaultsController(UserDefaults& defaults);
    UserDefaults& userDefaults() const { return defaults_; }

private:
    UserDefaults& defaults_;
    AnyCancellable observation_;
};

// Fills the per-document helpers of a state's values (each a new, empty object); the state's
// initialiser calls it, for new and decoded documents alike.
void makeDocumentHelpers(PivoraStateValues& values);

}  // namespace pivora
