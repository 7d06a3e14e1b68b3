#include "document/ShowAndRender.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include <QImage>
#include <nlohmann/json.hpp>

#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/DocumentServices.h"
#include "document/DocumentWindowControllerBase.h"
#include "document/NotificationNames.h"
#include "document/SceneLabelLoading.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "document/DocumentOutput.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {


int assemblyRank(SceneAssemblyProgress progress) { return progress.rank(); }

// A new artboard floats above the scene; one that replaces another keeps the levitation the user set.
void prepareArtboardLevitation(PivoraState& state, const ShowAndRenderContent& content) {
    if (!content.isArtboard() || state.values().artboard) return;
    state.setArtboardLevitation(20);
    state.stateChanged(true, true);
}

std::exception_ptr documentError(const std::string& message) {
    return std::make_exception_ptr(DocumentError::verbatim(message));
}

}  // namespace

void showContent(PivoraState& state, const ShowAndRenderContent& content) {
    if (const auto* image = std::get_if<ImageRef>(&content.value)) {
        for (const auto& device : state.values().shownDevices) {
            if (device->metadata().propKind) continue;
            if (*image) {
                const Size size{double((*image)->width()), double((*image)->height())};
                auto contents = DeviceScreenContentType::ImageContent::make(*image, std::nullopt, true, false, size);
                device->setScreenContents(DeviceScreenContentType::image(std::move(contents)), 0, true, true);
            }
            break;
        }
    } else {
        state.setArtboard(std::get<SketchArtboard>(content.value));
    }
    // Views that draw from the state redraw on its change signal.
    state.objectWillChange.send();
    state.objectWillChange.send();
}

void expandDeviceStyleSidebarPanel() {
    static const char* kKey = "sbpanels";
    static const char* kPanels[] = {"background", "environment",    "animationSettings", "deviceStyle",
                                    "camera",     "gettingStarted", "selectedDevice",    "quickExport"};
    nlohmann::json panels = {{"background", false},     {"environment", false},   {"animationSettings", false},
                             {"deviceStyle", false},    {"camera", false},        {"gettingStarted", true},
                             {"selectedDevice", true},  {"quickExport", false}};
    // A stored value counts only when it has all eight flags; otherwise the defaults stand.
    if (auto stored = UserDefaults::standard().object(kKey); stored && stored->is_object()) {
        bool complete = true;
        for (const char* key : kPanels) complete = complete && stored->contains(key) && (*stored)[key].is_boolean();
        if (complete) panels = *stored;
    }
    nlohmann::json ordered = nlohmann::json::object();
    for (const char* key : kPanels) ordered[key] = panels[key];
    ordered["deviceStyle"] = true;
    UserDefaults::standard().setObject(kKey, ordered);
}

// ---- the operations ------------------------------------------------------------------------------

bool Document::frontDocumentShowsScene(const std::string& sceneName) {
    auto hub = frontDocumentShared();
    const auto state = hub ? hub->pivoraState() : nullptr;
    if (!state) return false;
    auto scene = std::dynamic_pointer_cast<CustomSceneDocumentAccess>(state->values().customScene);
    if (!scene) return false;
    const auto name = scene->metadataName();
    return name && *name == sceneName;
}

void Document::showAndRender(const ShowAndRenderContent& content, const std::string& sceneName,
                             ImageCompletion completion) {
    const bool artboard = content.isArtboard();
    auto finish = [artboard, completion = std::move(completion)](std::exception_ptr error, const ImageRef& image) {
        if (!error && artboard) {
            printDocumentLine("sar: show device style now");
            expandDeviceStyleSidebarPanel();
        }
        completion(error, image);
    };
    if (frontDocumentShowsScene(sceneName)) {
        printDocumentLine("fp: current doc match, same");
        showAndRenderInCurrentDocument(content, std::move(finish));
    } else {
        showAndRenderInNewDocument(content, sceneName, std::move(finish));
    }
}

void Document::showAndRenderInCurrentDocument(const ShowAndRenderContent& content, ImageCompletion completion) {
    auto hub = frontDocumentShared();
    auto state = hub ? hub->pivoraState() : nullptr;
    auto controller = hub ? hub->windowController() : nullptr;
    if (!state || !controller || !controller->hasCanvas()) {
        completion(documentError("Can't show and render in current document: Misssing at least one dependency"),
                   nullptr);
        return;
    }
    controller->bringWindowToFront();
    if (content.isArtboard()) {
        prepareArtboardLevitation(*state, content);
        showContent(*state, content);
        state->notify(NotificationName::keyframesChanged, state->values().keyframes);
    } else {
        showContent(*state, content);
    }
    controller->makeCanvasSnapshot(std::move(completion));
}

