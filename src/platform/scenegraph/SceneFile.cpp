#include "platform/scenegraph/SceneFile.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/InputLimits.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

#include <stb_image.h>
#include <stb_image_write.h>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace pivora {

namespace {

// The mesh extras member under which our planes keep their shape.
constexpr const char* kPlaneExtrasKey = "pivoraPlane";

double linearToSrgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

double srgbToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// ---- Reading ----------------------------------------------------------------------------------

class Reader {
public:
    // The reader takes the decoded pictures out of the model; texturePixelsLeft is what the file may
    // still add as textures derived from them.
    Reader(tinygltf::Model& model, std::string fileName, int64_t& texturePixelsLeft)
        : m_model(model), m_fileName(std::move(fileName)), m_texturePixelsLeft(texturePixelsLeft) {}

    std::shared_ptr<Scene> read(const SceneLoadOptions& options) {
        validateNodeTree();
        // Decoded vertex data may grow past the bytes that hold it (small integers become floats,
        // missing attributes are filled in), but only by so much.
        size_t bufferBytes = 0;
        for (const auto& b : m_model.buffers) bufferBytes += b.data.size();
        m_floatsLeft = std::max<size_t>(size_t(1) << 22, bufferBytes * 16);
        m_bufferBytes = bufferBytes;
        auto scene = Scene::make();
        std::shared_ptr<Node> parent = scene->rootNode();
        if (options.wrapInFileNode) {
            auto wrapper = Node::make(std::filesystem::path(m_fileName).stem().string());
            scene->rootNode()->addChildNode(wrapper);
            parent = wrapper;
        }
        m_nodes.resize(m_model.nodes.size());
        for (size_t i = 0; i < m_model.nodes.size(); ++i) m_nodes[i] = Node::make(m_model.nodes[i].name);
        for (size_t i = 0; i < m_model.nodes.size(); ++i) readNode(int(i));
        std::vector<int> roots;
        if (!m_model.scenes.empty()) {
            const int s = m_model.defaultScene >= 0 && size_t(m_model.defaultScene) < m_model.scenes.size()
                              ? m_model.defaultScene : 0;
            roots = m_model.scenes[size_t(s)].nodes;
        } else {
            // No scene: every node that is nobody's child is a root.
            std::vector<bool> isChild(m_model.nodes.size());
            for (const auto& n : m_model.nodes)
                for (int c : n.children)
                    if (c >= 0 && size_t(c) < isChild.size()) isChild[size_t(c)] = true;
            for (size_t i = 0; i < isChild.size(); ++i)
                if (!isChild[i]) roots.push_back(int(i));
        }
        for (int r : roots) parent->addChildNode(nodeAt(r));
        // Skins last: their joints must be in the tree.
        for (size_t i = 0; i < m_model.nodes.size(); ++i)
            if (m_model.nodes[i].skin >= 0) readSkin(int(i));
        return scene;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw Error("The model “" + m_fileName + "” could not be read: " + what + ". Choose another file or export it again.");
    }

    // The children lists form a forest of bounded depth: every child exists, has one parent and
    // is not its own ancestor. Checked on the indices in linear time before any node is linked,
    // since the scene graph's own checks walk up the tree at every link.
    void validateNodeTree() const {
        const size_t n = m_model.nodes.size();
        std::vector<int> parent(n, -1);
        for (size_t i = 0; i < n; ++i)
            for (int c : m_model.nodes[i].children) {
                if (c < 0 || size_t(c) >= n) fail("a node refers to a node that does not exist");
                if (parent[size_t(c)] >= 0) fail("a node is the child of two parents");
                if (size_t(c) == i) fail("the node tree has a cycle");
                parent[size_t(c)] = int(i);
            }
        std::vector<int> depth(n, -1);
        std::vector<size_t> seenBy(n, SIZE_MAX);
        std::vector<size_t> chain;
        for (size_t i = 0; i < n; ++i) {
            chain.clear();
            int v = int(i);
            while (v >= 0 && depth[size_t(v)] < 0) {
                if (seenBy[size_t(v)] == i) fail("the node tree has a cycle");
                seenBy[size_t(v)] = i;
                chain.push_back(size_t(v));
                v = parent[size_t(v)];
            }
            int d = v >= 0 ? depth[size_t(v)] : -1;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                depth[*it] = ++d;
                if (d > kMaximumNodeDepth)
                    fail("its nodes are nested more than " + std::to_string(kMaximumNodeDepth) + " levels deep");
            }
        }
    }

    // Takes `floats` from what the file may still decode; fails once the file asks for more.
    void spend(size_t count, size_t components) {
        if (count > m_floatsLeft / std::max<size_t>(components, 1))
            fail("it asks for more vertex data than its buffers hold");
        m_floatsLeft -= count * components;
    }

    const std::shared_ptr<Node>& nodeAt(int i) const {
        if (i < 0 || size_t(i) >= m_nodes.size()) fail("a node refers to a node that does not exist");
        return m_nodes[size_t(i)];
    }

