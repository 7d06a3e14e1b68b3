#include "scene/assembly/CustomScene.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "model/devices/DeviceSceneMetadata.h"
#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneArchive.h"
#include "platform/scenegraph/SceneFile.h"
#include "scene/assembly/ModelImporter.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

namespace fs = std::filesystem;
namespace N = SceneNodeNames;

namespace {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// glTF files may name further files (buffers, images); every one must lie inside the file's folder.
void checkGltfReferences(const fs::path& path, bool binary) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (binary) {
        char header[20];
        if (!in.read(header, 20)) return;  // the loader reports the damage
        uint32_t jsonLength = 0;
        std::memcpy(&jsonLength, header + 12, 4);
        if (jsonLength > fs::file_size(path)) return;
        text.resize(jsonLength);
        if (!in.read(text.data(), jsonLength)) return;
    } else {
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return;
    const auto folder = fs::weakly_canonical(path.parent_path());
    for (const char* list : {"buffers", "images"}) {
        auto it = json.find(list);
        if (it == json.end() || !it->is_array()) continue;
        for (const auto& item : *it) {
            if (!item.is_object() || !item.contains("uri") || !item.at("uri").is_string()) continue;
            const auto uri = item.at("uri").get<std::string>();
            if (uri.rfind("data:", 0) == 0) continue;
            const bool absolute = !uri.empty() && (uri[0] == '/' || uri.find("://") != std::string::npos);
            const auto target = fs::weakly_canonical(folder / uri);
            const auto relative = target.lexically_relative(folder).string();
            if (absolute || relative.empty() || relative.rfind("..", 0) == 0)
                throw Error("The model " + path.filename().string() +
                            " refers to a file outside its folder and was not opened.");
        }
    }
}

}  // namespace

CustomScene::CustomScene() : metadata(std::make_shared<DeviceSceneMetadata>()) {}

std::shared_ptr<CustomScene> CustomScene::withScene(std::shared_ptr<Scene> scene,
                                                    std::shared_ptr<DeviceSceneMetadata> metadata) {
    auto custom = std::make_shared<CustomScene>();
    custom->storedScene = std::move(scene);
    if (metadata) custom->metadata = std::move(metadata);
    return custom;
}

std::shared_ptr<CustomScene> CustomScene::fromFile(const std::string& file, const std::optional<std::string>& appVersion) {
    const fs::path path(file);
    const auto name = path.filename().string();
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw Error("The model " + name + " could not be found.");
    const auto size = fs::file_size(path, error);
    if (error) throw Error("The model " + name + " could not be read.");
    if (size > maximumFileSize)
        throw Error("The model " + name + " is larger than 512 MB and was not opened.");
    const auto extension = lowercase(path.extension().string());
    std::shared_ptr<Scene> scene;
    try {
        if (extension == ".gltf" || extension == ".glb") {
            checkGltfReferences(path, extension == ".glb");
            scene = loadScene(file);
        } else if (ModelImporter::canImport(extension)) {
            scene = ModelImporter::importFile(file);
        } else {
            throw Error("The file " + name +
                        " is not a model this application can read; open a glTF, GLB, OBJ, FBX, DAE, STL, PLY or 3DS file.");
        }
    } catch (const Error& e) {
        logDebug("custom: dvc: " + std::string(e.what()));
        throw;
    }
    auto custom = std::make_shared<CustomScene>();
    custom->metadata = DeviceSceneMetadata::fromSceneFile(file, appVersion);
    custom->storedScene = std::move(scene);
    return custom;
}

void CustomScene::setSharedDelegate(std::weak_ptr<PivoraStateDelegate> delegate) {
    const auto before = m_shared.lock();
    const auto after = delegate.lock();
    m_shared = std::move(delegate);
    if (before != after) needsCanvasSnapshot = true;
}

std::optional<std::string> CustomScene::metadataName() const {
    if (!metadata) return std::nullopt;
    return metadata->name.get();
}

void CustomScene::prepareArchiveSnapshot() {
    if (!needsCanvasSnapshot) return;
    auto canvas = m_canvas.lock();
    if (!canvas) return;
    auto shown = canvas->currentScene();
    if (!shown || !shown->rootNode()->childNode(N::devices, true)) return;
    auto root = shown->rootNode()->childNode(N::deviceScene, true);
    if (!root) root = shown->rootNode();
    auto snapshot = std::make_shared<SceneSnapshot>();
    snapshot->values = archiveNode(root);
    if (auto state = canvas->pivoraState())
        for (const auto& [key, player] : state->values().players) snapshot->runtimeAnimationKeys.insert(key);
    m_snapshot = std::move(snapshot);
    needsCanvasSnapshot = false;
}

