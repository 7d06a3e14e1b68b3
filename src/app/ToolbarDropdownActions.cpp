#include "app/ToolbarDropdownActions.h"
#include "export/MediaFileTypes.h"

#include <filesystem>
#include <mutex>

#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app/WindowController.h"
#include "canvas/operations/CanvasDropAndPaste.h"
#include "platform/foundation/Error.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "export/RenderConfig.h"
#include "export/OutputRatioPresets.h"
#include "model/screens/DeviceScreenContentType.h"
#include "ui/export/ExportWindow.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace fs = std::filesystem;

namespace {

const char* kLocation = "toolbar_dropdown";

// Follows the capture notifications from the start of the process, so that a phone plugged in before
// the first window opened is known.
class CaptureDeviceTracker {
public:
    CaptureDeviceTracker() {
        auto center = NotificationCenter::defaultCenter();
        center->addObserver(NotificationName::captureDeviceConnected, [this](const Notification& note) {
            std::lock_guard guard(mutex_);
            if (const auto* name = note.objectAs<std::string>()) name_ = *name;
        });
        center->addObserver(NotificationName::captureDeviceDisconnected, [this](const Notification&) {
            std::lock_guard guard(mutex_);
            name_.reset();
        });
    }
    std::optional<std::string> name() const {
        std::lock_guard guard(mutex_);
        return name_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> name_;
};

CaptureDeviceTracker& captureDevices() {
    static CaptureDeviceTracker tracker;
    return tracker;
}
[[maybe_unused]] const bool trackingFromStart = (captureDevices(), true);

void track(const std::string& event, const nlohmann::json& properties) {
    if (const auto& hook = ToolbarDropdownServices::shared().track) {
        hook(event, properties);
        return;
    }
    logDebug("analytics: " + event, properties.dump());
}

void trackImport(const std::string& type, const std::optional<std::string>& file) {
    nlohmann::json properties = {{"location", kLocation}, {"type", type}};
    if (file) {
        std::string extension = fs::path(*file).extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        properties["format"] = extension;
    }
    track("Import", properties);
}

std::shared_ptr<PivoraState> stateOf(const ToolbarDropdownActionTarget& target) {
    auto hub = target.dropdownShared();
    return hub ? hub->pivoraState() : nullptr;
}

std::shared_ptr<StateDevice> firstShownDevice(const PivoraState& state) {
    const auto& devices = state.values().shownDevices;
    return devices.empty() ? nullptr : devices.front();
}

struct ExportRoute {
    ToolbarDropdownItemAction action;
    const char* preset;
    std::optional<std::string> presetProperty;
    const char* type;
};

const ExportRoute* exportRoute(ToolbarDropdownItemAction action) {
    using A = ToolbarDropdownItemAction;
    static const ExportRoute routes[] = {
        {A::exportVimeo, "Vimeo", "vimeo", "video"},
        {A::exportLinkedIn, "Facebook", "linkedin", "video"},
        {A::exportYoutube, "Youtube", "youtube", "video"},
        {A::exportTwitter, "Twitter", "twitter", "video"},
        {A::exportDribbble, "Dribble", "dribbble", "video"},
        {A::exportFacebook, "Facebook", "facebook", "video"},
        {A::exportProRes4444, "Apple ProRes 4444", "prores4444", "video"},
        {A::exportVideo, "Movie", std::nullopt, "video"},
        {A::exportPNGSequence, "PNG", std::nullopt, "png_sequence"},
        {A::exportLottie, "Web (Lottie JSON)", std::nullopt, "web_animation"},
    };
    for (const auto& route : routes) {
        if (route.action == action) return &route;
    }
    return nullptr;
}

constexpr const char* kNeedsDevice =
    "Add a device to the scene first: imported pictures and videos go on the screen of its first device.";

// Pictures and videos go on a device's screen: without one the user hears why before choosing a file.
bool hasShownDevice(const std::shared_ptr<ToolbarDropdownActionTarget>& target) {
    auto state = stateOf(*target);
    if (!state) return false;
    if (firstShownDevice(*state)) return true;
    target->showMessage(kNeedsDevice);
    return false;
}

void importScreenshot(const std::shared_ptr<ToolbarDropdownActionTarget>& target) {
    if (!hasShownDevice(target)) return;
    target->askForFile(readableImageTypes(), [target](const std::string& file) {
        QImage image;
        try {
            image = readImageFile(file);
        } catch (const std::exception& error) {
            logDebug("wc: import image, can't read", std::string(error.what()));
        }
        if (image.isNull()) return;
        auto state = stateOf(*target);
        auto device = state ? firstShownDevice(*state) : nullptr;
        if (!device) return;
        auto contents = DeviceScreenContentType::ImageContent::make(
            makeImageRef(image), fs::path(file).filename().string(), true, false,
            Size{double(image.width()), double(image.height())});
        device->setScreenContents(DeviceScreenContentType::image(std::move(contents)), 0, true, true);
        trackImport("image", file);
    });
}

void importVideo(const std::shared_ptr<ToolbarDropdownActionTarget>& target) {
    if (!hasShownDevice(target)) return;
    target->askForFile(audiovisualTypes(), [target](const std::string& file) {
        auto state = stateOf(*target);
        auto device = state ? firstShownDevice(*state) : nullptr;
        if (!device) return;
        const std::string url = QUrl::fromLocalFile(QString::fromStdString(file)).toString().toStdString();
        device->setScreenContents(DeviceScreenContentType::video(url), 0, true, true);
        trackImport("video", file);
    });
}

void importAudio(const std::shared_ptr<ToolbarDropdownActionTarget>& target) {
    if (!ToolbarDropdownServices::shared().addAudio) {
        target->showMessage("Audio clips cannot be added in this version of Pivora yet.");
        return;
    }
    target->askForFile(audiovisualTypes(), [target](const std::string& file) {
        auto state = stateOf(*target);
        const auto& addAudio = ToolbarDropdownServices::shared().addAudio;
        if (!state || !addAudio) return;
        addAudio(*state, file, state->sceneTime());
        trackImport("audio", file);
    });
}

void importBackground(const std::shared_ptr<ToolbarDropdownActionTarget>& target) {
    if (!target->canSetSceneBackground()) {
        target->showMessage("The scene background can only be set from the canvas, which this window does not have yet.");
        return;
    }
    auto types = audiovisualTypes();
    const auto images = readableImageTypes();
    types.insert(types.end(), images.begin(), images.end());
    target->askForFile(types, [target](const std::string& file) {
        if (!target->dropdownShared()) return;
        if (!target->setSceneBackground(file)) {
            target->showMessage("The scene background can only be set from the canvas, which this window does not have yet.");
        }
        trackImport("sceneBackground", std::nullopt);
    });
}

void mirror(const std::shared_ptr<ToolbarDropdownActionTarget>& target) {
    auto startMirroring = [target] {
        if (!target->switchOnDeviceMirrorButton()) return;
        logDebug("wc: mirror, sending to canvas");
        target->toggleDeviceMirror();
    };
    if (connectedCaptureDeviceName()) {
        startMirroring();
    } else {
        target->openDevicePluginPrompt([startMirroring](bool success) {
            if (success) startMirroring();
        });
    }
    trackImport("mirror", std::nullopt);
}

void openRenderDialog(const std::shared_ptr<ToolbarDropdownActionTarget>& target, const ExportRoute& route) {
    // A refused export changes nothing: the check comes before the preset's aspect ratio.
    if (!target->hasRenderDialog()) {
        target->showMessage("Exporting is not available in this version of Pivora yet.");
        return;
    }
    if (route.action == ToolbarDropdownItemAction::exportDribbble) {
        if (auto state = stateOf(*target)) {
            // A private store: its preset object is this document's own.
            AspectRatioStore store;
            const auto previous = state->values().aspectRatio;
            state->setAspectRatio(store.presetNamed("Dribbble"));
            state->aspectRatioDidChange(previous);
        }
    }
    if (!target->renderWithPreset(route.preset)) {
        target->showMessage("Exporting is not available in this version of Pivora yet.");
        return;
    }
    nlohmann::json properties = {{"location", kLocation}, {"type", route.type}};
    if (route.presetProperty) properties["preset"] = *route.presetProperty;
    track("render_dialog_show", properties);
}

}  // namespace

ToolbarDropdownServices& ToolbarDropdownServices::shared() {
    static ToolbarDropdownServices services;
    return services;
}

std::optional<std::string> connectedCaptureDeviceName() { return captureDevices().name(); }

std::vector<std::string> readableImageTypes() { return Util::imageTypes(); }

std::vector<std::string> audiovisualTypes() { return Util::audiovisualTypes(); }

void performToolbarDropdownAction(const std::shared_ptr<ToolbarDropdownActionTarget>& target,
                                  ToolbarDropdownItemAction action) {
    using A = ToolbarDropdownItemAction;
    switch (action) {
    case A::importScreenshot: importScreenshot(target); return;
    case A::importVideo: importVideo(target); return;
    case A::importAudio: importAudio(target); return;
    case A::importBackground: importBackground(target); return;
    case A::iosMirroring: mirror(target); return;
    case A::iosRecording:
        if (!target->hasRecordDeviceButton()) return;
        target->recordDeviceClicked();
        trackImport("in_app_recording", std::nullopt);
        return;
    case A::startPresentation:
        target->enterPresentation();
        track("Export", {{"location", kLocation}, {"type", "presentation_mode"}});
        return;
    case A::exportSnapshot: target->shutterPressed(); return;
    case A::exportVimeo:
    case A::exportLinkedIn:
    case A::exportYoutube:
    case A::exportTwitter:
    case A::exportDribbble:
    case A::exportFacebook:
    case A::exportProRes4444:
    case A::exportVideo:
    case A::exportPNGSequence:
    case A::exportLottie: openRenderDialog(target, *exportRoute(action)); return;
    }
}

// ---- the document window as a target --------------------------------------------------------------

namespace {

class WindowControllerTarget final : public ToolbarDropdownActionTarget {
public:
    explicit WindowControllerTarget(WindowController& controller) : controller_(&controller) {}