    void readNode(int index) {
        const tinygltf::Node& n = m_model.nodes[size_t(index)];
        const auto& node = m_nodes[size_t(index)];
        if (n.matrix.size() == 16) {
            glm::dmat4 m;
            for (int k = 0; k < 16; ++k) glm::value_ptr(m)[k] = n.matrix[size_t(k)];
            node->setTransform(glm::mat4(m));
        } else {
            if (n.translation.size() == 3) node->setPosition(glm::vec3(n.translation[0], n.translation[1], n.translation[2]));
            if (n.rotation.size() == 4)
                node->setOrientation(glm::quat(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2])));
            if (n.scale.size() == 3) node->setScale(glm::vec3(n.scale[0], n.scale[1], n.scale[2]));
        }
        for (int c : n.children) {
            const auto& child = nodeAt(c);
            if (child->parent()) fail("a node is the child of two parents");
            if (child.get() == node.get() || node->isDescendant(*child)) fail("the node tree has a cycle");
            node->addChildNode(child);
        }
        if (n.mesh >= 0) {
            if (size_t(n.mesh) >= m_model.meshes.size()) fail("a node refers to a mesh that does not exist");
            node->setGeometry(mesh(n.mesh));
            const tinygltf::Mesh& mesh = m_model.meshes[size_t(n.mesh)];
            if (auto it = m_morphTargets.find(n.mesh); it != m_morphTargets.end() && !it->second.empty()) {
                auto morpher = Morpher::make();
                morpher->calculationMode = Morpher::CalculationMode::Additive;
                morpher->targets = it->second;
                const auto& w = n.weights.empty() ? mesh.weights : n.weights;
                morpher->weights.assign(w.begin(), w.end());
                morpher->weights.resize(morpher->targets.size(), 0.0);
                node->setMorpher(morpher);
            }
        }
        if (n.camera >= 0 && size_t(n.camera) < m_model.cameras.size()) node->setCamera(camera(m_model.cameras[size_t(n.camera)]));
        auto ext = n.extensions.find("KHR_lights_punctual");
        if (ext != n.extensions.end() && ext->second.Has("light")) {
            const int li = ext->second.Get("light").GetNumberAsInt();
            if (li >= 0 && size_t(li) < m_model.lights.size()) node->setLight(light(m_model.lights[size_t(li)]));
        }
    }

    std::shared_ptr<Camera> camera(const tinygltf::Camera& c) const {
        auto cam = Camera::make();
        cam->name = c.name;
        if (c.type == "orthographic") {
            cam->usesOrthographicProjection = true;
            cam->orthographicScale = c.orthographic.ymag;
            cam->zNear = c.orthographic.znear;
            cam->zFar = c.orthographic.zfar;
        } else {
            cam->fieldOfView = c.perspective.yfov * 180 / M_PI;
            cam->zNear = c.perspective.znear;
            if (c.perspective.zfar > 0) cam->zFar = c.perspective.zfar;
        }
        return cam;
    }

    std::shared_ptr<Light> light(const tinygltf::Light& l) const {
        Light::Type type = Light::Type::Omni;
        if (l.type == "directional") type = Light::Type::Directional;
        else if (l.type == "spot") type = Light::Type::Spot;
        auto light = Light::make(type);
        light->name = l.name;
        if (l.color.size() == 3)
            light->color = Color::srgb(linearToSrgb(l.color[0]), linearToSrgb(l.color[1]), linearToSrgb(l.color[2]));
        // glTF gives candela or lux; 1 maps to the neutral 1000 of this layer.
        light->intensity = l.intensity * 1000;
        if (type == Light::Type::Spot) {
            light->spotInnerAngle = l.spot.innerConeAngle * 2 * 180 / M_PI;
            light->spotOuterAngle = l.spot.outerConeAngle * 2 * 180 / M_PI;
        }
        if (l.range > 0) light->attenuationEndDistance = l.range;
        return light;
    }

    // Reads an accessor as floats, `components` per element (normalised integers scaled to 0...1).
    std::vector<float> readAccessor(int index, int& components) {
        if (index < 0 || size_t(index) >= m_model.accessors.size()) fail("an accessor does not exist");
        const tinygltf::Accessor& a = m_model.accessors[size_t(index)];
        components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
        if (components <= 0) fail("an accessor has an unknown type");
        if (a.bufferView < 0) {
            // All zeros, as the format says. Such an accessor pairs with others that do hold data,
            // so it is never longer than the buffers have bytes.
            if (a.count > std::max<size_t>(m_bufferBytes, 1024)) fail("an accessor is larger than the file's buffers");
            spend(a.count, size_t(components));
            return std::vector<float>(a.count * size_t(components), 0.0f);
        }
        if (size_t(a.bufferView) >= m_model.bufferViews.size()) fail("a buffer view does not exist");
        const tinygltf::BufferView& v = m_model.bufferViews[size_t(a.bufferView)];
        if (v.buffer < 0 || size_t(v.buffer) >= m_model.buffers.size()) fail("a buffer does not exist");
        const tinygltf::Buffer& b = m_model.buffers[size_t(v.buffer)];
        const int componentSize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
        if (componentSize <= 0) fail("an accessor has an unknown component type");
        const size_t elementSize = size_t(componentSize) * size_t(components);
        const size_t stride = v.byteStride ? v.byteStride : elementSize;
        if (stride < elementSize) fail("an accessor's elements overlap");
        // Checked before anything is allocated, in arithmetic that cannot wrap: every offset and
        // count comes from the file.
        size_t viewEnd = 0, last = 0, accessorEnd = 0;
        if (__builtin_add_overflow(v.byteOffset, v.byteLength, &viewEnd) || viewEnd > b.data.size())
            fail("a buffer view reaches past the end of its buffer");
        if (a.count > 0 && (__builtin_mul_overflow(stride, a.count - 1, &last) ||
                            __builtin_add_overflow(last, a.byteOffset, &last) ||
                            __builtin_add_overflow(last, elementSize, &accessorEnd) || accessorEnd > v.byteLength))
            fail("an accessor reaches past the end of its buffer");
        const size_t start = v.byteOffset + a.byteOffset;
        spend(a.count, size_t(components));
        std::vector<float> out(a.count * size_t(components), 0.0f);
        for (size_t i = 0; i < a.count; ++i) {
            const unsigned char* p = b.data.data() + start + i * stride;
            for (int c = 0; c < components; ++c) {
                const unsigned char* q = p + size_t(c) * size_t(componentSize);
                float f = 0;
                switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, q, 4); break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = *q; if (a.normalized) f /= 255.0f; break;
                case TINYGLTF_COMPONENT_TYPE_BYTE: f = float(int8_t(*q)); if (a.normalized) f = std::max(f / 127.0f, -1.0f); break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { uint16_t s; std::memcpy(&s, q, 2); f = s; if (a.normalized) f /= 65535.0f; break; }
                case TINYGLTF_COMPONENT_TYPE_SHORT: { int16_t s; std::memcpy(&s, q, 2); f = s; if (a.normalized) f = std::max(f / 32767.0f, -1.0f); break; }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { uint32_t s; std::memcpy(&s, q, 4); f = float(s); break; }
                default: fail("an accessor has an unsupported component type");
                }
                out[i * size_t(components) + size_t(c)] = f;
            }
        }
        return out;
    }

    std::vector<uint32_t> readIndices(int index) {
        int components = 0;
        const std::vector<float> f = readAccessor(index, components);
        // Indices above 2^24 would lose precision as floats; read those directly.
        const tinygltf::Accessor& a = m_model.accessors[size_t(index)];
        if (components != 1 || (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
            fail("its indices are not single unsigned integers");
        std::vector<uint32_t> out(f.size());
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT && a.bufferView >= 0) {
            const tinygltf::BufferView& v = m_model.bufferViews[size_t(a.bufferView)];
            const auto& b = m_model.buffers[size_t(v.buffer)];
            const size_t stride = v.byteStride ? v.byteStride : 4;
            for (size_t i = 0; i < a.count; ++i)
                std::memcpy(&out[i], b.data.data() + v.byteOffset + a.byteOffset + i * stride, 4);
        } else {
            for (size_t i = 0; i < f.size(); ++i) out[i] = uint32_t(f[i]);
        }
        return out;
    }

    std::shared_ptr<const ImageData> image(int textureIndex) {
        if (textureIndex < 0 || size_t(textureIndex) >= m_model.textures.size()) return nullptr;
        const int source = m_model.textures[size_t(textureIndex)].source;
        if (source < 0 || size_t(source) >= m_model.images.size()) return nullptr;
        auto& cached = m_images[source];
        if (cached) return cached;
        tinygltf::Image& img = m_model.images[size_t(source)];
        if (img.width <= 0 || img.height <= 0 || img.image.empty()) return nullptr;
        const size_t count = size_t(img.width) * size_t(img.height);
        std::vector<uint8_t> rgba;
        if (img.component == 4 && img.bits == 8 && img.image.size() == count * 4) {
            // Pictures come decoded as 8-bit RGBA already: taken over, not copied.
            rgba = std::move(img.image);
        } else {
            rgba.assign(count * 4, 255);
            const int comps = img.component;
            const int bytesPer = img.bits == 16 ? 2 : 1;
            if (comps <= 0 || img.image.size() < count * size_t(comps) * size_t(bytesPer))
                fail("an image has fewer pixels than it says");
            for (size_t i = 0; i < count; ++i) {
                for (int c = 0; c < std::min(comps, 4); ++c) {
                    const size_t at = (i * size_t(comps) + size_t(c)) * size_t(bytesPer);
                    // 16-bit channels keep their high byte (little-endian order in tinygltf's buffer).
                    rgba[i * 4 + size_t(c)] = bytesPer == 2 ? img.image[at + 1] : img.image[at];
                }
                if (comps == 1 || comps == 2) {
                    rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4];
                    rgba[i * 4 + 3] = comps == 2 ? img.image[(i * 2 + 1) * size_t(bytesPer)] : 255;
                }
            }
        }
        cached = ImageData::rgba8(img.width, img.height, std::move(rgba), img.name.empty() ? img.uri : img.name);
        return cached;
    }

    // One channel of an image as a grey image (glTF packs metalness in blue and roughness in green).
    std::shared_ptr<const ImageData> channel(const std::shared_ptr<const ImageData>& src, int c, const char* suffix) {
        if (!src) return nullptr;
        auto key = std::make_pair(src.get(), c);
        auto& cached = m_channels[key];
        if (cached) return cached;
        // Each channel is a picture of its own, counted with the file's textures.
        const int64_t pixels = int64_t(src->width) * src->height;
        if (pixels > m_texturePixelsLeft) fail("its textures are larger than Pivora reads");
        m_texturePixelsLeft -= pixels;
        std::vector<uint8_t> px(src->bytes.size());
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            px[i] = px[i + 1] = px[i + 2] = src->bytes[i + size_t(c)];
            px[i + 3] = 255;
        }
        cached = ImageData::rgba8(src->width, src->height, std::move(px), src->name + suffix);
        return cached;
    }

    void applyTexture(MaterialProperty& p, int textureIndex, int texCoord, std::shared_ptr<const ImageData> img) {
        if (!img) return;
        p.setContents(img);
        p.setMappingChannel(texCoord);
        if (textureIndex >= 0 && size_t(textureIndex) < m_model.textures.size()) {
            const int s = m_model.textures[size_t(textureIndex)].sampler;
            if (s >= 0 && size_t(s) < m_model.samplers.size()) {
                auto wrap = [](int w) {
                    if (w == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) return WrapMode::Clamp;
                    if (w == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT) return WrapMode::Mirror;
                    return WrapMode::Repeat;
                };
                p.setWrapS(wrap(m_model.samplers[size_t(s)].wrapS));
                p.setWrapT(wrap(m_model.samplers[size_t(s)].wrapT));
                const int mag = m_model.samplers[size_t(s)].magFilter;
                if (mag == TINYGLTF_TEXTURE_FILTER_NEAREST) p.setMagnificationFilter(FilterMode::Nearest);
            } else {
                p.setWrapS(WrapMode::Repeat);
                p.setWrapT(WrapMode::Repeat);
            }
        }
    }

    std::shared_ptr<Material> material(int index) {
        if (index < 0 || size_t(index) >= m_model.materials.size()) {
            if (!m_defaultMaterial) {
                m_defaultMaterial = Material::make();
                m_defaultMaterial->setLightingModel(LightingModel::PhysicallyBased);
            }
            return m_defaultMaterial;
        }
        auto& cached = m_materials[index];
        if (cached) return cached;
        const tinygltf::Material& src = m_model.materials[size_t(index)];
        auto m = Material::make();
        m->setName(src.name);
        m->setLightingModel(LightingModel::PhysicallyBased);
        const auto& pbr = src.pbrMetallicRoughness;
        const auto& f = pbr.baseColorFactor;
        if (pbr.baseColorTexture.index >= 0) {
            applyTexture(*m->diffuse(), pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord, image(pbr.baseColorTexture.index));
        } else if (f.size() == 4) {
            m->diffuse()->setContents(Color::srgb(linearToSrgb(f[0]), linearToSrgb(f[1]), linearToSrgb(f[2]), f[3]));
        }
        if (pbr.metallicRoughnessTexture.index >= 0) {
            auto img = image(pbr.metallicRoughnessTexture.index);
            applyTexture(*m->metalness(), pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
                         channel(img, 2, " metalness"));
            applyTexture(*m->roughness(), pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
                         channel(img, 1, " roughness"));
            m->metalness()->setIntensity(pbr.metallicFactor);
            m->roughness()->setIntensity(pbr.roughnessFactor);
        } else {
            m->metalness()->setContents(pbr.metallicFactor);
            m->roughness()->setContents(pbr.roughnessFactor);
        }
        if (src.normalTexture.index >= 0) {
            applyTexture(*m->normal(), src.normalTexture.index, src.normalTexture.texCoord, image(src.normalTexture.index));
            m->normal()->setIntensity(src.normalTexture.scale);
        }
        if (src.occlusionTexture.index >= 0) {
            applyTexture(*m->ambientOcclusion(), src.occlusionTexture.index, src.occlusionTexture.texCoord,
                         channel(image(src.occlusionTexture.index), 0, " occlusion"));
            m->ambientOcclusion()->setIntensity(src.occlusionTexture.strength);
        }
        const auto& e = src.emissiveFactor;
        if (src.emissiveTexture.index >= 0) {
            applyTexture(*m->emission(), src.emissiveTexture.index, src.emissiveTexture.texCoord, image(src.emissiveTexture.index));
        } else if (e.size() == 3 && (e[0] > 0 || e[1] > 0 || e[2] > 0)) {
            m->emission()->setContents(Color::srgb(linearToSrgb(e[0]), linearToSrgb(e[1]), linearToSrgb(e[2])));
        }
        m->setDoubleSided(src.doubleSided);
        if (src.alphaMode == "BLEND") {
            m->setBlendMode(BlendMode::Alpha);
            m->setTransparencyMode(TransparencyMode::DualLayer);
        } else if (src.alphaMode != "MASK") {
            m->setTransparencyMode(TransparencyMode::AOne);
        }
        cached = m;
        return m;
    }

    struct Stream { GeometrySemantic semantic; int channel; const char* attribute; int components; };

    // Appends one primitive's vertices (every stream the mesh has, filled in where the primitive
    // lacks it) and morph target positions; returns the vertex count.
    template <size_t N>
    size_t appendBlock(const tinygltf::Primitive& p, int positionAccessor, const Stream (&streams)[N],
                       const std::vector<bool>& present, std::vector<GeometrySource>& sources,
                       std::vector<std::vector<float>>& targetPositions) {
        int comps = 0;
        const size_t count = readAccessor(positionAccessor, comps).size() / 3;
        size_t si = 0;
        for (size_t s = 0; s < N; ++s) {
            if (!present[s]) continue;
            GeometrySource& dst = sources[si++];
            auto it = p.attributes.find(streams[s].attribute);
            std::vector<float> data;
            int c = streams[s].components;
            if (it != p.attributes.end()) data = readAccessor(it->second, c);
            spend(count, size_t(dst.componentCount));
            dst.data.reserve(dst.data.size() + count * size_t(dst.componentCount));
            for (size_t v = 0; v < count; ++v)
                for (int k = 0; k < dst.componentCount; ++k) {
                    float value = (streams[s].semantic == GeometrySemantic::Color && k == 3) ? 1.0f : 0.0f;
                    if (k < c && v * size_t(c) + size_t(k) < data.size()) value = data[v * size_t(c) + size_t(k)];
                    dst.data.push_back(value);
                }
        }
        for (size_t t = 0; t < targetPositions.size(); ++t) {
            std::vector<float> d;
            if (t < p.targets.size()) {
                auto it = p.targets[t].find("POSITION");
                int c = 3;
                if (it != p.targets[t].end()) d = readAccessor(it->second, c);
            }
            spend(count, 3);
            d.resize(count * 3, 0.0f);
            targetPositions[t].insert(targetPositions[t].end(), d.begin(), d.end());
        }
        return count;
    }

    std::shared_ptr<Geometry> mesh(int index) {
        auto& cached = m_meshes[index];
        if (cached) return cached;
        const tinygltf::Mesh& mesh = m_model.meshes[size_t(index)];

        // The primitives become the elements of one geometry over merged vertex lists.
        const Stream streams[] = {{GeometrySemantic::Vertex, 0, "POSITION", 3},     {GeometrySemantic::Normal, 0, "NORMAL", 3},
                                  {GeometrySemantic::Texcoord, 0, "TEXCOORD_0", 2}, {GeometrySemantic::Texcoord, 1, "TEXCOORD_1", 2},
                                  {GeometrySemantic::Tangent, 0, "TANGENT", 4},     {GeometrySemantic::Color, 0, "COLOR_0", 4},
                                  {GeometrySemantic::BoneIndices, 0, "JOINTS_0", 4}, {GeometrySemantic::BoneWeights, 0, "WEIGHTS_0", 4}};
        std::vector<bool> present(std::size(streams), false);
        for (const auto& p : mesh.primitives)
            for (size_t s = 0; s < std::size(streams); ++s)
                if (p.attributes.count(streams[s].attribute)) present[s] = true;
        std::vector<GeometrySource> sources;
        for (size_t s = 0; s < std::size(streams); ++s) {
            if (!present[s]) continue;
            GeometrySource src;
            src.semantic = streams[s].semantic;
            src.channel = streams[s].channel;
            src.componentCount = streams[s].components;
            sources.push_back(std::move(src));
        }
        std::vector<GeometryElement> elements;
        std::vector<std::shared_ptr<Material>> materials;
        size_t maxTargets = 0;
        for (const auto& p : mesh.primitives) maxTargets = std::max(maxTargets, p.targets.size());
        if (maxTargets > kMaximumMorphTargets) fail("a mesh has more morph targets than Pivora reads");
        std::vector<std::vector<float>> targetPositions(maxTargets);
        // Primitives that name the same accessors share one block of vertices, as they do in the
        // file: the block is read once and each primitive's indices point into it.
        std::map<std::vector<int>, std::pair<size_t, size_t>> blocks;  // accessors -> (first vertex, count)
        size_t base = 0;
        for (const auto& p : mesh.primitives) {
            auto pos = p.attributes.find("POSITION");
            if (pos == p.attributes.end()) continue;
            std::vector<int> key;
            for (const auto& stream : streams) {
                auto it = p.attributes.find(stream.attribute);
                key.push_back(it == p.attributes.end() ? -1 : it->second);
            }
            for (size_t t = 0; t < maxTargets; ++t) {
                auto it = t < p.targets.size() ? p.targets[t].find("POSITION") : std::map<std::string, int>::const_iterator();
                key.push_back(t < p.targets.size() && it != p.targets[t].end() ? it->second : -1);
            }
            auto [block, isNew] = blocks.try_emplace(std::move(key), base, 0);
            if (isNew) block->second.second = appendBlock(p, pos->second, streams, present, sources, targetPositions);
            const auto [first, count] = block->second;
            base = std::max(base, first + count);
            if (base > UINT32_MAX) fail("a mesh has more vertices than Pivora reads");
            GeometryElement e;
            switch (p.mode) {
            case TINYGLTF_MODE_TRIANGLE_STRIP: e.primitiveType = PrimitiveType::TriangleStrip; break;
            case TINYGLTF_MODE_LINE: e.primitiveType = PrimitiveType::Lines; break;
            case TINYGLTF_MODE_POINTS: e.primitiveType = PrimitiveType::Points; break;
            default: e.primitiveType = PrimitiveType::Triangles; break;
            }
            if (p.indices >= 0) {
                e.indices = readIndices(p.indices);
            } else {
                spend(count, 1);
                e.indices.resize(count);
                for (size_t v = 0; v < count; ++v) e.indices[v] = uint32_t(v);
            }
            for (auto& i : e.indices) {
                if (i >= count) fail("a triangle refers to a vertex that does not exist");
                i += uint32_t(first);
            }
            elements.push_back(std::move(e));
            materials.push_back(material(p.material));
        }
        std::shared_ptr<Geometry> g = planeFromExtras(mesh.extras);
        if (g && elements.size() == 1) {
            // Our own planes come back as planes, so that code that resizes or rounds them keeps working.
        } else {
            g = Geometry::make(std::move(sources), std::move(elements));
        }
        g->setName(mesh.name);
        g->setMaterials(std::move(materials));
        std::vector<std::shared_ptr<Geometry>> targets;
        for (auto& t : targetPositions) {
            GeometrySource s;
            s.data = std::move(t);
            targets.push_back(Geometry::make({std::move(s)}, {}));
        }
        m_morphTargets[index] = std::move(targets);
        cached = g;
        return g;
    }

    // A plane written by us carries its shape in the mesh's extras; anything unreadable there
    // leaves the mesh as plain triangles.
    static std::shared_ptr<PlaneGeometry> planeFromExtras(const tinygltf::Value& extras) {
        if (!extras.IsObject() || !extras.Has(kPlaneExtrasKey)) return nullptr;
        const tinygltf::Value& shape = extras.Get(kPlaneExtrasKey);
        if (!shape.IsObject()) return nullptr;
        auto number = [&](const char* key) -> std::optional<double> {
            if (!shape.Has(key) || !shape.Get(key).IsNumber()) return std::nullopt;
            const double v = shape.Get(key).GetNumberAsDouble();
            return std::isfinite(v) ? std::optional(v) : std::nullopt;
        };
        const auto width = number("width"), height = number("height");
        if (!width || !height || *width < 0 || *height < 0) return nullptr;
        auto plane = PlaneGeometry::make(*width, *height);
        auto segments = [&](const char* key, void (PlaneGeometry::*set)(int)) {
            // Bounded so that a hostile file cannot make us build an enormous mesh.
            if (auto n = number(key)) ((*plane).*set)(int(std::clamp(*n, 1.0, 1024.0)));
        };
        segments("widthSegmentCount", &PlaneGeometry::setWidthSegmentCount);
        segments("heightSegmentCount", &PlaneGeometry::setHeightSegmentCount);
        segments("cornerSegmentCount", &PlaneGeometry::setCornerSegmentCount);
        if (auto r = number("cornerRadius"); r && *r > 0) plane->setCornerRadius(*r);
        const auto start = number("textureStartU"), end = number("textureEndU");
        if (start && end) plane->setTextureSpanU(std::clamp(*start, 0.0, 1.0), std::clamp(*end, 0.0, 1.0));
        return plane;
    }

    void readSkin(int nodeIndex) {
        const tinygltf::Node& n = m_model.nodes[size_t(nodeIndex)];
        if (size_t(n.skin) >= m_model.skins.size()) fail("a node refers to a skin that does not exist");
        const tinygltf::Skin& skin = m_model.skins[size_t(n.skin)];
        const auto& node = m_nodes[size_t(nodeIndex)];
        if (!node->geometry()) return;
        auto skinner = Skinner::make();
        skinner->baseGeometry = node->geometry();
        std::vector<std::shared_ptr<Node>> bones;
        for (int j : skin.joints) bones.push_back(nodeAt(j));
        skinner->setBones(bones);
        if (skin.skeleton >= 0) skinner->setSkeleton(nodeAt(skin.skeleton));
        if (skin.inverseBindMatrices >= 0) {
            int comps = 0;
            const std::vector<float> m = readAccessor(skin.inverseBindMatrices, comps);
            if (comps != 16) fail("a skin's inverse bind matrices are not 4 × 4 matrices");
            for (size_t i = 0; i + 15 < m.size(); i += 16) skinner->boneInverseBindTransforms.push_back(glm::make_mat4(&m[i]));
        }
        skinner->boneInverseBindTransforms.resize(bones.size(), glm::mat4(1.0f));
        if (auto s = node->geometry()->source(GeometrySemantic::BoneIndices)) skinner->boneIndices = *s;
        if (auto s = node->geometry()->source(GeometrySemantic::BoneWeights)) skinner->boneWeights = *s;
        node->setSkinner(skinner);
    }

    static constexpr int kMaximumNodeDepth = 512;
    static constexpr size_t kMaximumMorphTargets = 256;

    tinygltf::Model& m_model;
    std::string m_fileName;
    int64_t& m_texturePixelsLeft;
    size_t m_floatsLeft = 0;
    size_t m_bufferBytes = 0;
    std::vector<std::shared_ptr<Node>> m_nodes;
    std::map<int, std::shared_ptr<Geometry>> m_meshes;
    std::map<int, std::vector<std::shared_ptr<Geometry>>> m_morphTargets;
    std::map<int, std::shared_ptr<Material>> m_materials;
    std::shared_ptr<Material> m_defaultMaterial;
    std::map<int, std::shared_ptr<const ImageData>> m_images;
    std::map<std::pair<const ImageData*, int>, std::shared_ptr<const ImageData>> m_channels;
};

