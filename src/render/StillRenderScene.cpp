#include "render/StillRenderScene.h"

#include "export/StillRenderError.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"
#include "scene/desktop/DesktopScreenTextureCapture.h"
#include "scene/desktop/DesktopShaderModifiers.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <tuple>

namespace pivora {

namespace {

[[noreturn]] void unsupported(const std::string& message) { throw StillRenderError::unsupported(message); }

// A simulated desktop is composed by renderer hooks the tracer does not run: it gets the composed
// picture instead. One capture (and its cache of recent desktops) serves every still and frame.
std::shared_ptr<pivora::Material> bakedDesktop(const std::shared_ptr<pivora::Material>& material) {
    static std::mutex mutex;
    static auto* capture = new DesktopScreenTextureCapture();  // outlives every render thread
    std::lock_guard lock(mutex);
    try {
        return capture->bakeDesktopMaterials(material, std::nullopt);
    } catch (const Error& e) {
        unsupported(e.message());
    }
}

float srgbComponentToLinear(double c) {
    const double a = std::abs(c);
    const double linear = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return float(c < 0 ? -linear : linear);
}

// The colour a property's contents stands for, in linear sRGB: a colour as given, a number n as
// (n, n, n, n), anything else the default.
glm::vec4 colorValue(const MaterialPropertyContents& contents, const glm::vec4& fallback) {
    if (const auto* color = std::get_if<Color>(&contents))
        return {srgbComponentToLinear(color->red), srgbComponentToLinear(color->green),
                srgbComponentToLinear(color->blue), float(color->alpha)};
    if (const auto* number = std::get_if<double>(&contents)) return glm::vec4(float(*number));
    return fallback;
}

// A number as its value, a colour as its sRGB red component (not linearised), else the default.
float scalarValue(const MaterialPropertyContents& contents, float fallback) {
    if (const auto* number = std::get_if<double>(&contents)) return float(*number);
    if (const auto* color = std::get_if<Color>(&contents)) return float(color->red);
    return fallback;
}

const void* contentsIdentity(const MaterialPropertyContents& contents) {
    if (const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&contents)) return image->get();
    if (const auto* texture = std::get_if<std::shared_ptr<Texture>>(&contents)) return texture->get();
    if (const auto* video = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents)) return video->get();
    return nullptr;
}

std::shared_ptr<const void> contentsObject(const MaterialPropertyContents& contents) {
    if (const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&contents)) return *image;
    if (const auto* texture = std::get_if<std::shared_ptr<Texture>>(&contents)) return *texture;
    if (const auto* video = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents)) return *video;
    return nullptr;
}

// What the capture reads of a node: the node as set, or its presentation at the scene time.
struct NodeView {
    bool hidden = false;
    double opacity = 1;
    glm::mat4 world{1.0f};
    std::shared_ptr<Light> light;
};

NodeView viewOf(const Node& node, const StillCaptureOptions& options) {
    NodeView view;
    if (options.usesModelTree) {
        view.hidden = node.isHidden();
        view.opacity = node.opacity();
        view.world = node.worldTransform();
        view.light = node.light();
    } else {
        const NodePresentation presentation = node.presentation(options.sceneTime);
        view.hidden = presentation.hidden;
        view.opacity = presentation.opacity;
        view.world = node.cachedPresentationWorldTransform();
        view.light = node.light() ? node.presentationLight(options.sceneTime) : nullptr;
    }
    return view;
}

glm::mat4 contentsTransform(const MaterialProperty& property, const StillCaptureOptions& options) {
    return options.usesModelTree ? property.contentsTransform() : property.presentationContentsTransform(options.sceneTime);
}

double intensityOf(const MaterialProperty& property, const StillCaptureOptions& options) {
    return options.usesModelTree ? property.intensity() : property.presentationIntensity(options.sceneTime);
}

struct MaterialKey {
    const pivora::Material* material;
    bool castsShadow;
    unsigned category;
    bool screen;
    auto operator<=>(const MaterialKey&) const = default;
};

