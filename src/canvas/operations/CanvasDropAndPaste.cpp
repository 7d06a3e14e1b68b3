#include "canvas/operations/CanvasDropAndPaste.h"

#include "scene/devices/ScreenMediaFiles.h"
#include "canvas/operations/ScreenMediaApplication.h"
#include "model/materials/MaterialContents.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QFileInfo>
#include <QImage>
#include <QUrl>

namespace pivora {

namespace {

bool containsShadow(const std::string& name) {
    return QString::fromStdString(name).toLower().contains("shadow");
}

std::string fileNameOf(const std::string& path) {
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    return name.isEmpty() ? path : name.toStdString();
}

void refuseFolder(const std::string& path) {
    if (QFileInfo(QString::fromStdString(path)).isDir())
        throw Error("\"" + fileNameOf(path) + "\" is a folder. Drop or paste a movie, a GIF or a picture file.");
}

void setBackgroundImage(PivoraState& state, const ImageRef& image) {
    // Two steps, as the background editor makes them: the new picture, then the switch to it.
    MaterialContents withImage = state.values().sceneBackgroundContents;
    withImage.imageSettings.setImage(image);
    state.setSceneBackgroundContents(withImage);
    MaterialContents switched = state.values().sceneBackgroundContents;
    switched.contentType = MaterialContents::ContentType::image;
    state.setSceneBackgroundContents(switched);
}

// The device a paste goes to: the selected one, else the first shown device that is not a prop.
std::shared_ptr<StateDevice> pasteTarget(const PivoraState& state) {
    if (const auto& selected = state.values().selectedDevice) return selected;
    for (const auto& device : state.values().shownDevices)
        if (!isProp(*device)) return device;
    return nullptr;
}

// The device's selected additional screen, when the selection names one of its screens.
std::optional<std::string> validSelectedScreenID(const StateDevice& device) {
    const auto* sceneDevice = dynamic_cast<const Device*>(&device);
    return sceneDevice ? sceneDevice->validSelectedScreenID() : std::nullopt;
}

bool applyPastedContent(PivoraState& state, const DeviceScreenContentType& content) {
    const auto device = pasteTarget(state);
    if (!device || isProp(*device)) return false;
    return applyScreenContent(state, *device, validSelectedScreenID(*device), content, "pasteboard");
}

std::optional<std::string> localFilePath(const std::string& urlText) {
    const QUrl url(QString::fromStdString(urlText));
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
    if (!urlText.empty() && urlText.front() == '/') return urlText;
    return std::nullopt;
}

bool isWebAddress(const std::string& text) {
    const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

}  // namespace

std::optional<HitTestResult> deviceHitAtDropPoint(const std::shared_ptr<Node>& sceneRoot, const Node& pointOfView,
                                                  const Viewport& viewport, const Point& point) {
    if (!sceneRoot) return std::nullopt;
    auto deviceScene = sceneRoot->name() == "Device Scene" ? sceneRoot : sceneRoot->childNode("Device Scene", true);
    if (!deviceScene) return std::nullopt;
    auto hits = hitTest(deviceScene, point, pointOfView, viewport, {});
    if (hits.empty()) return std::nullopt;
    const auto& first = hits.front();
    if (containsShadow(first.node->name())) return std::nullopt;
    if (auto parent = first.node->parent(); parent && containsShadow(parent->name())) return std::nullopt;
    return first;
}

std::optional<DropTarget> dropTargetForHit(const HitTestResult& hit, const std::vector<std::shared_ptr<Device>>& devices) {
    auto device = DocumentSceneHost::deviceForNode(hit.node, devices);
    if (!device) return std::nullopt;
    DropTarget target{device, std::nullopt};
    for (const auto& screen : device->additionalScreens()) {
        const auto deviceScreen = std::dynamic_pointer_cast<DeviceScreen>(screen);
        if (!deviceScreen || !deviceScreen->node()) continue;
        if (hit.node == deviceScreen->node() || hit.node->isDescendant(*deviceScreen->node())) {
            target.screenID = deviceScreen->screenID();
            break;
        }
    }
    return target;
}

FileDropOutcome performFileDrop(PivoraState& state, const std::string& path, const std::optional<DropTarget>& target) {
    logDebug("dnd: cvc: dragperformed");
    refuseFolder(path);
    if (!target) {
        setSceneBackgroundFromFile(state, path);
        return FileDropOutcome::sceneBackground;
    }
    if (!target->device) return FileDropOutcome::ignored;
    if (!isScreenMediaFile(path)) {
        if (QFileInfo(QString::fromStdString(path)).suffix().toLower() == "sketch") return FileDropOutcome::sketchHint;
        throw Error("\"" + fileNameOf(path) + "\" cannot be shown on a screen. Drop a PNG, JPEG, GIF, MP4 or MOV file.");
    }
    if (target->screenID)
        applyMediaFilesToDeviceScreen(state, {path}, "drag and drop", *target->device, *target->screenID);
    else
        applyMediaFilesToDevice(state, {path}, "drag and drop", *target->device);
    return FileDropOutcome::screenMedia;
}

void setSceneBackgroundFromFile(PivoraState& state, const std::string& path) {
    refuseFolder(path);
    if (isMovieFile(path)) {
        checkMovieFile(path);
        MaterialContents withVideo = state.values().sceneBackgroundContents;
        withVideo.videoSettings.url = fileURLForPath(path);
        state.setSceneBackgroundContents(withVideo);
        MaterialContents switched = state.values().sceneBackgroundContents;
        switched.contentType = MaterialContents::ContentType::video;
        state.setSceneBackgroundContents(switched);
        return;
    }
    if (isImageFile(path)) {
        const auto content = screenContentForFile(path, false);
        setBackgroundImage(state, content.asImage()->image);
        return;
    }
    throw Error("\"" + fileNameOf(path) + "\" cannot be a background. Drop a picture or a movie file.");
}

PasteOutcome pasteOntoCanvas(PivoraState& state, const PasteboardContents& contents) {
    if (const auto& selected = state.values().selectedDevice; selected && isProp(*selected)) return PasteOutcome::nothing;
    // A copied file that cannot be used does not end the paste when a picture comes with it.
    std::optional<Error> fileProblem;
    if (contents.fileURL) {
        if (const auto path = localFilePath(*contents.fileURL)) {
            try {
                refuseFolder(*path);
                if (isScreenMediaFile(*path)) {
                    logDebug("got image", *contents.fileURL);
                    const auto content = screenContentForFile(*path, true);
                    return applyPastedContent(state, content) ? PasteOutcome::screenContent : PasteOutcome::nothing;
                }
            } catch (const Error& error) {
                fileProblem = error;
            }
        }
    }
    if (contents.image) {
        QImage image;
        try {
            image = decodeImage(*contents.image);
        } catch (const Error&) {
            throw Error("The picture on the clipboard could not be read. Copy it again from the app it came from.");
        }
        const Size size{static_cast<double>(image.width()), static_cast<double>(image.height())};
        const auto content = DeviceScreenContentType::image(
            DeviceScreenContentType::ImageContent::make(makeImageRef(image), std::nullopt, true, false, size));
        return applyPastedContent(state, content) ? PasteOutcome::screenContent : PasteOutcome::nothing;
    }
    if (fileProblem) throw *fileProblem;
    const auto& address = contents.url ? contents.url : contents.text;
    if (address && isWebAddress(*address)) {
        logDebug("rwod: start");
        return PasteOutcome::webAddress;
    }
    logDebug("cvc: nothing to paste");
    return PasteOutcome::nothing;
}

bool pasteSceneBackground(PivoraState& state, const PasteboardContents& contents) {
    if (!contents.image) {
        logDebug("Nothing to paste");
        return false;
    }
    QImage image;
    try {
        image = decodeImage(*contents.image);
    } catch (const Error&) {
        throw Error("The picture on the clipboard could not be read. Copy it again from the app it came from.");
    }
    setBackgroundImage(state, makeImageRef(image));
    return true;
}

const std::string& webAddressPasteUnavailableSentence() {
    static const std::string sentence =
        "Showing a web page on a device screen is not available in this version of Pivora. Paste a picture or a "
        "movie file instead.";
    return sentence;
}

}  // namespace pivora