// ---- What a model file may ask for -----------------------------------------------------------

// The largest model file, and the largest buffer or image file beside it, that we read.
constexpr uintmax_t kMaximumModelFileBytes = uintmax_t(1) << 30;

// Checks on everything a model reaches outside its own bytes: external buffers and images are
// read only from regular files inside the model's own folder (links resolved), and decoded
// textures stay within the pixel limits, for each image and for the model as a whole.
struct ModelFiles {
    std::filesystem::path folder;  // canonical; empty when the model has no folder (memory)
    int64_t texturePixelsLeft = 0;
    std::string refusal;           // why the last file or image was refused, for the sentence

    std::optional<std::filesystem::path> allowed(const std::string& path) {
        if (folder.empty()) {
            refusal = "it refers to a file, but it was not opened from a folder";
            return std::nullopt;
        }
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
        if (ec) return std::nullopt;
        const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
        if (end != folder.end()) {
            if (std::filesystem::exists(resolved, ec)) refusal = "it refers to the file “" + path + "” outside the model's folder";
            return std::nullopt;
        }
        return resolved;
    }

    static bool exists(const std::string& path, void* self) {
        auto* files = static_cast<ModelFiles*>(self);
        const auto resolved = files->allowed(path);
        std::error_code ec;
        return resolved && std::filesystem::is_regular_file(*resolved, ec);
    }

