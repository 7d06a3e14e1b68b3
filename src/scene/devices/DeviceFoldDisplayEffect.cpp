#include "scene/devices/DeviceFoldDisplayEffect.h"

#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreen.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

// The hook reads the display's world-to-model transform of the moment (not the drawn node's own):
// a display may be drawn by several rigid nodes sharing its material (the halves of a folding
// screen), and all of them must map into the one display's model space.
const char* const kModifierSource = R"(#pragma arguments
sampler2D foldCurrentTexture;
mat4 foldModelToPlane;
mat4 foldWorldToModel;
float foldHasProjection;
mat4 foldCurrentTransform;
mat4 foldCurrentInverseTransform;
float foldCurrentAspect;
float foldIsOuter;
float foldEnabled;
float foldProgress;
float foldClampsToBorder;
float foldVideoMatteEnabled;
#pragma declarations
vec4 pivoraFoldTexel(sampler2D tex, vec2 uv, float level, float border) {
    if (border > 0.5 && (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)) return vec4(0.0);
    vec2 size = vec2(textureSize(tex, 0));
    return textureLod(tex, clamp(uv, 0.5 / size, 1.0 - 0.5 / size), level);
}
vec4 pivoraFoldSample(sampler2D tex, vec2 u, float radius, float aspect, mat4 transform, float border) {
    vec2 size = vec2(textureSize(tex, 0));
    vec2 gx = dFdx(u) * size;
    vec2 gy = dFdy(u) * size;
    float minimumLevel = 0.5 * log2(max(1.0, max(dot(gx, gx), dot(gy, gy))));
    if (radius < 0.00001) return pivoraFoldTexel(tex, u, minimumLevel, border);
    vec2 dx = (transform * vec4(radius, 0.0, 0.0, 0.0)).xy;
    vec2 dy = (transform * vec4(0.0, radius * aspect, 0.0, 0.0)).xy;
    float footprint = max(length(dx * size), length(dy * size));
    float levels = floor(log2(max(size.x, size.y))) + 1.0;
    float level = clamp(max(minimumLevel, log2(max(footprint, 1.0))), 0.0, levels - 1.0);
    float w[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            sum += w[i] * w[j] *
                   pivoraFoldTexel(tex, u + float(i - 2) * dx * 0.5 + float(j - 2) * dy * 0.5, level, border);
    return sum / 256.0;
}
#pragma body
if (foldEnabled > 0.5 && foldProgress > 0.0 && foldProgress < 1.0) {
    float p = foldProgress;
    mat4 worldToPlane = foldModelToPlane * foldWorldToModel;
    vec4 S = worldToPlane * vec4(_surface.position, 1.0);
    vec4 O = worldToPlane * (pv_inverseViewTransform * vec4(0.0, 0.0, 0.0, 1.0));
    vec4 D = S - O;
    bool orthographic = abs(pv_projectionTransform[3][3]) > 0.5;
    if (orthographic) {
        O = S;
        D = worldToPlane * (pv_inverseViewTransform * vec4(0.0, 0.0, -1.0, 0.0));
    }
    float d = abs(D.z) < 0.000001 ? 0.000001 : D.z;
    float t = -O.z / d;
    vec2 r = (O + t * D).xy;
    float grazing = abs(d) / max(length(D.xyz), 0.000001);
    float valid = foldHasProjection * smoothstep(0.015, 0.06, grazing);
    if (!orthographic && t <= 0.0) valid = 0.0;
    vec2 c = clamp(r, 0.0, 1.0);
    vec2 source = foldVideoMatteEnabled > 0.5 ? r : c;
    float e = smoothstep(0.0, 0.10, p) * (1.0 - smoothstep(0.88, 1.0, p));
    vec2 q = (foldCurrentTransform * vec4(source, 0.0, 1.0)).xy;
    vec2 u0 = _surface.diffuseTexcoord;
    vec2 u = mix(u0, q, valid);
    float b;
    float brightness;
    if (foldIsOuter > 0.5) {
        vec2 w = (foldCurrentInverseTransform * vec4(u0, 0.0, 1.0)).xy;
        b = e * smoothstep(-0.15, 0.85, w.x);
        brightness = 1.0 - 0.22 * e;
    } else {
        b = (1.0 - smoothstep(0.52, 1.0, p)) * (1.0 - smoothstep(0.02, 0.55, c.x));
        brightness = mix(0.35, 1.0, smoothstep(0.10, 1.0, p)) - 0.18 * b;
    }
    _surface.diffuseTexcoord = u;
    vec4 colour = pivoraFoldSample(foldCurrentTexture, u, 0.025 * b, foldCurrentAspect, foldCurrentTransform,
                                   foldClampsToBorder);
    _surface.diffuse.rgb = colour.rgb * brightness;
    if (foldVideoMatteEnabled > 0.5) _surface.diffuse.a = pivoraFoldTexel(foldCurrentTexture, u, 0.0, foldClampsToBorder).a;
}
)";

