// What the document services reach in areas that live above the document: the device-scene
// catalogue and its downloader, the application delegate's opening routes, the editor commands, the
// assistant, the process-wide export usage registry, the sidebar's stored panels. Each area installs
// its hooks once at start-up (tests install their own). Where a hook is empty the service answers as
// it would with nothing there: an empty catalogue, no application delegate, no assistant.
//
// Also the hub of the front document, which application-level actions use to reach a document.
// Main thread only.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pivora {

class Document;
class DocumentAssistant;
class DocumentAssistantHistory;
class ExportUsage;
class PivoraState;
class Shared;
struct TemplateAnalyticsContext;

// One scene of the built-in device catalogue as the document services see it.
struct CatalogueSceneEntry {
    std::string name;         // the catalogue (file) name
    std::string displayName;  // what users see; show-and-render requests name scenes by it
    std::string category;     // "iphone", "ipad", …
    std::optional<std::string> id;
    bool isProjectDocument = true;
};

struct DocumentServiceHooks {
    // The catalogue in its own order, loaded when needed; empty without a catalogue.
    std::function<std::vector<CatalogueSceneEntry>()> catalogueScenes;
    // Downloads a catalogue scene (not forced) and completes on the main queue with nullptr or the
    // download's error. progress receives values from 0 to 1.
    std::function<void(const std::string& name, std::function<void(double)> progress,
                       std::function<void(std::exception_ptr)> completion)>
        downloadScene;
    // The folder downloaded scenes are kept in.
    std::function<std::string()> scenesFolderURL;
    // The document state of a downloaded scene file; nullptr when it cannot be read.
    std::function<std::shared_ptr<PivoraState>(const std::string& file)> loadCloudSceneState;

    // The application delegate's routes; empty while the application delegate is not ours.
    // Opens a file as the start of a new document, with its analytics context and the event sent when
    // the opened scene is ready; the file is not added to the template library.
    std::function<void(const std::string& file, const TemplateAnalyticsContext& context, const std::string& event)>
        openTemplateFile;
    // Opens a window on a state (no template) and answers its document.
    std::function<std::shared_ptr<Document>(const std::shared_ptr<PivoraState>& state)> openDocumentWithState;

    // The editor commands' device and screen operations.
    std::function<void(Document& document, const std::string& operation, const nlohmann::json& arguments,
                       std::function<void(std::exception_ptr, const nlohmann::json&)> completion)>
        runDeviceOperation;

    // The assistant area: the agent connection file (its folder holds "Conversations"), the assistant
    // of a document and its history.
    std::function<std::string()> agentConnectionSettingsURL;
    std::function<std::shared_ptr<DocumentAssistant>(Document& document, const std::string& conversationsFolder)>
        makeAssistant;
    std::function<std::shared_ptr<DocumentAssistantHistory>(const std::weak_ptr<Document>& document)>
        makeAssistantHistory;

    // The process-wide export usage registry.
    std::function<void(const std::shared_ptr<ExportUsage>& usage, const std::optional<std::string>& from,
                       const std::string& to)>
        bindExportUsageToProjectURL;
    std::function<void(const std::shared_ptr<ExportUsage>& usage, const std::string& url)> unregisterExportUsage;
    // The usage registered for url, registering own when the url has none.
    std::function<std::shared_ptr<ExportUsage>(const std::string& url, const std::shared_ptr<ExportUsage>& own)>
        registeredExportUsage;

    static DocumentServiceHooks& shared();
};

// The analytics context of a document made from a catalogue scene.
TemplateAnalyticsContext templateAnalyticsContextForDeviceScene(const CatalogueSceneEntry& scene);

// The hub of the front document; none when there is no document or the front one is still opening.
std::shared_ptr<Shared> frontDocumentShared();

}  // namespace pivora
