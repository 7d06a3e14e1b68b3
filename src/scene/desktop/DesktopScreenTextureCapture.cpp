#include "scene/desktop/DesktopScreenTextureCapture.h"

#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/desktop/DesktopShaderModifiers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace pivora {

namespace {

void combine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

size_t floatBits(float f) {
    if (f == 0) return 0;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

void hashContents(size_t& seed, const MaterialPropertyContents& contents) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) combine(seed, 0);
            else if constexpr (std::is_same_v<T, double>) combine(seed, std::hash<double>()(v));
            else if constexpr (std::is_same_v<T, Color>) {
                for (double c : {v.red, v.green, v.blue, v.alpha}) combine(seed, std::hash<double>()(c));
            } else combine(seed, std::hash<const void*>()(v.get()));
        },
        contents);
}

void hashArgument(size_t& seed, const std::optional<ShaderArgument>& value) {
    if (!value) {
        combine(seed, 0);
        return;
    }
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int>) combine(seed, std::hash<int>()(v));
            else if constexpr (std::is_same_v<T, float>) combine(seed, floatBits(v));
            else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4>) {
                for (int i = 0; i < T::length(); ++i) combine(seed, floatBits(v[i]));
            } else if constexpr (std::is_same_v<T, glm::mat4>) {
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r) combine(seed, floatBits(v[c][r]));
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                for (float f : v) combine(seed, floatBits(f));
            } else if constexpr (std::is_same_v<T, std::vector<glm::vec4>>) {
                for (const auto& x : v)
                    for (int i = 0; i < 4; ++i) combine(seed, floatBits(x[i]));
            } else hashContents(seed, v);
        },
        *value);
}

ShaderArgument replacingPlayer(const ShaderArgument& value, const VideoFrameSource* player,
                               const std::shared_ptr<const ImageData>& frame) {
    if (const auto* contents = std::get_if<MaterialPropertyContents>(&value))
        if (const auto* source = std::get_if<std::shared_ptr<VideoFrameSource>>(contents); source && player && source->get() == player)
            return MaterialPropertyContents(frame);
    return value;
}

}  // namespace

size_t desktopMaterialHash(const Material& material, std::optional<int> maximumDimension) {
    size_t seed = std::hash<std::string>()("DesktopScreenCompositor");
    if (!materialHasDesktopModifier(material)) return seed;
    const auto& diffuse = *material.diffuse();
    hashContents(seed, diffuse.contents());
    hashArgument(seed, ShaderArgument(diffuse.contentsTransform()));
    combine(seed, floatBits(float(diffuse.intensity())));
    combine(seed, size_t(diffuse.wrapS()));
    combine(seed, size_t(diffuse.wrapT()));
    for (const char* name : desktopArgumentNames) hashArgument(seed, material.shaderArgument(name));
    if (maximumDimension) {
        combine(seed, 1);
        combine(seed, std::hash<int>()(*maximumDimension));
    } else {
        combine(seed, 0);
    }
    return seed;
}

void copyDesktopValues(const Material& source, Material& destination) {
    copyDesktopValuesReplacingPlayer(source, destination, nullptr, nullptr);
}

void copyDesktopValuesReplacingPlayer(const Material& source, Material& destination, const VideoFrameSource* player,
                                      const std::shared_ptr<const ImageData>& frame) {
    if (!materialHasDesktopModifier(source)) return;
    for (const char* name : desktopArgumentNames) {
        if (auto value = source.shaderArgument(name)) destination.setShaderArgument(name, replacingPlayer(*value, player, frame));
        else destination.removeShaderArgument(name);
    }
}

DesktopScreenTextureCapture::DesktopScreenTextureCapture() = default;
DesktopScreenTextureCapture::~DesktopScreenTextureCapture() = default;

