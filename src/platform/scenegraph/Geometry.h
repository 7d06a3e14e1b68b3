// Geometry: vertex data, triangle elements and the ordered list of materials that colour them.
// Element i is drawn with material i modulo the number of materials (one material colours all). A
// geometry is a reference type shared by every node that shows it (clones share it; deep copies
// copy it). Built-in shapes (Shapes.h) derive from it and regenerate their vertices when their
// parameters change.
//
// Vertex data is kept as 32-bit floats (joint indices too, as whole numbers) with a fixed number of
// components per vertex. Geometry is edited on the main thread; `revision()` grows with every change
// so the renderer and the hit-test caches know when to rebuild.
#pragma once

#include "platform/archive/KeyedCodable.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/SceneMath.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pivora {

enum class GeometrySemantic { Vertex, Normal, Texcoord, Tangent, Color, BoneIndices, BoneWeights };

struct GeometrySource {
    GeometrySemantic semantic = GeometrySemantic::Vertex;
    int componentCount = 3;    // floats per vertex
    int channel = 0;           // for several texture-coordinate sets
    std::vector<float> data;   // vertexCount * componentCount

    size_t vertexCount() const { return componentCount > 0 ? data.size() / size_t(componentCount) : 0; }

    static GeometrySource positions(const std::vector<glm::vec3>& v);
    static GeometrySource normals(const std::vector<glm::vec3>& v);
    static GeometrySource texcoords(const std::vector<glm::vec2>& v, int channel = 0);
    static GeometrySource tangents(const std::vector<glm::vec4>& v);
    static GeometrySource colors(const std::vector<glm::vec4>& v);
    static GeometrySource boneIndices(const std::vector<glm::vec4>& v);
    static GeometrySource boneWeights(const std::vector<glm::vec4>& v);

    glm::vec3 vec3At(size_t i) const;  // missing components are 0
    glm::vec4 vec4At(size_t i) const;
    glm::vec2 vec2At(size_t i) const;
};

enum class PrimitiveType { Triangles, TriangleStrip, Lines, Points };

struct GeometryElement {
    PrimitiveType primitiveType = PrimitiveType::Triangles;
    std::vector<uint32_t> indices;

    size_t primitiveCount() const;
    // The triangles as index triples (strips unrolled); empty for lines and points.
    std::vector<uint32_t> triangleIndices() const;
};

class Geometry : public Animatable, public ShaderHooks, public KeyedCodable {
public:
    enum class Kind { Mesh, Plane, Box, Sphere, Cylinder, Capsule, Floor, Shape, Text };

    Geometry() = default;
    Geometry(std::vector<GeometrySource> sources, std::vector<GeometryElement> elements);
    static std::shared_ptr<Geometry> make(std::vector<GeometrySource> sources, std::vector<GeometryElement> elements) {
        return std::make_shared<Geometry>(std::move(sources), std::move(elements));
    }
    ~Geometry() override;

    virtual Kind kind() const { return Kind::Mesh; }
    // A copy with the same sources, elements and material list (the same material objects) and
    // the same shader hooks; shapes keep their kind and parameters.
    virtual std::shared_ptr<Geometry> copy() const;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    const std::vector<GeometrySource>& sources() const { return m_sources; }
    const std::vector<GeometryElement>& elements() const { return m_elements; }
    void setSources(std::vector<GeometrySource> sources);
    void setElements(std::vector<GeometryElement> elements);
    // The first source of a semantic (and channel), or null.
    const GeometrySource* source(GeometrySemantic semantic, int channel = 0) const;
    size_t vertexCount() const;
    size_t triangleCount() const;

    const std::vector<std::shared_ptr<Material>>& materials() const { return m_materials; }
    void setMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> firstMaterial() const;
    void setFirstMaterial(std::shared_ptr<Material> m);  // replaces the first, or adds one
    // The first material with this exact name, or null.
    std::shared_ptr<Material> material(const std::string& name) const;
    // The material that element i is drawn with (null when the list is empty).
    std::shared_ptr<Material> materialForElement(size_t element) const;

    // Box of the vertex positions (empty without vertices). Floors report a flat box.
    virtual BoundingBox boundingBox() const;

    uint64_t revision() const { return m_revision.load(); }
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // Cached acceleration structure for hit tests, built on first use; internal to the layer.
    struct HitCache;
    std::shared_ptr<const HitCache> hitCache() const;

protected:
    Geometry(const Geometry& other);
    void touched();

private:
    std::string m_name;
    std::vector<GeometrySource> m_sources;
    std::vector<GeometryElement> m_elements;
    std::vector<std::shared_ptr<Material>> m_materials;
    std::atomic<uint64_t> m_revision{0};
    mutable std::shared_ptr<const HitCache> m_hitCache;
    mutable std::mutex m_hitMutex;
};

}  // namespace pivora