struct TextureKey {
    const void* contents;
    bool dataTexture;
    std::optional<int> channel;
    bool invert;
    auto operator<=>(const TextureKey&) const = default;
};

struct TexcoordSet {
    int channel;
    glm::mat4 transform;
    std::vector<glm::vec2> pairs;
};

struct FloorEntry {
    const Node* node;
    std::shared_ptr<const FloorGeometry> floor;
    double opacity;
    int group;
};

struct Receiver {
    const Node* node;
    glm::mat4 world;
    unsigned category;
    std::shared_ptr<const PlaneGeometry> plane;
    double opacity;
};

struct ShadowLight {
    glm::mat4 world;
    std::shared_ptr<Light> light;
};

class Capture {
public:
    Capture(const StillCaptureOptions& options, StillRenderScene& out) : m_options(options), m_out(out) {}

    void cancellationPoint() const {
        if (m_options.isCancelled && m_options.isCancelled()) throw StillRenderCancelled();
    }

    void environment(const Scene& scene) {
        cancellationPoint();
        const auto& property = *scene.lightingEnvironment();
        m_out.environment = textureImage(property, false, std::nullopt, false);
        m_out.environmentColor = colorValue(property.contents(), {0, 0, 0, 1});
        m_out.environmentIntensity = float(intensityOf(property, m_options));
        m_out.environmentTransform = contentsTransform(property, m_options);
        m_out.environmentSpecularTransform = m_out.environmentTransform;
    }

    void walk(const std::shared_ptr<Node>& node, double inherited, int group = -1) {
        cancellationPoint();
        const NodeView view = viewOf(*node, m_options);
        const double opacity = inherited * view.opacity;
        if (view.hidden || m_options.excludedNodes.count(node.get()) || !(opacity > 0)) return;
        const auto& roots = m_options.groupRoots;
        if (const auto found = std::find(roots.begin(), roots.end(), node.get()); found != roots.end())
            group = int(found - roots.begin());
        const bool environmentLit = !m_options.screenLightMaterials;
        if (environmentLit && view.light && view.light->type == Light::Type::Directional && view.light->castsShadow &&
            view.light->intensity == 0)
            m_shadowLights.push_back({view.world, view.light});
        const auto& geometry = node->geometry();
        if (auto plane = std::dynamic_pointer_cast<const PlaneGeometry>(geometry)) {
            auto first = plane->firstMaterial();
            if (first && first->lightingModel() == LightingModel::ShadowOnly)
                m_receivers.push_back({node.get(), view.world, node->categoryBitMask(), plane, first->transparency() * opacity});
        }
        if (environmentLit) {
            if (node->name() == "Pivora Environment Reflection Rotation" && view.light &&
                view.light->type == Light::Type::Probe)
                m_out.environmentSpecularTransform = glm::inverse(view.world);
            if (view.light) convertLight(*view.light, view.world);
        }
        if (auto floor = std::dynamic_pointer_cast<const FloorGeometry>(geometry)) {
            m_floors.push_back({node.get(), floor, opacity, group});
        } else if (geometry) {
            geometryStep(*node, *geometry, view.world, opacity, true, false);
            recordGroup(group);
        }
        for (const auto& child : node->childNodes()) walk(child, opacity, group);
    }

    void floors() {
        if (m_floors.empty()) return;
        const auto corners = stillFramingCorners(m_out.meshes);
        for (const auto& entry : m_floors) {
            cancellationPoint();
            const glm::mat4 world = m_options.usesModelTree ? entry.node->worldTransform()
                                                            : entry.node->cachedPresentationWorldTransform();
            const auto quad = finiteFloor(*entry.floor, corners, world);
            geometryStep(*entry.node, *quad, world, entry.opacity, false, true);
            recordGroup(entry.group);
        }
    }

    void recordGroup(int group) {
        if (!m_options.groupRoots.empty()) m_out.meshGroups.resize(m_out.meshes.size(), group);
    }

