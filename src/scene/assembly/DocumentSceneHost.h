// The smallest host of an assembled document scene: a master scene whose root holds the "Device
// Scene" node, tied to one document state. It plays the canvas's part for the scene assembler
// (progress stored into the state on the main queue, "canvas.changedScene" when set-up finishes,
// undo registration resumed) for windowless documents, offscreen renders and benchmarks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/assembly/SceneAssembler.h"

namespace pivora {

class SceneLabelCanvas;

class DocumentSceneHost final : public SceneAssemblerDelegate, public std::enable_shared_from_this<DocumentSceneHost> {
public:
    // With no master scene given, the host makes its own holding only "Device Scene"; given one (the
    // canvas's), it assembles into that scene.
    static std::shared_ptr<DocumentSceneHost> make(const std::shared_ptr<PivoraState>& state,
                                                   std::shared_ptr<Scene> masterScene = nullptr);
    explicit DocumentSceneHost(const std::shared_ptr<PivoraState>& state, std::shared_ptr<Scene> masterScene = nullptr);

    const std::shared_ptr<Scene>& masterScene() const { return m_masterScene; }
    // The labels of the shown devices; attached after every assembly.
    const std::shared_ptr<SceneLabelCanvas>& labels() const { return m_labels; }
    // Runs a new assembler over the state's device scene (throws what the assembler throws).
    void assemble(bool isAddingToScene = false);
    // Adds the devices of a catalogue scene document to the assembled document: reads the scene
    // document (downloading it when needed) unless it is given, gives its devices new identities,
    // appends them and assembles with the adding flag on. Throws MultiSceneError ("Couldn't download
    // or get the scene", "Missing device scene or master scene"), ModelLoadingError, the download's
    // error or prepare's error.
    void downloadAndLoadDeviceScene(const std::string& name, std::shared_ptr<PivoraState> cloudState = nullptr,
                                    const std::function<void()>& prepare = nullptr);
    // The first device whose node is the given node or one of its ancestors.
    static std::shared_ptr<Device> deviceForNode(const std::shared_ptr<Node>& node,
                                                 const std::vector<std::shared_ptr<Device>>& devices);

    void sceneAssemblyProgressChanged(const SceneAssemblyProgress& progress) override;
    void sceneSetupDidFinish() override;
    void setUndoRegistrationEnabled(bool enabled) override;
    std::shared_ptr<PivoraState> pivoraState() const override { return m_state.lock(); }
    std::shared_ptr<Scene> currentScene() const override { return m_masterScene; }
    std::shared_ptr<Node> deviceSceneNode() const override;
    std::vector<std::shared_ptr<Node>> lidHingeNodes() const override;
    std::shared_ptr<DeviceDelegate> deviceDelegate() const override { return nullptr; }

private:
    std::weak_ptr<PivoraState> m_state;
    std::shared_ptr<Scene> m_masterScene;
    std::shared_ptr<SceneLabelCanvas> m_labels;
};

}  // namespace pivora