    // Paths are taken as written: no home folder or variable expansion.
    static std::string expand(const std::string& path, void*) { return path; }

    static bool read(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* self) {
        auto* files = static_cast<ModelFiles*>(self);
        const auto resolved = files->allowed(path);
        if (!resolved) {
            if (err) *err += files->refusal;
            return false;
        }
        std::error_code ec;
        const auto status = std::filesystem::status(*resolved, ec);
        if (ec || !std::filesystem::is_regular_file(status)) {
            files->refusal = "“" + path + "” is not a regular file";
            return false;
        }
        const uintmax_t size = std::filesystem::file_size(*resolved, ec);
        if (ec || size > kMaximumModelFileBytes) {
            files->refusal = "“" + path + "” is larger than a model's files can be";
            return false;
        }
        std::ifstream in(*resolved, std::ios::binary);
        out->resize(size_t(size));
        if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), std::streamsize(size))) return false;
        return true;
    }

    static bool write(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

    // Decodes a texture to 8-bit RGBA once its declared size is known to fit.
    static bool decodeImage(tinygltf::Image* image, const int, std::string* err, std::string*, int requestedWidth,
                            int requestedHeight, const unsigned char* bytes, int size, void* self) {
        auto* files = static_cast<ModelFiles*>(self);
        int width = 0, height = 0, components = 0;
        if (!stbi_info_from_memory(bytes, size, &width, &height, &components)) {
            if (err) *err += "a texture is not a picture Pivora can read";
            return false;
        }
        if (!imageSizeAllowed(width, height) || int64_t(width) * height > files->texturePixelsLeft) {
            files->refusal = "its textures are larger than Pivora reads (" + std::to_string(width) + " × " +
                             std::to_string(height) + " pixels)";
            if (err) *err += files->refusal;
            return false;
        }
        if ((requestedWidth > 0 && requestedWidth != width) || (requestedHeight > 0 && requestedHeight != height)) {
            if (err) *err += "a texture has another size than the model says";
            return false;
        }
        unsigned char* pixels = stbi_load_from_memory(bytes, size, &width, &height, &components, 4);
        if (!pixels) {
            if (err) *err += "a texture is damaged";
            return false;
        }
        files->texturePixelsLeft -= int64_t(width) * height;
        image->width = width;
        image->height = height;
        image->component = 4;
        image->bits = 8;
        image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        image->image.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        stbi_image_free(pixels);
        return true;
    }
};