    void customShadow() {
        if (m_receivers.empty()) return;
        const Receiver& receiver = m_receivers.front();
        const ShadowLight* light = nullptr;
        for (const auto& candidate : m_shadowLights)
            if (candidate.light->categoryBitMask & receiver.category) {
                light = &candidate;
                break;
            }
        if (!light) return;
        const glm::mat4 m = receiver.world;  // the world transform already holds the inverse pivot
        const float determinant = glm::determinant(m);
        if (!std::isfinite(determinant) || determinant == 0) return;
        const glm::vec3 z(light->world[2]);
        if (!(glm::dot(z, z) > 0)) return;
        auto& shadow = m_out.customShadow;
        shadow.worldToPlane = glm::inverse(m);
        shadow.extent = {float(receiver.plane->width() / 2), float(receiver.plane->height() / 2),
                         float(light->light->shadowRadius), 0};
        shadow.direction = glm::vec4(glm::normalize(z), 0);
        const glm::vec4 color = colorValue(light->light->shadowColor, {0, 0, 0, 1});
        shadow.color = {color.r, color.g, color.b, std::clamp(float(receiver.opacity) * color.a, 0.f, 1.f)};
        shadow.flags = {1, light->light->categoryBitMask, 0, 0};
    }

private:
    void convertLight(const Light& light, const glm::mat4& world) {
        if (!(light.intensity > 0)) return;
        const float strength = float(light.intensity / 1000);
        // The colour in linear sRGB, tinted by the light's temperature.
        const glm::vec4 color = glm::vec4(light.linearColor(), float(light.color.alpha)) * strength;
        StillRenderScene::Light captured;
        captured.position = glm::vec4(glm::vec3(world[3]), 0);
        captured.direction = glm::vec4(-glm::vec3(world[2]), 0);
        captured.color = color;
        switch (light.type) {
        case Light::Type::Ambient: m_out.environmentColor += color; return;
        case Light::Type::Directional: captured.position.w = 0; break;
        case Light::Type::Omni:
        case Light::Type::Spot: captured.position.w = 1; break;
        default: return;
        }
        m_out.lights.push_back(captured);
    }