std::shared_ptr<const ImageData> filledImage(const Color& colour) {
    auto channel = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.insert(bytes.end(), {channel(colour.red), channel(colour.green), channel(colour.blue), channel(colour.alpha)});
    return ImageData::rgba8(2, 2, std::move(bytes), "fold colour");
}

glm::vec3 vec(const FoldPlaneVector& v) { return {v[0], v[1], v[2]}; }

bool finite(const FoldPlaneVector& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

bool planeIsUsable(const FoldPlaneVector& origin, const FoldPlaneVector& u, const FoldPlaneVector& v) {
    return finite(origin) && finite(u) && finite(v) && glm::length(glm::cross(vec(u), vec(v))) > 0.0001f;
}

bool isVideoMatteEnabled(const Material& material) {
    const auto value = material.shaderArgument("screenVideoMatteEnabled");
    if (!value) return false;
    if (const auto* f = std::get_if<float>(&*value)) return *f != 0;
    if (const auto* i = std::get_if<int>(&*value)) return *i != 0;
    return false;
}

// The inner and outer display of the device as the settings name them: the material, the node and
// the pixel size of the primary display or of an additional screen.
struct FoldDisplay {
    std::shared_ptr<Material> material;
    std::shared_ptr<Node> node;
    Size pixelSize;
};

std::optional<FoldDisplay> foldDisplay(const Device& device, const std::string& id) {
    const auto& screens = device.metadata().screens;
    if (!screens || screens->empty()) return std::nullopt;
    if (screens->front().id == id) {
        auto material = device.screenMaterial();
        auto root = device.authoredDeviceRoots();
        if (!material || !root) return std::nullopt;
        return FoldDisplay{material, nodeAtPath(screens->front().nodePath, root), screens->front().pixelSize};
    }
    for (const auto& screen : device.deviceScreens())
        if (screen->metadata().id == id) return FoldDisplay{screen->material(), screen->node(), screen->metadata().pixelSize};
    return std::nullopt;
}

bool carriesForeignSurfaceHook(const Material& material) {
    const auto hook = material.shaderHook(ShaderEntryPoint::Surface);
    return hook && *hook != kModifierSource;
}

bool openingEffectEnabled(const PivoraState& state, const std::string& deviceID, double time) {
    if (auto unit = state.lidRotationUnit(deviceID, time); unit && unit->openingEffectEnabled)
        return *unit->openingEffectEnabled;
    return state.currentDeviceState(deviceID).openingEffectEnabled.value_or(false);
}

}  // namespace

const std::array<const char*, 12> foldDisplayArgumentNames = {
    "foldCurrentTexture", "foldModelToPlane",  "foldHasProjection", "foldCurrentTransform",
    "foldCurrentInverseTransform", "foldCurrentAspect", "foldIsOuter", "foldEnabled",
    "foldProgress", "foldClampsToBorder", "foldVideoMatteEnabled", "foldWorldToModel"};

const std::string& foldDisplayModifierSource() {
    static const std::string source = kModifierSource;
    return source;
}

// MARK: - Video textures

FoldDisplayVideoTexture::FoldDisplayVideoTexture(std::shared_ptr<VideoFrameSource> source) : m_source(std::move(source)) {}

std::optional<MaterialPropertyContents> FoldDisplayVideoTexture::currentFrameTexture(double time) {
    if (m_disposed || !m_source) return std::nullopt;
    auto frame = m_source->frameAt(time);
    if (!frame || !frame->isValid()) return std::nullopt;
    return MaterialPropertyContents(m_source);
}

void FoldDisplayVideoTexture::dispose() {
    if (m_disposed) return;
    m_disposed = true;
    m_source.reset();
}

// MARK: - Geometry

std::optional<glm::mat4> foldPlaneTransform(const std::optional<FoldPlaneVector>& origin,
                                            const std::optional<FoldPlaneVector>& u,
                                            const std::optional<FoldPlaneVector>& v, const Node& node, const Node& root) {
    if (!origin || !u || !v || !planeIsUsable(*origin, *u, *v)) return std::nullopt;
    const glm::vec3 U = vec(*u), V = vec(*v);
    const glm::vec3 cross = glm::cross(U, V);
    const glm::vec3 n = cross / glm::length(cross) * glm::length(U);
    const glm::mat4 plane(glm::vec4(U, 0), glm::vec4(V, 0), glm::vec4(n, 0), glm::vec4(vec(*origin), 1));
    return glm::inverse(plane) * glm::inverse(root.worldTransform()) * node.worldTransform();
}