// The JSON part of a model: the whole text, or the first chunk of a binary file.
std::string_view modelJSON(const std::vector<uint8_t>& bytes, bool binary) {
    if (!binary) return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    if (bytes.size() < 20) return {};
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, 4);
    return {reinterpret_cast<const char*>(bytes.data()) + 20, std::min<size_t>(length, bytes.size() - 20)};
}

std::shared_ptr<Scene> loadModel(const std::vector<uint8_t>& bytes, const std::string& baseDir, const std::string& name,
                                 const SceneLoadOptions& options) {
    auto refuse = [&](const std::string& why) -> std::shared_ptr<Scene> {
        throw Error("The model “" + name + "” could not be read: " + why + ". Choose another file or export it again.");
    };
    if (bytes.size() > kMaximumModelFileBytes || bytes.size() > size_t(std::numeric_limits<unsigned>::max()))
        return refuse("it is larger than a model file can be");
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    // The library walks nested JSON (extras above all) by recursion: deep nesting is refused first.
    if (!jsonNestingAllowed(modelJSON(bytes, binary)))
        return refuse("its description is nested more than " + std::to_string(kMaximumJSONNesting) + " levels deep");

    ModelFiles files;
    files.texturePixelsLeft = imagePixelLimits().maximumPixels;
    if (!baseDir.empty()) {
        std::error_code ec;
        files.folder = std::filesystem::weakly_canonical(std::filesystem::absolute(baseDir, ec), ec);
        if (ec) files.folder.clear();
    }
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&ModelFiles::exists, &ModelFiles::expand, &ModelFiles::read, &ModelFiles::write, &files});
    loader.SetImageLoader(&ModelFiles::decodeImage, &files);
    tinygltf::Model model;
    std::string err, warn;
    const bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), baseDir)
                           : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                        unsigned(bytes.size()), baseDir);
    if (!ok) {
        std::string why = !files.refusal.empty() ? files.refusal : err.empty() ? "it is not a glTF file" : err;
        while (!why.empty() && (why.back() == '\n' || why.back() == '.' || why.back() == ' ')) why.pop_back();
        return refuse(why);
    }
    return Reader(model, name, files.texturePixelsLeft).read(options);
}

