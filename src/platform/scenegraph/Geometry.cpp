#include "platform/scenegraph/Geometry.h"

#include "platform/scenegraph/detail/TriangleBvh.h"

namespace pivora {

namespace {

template <typename V, int N>
GeometrySource fromVectors(GeometrySemantic semantic, const std::vector<V>& v, int channel = 0) {
    GeometrySource s;
    s.semantic = semantic;
    s.componentCount = N;
    s.channel = channel;
    s.data.resize(v.size() * N);
    for (size_t i = 0; i < v.size(); ++i)
        for (int k = 0; k < N; ++k) s.data[i * N + k] = v[i][k];
    return s;
}

}  // namespace

GeometrySource GeometrySource::positions(const std::vector<glm::vec3>& v) {
    return fromVectors<glm::vec3, 3>(GeometrySemantic::Vertex, v);
}
GeometrySource GeometrySource::normals(const std::vector<glm::vec3>& v) {
    return fromVectors<glm::vec3, 3>(GeometrySemantic::Normal, v);
}
GeometrySource GeometrySource::texcoords(const std::vector<glm::vec2>& v, int channel) {
    return fromVectors<glm::vec2, 2>(GeometrySemantic::Texcoord, v, channel);
}
GeometrySource GeometrySource::tangents(const std::vector<glm::vec4>& v) {
    return fromVectors<glm::vec4, 4>(GeometrySemantic::Tangent, v);
}
GeometrySource GeometrySource::colors(const std::vector<glm::vec4>& v) {
    return fromVectors<glm::vec4, 4>(GeometrySemantic::Color, v);
}
GeometrySource GeometrySource::boneIndices(const std::vector<glm::vec4>& v) {
    return fromVectors<glm::vec4, 4>(GeometrySemantic::BoneIndices, v);
}
GeometrySource GeometrySource::boneWeights(const std::vector<glm::vec4>& v) {
    return fromVectors<glm::vec4, 4>(GeometrySemantic::BoneWeights, v);
}

glm::vec3 GeometrySource::vec3At(size_t i) const {
    glm::vec3 r(0);
    for (int k = 0; k < std::min(componentCount, 3); ++k) r[k] = data[i * componentCount + k];
    return r;
}

glm::vec4 GeometrySource::vec4At(size_t i) const {
    glm::vec4 r(0);
    for (int k = 0; k < std::min(componentCount, 4); ++k) r[k] = data[i * componentCount + k];
    return r;
}

glm::vec2 GeometrySource::vec2At(size_t i) const {
    glm::vec2 r(0);
    for (int k = 0; k < std::min(componentCount, 2); ++k) r[k] = data[i * componentCount + k];
    return r;
}

size_t GeometryElement::primitiveCount() const {
    switch (primitiveType) {
    case PrimitiveType::Triangles: return indices.size() / 3;
    case PrimitiveType::TriangleStrip: return indices.size() >= 3 ? indices.size() - 2 : 0;
    case PrimitiveType::Lines: return indices.size() / 2;
    case PrimitiveType::Points: return indices.size();
    }
    return 0;
}

std::vector<uint32_t> GeometryElement::triangleIndices() const {
    if (primitiveType == PrimitiveType::Triangles) {
        std::vector<uint32_t> r(indices.begin(), indices.begin() + (indices.size() / 3) * 3);
        return r;
    }
    std::vector<uint32_t> r;
    if (primitiveType == PrimitiveType::TriangleStrip && indices.size() >= 3) {
        for (size_t i = 0; i + 2 < indices.size(); ++i) {
            // Every other triangle of a strip is wound the other way round.
            if (i % 2 == 0) r.insert(r.end(), {indices[i], indices[i + 1], indices[i + 2]});
            else r.insert(r.end(), {indices[i + 1], indices[i], indices[i + 2]});
        }
    }
    return r;
}

Geometry::Geometry(std::vector<GeometrySource> sources, std::vector<GeometryElement> elements)
    : m_sources(std::move(sources)), m_elements(std::move(elements)) {}

Geometry::Geometry(const Geometry& other)
    : Animatable(other),
      ShaderHooks(other),
      m_name(other.m_name),
      m_sources(other.m_sources),
      m_elements(other.m_elements),
      m_materials(other.m_materials) {}

Geometry::~Geometry() = default;

std::shared_ptr<Geometry> Geometry::copy() const {
    return std::shared_ptr<Geometry>(new Geometry(*this));
}

void Geometry::touched() {
    ++m_revision;
}

void Geometry::setSources(std::vector<GeometrySource> sources) {
    m_sources = std::move(sources);
    touched();
}

void Geometry::setElements(std::vector<GeometryElement> elements) {
    m_elements = std::move(elements);
    touched();
}

const GeometrySource* Geometry::source(GeometrySemantic semantic, int channel) const {
    for (const auto& s : m_sources)
        if (s.semantic == semantic && s.channel == channel) return &s;
    return nullptr;
}

size_t Geometry::vertexCount() const {
    const GeometrySource* s = source(GeometrySemantic::Vertex);
    return s ? s->vertexCount() : 0;
}

size_t Geometry::triangleCount() const {
    size_t n = 0;
    for (const auto& e : m_elements)
        if (e.primitiveType == PrimitiveType::Triangles || e.primitiveType == PrimitiveType::TriangleStrip)
            n += e.primitiveCount();
    return n;
}

void Geometry::setMaterials(std::vector<std::shared_ptr<Material>> materials) {
    m_materials = std::move(materials);
    touched();
}

std::shared_ptr<Material> Geometry::firstMaterial() const {
    return m_materials.empty() ? nullptr : m_materials.front();
}

void Geometry::setFirstMaterial(std::shared_ptr<Material> m) {
    if (m_materials.empty()) m_materials.push_back(std::move(m));
    else m_materials.front() = std::move(m);
    touched();
}

std::shared_ptr<Material> Geometry::material(const std::string& name) const {
    for (const auto& m : m_materials)
        if (m && m->name() == name) return m;
    return nullptr;
}

std::shared_ptr<Material> Geometry::materialForElement(size_t element) const {
    if (m_materials.empty()) return nullptr;
    return m_materials[element % m_materials.size()];
}

BoundingBox Geometry::boundingBox() const {
    BoundingBox box;
    const GeometrySource* s = source(GeometrySemantic::Vertex);
    if (!s) return box;
    for (size_t i = 0; i < s->vertexCount(); ++i) box.extend(s->vec3At(i));
    return box;
}

std::shared_ptr<const Geometry::HitCache> Geometry::hitCache() const {
    std::lock_guard lock(m_hitMutex);
    const uint64_t rev = m_revision.load();
    if (m_hitCache && m_hitCache->revision == rev) return m_hitCache;

    auto cache = std::make_shared<HitCache>();
    cache->revision = rev;
    std::vector<glm::vec3> corners;
    const GeometrySource* s = source(GeometrySemantic::Vertex);
    if (s) {
        const size_t nv = s->vertexCount();
        for (size_t e = 0; e < m_elements.size(); ++e) {
            const std::vector<uint32_t> tri = m_elements[e].triangleIndices();
            for (size_t f = 0; f + 2 < tri.size(); f += 3) {
                if (tri[f] >= nv || tri[f + 1] >= nv || tri[f + 2] >= nv) continue;
                for (int k = 0; k < 3; ++k) {
                    corners.push_back(s->vec3At(tri[f + k]));
                    cache->cornerIndices.push_back(tri[f + k]);
                }
                cache->element.push_back(uint32_t(e));
                cache->faceInElement.push_back(uint32_t(f / 3));
            }
        }
    }
    cache->bvh.build(std::move(corners));
    m_hitCache = cache;
    return cache;
}

}  // namespace pivora