void Document::showAndRenderInNewDocument(const ShowAndRenderContent& content, const std::string& sceneName,
                                          ImageCompletion completion) {
    printDocumentLine("fp: sarind: go");
    const auto& hooks = DocumentServiceHooks::shared();
    std::optional<CatalogueSceneEntry> scene;
    if (hooks.catalogueScenes) {
        for (const auto& each : hooks.catalogueScenes()) {
            if (each.displayName == sceneName) {
                scene = each;
                break;
            }
        }
    }
    if (!scene) {
        completion(documentError("Can't find scene: " + sceneName), nullptr);
        return;
    }
    if (!hooks.downloadScene || !hooks.scenesFolderURL || !hooks.loadCloudSceneState) {
        completion(std::make_exception_ptr(
                       Error("Scenes cannot be downloaded in this version of Pivora. Open the scene from a file instead.")),
                   nullptr);
        return;
    }
    auto progress = [](double value) {
        std::ostringstream line;
        line << "Showandrender " << value;
        printDocumentLine(line.str());
    };
    const CatalogueSceneEntry entry = *scene;
    hooks.downloadScene(entry.name, progress, [entry, content, completion](std::exception_ptr error) {
        if (error) {
            completion(error, nullptr);
            return;
        }
        const auto& hooks = DocumentServiceHooks::shared();
        const std::string file = (fs::path(hooks.scenesFolderURL()) / (entry.name + "." + documentExtension)).string();
        auto state = hooks.loadCloudSceneState(file);
        if (!state) {
            completion(std::make_exception_ptr(ModelLoadingError(ModelLoadingError::Code::invalidPivoraState)), nullptr);
            return;
        }
        state->mutableValues().templateAnalyticsContext = templateAnalyticsContextForDeviceScene(entry);
        prepareArtboardLevitation(*state, content);
        std::shared_ptr<Document> document;
        try {
            document = openNewDocument(state);
        } catch (...) {
            completion(std::current_exception(), nullptr);
            return;
        }
        waitForSceneAssembly(state, [document, state, content, completion] {
            bringToFront(document);
            showContent(*state, content);
            snapshotCanvas(document, completion);
        });
    });
}

std::shared_ptr<Document> Document::openNewDocument(const std::shared_ptr<PivoraState>& state) {
    const auto& open = DocumentServiceHooks::shared().openDocumentWithState;
    if (!open) throw DocumentError::verbatim("Can't cast app delegate");
    auto document = open(state);
    if (!document) throw DocumentError::verbatim("Can't cast app delegate");
    return document;
}

void Document::waitForSceneAssembly(const std::shared_ptr<PivoraState>& state, std::function<void()> done) {
    auto go = [done] {
        printDocumentLine("wfrs: go!");
        done();
    };
    if (!state || assemblyRank(state->values().sceneAssemblyProgress) >= 5) {
        go();
        return;
    }
    // The assembly moves its progress on the main queue; looking once per turn-sized interval is
    // enough and keeps the wait independent of how each stage is announced. A state released before
    // it finished ends the wait (its document was closed).
    std::weak_ptr<PivoraState> weak = state;
    Timer::scheduledTimer(0.02, true, [weak, go](Timer& timer) {
        auto current = weak.lock();
        if (current && assemblyRank(current->values().sceneAssemblyProgress) < 5) return;
        timer.invalidate();
        go();
    });
}

void Document::bringToFront(const std::shared_ptr<Document>& document) {
    std::weak_ptr<Document> weak = document;
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self || self->windowControllers().empty()) return;
        DocumentController::shared().bringToFront(self);
        self->windowControllers().front()->bringWindowToFront();
    });
}

void Document::snapshotCanvas(const std::shared_ptr<Document>& document, ImageCompletion completion) {
    auto controller = document ? document->shared()->windowController() : nullptr;
    if (!controller || !controller->hasCanvas()) {
        completion(documentError("No CVC on new document"), nullptr);
        return;
    }
    controller->makeCanvasSnapshot(std::move(completion));
}

}  // namespace pivora
