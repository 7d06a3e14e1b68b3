// A document with devices from the built-in catalogue, its hub and undo manager, and a small canvas
// that adds and removes devices through the scene operations, for the format sidebar tests.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document/Shared.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/assembly/SceneDownloader.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceReplacement.h"
#include "scene/devices/DeviceSpanSceneAccess.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/tests/TestApplication.h"

namespace pivora::test {

inline void runMainQueue(int milliseconds = 30) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < milliseconds);
}

// Runs the event loop until the condition holds (true) or the time is up (false).
template <class Condition>
bool runMainQueueUntil(Condition condition, int milliseconds = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct UndoOwner : SharedDelegate {
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::shared_ptr<UndoManager> undoManager() override { return undo; }
};

// What the canvas does for the sidebar, over the scene assembly of a windowless document.
class SceneCanvas : public DeviceDelegate, public std::enable_shared_from_this<SceneCanvas> {
public:
    SceneCanvas(std::shared_ptr<PivoraState> state, std::shared_ptr<DocumentSceneHost> host)
        : m_state(state), m_host(std::move(host)) {}
    std::shared_ptr<PivoraState> documentState() const override { return m_state.lock(); }
    std::shared_ptr<MultiSceneRemovedDevice> multiSceneDeleteDevice(const std::shared_ptr<Device>& device) override {
        auto state = m_state.lock();
        auto removed = removeDeviceFromMultiScene(device, *state);
        std::weak_ptr<SceneCanvas> self = shared_from_this();
        state->registerUndo("Delete Device", [self, removed](PivoraState&) {
            if (auto canvas = self.lock()) canvas->restoreRemovedDevice(removed);
        });
        return removed;
    }
    void restoreRemovedDevice(const std::shared_ptr<MultiSceneRemovedDevice>& removed) override {
        pivora::restoreRemovedDevice(*removed, *m_state.lock());
    }
    void loadDeviceScene(const std::string& sceneName) override {
        m_host->downloadAndLoadDeviceScene(sceneName);
        adoptDevices();
    }
    void selectDevice(const std::shared_ptr<Device>& device) override { m_state.lock()->setSelectedDevice(device); }
    void registerReplaceDeviceUndo(const std::shared_ptr<Device>&, const std::shared_ptr<MultiSceneRemovedDevice>&) override {}
    void adoptDevices() {
        for (const auto& shown : m_state.lock()->values().shownDevices)
            if (auto device = std::dynamic_pointer_cast<Device>(shown)) device->delegate = weak_from_this();
    }

private:
    std::weak_ptr<PivoraState> m_state;
    std::shared_ptr<DocumentSceneHost> m_host;
};

class FormatSidebarTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureTestApplication();
        installSceneAssemblyHooks();
        installDeviceStateHooks();
        installDeviceSpanSceneAccess();
        PivoraState::registerArchiveClassNames();
        qputenv("XDG_DATA_HOME", QByteArray(home.path().toUtf8()));
        UserDefaults::standard().removeObject(SidebarPanel::defaultsKey);
        UserDefaults::standard().removeObject("deviceSidebarExpandedSections");
        UserDefaults::standard().removeObject("keyframeWritingMode");
        state = PivoraState::make();
        shared = Shared::makeWithState(state);
        shared->setDelegate(owner);
    }
    void TearDown() override { FormatSidebarView::canvasDelegate() = nullptr; }

    // Builds the document on a catalogue scene as a new document starts from one (the scene
    // document's devices with their metadata, and its stage), with the canvas stand-in registered
    // for the hub.
    void assemble(const std::string& scene = "phone") {
        auto cloud = loadCloudSceneState(scene);
        ASSERT_TRUE(cloud) << scene;
        state->setCustomScene(cloud->values().customScene);
        state->setShownDevices(cloud->values().shownDevices);
        state->setDeviceScene(makeDeviceScene(scene));
        host = DocumentSceneHost::make(state);
        host->assemble();
        runMainQueue();
        canvas = std::make_shared<SceneCanvas>(state, host);
        canvas->adoptDevices();
        std::weak_ptr<SceneCanvas> weak = canvas;
        FormatSidebarView::canvasDelegate() = [weak](const Shared&) { return std::shared_ptr<DeviceDelegate>(weak.lock()); };
        state->undoManager()->removeAllActions();
    }
    std::vector<std::shared_ptr<Device>> devices() const {
        std::vector<std::shared_ptr<Device>> list;
        for (const auto& shown : state->values().shownDevices) list.push_back(std::dynamic_pointer_cast<Device>(shown));
        return list;
    }
    // Each user action is one turn of the event loop; its undo group closes with the turn.
    size_t undoCount() const {
        runMainQueue(1);
        return state->undoManager()->undoCount();
    }
    std::string undoName() const {
        runMainQueue(1);
        return state->undoManager()->undoActionName();
    }
    void undo() {
        runMainQueue(1);
        state->undoManager()->undo();
        runMainQueue(1);
    }

    QTemporaryDir home;
    std::shared_ptr<UndoOwner> owner = std::make_shared<UndoOwner>();
    std::shared_ptr<PivoraState> state;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<DocumentSceneHost> host;
    std::shared_ptr<SceneCanvas> canvas;
};

}  // namespace pivora::test