    std::shared_ptr<Shared> dropdownShared() const override { return controller_ ? controller_->shared() : nullptr; }

    bool askForFile(const std::vector<std::string>& allowedTypes,
                    std::function<void(const std::string&)> chosen) override {
        if (!controller_ || !controller_->window()) return false;
        auto* panel = new QFileDialog(controller_->window());
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setWindowModality(Qt::WindowModal);
        panel->setFileMode(QFileDialog::ExistingFile);
        if (!allowedTypes.empty()) {
            QStringList patterns;
            for (const auto& type : allowedTypes) patterns << "*." + QString::fromStdString(type);
            panel->setNameFilter("Files (" + patterns.join(' ') + ")");
        }
        QObject::connect(panel, &QFileDialog::fileSelected, panel, [chosen](const QString& file) {
            if (!file.isEmpty()) chosen(file.toStdString());
        });
        panel->open();
        return true;
    }
    bool hasRenderDialog() const override { return controller_ && controller_->window(); }
    bool renderWithPreset(const std::string& presetName) override {
        auto preset = ExportPresets::named(presetName);
        if (!controller_ || !controller_->window() || !preset) return false;
        ExportWindow::presentRenderSettings(controller_->shared(), controller_->window(), preset);
        return true;
    }
    void enterPresentation() override {
        if (controller_) controller_->enterPresentation();
    }
    void shutterPressed() override {
        if (controller_) controller_->shutterPressed();
    }
    bool hasRecordDeviceButton() const override { return controller_ && controller_->recordDeviceButton(); }
    void recordDeviceClicked() override {
        if (controller_) controller_->recordDeviceClicked();
    }
    bool switchOnDeviceMirrorButton() override {
        QToolButton* button = controller_ ? controller_->deviceMirrorButton() : nullptr;
        if (!button) return false;
        button->setEnabled(true);
        button->setCheckable(true);
        button->setChecked(true);
        button->setVisible(true);
        return true;
    }
    bool toggleDeviceMirror() override {
        if (controller_) controller_->deviceMirrorClicked();
        return false;
    }
    void openDevicePluginPrompt(std::function<void(bool)> completion) override {
        showMessage("Mirroring a connected iPhone or iPad is not available on this system.");
        completion(false);
    }
    bool canSetSceneBackground() const override { return controller_ && controller_->documentState(); }
    bool setSceneBackground(const std::string& file) override {
        auto state = controller_ ? controller_->documentState() : nullptr;
        if (!state) return false;
        try {
            setSceneBackgroundFromFile(*state, file);
        } catch (const Error& error) {
            showMessage(error.what());
        }
        return true;
    }
    void showMessage(const std::string& text) override {
        if (controller_) emit controller_->message(QString::fromStdString(text));
    }

private:
    QPointer<WindowController> controller_;
};

}  // namespace

void performToolbarDropdownAction(WindowController& controller, ToolbarDropdownItemAction action) {
    performToolbarDropdownAction(std::make_shared<WindowControllerTarget>(controller), action);
}

}  // namespace pivora