std::shared_ptr<Scene> CustomScene::makeSceneCopy() {
    auto snapshot = m_snapshot;
    if (!snapshot) throw Error("The custom scene has no snapshot to copy.");
    std::lock_guard lock(snapshot->encodingLock);
    if (snapshot->resolvedScene) return snapshot->resolvedScene;
    if (!snapshot->values) throw Error("The custom scene's snapshot is damaged.");
    auto decoded = unarchiveNode(*snapshot->values);
    if (!decoded) throw Error("The custom scene's snapshot is damaged.");
    auto temporary = Scene::make();
    temporary->rootNode()->setTransform(decoded->transform());
    for (const auto& child : std::vector(decoded->childNodes())) temporary->rootNode()->addChildNode(child);
    if (!snapshot->runtimeAnimationKeys.empty()) {
        temporary->rootNode()->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
            for (const auto& key : snapshot->runtimeAnimationKeys) {
                node->removeAnimation(key);
                if (const auto& geometry = node->geometry()) {
                    geometry->removeAnimation(key);
                    for (const auto& material : geometry->materials()) {
                        // Materials hold their animations on their properties.
                        material->diffuse()->removeAnimation(key);
                    }
                }
            }
            return true;
        });
    }
    gatherAuxNodesIntoProps(*temporary);
    const auto devices = temporary->rootNode()->childNode(N::devices, true);
    if (!devices) throw Error("The custom scene's snapshot has no devices.");
    auto result = Scene::make();
    for (const auto& child : std::vector(devices->childNodes())) result->rootNode()->addChildNode(child);
    // Props of a placed stage sit one level deeper than the props group: carry them too, or they
    // would be lost on every save.
    auto props = propsNode(*temporary);
    if (!props || props->childNodes().empty()) props = temporary->rootNode()->childNode(N::props, true);
    if (props && !props->childNodes().empty()) {
        props->setName(N::props);
        result->rootNode()->addChildNode(props);
    }
    snapshot->resolvedScene = result;
    snapshot->values.reset();
    return result;
}

std::shared_ptr<Scene> CustomScene::currentScene() {
    if (m_snapshot) {
        try {
            return makeSceneCopy();
        } catch (const std::exception&) {
        }
    }
    return storedScene;
}

void CustomScene::replaceStoredScene(std::shared_ptr<Scene> scene) {
    storedScene = std::move(scene);
    m_snapshot.reset();
    needsCanvasSnapshot = true;
}

void CustomScene::encodeWithCoder(KeyedArchiveEncoder& coder) {
    prepareArchiveSnapshot();
    coder.encodeObject(ArchiveValue(std::shared_ptr<KeyedCodable>(metadata)), "metadata.custom");
    if (m_snapshot) {
        auto scene = makeSceneCopy();  // an error fails the whole encoding
        std::lock_guard lock(m_snapshot->encodingLock);
        coder.encodeObject(ArchiveValue(std::shared_ptr<KeyedCodable>(scene)), "scene.custom");
    } else {
        coder.encodeObject(ArchiveValue(std::shared_ptr<KeyedCodable>(storedScene)), "scene.custom");
    }
    coder.encodeObject(labelNodeValue ? ArchiveValue(std::shared_ptr<KeyedCodable>(labelNodeValue)) : ArchiveValue(),
                       "scene.custom.labelNode");
}

void CustomScene::initWithCoder(KeyedUnarchiver& coder) {
    metadata = coder.decodeObjectOfClass<DeviceSceneMetadata>("metadata.custom");
    if (!metadata) metadata = std::make_shared<DeviceSceneMetadata>();
    ArchiveValue scene;
    try {
        scene = coder.decodeObjectOfClasses<Scene>("scene.custom");
    } catch (const Error&) {
        throw Error(
            "The document's custom scene was saved in a scene format this application cannot read; "
            "the rest of the document is open.");
    }
    storedScene = scene.asObjectOf<Scene>();
    if (!storedScene)
        throw Error("The document's custom scene holds no scene and cannot be shown; the rest of the document is open.");
    labelNodeValue = coder.decodeObjectOfClass<Node>("scene.custom.labelNode");
    m_snapshot.reset();
    needsCanvasSnapshot = true;
}

void registerCustomSceneArchiveClass() {
    static const bool once = [] {
        registerSceneArchiveClasses();
        ArchiveClassRegistry::shared().registerClass<CustomScene>("Pivora.CustomScene");
        return true;
    }();
    (void)once;
}

}  // namespace pivora