void restoreFoldSurfaceModifier(Material& material, const std::optional<std::map<ShaderEntryPoint, std::string>>& saved) {
    auto hooks = material.shaderHooks();
    auto surface = hooks.find(ShaderEntryPoint::Surface);
    if (surface == hooks.end() || surface->second != kModifierSource) return;
    hooks.erase(surface);
    if (saved)
        if (auto original = saved->find(ShaderEntryPoint::Surface); original != saved->end())
            hooks[ShaderEntryPoint::Surface] = original->second;
    material.setShaderHooks(std::move(hooks));
}

// MARK: - The effect

DeviceFoldDisplayEffect::DeviceFoldDisplayEffect(FoldDisplayEffectSettings configuration, Surface outer, Surface inner)
    : m_configuration(std::move(configuration)), m_black(filledImage(Color::srgb(0, 0, 0))) {
    m_surfaces.push_back(std::move(outer));
    m_surfaces.push_back(std::move(inner));
    for (auto& surface : m_surfaces) {
        surface.currentTexture = m_black;
        surface.material->setShaderArgument("foldCurrentTexture", surface.currentTexture);
    }
}

DeviceFoldDisplayEffect::Surface DeviceFoldDisplayEffect::makeSurface(const std::shared_ptr<Material>& material,
                                                                      const std::shared_ptr<Node>& node,
                                                                      const std::optional<glm::mat4>& modelToPlane,
                                                                      bool isOuter, double pixelWidth, double pixelHeight) {
    Surface surface;
    surface.material = material;
    surface.node = node;
    surface.currentTexture = Color::srgb(0, 0, 0);
    auto hooks = material->shaderHooks();
    if (!hooks.empty()) surface.originalModifiers = hooks;
    Material& m = *material;
    m.setShaderArgument("foldCurrentTexture", surface.currentTexture);
    m.setShaderArgument("foldModelToPlane", modelToPlane.value_or(glm::mat4(1)));
    m.setShaderArgument("foldHasProjection", modelToPlane ? 1.0f : 0.0f);
    m.setShaderArgument("foldIsOuter", isOuter ? 1.0f : 0.0f);
    m.setShaderArgument("foldCurrentAspect", pixelHeight > 0 ? float(pixelWidth / pixelHeight) : 1.0f);
    for (const char* flag : {"foldEnabled", "foldProgress", "foldClampsToBorder", "foldVideoMatteEnabled"})
        m.setShaderArgument(flag, 0.0f);
    m.setShaderArgument("foldCurrentTransform", glm::mat4(1));
    m.setShaderArgument("foldCurrentInverseTransform", glm::mat4(1));
    m.setShaderArgument("foldWorldToModel", node ? glm::inverse(node->worldTransform()) : glm::mat4(1));
    hooks[ShaderEntryPoint::Surface] = kModifierSource;
    m.setShaderHooks(std::move(hooks));
    return surface;
}

bool DeviceFoldDisplayEffect::refreshSource(Surface& surface, const MaterialPropertyContents& contents,
                                            std::set<const void*>& usedPlayers, double time) {
    if (const auto* video = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents); video && *video) {
        const void* identity = video->get();
        usedPlayers.insert(identity);
        if (surface.currentSource != identity) {
            surface.currentSource = identity;
            surface.currentSourceKeep = *video;
            surface.currentColour.reset();
            surface.currentTexture = m_black;
            surface.material->setShaderArgument("foldCurrentTexture", surface.currentTexture);
        }
        auto& texture = m_videoTextures[identity];
        if (!texture) texture = std::make_unique<FoldDisplayVideoTexture>(*video);
        auto frame = texture->currentFrameTexture(time);
        if (!frame) return false;
        if (!sameContents(*frame, surface.currentTexture)) {
            surface.currentTexture = *frame;
            surface.material->setShaderArgument("foldCurrentTexture", surface.currentTexture);
        }
        return true;
    }
    // A still, a texture or a colour: the texture shows it (a colour as a small image of it); empty
    // contents show black.
    const void* identity = m_black.get();
    std::shared_ptr<const void> keep = m_black;
    MaterialPropertyContents shown = m_black;
    if (const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&contents); image && *image) {
        identity = image->get();
        keep = *image;
        shown = *image;
    } else if (const auto* texture = std::get_if<std::shared_ptr<Texture>>(&contents); texture && *texture) {
        identity = texture->get();
        keep = *texture;
        shown = *texture;
    } else if (const auto* colour = std::get_if<Color>(&contents)) {
        // A colour is a value: the same colour keeps its image, another one makes a new one.
        if (surface.currentColour == *colour && surface.currentSource) return true;
        auto image = filledImage(*colour);
        surface.currentSource = image.get();
        surface.currentSourceKeep = image;
        surface.currentColour = *colour;
        surface.currentTexture = image;
        surface.material->setShaderArgument("foldCurrentTexture", surface.currentTexture);
        return true;
    }
    if (surface.currentSource == identity) return true;
    surface.currentColour.reset();
    surface.currentSource = identity;
    surface.currentSourceKeep = std::move(keep);
    surface.currentTexture = shown;
    surface.material->setShaderArgument("foldCurrentTexture", surface.currentTexture);
    return true;
}