std::vector<uint8_t> readModelFile(const std::string& path, const std::string& name) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        throw Error("The model “" + name + "” could not be opened. Check that the file exists and can be read.");
    if (!std::filesystem::is_regular_file(status))
        throw Error("The model “" + name + "” is not a file. Choose a .gltf or .glb file.");
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaximumModelFileBytes)
        throw Error("The model “" + name + "” is larger than the 1 GB Pivora reads. Choose a smaller file.");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in || (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))))
        throw Error("The model “" + name + "” could not be opened. Check that the file exists and can be read.");
    return bytes;
}

// ---- Writing ----------------------------------------------------------------------------------

class Writer {
public:
    tinygltf::Model write(const Scene& scene) {
        m_model.asset.version = "2.0";
        m_model.asset.generator = "Pivora";
        m_model.buffers.emplace_back();
        tinygltf::Scene s;
        // Node indices first, so that skins can refer to joints anywhere in the tree.
        scene.rootNode()->enumerateChildNodes([&](const std::shared_ptr<Node>& n) {
            m_nodeIndex[n.get()] = int(m_nodeIndex.size());
            return true;
        });
        m_model.nodes.resize(m_nodeIndex.size());
        for (const auto& c : scene.rootNode()->childNodes()) s.nodes.push_back(writeNode(*c));
        m_model.scenes.push_back(std::move(s));
        m_model.defaultScene = 0;
        if (m_model.buffers[0].data.empty()) m_model.buffers.clear();
        return std::move(m_model);
    }

private:
    int addView(const void* data, size_t bytes, int target) {
        auto& buf = m_model.buffers[0].data;
        while (buf.size() % 4) buf.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = buf.size();
        v.byteLength = bytes;
        v.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        buf.insert(buf.end(), p, p + bytes);
        m_model.bufferViews.push_back(v);
        return int(m_model.bufferViews.size() - 1);
    }

