#include "scene/assembly/ModelImporter.h"

#include <filesystem>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "platform/foundation/Error.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"

namespace pivora {

namespace {

// Opens only files inside the model's own folder: a model that names a material library or
// texture elsewhere on disk does not get to read it.
class FolderIOSystem final : public Assimp::DefaultIOSystem {
public:
    explicit FolderIOSystem(std::filesystem::path folder) : m_folder(std::filesystem::weakly_canonical(folder)) {}
    bool Exists(const char* file) const override { return inside(file) && DefaultIOSystem::Exists(file); }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (!inside(file)) return nullptr;
        return DefaultIOSystem::Open(file, mode);
    }

private:
    bool inside(const char* file) const {
        const auto target = std::filesystem::weakly_canonical(std::filesystem::path(file));
        const auto relative = target.lexically_relative(m_folder).string();
        return !relative.empty() && relative.rfind("..", 0) != 0;
    }
    std::filesystem::path m_folder;
};

glm::mat4 toGlm(const aiMatrix4x4& m) {
    // The library's matrices are row-major; ours are column-major.
    glm::mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r[col][row] = m[row][col];
    return r;
}

std::shared_ptr<Geometry> convertMesh(const aiMesh& mesh, const std::shared_ptr<Material>& material) {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> texcoords;
    positions.reserve(mesh.mNumVertices);
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        positions.emplace_back(mesh.mVertices[i].x, mesh.mVertices[i].y, mesh.mVertices[i].z);
        if (mesh.HasNormals()) normals.emplace_back(mesh.mNormals[i].x, mesh.mNormals[i].y, mesh.mNormals[i].z);
        if (mesh.HasTextureCoords(0))
            texcoords.emplace_back(mesh.mTextureCoords[0][i].x, 1.0f - mesh.mTextureCoords[0][i].y);
    }
    GeometryElement element;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const auto& face = mesh.mFaces[f];
        if (face.mNumIndices != 3) continue;
        element.indices.insert(element.indices.end(), face.mIndices, face.mIndices + 3);
    }
    std::vector<GeometrySource> sources{GeometrySource::positions(positions)};
    if (!normals.empty()) sources.push_back(GeometrySource::normals(normals));
    if (!texcoords.empty()) sources.push_back(GeometrySource::texcoords(texcoords));
    auto geometry = Geometry::make(std::move(sources), {std::move(element)});
    if (material) geometry->setMaterials({material});
    return geometry;
}

std::shared_ptr<Node> convertNode(const aiNode& source, const aiScene& scene,
                                  const std::vector<std::shared_ptr<Material>>& materials) {
    auto node = Node::make(source.mName.C_Str());
    node->setTransform(toGlm(source.mTransformation));
    for (unsigned i = 0; i < source.mNumMeshes; ++i) {
        const aiMesh& mesh = *scene.mMeshes[source.mMeshes[i]];
        const auto& material = mesh.mMaterialIndex < materials.size() ? materials[mesh.mMaterialIndex] : nullptr;
        auto geometry = convertMesh(mesh, material);
        if (source.mNumMeshes == 1 && !node->geometry()) node->setGeometry(geometry);
        else node->addChildNode(Node::make(geometry, mesh.mName.C_Str()));
    }
    for (unsigned i = 0; i < source.mNumChildren; ++i) node->addChildNode(convertNode(*source.mChildren[i], scene, materials));
    return node;
}

}  // namespace

bool ModelImporter::canImport(const std::string& extension) {
    for (const char* known : {".obj", ".fbx", ".dae", ".stl", ".ply", ".3ds"})
        if (extension == known) return true;
    return false;
}

std::shared_ptr<Scene> ModelImporter::importFile(const std::string& path) {
    const auto name = std::filesystem::path(path).filename().string();
    Assimp::Importer importer;
    importer.SetIOHandler(new FolderIOSystem(std::filesystem::absolute(path).parent_path()));
    const aiScene* imported = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
    if (!imported || (imported->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !imported->mRootNode)
        throw Error("The model " + name + " could not be read: " + std::string(importer.GetErrorString()) + ".");
    std::vector<std::shared_ptr<Material>> materials;
    for (unsigned i = 0; i < imported->mNumMaterials; ++i) {
        const aiMaterial& source = *imported->mMaterials[i];
        auto material = Material::make();
        aiString materialName;
        if (source.Get(AI_MATKEY_NAME, materialName) == AI_SUCCESS) material->setName(materialName.C_Str());
        aiColor4D diffuse;
        if (source.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
            material->diffuse()->setContents(Color::srgb(diffuse.r, diffuse.g, diffuse.b, diffuse.a));
        materials.push_back(material);
    }
    auto scene = Scene::make();
    scene->rootNode()->addChildNode(convertNode(*imported->mRootNode, *imported, materials));
    return scene;
}

}  // namespace pivora
