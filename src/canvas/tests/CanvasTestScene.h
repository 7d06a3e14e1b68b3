// A small canvas for the animation controller's tests and benchmark: a scene root with "Camera"
// (carrying a camera) and "Rig", devices with a parent node, an optional hinge and joints, an
// artboard placeholder with layers and a screen material, and a document state.
#pragma once

#include "canvas/animation/AnimationControllerDelegate.h"
#include "canvas/animation/CanvasAnimationController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "state/services/StateServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pivora::testing {

class FakeDevice : public AnimatedDevice {
public:
    explicit FakeDevice(std::string id) : m_id(std::move(id)) {
        parent = Node::make("parent-" + m_id);
        node = Node::make(m_id);
        parent->addChildNode(node);
    }
    std::string id() const override { return m_id; }
    std::shared_ptr<Node> deviceNode() const override { return node; }
    std::shared_ptr<Node> hingeNode() const override { return hinge; }
    bool hasLidConfig() const override { return lidConfig; }
    std::optional<std::vector<LidJoint>> resolvedLidJoints() const override { return joints; }
    bool isConnected() const override { return true; }
    std::shared_ptr<MaterialProperty> screenDiffuse() const override { return diffuse; }
    std::shared_ptr<Node> artboardScreenPlaceholder() const override { return placeholder; }
    double artboardLayerDepth(size_t n, double level) const override { return double(n) * 0.2 + level * levitationScale; }
    bool supportsScreenScroll() const override { return scrolls; }
    bool showsVideo() const override { return video; }
    bool hasPrimaryDesktopScreenSettings() const override { return desktop; }
    glm::mat4 screenContentsTransform(double scroll) const override {
        glm::mat4 m(1.0f);
        m[3][1] = float(scroll);
        return m;
    }
    void rewindVideo() override { ++rewinds; }

    std::string m_id;
    std::shared_ptr<Node> parent, node, hinge, placeholder;
    bool lidConfig = true, scrolls = true, video = false, desktop = false;
    double levitationScale = 10;
    std::optional<std::vector<LidJoint>> joints = std::vector<LidJoint>{};
    std::shared_ptr<MaterialProperty> diffuse;
    int rewinds = 0;
};

// The document's hub as the state sees it: a notification centre and no undo manager.
class FakeHub : public PivoraStateDelegate {
public:
    std::shared_ptr<NotificationCenter> stateNotificationCenter() override { return center; }
    std::shared_ptr<UndoManager> stateUndoManager() override { return nullptr; }
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
};

class FakeCanvas : public AnimationControllerDelegate {
public:
    FakeCanvas() {
        root = Node::make("root");
        camera = Node::make("Camera");
        camera->setCamera(std::make_shared<Camera>());
        rig = Node::make("Rig");
        rig->addChildNode(camera);
        root->addChildNode(rig);
        state = PivoraState::make();
        state->setDelegate(hub);
    }
    std::shared_ptr<PivoraState> documentState() const override { return state; }
    bool hasView() const override { return true; }
    std::shared_ptr<Node> currentSceneRoot() const override { return root; }
    std::shared_ptr<Node> cameraNode() const override { return camera; }
    std::shared_ptr<Node> rigNode() const override { return rig; }
    std::shared_ptr<Node> currentPointOfView() const override { return camera; }
    std::shared_ptr<Node> labelsContainerNode() const override { return labels; }
    std::vector<std::shared_ptr<AnimatedDevice>> shownDevices() const override {
        return {devices.begin(), devices.end()};
    }
    bool isScenePaused() const override { return scenePaused; }
    void setScenePaused(bool p) override { scenePaused = p; }
    bool isViewPlaying() const override { return viewPlaying; }
    void setViewPlaying(bool p) override { viewPlaying = p; }
    void scheduleOnMainThread(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void showRenderError(const std::string& message) override { errors.push_back(message); }

    void runTasks() {
        auto pending = std::move(tasks);
        tasks.clear();
        for (auto& t : pending) t();
    }
    std::shared_ptr<FakeDevice> addDevice(const std::string& id) {
        auto d = std::make_shared<FakeDevice>(id);
        root->addChildNode(d->parent);
        devices.push_back(d);
        return d;
    }

    std::shared_ptr<Node> root, camera, rig, labels;
    std::shared_ptr<FakeHub> hub = std::make_shared<FakeHub>();
    std::shared_ptr<PivoraState> state;
    std::vector<std::shared_ptr<FakeDevice>> devices;
    std::vector<std::function<void()>> tasks;
    std::vector<std::string> errors;
    bool scenePaused = false, viewPlaying = false;
};

}  // namespace pivora::testing