    int addFloatAccessor(const std::vector<float>& data, int components, bool withBounds) {
        tinygltf::Accessor a;
        a.bufferView = addView(data.data(), data.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        a.count = data.size() / size_t(components);
        a.type = components == 1 ? TINYGLTF_TYPE_SCALAR : components == 2 ? TINYGLTF_TYPE_VEC2
                 : components == 3 ? TINYGLTF_TYPE_VEC3 : components == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_MAT4;
        if (withBounds && a.count > 0) {
            a.minValues.assign(size_t(components), INFINITY);
            a.maxValues.assign(size_t(components), -INFINITY);
            for (size_t i = 0; i < a.count; ++i)
                for (int c = 0; c < components; ++c) {
                    const double v = data[i * size_t(components) + size_t(c)];
                    a.minValues[size_t(c)] = std::min(a.minValues[size_t(c)], v);
                    a.maxValues[size_t(c)] = std::max(a.maxValues[size_t(c)], v);
                }
        }
        m_model.accessors.push_back(std::move(a));
        return int(m_model.accessors.size() - 1);
    }

    int addImage(const std::shared_ptr<const ImageData>& img) {
        auto it = m_imageIndex.find(img.get());
        if (it != m_imageIndex.end()) return it->second;
        std::vector<unsigned char> png;
        std::vector<uint8_t> px;
        const std::vector<uint8_t>* src = &img->bytes;
        if (img->format == ImageData::Format::RGBA32F) {
            px.resize(img->floats.size());
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = uint8_t(std::lround(std::clamp((i % 4 == 3 ? img->floats[i] : float(linearToSrgb(img->floats[i]))), 0.0f, 1.0f) * 255));
            src = &px;
        }
        auto sink = [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(ctx);
            const auto* p = static_cast<const unsigned char*>(data);
            out->insert(out->end(), p, p + size);
        };
        if (!img->isValid() || !stbi_write_png_to_func(sink, &png, img->width, img->height, 4, src->data(), img->width * 4))
            throw Error("An image of the scene could not be encoded for the model file. Replace the image and try again.");
        tinygltf::Image image;
        image.name = img->name;
        image.mimeType = "image/png";
        image.bufferView = addView(png.data(), png.size(), 0);
        m_model.images.push_back(std::move(image));
        tinygltf::Texture tex;
        tex.source = int(m_model.images.size() - 1);
        m_model.textures.push_back(tex);
        const int index = int(m_model.textures.size() - 1);
        m_imageIndex[img.get()] = index;
        return index;
    }

    int writeMaterial(const std::shared_ptr<Material>& m) {
        if (!m) return -1;
        auto it = m_materialIndex.find(m.get());
        if (it != m_materialIndex.end()) return it->second;
        tinygltf::Material out;
        out.name = m->name();
        auto& pbr = out.pbrMetallicRoughness;
        const auto diffuse = m->diffuse()->contents();
        if (auto c = std::get_if<Color>(&diffuse)) {
            pbr.baseColorFactor = {srgbToLinear(c->red), srgbToLinear(c->green), srgbToLinear(c->blue), c->alpha};
        } else if (auto img = std::get_if<std::shared_ptr<const ImageData>>(&diffuse); img && *img) {
            pbr.baseColorTexture.index = addImage(*img);
            pbr.baseColorTexture.texCoord = m->diffuse()->mappingChannel();
        }
        const auto metal = m->metalness()->contents();
        if (auto d = std::get_if<double>(&metal)) pbr.metallicFactor = *d;
        else if (auto c = std::get_if<Color>(&metal)) pbr.metallicFactor = c->red;
        else pbr.metallicFactor = 0;
        const auto rough = m->roughness()->contents();
        if (auto d = std::get_if<double>(&rough)) pbr.roughnessFactor = *d;
        else if (auto c = std::get_if<Color>(&rough)) pbr.roughnessFactor = c->red;
        const auto emission = m->emission()->contents();
        if (auto c = std::get_if<Color>(&emission)) {
            out.emissiveFactor = {srgbToLinear(c->red), srgbToLinear(c->green), srgbToLinear(c->blue)};
        } else if (auto img = std::get_if<std::shared_ptr<const ImageData>>(&emission); img && *img) {
            out.emissiveTexture.index = addImage(*img);
            out.emissiveFactor = {1, 1, 1};
        }
        const auto normal = m->normal()->contents();
        if (auto img = std::get_if<std::shared_ptr<const ImageData>>(&normal); img && *img) {
            out.normalTexture.index = addImage(*img);
            out.normalTexture.scale = m->normal()->intensity();
        }
        out.doubleSided = m->isDoubleSided();
        const bool translucent = m->transparency() < 1 || m->transparencyMode() == TransparencyMode::DualLayer ||
                                 (std::holds_alternative<Color>(diffuse) && std::get<Color>(diffuse).alpha < 1);
        out.alphaMode = translucent ? "BLEND" : "OPAQUE";
        m_model.materials.push_back(std::move(out));
        const int index = int(m_model.materials.size() - 1);
        m_materialIndex[m.get()] = index;
        return index;
    }

    int writeMesh(const std::shared_ptr<Geometry>& g) {
        auto it = m_meshIndex.find(g.get());
        if (it != m_meshIndex.end()) return it->second;
        tinygltf::Mesh mesh;
        mesh.name = g->name();
        if (const auto* plane = dynamic_cast<const PlaneGeometry*>(g.get())) {
            tinygltf::Value::Object shape;
            shape["width"] = tinygltf::Value(plane->width());
            shape["height"] = tinygltf::Value(plane->height());
            shape["cornerRadius"] = tinygltf::Value(plane->cornerRadius());
            shape["widthSegmentCount"] = tinygltf::Value(plane->widthSegmentCount());
            shape["heightSegmentCount"] = tinygltf::Value(plane->heightSegmentCount());
            shape["cornerSegmentCount"] = tinygltf::Value(plane->cornerSegmentCount());
            if (plane->textureStartU() != 0 || plane->textureEndU() != 1) {
                shape["textureStartU"] = tinygltf::Value(plane->textureStartU());
                shape["textureEndU"] = tinygltf::Value(plane->textureEndU());
            }
            tinygltf::Value::Object extras;
            extras[kPlaneExtrasKey] = tinygltf::Value(std::move(shape));
            mesh.extras = tinygltf::Value(std::move(extras));
        }
        std::map<std::string, int> attributes;
        for (const auto& s : g->sources()) {
            std::string name;
            switch (s.semantic) {
            case GeometrySemantic::Vertex: name = "POSITION"; break;
            case GeometrySemantic::Normal: name = "NORMAL"; break;
            case GeometrySemantic::Texcoord: name = "TEXCOORD_" + std::to_string(s.channel); break;
            case GeometrySemantic::Tangent: name = "TANGENT"; break;
            case GeometrySemantic::Color: name = "COLOR_0"; break;
            case GeometrySemantic::BoneIndices: name = "JOINTS_0"; break;
            case GeometrySemantic::BoneWeights: name = "WEIGHTS_0"; break;
            }
            if (attributes.count(name) || s.vertexCount() == 0) continue;
            if (s.semantic == GeometrySemantic::BoneIndices) {
                std::vector<uint16_t> idx(s.vertexCount() * 4, 0);
                for (size_t v = 0; v < s.vertexCount(); ++v)
                    for (int c = 0; c < std::min(4, s.componentCount); ++c)
                        idx[v * 4 + size_t(c)] = uint16_t(std::max(0.0f, s.data[v * size_t(s.componentCount) + size_t(c)]));
                tinygltf::Accessor a;
                a.bufferView = addView(idx.data(), idx.size() * 2, TINYGLTF_TARGET_ARRAY_BUFFER);
                a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
                a.count = s.vertexCount();
                a.type = TINYGLTF_TYPE_VEC4;
                m_model.accessors.push_back(std::move(a));
                attributes[name] = int(m_model.accessors.size() - 1);
                continue;
            }
            // glTF fixes the component counts of its attributes.
            int comps = s.semantic == GeometrySemantic::Texcoord ? 2
                        : (s.semantic == GeometrySemantic::Vertex || s.semantic == GeometrySemantic::Normal) ? 3 : 4;
            std::vector<float> data(s.vertexCount() * size_t(comps), 0.0f);
            for (size_t v = 0; v < s.vertexCount(); ++v)
                for (int c = 0; c < comps; ++c)
                    data[v * size_t(comps) + size_t(c)] =
                        c < s.componentCount ? s.data[v * size_t(s.componentCount) + size_t(c)]
                                             : (s.semantic == GeometrySemantic::Color || s.semantic == GeometrySemantic::Tangent) ? 1.0f : 0.0f;
            attributes[name] = addFloatAccessor(data, comps, s.semantic == GeometrySemantic::Vertex);
        }
        for (size_t e = 0; e < g->elements().size(); ++e) {
            const GeometryElement& el = g->elements()[e];
            tinygltf::Primitive p;
            p.attributes = attributes;
            p.material = writeMaterial(g->materialForElement(e));
            switch (el.primitiveType) {
            case PrimitiveType::Triangles: p.mode = TINYGLTF_MODE_TRIANGLES; break;
            case PrimitiveType::TriangleStrip: p.mode = TINYGLTF_MODE_TRIANGLE_STRIP; break;
            case PrimitiveType::Lines: p.mode = TINYGLTF_MODE_LINE; break;
            case PrimitiveType::Points: p.mode = TINYGLTF_MODE_POINTS; break;
            }
            tinygltf::Accessor a;
            a.bufferView = addView(el.indices.data(), el.indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
            a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
            a.count = el.indices.size();
            a.type = TINYGLTF_TYPE_SCALAR;
            m_model.accessors.push_back(std::move(a));
            p.indices = int(m_model.accessors.size() - 1);
            mesh.primitives.push_back(std::move(p));
        }
        m_model.meshes.push_back(std::move(mesh));
        const int index = int(m_model.meshes.size() - 1);
        m_meshIndex[g.get()] = index;
        return index;
    }

    int writeNode(const Node& n) {
        const int index = m_nodeIndex.at(&n);
        tinygltf::Node out;
        out.name = n.name();
        if (n.pivot() != glm::mat4(1.0f)) {
            const glm::mat4 m = n.localMatrix();
            out.matrix.assign(glm::value_ptr(m), glm::value_ptr(m) + 16);
        } else {
            const glm::vec3 p = n.position(), s = n.scale();
            const glm::quat q = n.orientation();
            if (p != glm::vec3(0)) out.translation = {p.x, p.y, p.z};
            if (q != glm::quat(1, 0, 0, 0)) out.rotation = {q.x, q.y, q.z, q.w};
            if (s != glm::vec3(1)) out.scale = {s.x, s.y, s.z};
        }
        if (n.geometry() && n.geometry()->vertexCount() > 0) out.mesh = writeMesh(n.geometry());
        if (const auto& c = n.camera()) {
            tinygltf::Camera cam;
            cam.name = c->name;
            if (c->usesOrthographicProjection) {
                cam.type = "orthographic";
                cam.orthographic.xmag = cam.orthographic.ymag = c->orthographicScale;
                cam.orthographic.znear = c->zNear;
                cam.orthographic.zfar = c->zFar;
            } else {
                cam.type = "perspective";
                cam.perspective.yfov = c->fieldOfView * M_PI / 180;
                cam.perspective.znear = c->zNear;
                cam.perspective.zfar = c->zFar;
            }
            m_model.cameras.push_back(std::move(cam));
            out.camera = int(m_model.cameras.size() - 1);
        }
        if (const auto& l = n.light(); l && (l->type == Light::Type::Directional || l->type == Light::Type::Omni ||
                                             l->type == Light::Type::Spot)) {
            // glTF has punctual lights only; ambient, area and probe lights stay out of the file.
            tinygltf::Light light;
            light.name = l->name;
            light.type = l->type == Light::Type::Directional ? "directional" : l->type == Light::Type::Spot ? "spot" : "point";
            light.color = {srgbToLinear(l->color.red), srgbToLinear(l->color.green), srgbToLinear(l->color.blue)};
            light.intensity = l->intensity / 1000;
            if (l->attenuationEndDistance > 0) light.range = l->attenuationEndDistance;
            if (l->type == Light::Type::Spot) {
                light.spot.innerConeAngle = l->spotInnerAngle / 2 * M_PI / 180;
                light.spot.outerConeAngle = l->spotOuterAngle / 2 * M_PI / 180;
            }
            m_model.lights.push_back(std::move(light));
            tinygltf::Value::Object ref;
            ref["light"] = tinygltf::Value(int(m_model.lights.size() - 1));
            out.extensions["KHR_lights_punctual"] = tinygltf::Value(std::move(ref));
        }
        if (const auto& k = n.skinner(); k && out.mesh >= 0) {
            tinygltf::Skin skin;
            bool complete = true;
            for (const auto& b : k->bones()) {
                auto it = b ? m_nodeIndex.find(b.get()) : m_nodeIndex.end();
                if (it == m_nodeIndex.end()) {
                    complete = false;
                    break;
                }
                skin.joints.push_back(it->second);
            }
            if (complete && !skin.joints.empty()) {
                std::vector<float> ibm;
                for (size_t j = 0; j < skin.joints.size(); ++j) {
                    const glm::mat4 m = j < k->boneInverseBindTransforms.size() ? k->boneInverseBindTransforms[j] : glm::mat4(1.0f);
                    ibm.insert(ibm.end(), glm::value_ptr(m), glm::value_ptr(m) + 16);
                }
                skin.inverseBindMatrices = addFloatAccessor(ibm, 16, false);
                if (auto sk = k->skeleton(); sk && m_nodeIndex.count(sk.get())) skin.skeleton = m_nodeIndex.at(sk.get());
                m_model.skins.push_back(std::move(skin));
                out.skin = int(m_model.skins.size() - 1);
            }
        }
        for (const auto& c : n.childNodes()) out.children.push_back(writeNode(*c));
        m_model.nodes[size_t(index)] = std::move(out);
        return index;
    }

    tinygltf::Model m_model;
    std::unordered_map<const Node*, int> m_nodeIndex;
    std::unordered_map<const Geometry*, int> m_meshIndex;
    std::unordered_map<const Material*, int> m_materialIndex;
    std::unordered_map<const ImageData*, int> m_imageIndex;
};

}  // namespace

std::shared_ptr<Scene> loadScene(const std::string& path, const SceneLoadOptions& options) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    return loadModel(readModelFile(path, name), folder, name, options);
}