    std::shared_ptr<Geometry> finiteFloor(const FloorGeometry& floor, const std::vector<glm::vec4>& corners,
                                          const glm::mat4& world) const {
        const float determinant = glm::determinant(world);
        if (!std::isfinite(determinant) || !(std::abs(determinant) > std::numeric_limits<float>::min()))
            unsupported("An infinite floor has a noninvertible transform.");
        const glm::mat4 inverse = glm::inverse(world);
        const glm::mat4 camera = inverse * m_out.cameraTransform;
        const glm::vec4 c = camera[3];
        const float far = std::isfinite(m_out.farDistance) && m_out.farDistance > 0 ? m_out.farDistance : 1.f;
        const glm::mat4& p = m_out.projection;
        const float tx = (std::abs(p[2].x) + 1) / std::max(std::abs(p[0].x), 0.000001f);
        const float ty = (std::abs(p[2].y) + 1) / std::max(std::abs(p[1].y), 0.000001f);
        const float reach = m_out.orthographic ? std::sqrt(far * far + tx * tx + ty * ty)
                                               : far * std::sqrt(tx * tx + ty * ty + 1);
        float ex = reach * std::sqrt(camera[0].x * camera[0].x + camera[1].x * camera[1].x + camera[2].x * camera[2].x);
        float ez = reach * std::sqrt(camera[0].z * camera[0].z + camera[1].z * camera[1].z + camera[2].z * camera[2].z);
        for (const auto& q : corners) {
            const glm::vec4 r = inverse * glm::vec4(glm::vec3(q), 1) - c;
            ex = std::max(ex, std::abs(r.x));
            ez = std::max(ez, std::abs(r.z));
        }
        const float hx = floor.width() > 0 ? float(floor.width() / 2) : 2 * ex;
        const float hz = floor.length() > 0 ? float(floor.length() / 2) : 2 * ez;
        const float cx = floor.width() > 0 ? 0.f : c.x;
        const float cz = floor.length() > 0 ? 0.f : c.z;
        if (!std::isfinite(hx) || !std::isfinite(hz) || !std::isfinite(cx) || !std::isfinite(cz) || !(hx > 0) || !(hz > 0))
            unsupported("The floor's render domain cannot be represented.");
        GeometryElement element;
        element.indices = {0, 2, 1, 0, 3, 2};
        auto quad = Geometry::make({GeometrySource::positions({{cx - hx, 0, cz - hz}, {cx + hx, 0, cz - hz},
                                                               {cx + hx, 0, cz + hz}, {cx - hx, 0, cz + hz}}),
                                    GeometrySource::normals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}),
                                    GeometrySource::texcoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
                                   {element});
        quad->setMaterials(floor.materials());
        return quad;
    }

    // Positions and normals in world space, one per vertex of the vertex source, posed by the
    // node's morpher and skinner at the capture's time.
    void worldVertices(const Node& node, const Geometry& geometry, const GeometrySource& vertexSource,
                       const glm::mat4& world, std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals) const {
        const size_t count = vertexSource.vertexCount();
        positions.resize(count);
        for (size_t i = 0; i < count; ++i) positions[i] = vertexSource.vec3At(i);
        const double time = m_options.usesModelTree ? 0 : m_options.sceneTime;
        if (node.morpher()) {
            auto morphed = node.morpher()->morphedPositions(geometry, time);
            if (morphed.size() == count) positions = std::move(morphed);
        }
        if (node.skinner()) {
            auto skinned = node.skinner()->deformedPositions(node, time);
            if (skinned.size() == count) positions = std::move(skinned);
        }
        const bool deformed = node.morpher() || node.skinner();
        const GeometrySource* normalSource = geometry.source(GeometrySemantic::Normal);
        normals.assign(count, glm::vec3(0));
        if (normalSource && !deformed) {
            if (normalSource->vertexCount() < count) unsupported("Unsupported mesh vertex format.");
            for (size_t i = 0; i < count; ++i) normals[i] = normalSource->vec3At(i);
        } else {
            // Posed shapes and meshes without normals get smooth normals from their faces.
            for (const auto& element : geometry.elements()) {
                const auto triangles = element.triangleIndices();
                for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
                    const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
                    if (a >= count || b >= count || c >= count) continue;
                    const glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
                    normals[a] += n;
                    normals[b] += n;
                    normals[c] += n;
                }
            }
            for (auto& n : normals)
                if (glm::dot(n, n) > 0) n = glm::normalize(n);
        }
        const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(world));
        for (size_t i = 0; i < count; ++i) {
            positions[i] = glm::vec3(world * glm::vec4(positions[i], 1));
            normals[i] = normalMatrix * normals[i];
        }
    }

    const std::vector<glm::vec2>& texcoords(const MaterialProperty& property, std::vector<TexcoordSet>& cache,
                                            const std::vector<const GeometrySource*>& sets, size_t count) const {
        const int mapping = property.mappingChannel();
        const int channel = mapping >= 0 && size_t(mapping) < sets.size() ? mapping : (sets.empty() ? -1 : 0);
        const glm::mat4 transform = contentsTransform(property, m_options);
        for (const auto& entry : cache)
            if (entry.channel == channel && entry.transform == transform) return entry.pairs;
        TexcoordSet entry{channel, transform, {}};
        entry.pairs.resize(count);
        if (channel >= 0 && sets[size_t(channel)]->vertexCount() < count) unsupported("A mesh deformation buffer is incomplete.");
        for (size_t i = 0; i < count; ++i) {
            const glm::vec2 uv = channel >= 0 ? sets[size_t(channel)]->vec2At(i) : glm::vec2(0);
            const glm::vec4 d = transform * glm::vec4(uv, 0, 1);
            entry.pairs[i] = {d.x, 1 - d.y};
        }
        cache.push_back(std::move(entry));
        return cache.back().pairs;
    }

    void geometryStep(const Node& node, const Geometry& geometry, const glm::mat4& world, double opacity, bool framing,
                      bool isFloor) {
        const GeometrySource* vertexSource = geometry.source(GeometrySemantic::Vertex);
        if (!vertexSource) return;
        std::vector<glm::vec3> positions, normals;
        worldVertices(node, geometry, *vertexSource, world, positions, normals);
        const size_t count = positions.size();
        std::vector<const GeometrySource*> sets;
        for (const auto& source : geometry.sources())
            if (source.semantic == GeometrySemantic::Texcoord) sets.push_back(&source);
        std::vector<TexcoordSet> cache;
        cache.reserve(6);  // references into it stay valid
        const auto& materials = geometry.materials();
        for (size_t e = 0; e < geometry.elements().size(); ++e) {
            if (isFloor) cancellationPoint();
            if (materials.empty()) continue;
            const auto& source = materials[e % materials.size()];
            if (!source) continue;
            const bool screen = m_options.screenLightMaterials && m_options.screenLightMaterials->count(source.get());
            const auto prepared = prepare(source);
            if (prepared->lightingModel() == LightingModel::ShadowOnly || prepared->colorBufferWriteMask() == 0) continue;
            const int materialIndex = captureMaterial(*prepared, node, opacity, screen);
            const auto& diffuse = texcoords(*prepared->diffuse(), cache, sets, count);
            const auto& normal = texcoords(*prepared->normal(), cache, sets, count);
            const auto& roughness = texcoords(*prepared->roughness(), cache, sets, count);
            const auto& metalness = texcoords(*prepared->metalness(), cache, sets, count);
            const auto& emission = texcoords(*prepared->emission(), cache, sets, count);
            const auto& transparent = texcoords(*prepared->transparent(), cache, sets, count);
            StillRenderScene::Mesh mesh;
            mesh.name = node.name().empty() ? "Mesh" : node.name();
            mesh.vertices.resize(count);
            for (size_t i = 0; i < count; ++i) {
                auto& v = mesh.vertices[i];
                v.position = glm::vec4(positions[i], 1);
                v.normal = glm::vec4(normals[i], 0);
                v.uv = {diffuse[i], normal[i]};
                v.surfaceUV = {roughness[i], metalness[i]};
                v.auxiliaryUV = {emission[i], transparent[i]};
            }
            mesh.indices = geometry.elements()[e].triangleIndices();
            if (mesh.indices.empty()) continue;
            for (uint32_t index : mesh.indices)
                if (index >= count) unsupported("A mesh has invalid vertex indices.");
            mesh.material = materialIndex;
            mesh.contributesToFraming = framing;
            m_out.meshes.push_back(std::move(mesh));
        }
    }

    std::shared_ptr<pivora::Material> prepare(const std::shared_ptr<pivora::Material>& source) {
        auto found = m_prepared.find(source.get());
        if (found != m_prepared.end()) return found->second;
        auto override = m_options.materialOverrides.find(source.get());
        auto prepared = override != m_options.materialOverrides.end() && override->second ? override->second : source;
        if (prepared && materialHasDesktopModifier(*prepared)) prepared = bakedDesktop(prepared);
        m_prepared.emplace(source.get(), prepared);
        return prepared;
    }

    int captureMaterial(const pivora::Material& material, const Node& node, double opacity, bool screen) {
        const MaterialKey key{&material, node.castsShadow(), node.categoryBitMask(), screen};
        if (opacity == 1) {
            auto found = m_materialKeys.find(key);
            if (found != m_materialKeys.end()) return found->second;
        }
        const int index = int(m_out.materials.size());
        const bool screensLit = bool(m_options.screenLightMaterials);
        const bool emits = !screensLit || screen;
        const auto model = material.lightingModel();
        const glm::vec4 diffuse = colorValue(material.diffuse()->contents(), {1, 1, 1, 1});
        const auto emissionContents = material.emission()->contents();
        glm::vec4 emission = colorValue(emissionContents, contentsIsEmpty(emissionContents) ? glm::vec4(0, 0, 0, 1)
                                                                                             : glm::vec4(1));
        const float emissionIntensity = float(intensityOf(*material.emission(), m_options));
        float kind = StillRenderScene::lit;
        if (screensLit)
            kind = screen ? StillRenderScene::lightingScreen
                          : (model == LightingModel::Constant ? StillRenderScene::unlitUnderScreens : StillRenderScene::lit);
        else if (model == LightingModel::Constant)
            kind = StillRenderScene::unlit;
        const bool rgbZero = material.transparencyMode() == TransparencyMode::RGBZero;
        const std::optional<int> transparencyChannel = rgbZero ? -1 : 3;
        const int transparentTexture = texture(*material.transparent(), true, transparencyChannel, rgbZero);
        float transparencyFactor = 1;
        if (transparentTexture < 0) {
            const glm::vec4 t = colorValue(material.transparent()->contents(), {1, 1, 1, 1});
            transparencyFactor = rgbZero ? 1 - (0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b) : t.a;
        }
        float roughness, metalness;
        if (model == LightingModel::PhysicallyBased) {
            // Model files keep their roughness and metalness factors in the properties' intensity.
            roughness = scalarValue(material.roughness()->contents(), 1) * float(intensityOf(*material.roughness(), m_options));
            metalness = scalarValue(material.metalness()->contents(), 1) * float(intensityOf(*material.metalness(), m_options));
        } else {
            roughness = float(std::sqrt(2 / (material.shininess() + 2)));
            metalness = 0;
        }
        StillRenderScene::Material captured;
        captured.color = glm::vec4(glm::vec3(diffuse) * float(intensityOf(*material.diffuse(), m_options)), diffuse.a);
        captured.emission = emits ? glm::vec4(glm::vec3(emission) * emissionIntensity, emission.a) : glm::vec4(0);
        captured.surface = {std::max(roughness, 0.04f), metalness, kind,
                            transparencyFactor * float(material.transparency()) * float(opacity)};
        captured.textures = {texture(*material.diffuse(), false, std::nullopt, false),
                             emits ? texture(*material.emission(), false, std::nullopt, false) : -1,
                             texture(*material.roughness(), true, 0, false), texture(*material.metalness(), true, 0, false)};
        captured.wrapping = {material.diffuse()->wrapS() == WrapMode::Repeat ? 1u : 0u,
                             material.diffuse()->wrapT() == WrapMode::Repeat ? 1u : 0u, 0u, 0u};
        const int culling = material.isDoubleSided() ? 0 : (material.cullMode() == CullMode::Back ? 1 : 2);
        captured.options = {transparentTexture, material.blendMode() == BlendMode::Add ? 1 : 0, culling,
                            captured.textures.x >= 0 ? 1 : 0};
        captured.detailTextures = {texture(*material.normal(), true, std::nullopt, false), node.castsShadow() ? 0 : 1,
                                   int(node.categoryBitMask()), -1};
        captured.detailScale = {float(intensityOf(*material.normal(), m_options)), 0, 0, 0};
        if (auto enabled = material.shaderArgument("screenVideoMatteEnabled")) {
            const bool on = std::visit(
                [](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, float>) return value != 0;
                    return false;
                },
                *enabled);
            if (on) {
                captured.wrapping.z = 1;
                if (auto bounds = material.shaderArgument("screenVideoMatteBounds"))
                    if (const auto* v = std::get_if<glm::vec4>(&*bounds)) captured.videoBounds = *v;
            }
        }
        m_out.materials.push_back(captured);
        if (opacity == 1) m_materialKeys.emplace(key, index);
        return index;
    }