void DeviceFoldDisplayEffect::apply(bool enabled, float progress, double time) {
    progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    std::set<const void*> usedPlayers;
    for (auto& surface : m_surfaces) {
        Material& material = *surface.material;
        const bool on = enabled && refreshSource(surface, material.diffuse()->contents(), usedPlayers, time);
        if (surface.enabled != on) {
            material.setShaderArgument("foldEnabled", on ? 1.0f : 0.0f);
            surface.enabled = on;
        }
        if (!on) continue;
        if (const bool matte = isVideoMatteEnabled(material); surface.videoMatte != matte) {
            material.setShaderArgument("foldVideoMatteEnabled", matte ? 1.0f : 0.0f);
            surface.videoMatte = matte;
        }
        if (surface.progress != progress) {
            material.setShaderArgument("foldProgress", progress);
            surface.progress = progress;
        }
        const auto& diffuse = *material.diffuse();
        const bool border = diffuse.wrapS() == WrapMode::ClampToBorder && diffuse.wrapT() == WrapMode::ClampToBorder;
        if (surface.clampsToBorder != border) {
            material.setShaderArgument("foldClampsToBorder", border ? 1.0f : 0.0f);
            surface.clampsToBorder = border;
        }
        if (const glm::mat4 transform = diffuse.contentsTransform(); surface.currentTransform != transform) {
            material.setShaderArgument("foldCurrentTransform", transform);
            material.setShaderArgument("foldCurrentInverseTransform", glm::inverse(transform));
            surface.currentTransform = transform;
        }
        // The display moves with the fold: its model space is taken as it is now.
        if (surface.node) {
            if (const glm::mat4 worldToModel = glm::inverse(surface.node->worldTransform());
                surface.worldToModel != worldToModel) {
                material.setShaderArgument("foldWorldToModel", worldToModel);
                surface.worldToModel = worldToModel;
            }
        }
    }
    std::erase_if(m_videoTextures, [&](const auto& entry) { return !usedPlayers.count(entry.first); });
}

void DeviceFoldDisplayEffect::disable(double time) {
    apply(false, 0, time);
    for (auto& surface : m_surfaces) {
        if (!surface.currentSource) continue;
        surface.currentSource = nullptr;
        surface.currentSourceKeep.reset();
        surface.currentColour.reset();
        surface.currentTexture = m_black;
        surface.material->setShaderArgument("foldCurrentTexture", surface.currentTexture);
    }
}

bool DeviceFoldDisplayEffect::matches(const FoldDisplayEffectSettings& settings, const Material* outerMaterial,
                                      const Material* innerMaterial) const {
    return m_configuration == settings && !m_surfaces.empty() && m_surfaces.front().material.get() == outerMaterial &&
           m_surfaces.back().material.get() == innerMaterial;
}

void DeviceFoldDisplayEffect::detachFromSurfaces() {
    for (auto& surface : m_surfaces) {
        restoreFoldSurfaceModifier(*surface.material, surface.originalModifiers);
        for (const char* name : foldDisplayArgumentNames) surface.material->removeShaderArgument(name);
    }
    m_videoTextures.clear();
}

std::map<const Material*, std::shared_ptr<Material>> DeviceFoldDisplayEffect::cleanMaterialCopies() const {
    std::map<const Material*, std::shared_ptr<Material>> copies;
    for (const auto& surface : m_surfaces) {
        auto copy = surface.material->copy();
        restoreFoldSurfaceModifier(*copy, surface.originalModifiers);
        for (const char* name : foldDisplayArgumentNames) copy->removeShaderArgument(name);
        copies[surface.material.get()] = std::move(copy);
    }
    return copies;
}