std::shared_ptr<Material> DesktopScreenTextureCapture::bakeDesktopMaterials(const std::shared_ptr<Material>& material,
                                                                            std::optional<int> maximumDimension) {
    if (!material || !materialHasDesktopModifier(*material)) return material;
    const size_t key = desktopMaterialHash(*material, maximumDimension);
    std::shared_ptr<const ImageData> image;
    if (auto hit = m_entries.find(key); hit != m_entries.end()) {
        image = hit->second.image;
    } else {
        image = captureDesktopImage(*material, maximumDimension);
        const size_t cost = size_t(image->width) * size_t(image->height) * 4;
        while ((m_bytes + cost > maximumBytes || m_entries.size() > maximumEntries - 1) && !m_order.empty()) {
            const size_t oldest = m_order.front();
            m_order.pop_front();
            if (auto e = m_entries.find(oldest); e != m_entries.end()) {
                m_bytes -= e->second.cost;
                m_entries.erase(e);
            }
        }
        // A picture larger than the whole cache is used but not kept.
        if (cost <= maximumBytes) {
            m_entries[key] = {image, cost};
            m_order.push_back(key);
            m_bytes += cost;
        }
    }
    auto baked = material->copy();
    baked->diffuse()->setContents(image);
    baked->diffuse()->setContentsTransform(glm::mat4(1.0f));
    baked->clearShaderHooks();
    return baked;
}

std::shared_ptr<const ImageData> DesktopScreenTextureCapture::captureDesktopImage(const Material& material,
                                                                                  std::optional<int> maximumDimension) {
    const auto foreground = material.shaderArgument("desktopForeground");
    const auto* contents = foreground ? std::get_if<MaterialPropertyContents>(&*foreground) : nullptr;
    if (!contents) throw Error("Could not capture the Desktop background for path tracing.");
    double width = 0, height = 0;
    if (const auto* image = std::get_if<std::shared_ptr<const ImageData>>(contents); image && *image && (*image)->isValid()) {
        width = (*image)->width;
        height = (*image)->height;
    } else {
        throw Error("Could not capture the Desktop artwork on this rendering device.");
    }
    if (const auto orientation = material.shaderArgument("desktopOrientation"))
        if (const auto* m = std::get_if<glm::mat4>(&*orientation); m && std::abs((*m)[0][1]) > 0.5f) std::swap(width, height);
    const double longer = std::max(width, height);
    const double scale = std::min((maximumDimension ? double(*maximumDimension) : 6144.0) / longer, 1.0);
    const int outWidth = std::max(int(std::floor(width * scale)), 1), outHeight = std::max(int(std::floor(height * scale)), 1);

    if (!m_renderer) m_renderer = std::make_unique<OffscreenRenderer>();
    auto scene = Scene::make();
    auto plane = PlaneGeometry::make(2.0 * outWidth / outHeight, 2);
    auto flat = Material::make();
    flat->setLightingModel(LightingModel::Constant);
    flat->diffuse()->setContents(material.diffuse()->contents());
    flat->diffuse()->setContentsTransform(material.diffuse()->contentsTransform());
    flat->diffuse()->setWrapS(material.diffuse()->wrapS());
    flat->diffuse()->setWrapT(material.diffuse()->wrapT());
    flat->setShaderHooks(material.shaderHooks());
    copyDesktopValues(material, *flat);
    plane->setFirstMaterial(flat);
    scene->rootNode()->addChildNode(Node::make(plane, "desktop"));
    auto camera = Camera::make();
    camera->usesOrthographicProjection = true;
    camera->orthographicScale = 1;
    camera->wantsHDR = false;
    camera->zNear = 0.01;
    auto eye = Node::make("desktop camera");
    eye->setCamera(camera);
    eye->setPosition({0, 0, 1});
    scene->rootNode()->addChildNode(eye);
    auto image = m_renderer->snapshot(scene, eye, 0, outWidth, outHeight, 1);
    if (!image || !image->isValid()) throw Error("Could not capture the Desktop background for path tracing.");
    return image;
}

}  // namespace pivora
