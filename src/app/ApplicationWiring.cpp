#include "app/ApplicationWiring.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

#include "app/CanvasAudioPlayback.h"
#include "document/CatalogueSceneServices.h"
#include "document/DocumentCodingSupport.h"
#include "document/DocumentServices.h"
#include "document/Shared.h"
#include "model/camera/CameraConfig.h"
#include "model/catalogue/DeviceSceneStore.h"
#include "model/devices/DeviceModel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/ScreenVideoExportReader.h"
#include "platform/media/VideoFrameGenerator.h"
#include "scene/browser/BrowserDevicePresentation.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "scene/lighting/SceneEnvironment.h"
#include "state/neighbours/DocumentHelpers.h"
#include "state/services/StateHooks.h"
#include "timeline/DefaultKeyframes.h"
#include "timeline/Keyframe.h"
#include "timeline/evaluation/AnimationPresets.h"
#include "ui/timeline/StoredAnimationsView.h"
#include "canvas/layout/DeviceLayoutController.h"
#include "util/FileUtilities.h"

#ifndef PIVORA_VERSION
#error "PIVORA_VERSION must name the application's version"
#endif
#ifndef PIVORA_BUILD_RESOURCE_DIR
#error "PIVORA_BUILD_RESOURCE_DIR must name the build's resource folder"
#endif