std::shared_ptr<Scene> loadSceneFromMemory(const std::vector<uint8_t>& bytes, const std::string& baseDir,
                                           const std::string& nameForMessages) {
    return loadModel(bytes, baseDir, nameForMessages, {});
}

std::vector<uint8_t> writeSceneToMemory(const Scene& scene, bool binary) {
    tinygltf::Model model = Writer().write(scene);
    tinygltf::TinyGLTF gltf;
    std::ostringstream out;
    if (!gltf.WriteGltfSceneToStream(&model, out, !binary, binary))
        throw Error("The scene could not be written as a model file. Try again, or save it in the other glTF form.");
    const std::string s = out.str();
    return {s.begin(), s.end()};
}

void writeScene(const Scene& scene, const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext != ".gltf" && ext != ".glb")
        throw Error("The model file “" + std::filesystem::path(path).filename().string() +
                    "” must end in .gltf or .glb. Choose one of these names.");
    const std::vector<uint8_t> bytes = writeSceneToMemory(scene, ext == ".glb");
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw Error("The model file “" + std::filesystem::path(path).filename().string() +
                        "” could not be written. Check that the folder exists and has free space.");
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw Error("The model file “" + std::filesystem::path(path).filename().string() +
                    "” could not be written. Check that the folder can be written to.");
    }
}

}  // namespace pivora
