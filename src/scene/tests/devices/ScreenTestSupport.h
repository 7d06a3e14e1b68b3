// Fixtures for the primary-screen tests: a GUI application for fonts and the main queue, a hub with
// its own undo manager, a recording stand-in for the services around the screen, a built-in device
// attached to a document, and small pictures and movies made on the spot.
#pragma once

#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace pivora::screentest {

inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pivora_scene_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Runs what the main queue holds (and what those closures queue in turn).
inline void drainMainQueue() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class Hub : public PivoraStateDelegate {
public:
    Hub() {
        undo->setGroupsByEvent(true);  // as in the application: one automatic group per event
        center->addObserver("", [this](const Notification& n) { posted.push_back(n.name); });
    }
    std::shared_ptr<NotificationCenter> stateNotificationCenter() override { return center; }
    std::shared_ptr<UndoManager> stateUndoManager() override { return undo; }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& p : posted) n += p == name;
        return n;
    }
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::vector<std::string> posted;
};

// Records the calls the screen code makes to the services around it, in order.
class RecordingServices : public DeviceScreenServices {
public:
    bool hasBrowserPresentation(const Device&) const override { return browser; }
    void updateDesktopScreen(Device&) override { calls.push_back("updateDesktopScreen"); }
    void setupScreenScroll(Device&, int64_t generation, bool deferFollowUp, Size) override {
        calls.push_back("setupScreenScroll " + std::to_string(generation) + (deferFollowUp ? " deferred" : ""));
    }
    void stopScreencast(Device&) override { calls.push_back("stopScreencast"); }
    std::optional<Uuid> activeScreenContentUnitID(const Device&) const override { return activeUnit; }
    void requestCanvasRedraw(Device&) override { calls.push_back("requestCanvasRedraw"); }
    std::optional<std::string> locateMissingFile(const std::string& path) override {
        calls.push_back("locateMissingFile " + path);
        return located;
    }
    size_t count(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

    bool browser = false;
    std::optional<Uuid> activeUnit;
    std::optional<std::string> located;
    std::vector<std::string> calls;
};

// A built-in device attached under a transform node, shown in a document with a hub.
struct ScreenFixture {
    BuiltInDeviceScene generated;
    std::shared_ptr<Node> transform = Node::make("transform");
    std::shared_ptr<Node> deviceNode;
    std::shared_ptr<Device> device = Device::make();
    std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    std::shared_ptr<PivoraState> state = PivoraState::make();
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();

    explicit ScreenFixture(const std::string& name = "phone", bool withState = true)
        : generated(generateBuiltInDeviceScene(name)) {
        ensureApplication();
        deviceNode = generated.scene->rootNode()->childNodes().front();
        generated.scene->rootNode()->addChildNode(transform);
        transform->addChildNode(deviceNode);
        device->publishedMetadata = generated.metadata;
        device->screenServices = services;
        if (withState) {
            state->setDelegate(hub);
            state->setShownDevices({device});
        }
        device->attach(deviceNode, deviceModelForNode(deviceNode), withState ? state : nullptr);
        drainMainQueue();
        hub->posted.clear();
        services->calls.clear();
    }
    std::shared_ptr<Material> screen() const { return device->screenMaterial(); }
    std::shared_ptr<const ImageData> diffuseImage() const {
        const auto contents = screen()->diffuse()->contents();
        if (auto image = std::get_if<std::shared_ptr<const ImageData>>(&contents)) return *image;
        return nullptr;
    }
    // Changes the device's document state in place.
    template <class F>
    void editDeviceState(F&& edit) {
        DeviceState s = state->currentDeviceState(device->id());
        edit(s);
        state->storeDeviceState(s);
    }
};

inline ImageRef makeImage(int width, int height, QRgb colour = 0xff3366cc) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return makeImageRef(image);
}

inline DeviceScreenContentType imageContents(const ImageRef& image, bool generateColors = false) {
    return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(image, std::nullopt, generateColors));
}

}  // namespace pivora::screentest