public:
    int texture(const MaterialProperty& property, bool dataTexture, std::optional<int> channel, bool invert) {
        const auto contents = property.contents();
        const void* identity = contentsIdentity(contents);
        if (!identity) return -1;
        const TextureKey key{identity, dataTexture, channel, invert};
        if (auto found = m_textureKeys.find(key); found != m_textureKeys.end()) return found->second;
        cancellationPoint();
        auto image = textureImage(property, dataTexture, channel, invert);
        if (!image) return -1;
        if (int(m_out.textures.size()) >= StillRenderScene::maximumTextureCount)
            unsupported("The experimental renderers support up to 128 material textures.");
        const int index = int(m_out.textures.size());
        m_out.textures.push_back(std::move(image));
        m_textureKeys.emplace(key, index);
        return index;
    }

private:
    std::shared_ptr<const ImageData> textureImage(const MaterialProperty& property, bool dataTexture,
                                                  std::optional<int> channel, bool invert) const {
        const auto contents = property.contents();
        const double time = m_options.usesModelTree ? 0 : m_options.sceneTime;
        std::shared_ptr<const ImageData> frame;
        if (const auto* video = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents);
            video && *video && m_options.videoFrame)
            frame = m_options.videoFrame(*video);
        auto make = [&] {
            return stillTextureImage(property, time, dataTexture, channel, invert, m_options.maximumTextureDimension,
                                     frame);
        };
        // Video frames change with time, so only still images go through the shared cache.
        if (m_options.imageCache && std::holds_alternative<std::shared_ptr<const ImageData>>(contents))
            return m_options.imageCache->image(
                {contentsIdentity(contents), dataTexture, channel, invert, m_options.maximumTextureDimension},
                contentsObject(contents), make);
        return make();
    }

    const StillCaptureOptions& m_options;
    StillRenderScene& m_out;
    std::map<const pivora::Material*, std::shared_ptr<pivora::Material>> m_prepared;
    std::map<MaterialKey, int> m_materialKeys;
    std::map<TextureKey, int> m_textureKeys;
    std::vector<ShadowLight> m_shadowLights;
    std::vector<Receiver> m_receivers;
    std::vector<FloorEntry> m_floors;
};

}  // namespace