namespace pivora {

namespace fs = std::filesystem;

std::string applicationVersionString() { return PIVORA_VERSION; }

std::string applicationResourceFolder() {
    if (const char* overridden = std::getenv("PIVORA_RESOURCE_DIR"); overridden && *overridden) return overridden;
    if (QCoreApplication::instance()) {
        const fs::path installed =
            fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "share" / "pivora";
        std::error_code error;
        if (fs::is_directory(installed, error)) return installed.string();
    }
    return PIVORA_BUILD_RESOURCE_DIR;
}

QFileDialog* makeWhereIsDialog(const std::string& fileName, QWidget* parent) {
    QStringList patterns;
    for (const auto& extension : audiovisualFileExtensions()) patterns << "*." + QString::fromStdString(extension);
    auto* dialog = new QFileDialog(parent, QString::fromStdString("Where is " + fileName + "?"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter("Movies and sounds (" + patterns.join(' ') + ")");
    return dialog;
}

std::optional<std::string> askWhereMissingFileIs(const std::string& fileName) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
    std::unique_ptr<QFileDialog> dialog(makeWhereIsDialog(fileName, QApplication::activeWindow()));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    return dialog->selectedFiles().front().toStdString();
}

namespace {

// The devices' screen services as the running application offers them: a moved screen video is
// looked for, and when it cannot be found the user is asked where it is.
class ApplicationScreenServices final : public DeviceScreenServices {
public:
    bool hasBrowserPresentation(const Device& device) const override { return browserPresentation(device) != nullptr; }
    void updateBrowserPresentation(Device& device) override {
        if (auto presentation = browserPresentation(device)) {
            const Size size = browserPageSize(device);
            presentation->update(device.browserSettings(), size.width, size.height);
        }
    }
    std::optional<std::string> locateMissingFile(const std::string& path) override {
        // Templates here keep their media beside the document, so there is no library folder to
        // follow a moved file into: the user is asked.
        const auto located = locateMovedFile(
            path, audiovisualFileExtensions(), [](const fs::path&) { return std::optional<fs::path>(); },
            [](const std::string& fileName, const std::optional<std::vector<std::string>>&) {
                auto chosen = askWhereMissingFileIs(fileName);
                return chosen ? std::optional<fs::path>(*chosen) : std::nullopt;
            });
        if (!located.path) return std::nullopt;
        return located.path->string();
    }
};

void installStateHooks() {
    auto& hooks = StateHooks::shared();
    hooks.applicationVersion = [] { return std::optional<std::string>(applicationVersionString()); };
    // The default keyframes are read once; every new document gets its own copies.
    hooks.defaultKeyframes = [] {
        static const auto shipped = loadDefaultCameraKeyframes(applicationResourceFolder());
        return duplicateKeyframes(shipped);
    };
    hooks.cameraConfigOfNewCamera = [] { return CameraConfig::defaultConfig(); };
    hooks.audioDurationOfFile = [](const std::string& fileURL) {
        const std::string path = fileURL.rfind("file://", 0) == 0 ? fileURL.substr(7) : fileURL;
        return mediaDurationSeconds(path);
    };
    hooks.screenVideoNaturalLength = [](const std::string& videoURL) -> std::optional<double> {
        auto& reader = ScreenVideoSourceMetadata::boundsReader();
        auto bounds = reader ? reader(videoURL) : std::nullopt;
        if (!bounds) return std::nullopt;
        return bounds->second;
    };
    hooks.screenVideoNaturalSize = [](const std::string& videoURL) -> std::optional<std::pair<double, double>> {
        const auto asset = MediaAsset::open(localPathFromURL(videoURL));
        if (!asset->hasVideo()) return std::nullopt;
        const Size size = asset->presentationSize();
        return std::pair(size.width, size.height);
    };
    installCanvasAudioPlayback();
}

void installHubFactories() {
    auto& factories = Shared::ControllerFactories::shared();
    factories.deviceModelStore = [] { return std::make_shared<DeviceModelStore>(); };
    factories.defaults = [] { return std::make_shared<DefaultsController>(UserDefaults::standard()); };
    factories.deviceLayoutController = [] { return std::make_shared<DeviceLayoutController>(); };
    Shared::movieDurationReader() = [](const std::string& movieFile) { return mediaDurationSeconds(movieFile); };
    Shared::posterFrameReader() = [](const std::string& movieFile, double atSeconds) -> std::optional<ImageRef> {
        VideoFrameGenerator generator(MediaAsset::open(movieFile));
        generator.setAppliesPreferredTrackTransform(true);
        return generator.imageAt(MediaTime::fromSeconds(atSeconds));
    };
    ScreenVideoSourceMetadata::boundsReader() =
        [](const std::string& url) -> std::optional<ScreenVideoSourceMetadata::Bounds> {
        const auto asset = MediaAsset::open(localPathFromURL(url), {.preferPreciseDurationAndTiming = true});
        const auto bounds = videoSourceBounds(*asset);
        if (!bounds) return std::nullopt;
        return ScreenVideoSourceMetadata::Bounds{bounds->start, bounds->end};
    };
}

void installDeviceServices() {
    if (!std::dynamic_pointer_cast<ApplicationScreenServices>(DeviceScreenServices::shared()))
        DeviceScreenServices::setShared(std::make_shared<ApplicationScreenServices>());
}

void installDocumentServices() {
    auto& hooks = DocumentServiceHooks::shared();
    hooks.bindExportUsageToProjectURL = [](const std::shared_ptr<ExportUsage>& usage,
                                           const std::optional<std::string>& from, const std::string& to) {
        ExportUsage::bindToProjectURL(usage, from, to);
    };
    hooks.unregisterExportUsage = [](const std::shared_ptr<ExportUsage>& usage, const std::string& url) {
        ExportUsage::unregister(usage, url);
    };
    hooks.registeredExportUsage = [](const std::string& url, const std::shared_ptr<ExportUsage>& own) {
        return ExportUsage::registered(own, url);
    };
}

}  // namespace

void installApplicationWiring() {
    registerDocumentCodingSupport();
    installStateHooks();
    installHubFactories();
    installDocumentServices();
    installCatalogueSceneServices(applicationVersionString());
    installDeviceServices();
    SceneEnvironment::setBeep([] { QApplication::beep(); });
    // The Animation sidebar lists the presets shipped in the resource folder.
    StoredAnimationsView::defaultResourceDirectoryProvider() = [] {
        return fs::path(applicationResourceFolder()) / kAnimationPresetsResourceFolder;
    };
    for (const auto& missing : missingApplicationHooks()) logDebug("wiring: no production hook for", missing);
}

std::vector<std::string> missingApplicationHooks() {
    const auto& state = StateHooks::shared();
    const auto& factories = Shared::ControllerFactories::shared();
    const auto& services = DocumentServiceHooks::shared();
    const std::pair<const char*, bool> hooks[] = {
        {"StateHooks.applicationVersion", bool(state.applicationVersion)},
        {"StateHooks.defaultKeyframes", bool(state.defaultKeyframes)},
        {"StateHooks.cameraConfigOfNewCamera", bool(state.cameraConfigOfNewCamera)},
        {"StateHooks.makeAudioPlayback", bool(state.makeAudioPlayback)},
        {"StateHooks.initialAspectRatio", bool(state.initialAspectRatio)},
        {"StateHooks.decodeDevice", bool(state.decodeDevice)},
        {"StateHooks.convertLegacyCameraKeyframes", bool(state.convertLegacyCameraKeyframes)},
        {"StateHooks.migratePropertyTimingsIfNeeded", bool(state.migratePropertyTimingsIfNeeded)},
        {"StateHooks.migrateKeyframeLevitationToUnits", bool(state.migrateKeyframeLevitationToUnits)},
        {"StateHooks.migrateKeyframeLidRotationToUnits", bool(state.migrateKeyframeLidRotationToUnits)},
        {"StateHooks.migrateLegacyScreenScroll", bool(state.migrateLegacyScreenScroll)},
        {"StateHooks.migrateLegacyCameraFocus", bool(state.migrateLegacyCameraFocus)},
        {"StateHooks.applyLevitation", bool(state.applyLevitation)},
        {"StateHooks.applyLidRotation", bool(state.applyLidRotation)},
        {"StateHooks.applyScreenScroll", bool(state.applyScreenScroll)},
        {"StateHooks.applyCameraFocusToSelectedFocusBlurEdges", bool(state.applyCameraFocusToSelectedFocusBlurEdges)},
        {"StateHooks.screenScroll", bool(state.screenScroll)},
        {"StateHooks.focusBlurPercentFromFStop", bool(state.focusBlurPercentFromFStop)},
        {"StateHooks.makeScreenColorSuggestions", bool(state.makeScreenColorSuggestions)},
        {"StateHooks.audioDurationOfFile", bool(state.audioDurationOfFile)},
        {"Shared.ControllerFactories.deviceModelStore", bool(factories.deviceModelStore)},
        {"Shared.ControllerFactories.defaults", bool(factories.defaults)},
        {"Shared.ControllerFactories.deviceLayoutController", bool(factories.deviceLayoutController)},
        {"Shared.posterFrameReader", bool(Shared::posterFrameReader())},
        {"Shared.movieDurationReader", bool(Shared::movieDurationReader())},
        {"ScreenVideoSourceMetadata.boundsReader", bool(ScreenVideoSourceMetadata::boundsReader())},
        {"DocumentServiceHooks.bindExportUsageToProjectURL", bool(services.bindExportUsageToProjectURL)},
        {"DocumentServiceHooks.unregisterExportUsage", bool(services.unregisterExportUsage)},
        {"DocumentServiceHooks.registeredExportUsage", bool(services.registeredExportUsage)},
        {"DocumentServiceHooks.catalogueScenes", bool(services.catalogueScenes)},
        {"DocumentServiceHooks.downloadScene", bool(services.downloadScene)},
        {"DocumentServiceHooks.scenesFolderURL", bool(services.scenesFolderURL)},
        {"DocumentServiceHooks.loadCloudSceneState", bool(services.loadCloudSceneState)},
        {"DeviceSceneStore.sceneRefresh", bool(DeviceSceneStore::sceneRefresh())},
        {"DeviceScreenServices.locateMissingFile",
         bool(std::dynamic_pointer_cast<ApplicationScreenServices>(DeviceScreenServices::shared()))},
    };
    std::vector<std::string> missing;
    for (const auto& [name, installed] : hooks)
        if (!installed) missing.emplace_back(name);
    return missing;
}

}  // namespace pivora
