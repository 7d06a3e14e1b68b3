// Small stand-ins for the scene assembly's objects (label stores, custom scenes) and a window
// controller with a canvas, for the document tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "document/DocumentServices.h"
#include "document/DocumentWindowControllerBase.h"
#include "document/SceneLabelLoading.h"
#include "document/Shared.h"
#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/services/StateServices.h"

namespace pivora::testing {

struct FakeLabelStore final : StateLabelStore {
    std::vector<std::string> labels;
    void encodeWithCoder(KeyedArchiveEncoder&) override {}
    void initWithCoder(KeyedUnarchiver&) override {}
    std::shared_ptr<StateLabelStore> duplicate() const override {
        auto copy = std::make_shared<FakeLabelStore>();
        copy->labels = labels;
        return copy;
    }
    static std::shared_ptr<FakeLabelStore> with(std::vector<std::string> labels) {
        auto store = std::make_shared<FakeLabelStore>();
        store->labels = std::move(labels);
        return store;
    }
};

struct FakeCustomScene final : StateCustomScene, CustomSceneDocumentAccess {
    std::optional<std::string> name;
    std::shared_ptr<Node> labels;
    std::shared_ptr<Scene> scene = Scene::make();
    void encodeWithCoder(KeyedArchiveEncoder&) override {}
    void initWithCoder(KeyedUnarchiver&) override {}
    void setNeedsCanvasSnapshot(bool) override {}
    void setSharedDelegate(std::weak_ptr<PivoraStateDelegate>) override {}
    std::optional<std::string> metadataName() const override { return name; }
    std::shared_ptr<Node> labelNode() const override { return labels; }
    void setLabelNode(std::shared_ptr<Node> node) override { labels = std::move(node); }
    std::shared_ptr<Scene> sceneForLabels() override { return scene; }
};

// A built-in phone placed under "Device Scene" in a shown scene and attached to a state.
struct ShownPhone {
    BuiltInDeviceScene generated = generateBuiltInDeviceScene("phone");
    std::shared_ptr<Scene> shownScene = Scene::make();
    std::shared_ptr<Node> deviceScene = Node::make("Device Scene");
    std::shared_ptr<Node> transform = Node::make("transform");
    std::shared_ptr<Device> device = Device::make();

    explicit ShownPhone(const std::shared_ptr<PivoraState>& state, bool withDeviceSceneNode = true) {
        auto deviceNode = generated.scene->rootNode()->childNodes().front();
        (withDeviceSceneNode ? deviceScene : shownScene->rootNode())->addChildNode(transform);
        if (withDeviceSceneNode) shownScene->rootNode()->addChildNode(deviceScene);
        transform->addChildNode(deviceNode);
        device->publishedMetadata = generated.metadata;
        device->attach(deviceNode, deviceModelForNode(deviceNode), state);
    }
};

// A window controller whose canvas answers snapshots with a small picture, or fails.
struct FakeWindowController final : DocumentWindowControllerBase,
                                    std::enable_shared_from_this<FakeWindowController> {
    std::weak_ptr<Shared> hub;
    bool canvas = true;
    int fronted = 0;
    int snapshots = 0;
    std::exception_ptr snapshotFailure;

    std::shared_ptr<Shared> shared() const override { return hub.lock(); }
    void setShared(const std::shared_ptr<Shared>& shared) override {
        hub = shared;
        shared->setWindowController(std::static_pointer_cast<DocumentWindowControllerBase>(shared_from_this()));
    }
    void showWindow() override {}
    void closeWindow() override {}
    bool hasWindow() const override { return false; }
    void setExcludedFromWindowsMenu(bool) override {}
    void prepareForDocumentClose() override {}
    bool didPrepareForDocumentClose() const override { return false; }
    bool hasCanvas() const override { return canvas; }
    void makeCanvasSnapshot(std::function<void(std::exception_ptr, const ImageRef&)> completion) override {
        ++snapshots;
        if (snapshotFailure) return completion(snapshotFailure, nullptr);
        QImage picture(4, 3, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        completion(nullptr, makeImageRef(picture));
    }
    void bringWindowToFront() override { ++fronted; }
};

// A catalogue scene entry with the three fields the tests look at.
inline CatalogueSceneEntry catalogueEntry(std::string name, std::string displayName, std::string category) {
    CatalogueSceneEntry scene;
    scene.name = std::move(name);
    scene.displayName = std::move(displayName);
    scene.category = std::move(category);
    return scene;
}

}  // namespace pivora::testing