StillRenderScene stillCameraScene(const Node& pointOfView, bool usesModelTree, double sceneTime, double width,
                                  double height) {
    std::shared_ptr<Camera> camera = usesModelTree || !pointOfView.camera() ? pointOfView.camera()
                                                                            : pointOfView.presentationCamera(sceneTime);
    if (!camera) throw StillRenderError::unsupported("The scene has no render camera.");
    StillRenderScene scene;
    scene.cameraTransform = usesModelTree ? pointOfView.worldTransform() : pointOfView.cachedPresentationWorldTransform();
    scene.projection = camera->projectionTransform(height > 0 ? width / height : 1);
    scene.orthographic = camera->usesOrthographicProjection;
    scene.farDistance = float(camera->zFar);
    scene.focusDistance = std::max(float(camera->focusDistance), 0.0001f);
    if (camera->wantsDepthOfField && camera->fStop > 0) {
        scene.apertureRadius = float(camera->sensorHeight / camera->fStop * 0.0001);
        scene.apertureBladeCount = camera->apertureBladeCount;
    }
    scene.width = int(width);
    scene.height = int(height);
    return scene;
}

StillRenderScene captureStillRenderScene(const Scene& scene, const Node& pointOfView, const StillCaptureOptions& options) {
    auto cancelled = [&] {
        if (options.isCancelled && options.isCancelled()) throw StillRenderCancelled();
    };
    cancelled();
    StillRenderScene out =
        stillCameraScene(pointOfView, options.usesModelTree, options.sceneTime, options.width, options.height);
    out.lightSource = options.screenLightMaterials ? SceneLightSource::screens : SceneLightSource::environment;
    Capture capture(options, out);
    if (!options.screenLightMaterials) capture.environment(scene);
    capture.walk(scene.rootNode(), 1);
    capture.floors();
    capture.customShadow();
    cancelled();
    if (!options.allowsEmptyScene && out.meshes.empty())
        throw StillRenderError::unsupported("There are no visible meshes to render.");
    return out;
}