// MARK: - The device's side

std::optional<FoldDisplayEffectSettings> Device::makeFoldDisplayEffect() {
    std::lock_guard lock(foldDisplayEffectLock);
    const auto& metadata = this->metadata();
    const auto& settings = metadata.foldDisplayEffect;
    if (!settings) return std::nullopt;
    if (!m_deviceModel || !m_deviceModel->nodes || !m_deviceModel->nodes->hinge) return std::nullopt;
    if (!resolvedLidJoints()) return std::nullopt;
    const auto& lid = metadata.lidConfig;
    if (!lid || !lid->minRotation || !lid->maxRotation || !std::isfinite(*lid->minRotation) ||
        !std::isfinite(*lid->maxRotation) || !(*lid->minRotation < *lid->maxRotation))
        return std::nullopt;
    // The two displays the settings name, distinct, each with its material.
    if (settings->outerScreenID == settings->innerScreenID) return std::nullopt;
    const auto outer = foldDisplay(*this, settings->outerScreenID);
    const auto inner = foldDisplay(*this, settings->innerScreenID);
    if (!outer || !inner || !outer->material || !inner->material || outer->material == inner->material) return std::nullopt;
    if (carriesForeignSurfaceHook(*outer->material) || carriesForeignSurfaceHook(*inner->material)) return std::nullopt;
    if (!planeIsUsable(settings->planeOrigin, settings->planeU, settings->planeV)) return std::nullopt;
    return settings;
}

void Device::dropFoldDisplayEffect(bool released) {
    std::lock_guard lock(foldDisplayEffectLock);
    foldDisplayEffectIsReleased = released;
    if (foldDisplayEffect) foldDisplayEffect->detachFromSurfaces();
    foldDisplayEffect.reset();
}

void Device::updateFoldDisplayEffect(double time, bool nonBlocking) {
    std::unique_lock lock(foldDisplayEffectLock, std::defer_lock);
    if (nonBlocking) {
        if (!lock.try_lock()) return;
    } else {
        lock.lock();
    }
    if (foldDisplayEffectIsReleased) return;
    auto tearDown = [&] {
        if (foldDisplayEffect) foldDisplayEffect->detachFromSurfaces();
        foldDisplayEffect.reset();
    };
    auto state = documentState();
    const auto& metadata = this->metadata();
    const auto& settings = metadata.foldDisplayEffect;
    const auto& lid = metadata.lidConfig;
    if (!state || !settings || !lid || !lid->minRotation || !lid->maxRotation || !std::isfinite(*lid->minRotation) ||
        !std::isfinite(*lid->maxRotation) || !(*lid->minRotation < *lid->maxRotation))
        return tearDown();
    const auto outer = foldDisplay(*this, settings->outerScreenID);
    const auto inner = foldDisplay(*this, settings->innerScreenID);
    if (!outer || !inner || !outer->material || !inner->material) return tearDown();

    if (!openingEffectEnabled(*state, id(), time)) {
        if (foldDisplayEffect) foldDisplayEffect->disable(time);
        return;
    }
    if (!foldDisplayEffect || !foldDisplayEffect->matches(*settings, outer->material.get(), inner->material.get())) {
        tearDown();
        if (!makeFoldDisplayEffect()) return;
        auto root = authoredDeviceRoots();
        if (!root || !outer->node || !inner->node) return;
        auto outerSurface = DeviceFoldDisplayEffect::makeSurface(
            outer->material, outer->node,
            foldPlaneTransform(settings->outerPlaneOrigin, settings->outerPlaneU, settings->outerPlaneV, *outer->node, *root),
            true, outer->pixelSize.width, outer->pixelSize.height);
        auto innerSurface = DeviceFoldDisplayEffect::makeSurface(
            inner->material, inner->node,
            foldPlaneTransform(settings->planeOrigin, settings->planeU, settings->planeV, *inner->node, *root), false,
            inner->pixelSize.width, inner->pixelSize.height);
        foldDisplayEffect =
            std::make_shared<DeviceFoldDisplayEffect>(*settings, std::move(outerSurface), std::move(innerSurface));
    }
    std::optional<double> angle = state->lidRotation(id(), time);
    if (!angle) angle = state->baseLidRotation(id());
    if (!angle)
        if (auto hinge = hingeEulerAngles()) angle = hinge->x;
    if (!angle) angle = lid->defaultRotation;
    if (!angle) angle = lid->minRotation;
    const double progress = (*angle - *lid->minRotation) / (*lid->maxRotation - *lid->minRotation);
    foldDisplayEffect->apply(true, float(progress), time);
}

}  // namespace pivora
