// Reads the model files users bring that are not glTF (OBJ, FBX, DAE, STL, PLY, 3DS) through the
// model import library and converts them into our scene graph once: node names and transforms,
// triangle meshes with normals and texture coordinates, and each material's diffuse colour.
#pragma once

#include <memory>
#include <string>

namespace pivora {

class Scene;

namespace ModelImporter {
// Whether a lower-case extension (".obj") is one the importer reads.
bool canImport(const std::string& extension);
// Throws pivora::Error with one sentence naming the file when it cannot be read.
std::shared_ptr<Scene> importFile(const std::string& path);
}  // namespace ModelImporter

}  // namespace pivora