StillRenderScene withStudioLights(const StillRenderScene& scene, const std::vector<glm::vec4>& corners) {
    if (scene.lightSource != SceneLightSource::environment || scene.customShadow.flags.x == 0 || corners.empty()) return scene;
    StillRenderScene out = scene;
    const glm::mat4 W = scene.customShadow.worldToPlane;
    const glm::mat4 P = glm::inverse(W);
    const glm::vec3 U = glm::normalize(glm::vec3(P[0])), V = glm::normalize(glm::vec3(P[1])), N = glm::normalize(glm::vec3(P[2]));
    glm::vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (const auto& c : corners) {
        const glm::vec3 q(W * glm::vec4(c.x, c.y, c.z, 1));
        for (int k = 0; k < 3; ++k) {
            if (std::isnan(q[k])) continue;
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
        }
    }
    const glm::vec3 centre = (lo + hi) * 0.5f;
    float R = 1;
    for (int k = 0; k < 3; ++k)
        if (std::isfinite(hi[k] - lo[k])) R = std::max(R, hi[k] - lo[k]);
    const float H = centre.z >= 0 ? centre.z : 0;  // NaN compares false: 0
    const glm::vec3 C = glm::vec3(P[0]) * centre.x + glm::vec3(P[1]) * centre.y + glm::vec3(P[3]);
    const glm::vec3 G = C + H * N;
    const float e = scene.customShadow.extent.z;
    float softness = 0.5f * std::sqrt(std::max(e, 0.01f));
    softness = std::isnan(softness) ? 0.15f : std::clamp(softness, 0.15f, 2.5f);
    const glm::vec3 L = glm::normalize(glm::vec3(scene.customShadow.direction));
    const glm::vec3 T = R * (L - glm::dot(N, L) * N);
    struct Placement {
        float a, b, c, u, v, k;
    };
    for (const Placement& p : {Placement{-0.9f, -0.6f, 1.5f, 0.9f, 1.3f, 9}, Placement{1.1f, -0.2f, 0.9f, 1.2f, 1.2f, 0.4f},
                               Placement{0.2f, 1.1f, 1.1f, 0.35f, 1.2f, 3.2f}}) {
        const glm::vec3 position = C + R * (p.a * U + p.b * V + p.c * N) + T;
        const glm::vec3 D = glm::normalize(G - position);
        const glm::vec3 Q = std::abs(glm::dot(N, D)) > 0.98f ? V : N;
        const glm::vec3 A = glm::normalize(glm::cross(Q, D));
        const glm::vec3 B = glm::cross(D, A);
        StillRenderScene::Light light;
        light.position = glm::vec4(position, 2);
        light.direction = glm::vec4(D, 0);
        const float radiance = p.k / (softness * softness);
        light.color = {radiance, radiance, radiance, 1};
        light.axisU = glm::vec4(A * (p.u / 2) * R * softness, 0);
        light.axisV = glm::vec4(B * (p.v / 2) * R * softness, 0);
        out.lights.push_back(light);
    }
    out.customShadow.flags.z = 1;
    return out;
}

std::vector<glm::vec4> stillFramingCorners(const std::vector<StillRenderScene::Mesh>& meshes) {
    glm::vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (const auto& mesh : meshes) {
        if (!mesh.contributesToFraming) continue;
        for (const auto& vertex : mesh.vertices)
            for (int k = 0; k < 3; ++k) {
                const float value = vertex.position[k];
                if (std::isnan(value)) continue;
                lo[k] = std::min(lo[k], value);
                hi[k] = std::max(hi[k], value);
            }
    }
    if (!std::isfinite(lo.x) || !std::isfinite(hi.x)) return {};
    std::vector<glm::vec4> corners;
    for (float x : {lo.x, hi.x})
        for (float y : {lo.y, hi.y})
            for (float z : {lo.z, hi.z}) corners.emplace_back(x, y, z, 0);
    return corners;
}

}  // namespace pivora
