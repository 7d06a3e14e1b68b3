// Reading and writing scenes as files. glTF 2.0 (.gltf with its buffers, or binary .glb) is the
// model format: node names, transforms, meshes, materials (metallic-roughness, with their textures
// as images), skins and morph targets survive a round trip. Cameras and punctual lights are read
// and written where glTF has them. Planes (`PlaneGeometry`) keep their size, corner radius and
// segment counts in their mesh's extras and are read back as planes; other readers see the triangles.
//
// Every failure throws pivora::Error with a sentence that names the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

class Node;
class Scene;

struct SceneLoadOptions {
    // Wrap the file's root nodes in one node named after the file instead of adding them to the
    // scene's root directly.
    bool wrapInFileNode = false;
};

// Loads a .gltf or .glb file into a new scene.
std::shared_ptr<Scene> loadScene(const std::string& path, const SceneLoadOptions& options = {});
// Loads glTF from memory (binary when it starts with "glTF"); baseDir resolves external buffers.
std::shared_ptr<Scene> loadSceneFromMemory(const std::vector<uint8_t>& bytes, const std::string& baseDir = {},
                                           const std::string& nameForMessages = "the model");

// Writes the scene's tree (below the root node) as .gltf (JSON with embedded buffers) or .glb,
// chosen by the file's extension.
void writeScene(const Scene& scene, const std::string& path);
std::vector<uint8_t> writeSceneToMemory(const Scene& scene, bool binary);

}  // namespace pivora
