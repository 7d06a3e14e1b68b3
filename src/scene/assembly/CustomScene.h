// A scene the user brought (a model or scene file opened from the start window), carried inside the
// document so that the model travels with it. Besides the loaded scene it holds the scene's
// metadata, the scene-wide "Labels" node of older documents and a snapshot of what the canvas shows,
// captured on the main thread when the document is encoded and turned back into a scene on demand
// (`makeSceneCopy`), under the snapshot's own lock so the save thread and the main thread never see
// a half-built scene.
//
// Held by the document state (`PivoraState.customScene`); archived as "Pivora.CustomScene" with the
// keys "metadata.custom", "scene.custom" and "scene.custom.labelNode".
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scene/assembly/CustomSceneAccess.h"
#include "state/services/StateServices.h"

namespace pivora {

class DeviceSceneMetadata;
class Node;
class Scene;
class SceneAssemblerDelegate;

class CustomScene final : public StateCustomScene, public CustomSceneDocumentAccess {
public:
    // The largest model file a user may bring in.
    static constexpr std::uintmax_t maximumFileSize = 512ull * 1024 * 1024;

    CustomScene();
    // Reads a model or scene file (glTF/GLB, or through the model importer OBJ, FBX, DAE, STL, PLY,
    // 3DS). Throws pivora::Error with one sentence for a missing, foreign, damaged or too large file,
    // or one that refers to files outside its folder.
    static std::shared_ptr<CustomScene> fromFile(const std::string& path,
                                                 const std::optional<std::string>& appVersion = std::nullopt);
    // A custom scene around a scene already in memory (the built-in catalogue's models).
    static std::shared_ptr<CustomScene> withScene(std::shared_ptr<Scene> scene, std::shared_ptr<DeviceSceneMetadata> metadata);

    std::shared_ptr<Scene> storedScene;
    std::shared_ptr<Node> labelNodeValue;
    std::shared_ptr<DeviceSceneMetadata> metadata;
    bool needsCanvasSnapshot = true;

    // The canvas whose shown scene is captured before encoding (set by the scene assembler).
    void setCanvas(std::weak_ptr<SceneAssemblerDelegate> canvas) { m_canvas = std::move(canvas); }

    // ---- StateCustomScene ---------------------------------------------------------------------
    void setNeedsCanvasSnapshot(bool needs) override { needsCanvasSnapshot = needs; }
    void setSharedDelegate(std::weak_ptr<PivoraStateDelegate> delegate) override;
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // ---- CustomSceneDocumentAccess ------------------------------------------------------------
    std::optional<std::string> metadataName() const override;
    std::shared_ptr<Node> labelNode() const override { return labelNodeValue; }
    void setLabelNode(std::shared_ptr<Node> node) override { labelNodeValue = std::move(node); }
    std::shared_ptr<Scene> sceneForLabels() override { return currentScene(); }

    // Captures the canvas's "Device Scene" subtree when a capture is due and possible.
    void prepareArchiveSnapshot();
    bool hasArchiveSnapshot() const { return m_snapshot != nullptr; }
    void clearArchiveSnapshot() { m_snapshot.reset(); }
    // The scene rebuilt from the snapshot (the same scene on later calls); throws pivora::Error when
    // there is no snapshot or it cannot be rebuilt (nothing is cached then, so a later call retries).
    std::shared_ptr<Scene> makeSceneCopy();
    // The snapshot's copy when there is one and it can be made, else the stored scene.
    std::shared_ptr<Scene> currentScene();
    // Replaces the stored scene (scene loading): drops the snapshot and asks for a new capture.
    void replaceStoredScene(std::shared_ptr<Scene> scene);

private:
    struct SceneSnapshot {
        std::optional<std::vector<uint8_t>> values;  // the captured subtree's archive
        std::set<std::string> runtimeAnimationKeys;
        std::mutex encodingLock;
        std::shared_ptr<Scene> resolvedScene;
    };
    std::shared_ptr<SceneSnapshot> m_snapshot;
    std::weak_ptr<PivoraStateDelegate> m_shared;
    std::weak_ptr<SceneAssemblerDelegate> m_canvas;
};

// Registers "Pivora.CustomScene" with the archive class registry (idempotent).
void registerCustomSceneArchiveClass();

}  // namespace pivora
