// Shared pieces of the placement tests: a document hub with its own undo manager and centre, a
// phone from the built-in catalogue placed under a transform node of a scene and shown in a
// document, and a main queue that tests can run for a while.
#pragma once

#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pivora::test {

// The main queue and timers need an application object; one is made on first use. It is a GUI
// application because other tests of this binary paint, and the first one made is the only one.
inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "pivora_scene_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Runs the main queue for `seconds` (at least one pass).
inline void runMainQueue(double seconds = 0) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < seconds * 1000);
}

class PlacementHub : public PivoraStateDelegate {
public:
    PlacementHub() {
        undo->setGroupsByEvent(false);
        center->addObserver("", [this](const Notification& n) { posted.push_back(n.name); });
    }
    std::shared_ptr<NotificationCenter> stateNotificationCenter() override { return center; }
    std::shared_ptr<UndoManager> stateUndoManager() override { return undo; }
    size_t count(const std::string& name) const { return size_t(std::count(posted.begin(), posted.end(), name)); }

    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::vector<std::string> posted;
};

// A built-in device under its own transform node below the scene's root, attached to a document.
struct PlacedDevice {
    BuiltInDeviceScene generated;
    std::shared_ptr<Node> transform;
    std::shared_ptr<Node> deviceNode;
    std::shared_ptr<Device> device = Device::make();

    PlacedDevice(const std::string& name, const std::shared_ptr<PivoraState>& state,
                 const std::shared_ptr<Node>& sceneRoot = nullptr)
        : generated(generateBuiltInDeviceScene(name)), transform(Node::make("transform")) {
        deviceNode = generated.scene->rootNode()->childNodes().front();
        (sceneRoot ? sceneRoot : generated.scene->rootNode())->addChildNode(transform);
        transform->addChildNode(deviceNode);
        device->publishedMetadata = generated.metadata;
        device->attach(deviceNode, deviceModelForNode(deviceNode), state);
    }
};

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        hub = std::make_shared<PlacementHub>();
        state = PivoraState::make();
        state->setDelegate(hub);
    }
    void show(const std::vector<std::shared_ptr<Device>>& devices) {
        std::vector<std::shared_ptr<StateDevice>> list(devices.begin(), devices.end());
        state->setShownDevices(list);
    }
    // One edit as its own undo step.
    template <class F>
    void step(F&& edit) {
        hub->undo->beginUndoGrouping();
        edit();
        hub->undo->endUndoGrouping();
    }

    std::shared_ptr<PlacementHub> hub = std::make_shared<PlacementHub>();
    std::shared_ptr<PivoraState> state;
};

}  // namespace pivora::test

#include "platform/foundation/Log.h"

namespace pivora::test {

// Collects the console lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        ConsoleLogger::setMinimumLevel(LogLevel::debug);
        previous_ = ConsoleLogger::setSink([this](const LogRecord& record) { lines.push_back(record.message); });
    }
    ~LogCapture() {
        ConsoleLogger::setSink(previous_);
        ConsoleLogger::setMinimumLevel(LogLevel::info);
    }
    bool contains(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
    }
    std::vector<std::string> lines;

private:
    ConsoleLogger::Sink previous_;
};

}  // namespace pivora::test
