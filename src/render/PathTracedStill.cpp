#include "render/PathTracedStill.h"

#include "export/StillRenderError.h"
#include "platform/raytrace/Denoiser.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "render/StillRenderScene.h"

#include <QPainter>

#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace pivora {

namespace {

using raytrace::RenderImage;
using raytrace::TextureBinding;
using raytrace::TextureWrap;

class TextureTable {
public:
    explicit TextureTable(const StillRenderScene& scene) : m_scene(scene) {}

    std::shared_ptr<const RenderImage> image(int index) {
        if (index < 0 || index >= int(m_scene.textures.size()) || !m_scene.textures[size_t(index)]) return nullptr;
        auto& slot = m_images[index];
        if (!slot) slot = convert(*m_scene.textures[size_t(index)]);
        return slot;
    }

    // Roughness in green and metalness in blue, as the path tracer reads them; the metalness map is
    // sampled at the roughness map's size when the two differ.
    std::shared_ptr<const RenderImage> metalRoughness(int roughness, int metalness) {
        if (roughness < 0 && metalness < 0) return nullptr;
        auto& slot = m_combined[{roughness, metalness}];
        if (slot) return slot;
        auto rough = image(roughness), metal = image(metalness);
        const RenderImage& shape = rough ? *rough : *metal;
        auto out = std::make_shared<RenderImage>();
        out->width = shape.width;
        out->height = shape.height;
        out->pixels.resize(shape.pixels.size());
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x) {
                auto sample = [&](const std::shared_ptr<const RenderImage>& from) {
                    if (!from) return 1.f;
                    const int sx = std::min(from->width - 1, x * from->width / shape.width);
                    const int sy = std::min(from->height - 1, y * from->height / shape.height);
                    return from->pixels[size_t(sy) * size_t(from->width) + size_t(sx)].r;
                };
                out->pixels[size_t(y) * size_t(shape.width) + size_t(x)] = {0, sample(rough), sample(metal), 1};
            }
        slot = out;
        return slot;
    }

    // The diffuse texture with its alpha multiplied by the transparency map's grey (white where there
    // is no diffuse texture, so that the base colour still applies); sampled at the larger of the two.
    std::shared_ptr<const RenderImage> cutOut(int diffuse, int transparent) {
        auto colour = image(diffuse), mask = image(transparent);
        if (!mask) return colour;
        auto& slot = m_cutOuts[{diffuse, transparent}];
        if (slot) return slot;
        const RenderImage& shape = colour && colour->pixels.size() > mask->pixels.size() ? *colour : *mask;
        auto out = std::make_shared<RenderImage>();
        out->width = shape.width;
        out->height = shape.height;
        out->pixels.resize(shape.pixels.size());
        auto at = [&](const RenderImage& from, int x, int y) {
            const int sx = std::min(from.width - 1, x * from.width / shape.width);
            const int sy = std::min(from.height - 1, y * from.height / shape.height);
            return from.pixels[size_t(sy) * size_t(from.width) + size_t(sx)];
        };
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x) {
                glm::vec4 c = colour ? at(*colour, x, y) : glm::vec4(1);
                c.a *= at(*mask, x, y).r;
                out->pixels[size_t(y) * size_t(shape.width) + size_t(x)] = c;
            }
        slot = out;
        return slot;
    }

private:
    static std::shared_ptr<const RenderImage> convert(const ImageData& data) {
        auto image = std::make_shared<RenderImage>();
        image->width = data.width;
        image->height = data.height;
        image->pixels.resize(size_t(data.width) * size_t(data.height));
        for (size_t i = 0; i < image->pixels.size(); ++i)
            image->pixels[i] = {data.floats[i * 4], data.floats[i * 4 + 1], data.floats[i * 4 + 2], data.floats[i * 4 + 3]};
        return image;
    }

    const StillRenderScene& m_scene;
    std::map<int, std::shared_ptr<const RenderImage>> m_images;
    std::map<std::pair<int, int>, std::shared_ptr<const RenderImage>> m_combined;
    std::map<std::pair<int, int>, std::shared_ptr<const RenderImage>> m_cutOuts;
};

TextureBinding binding(std::shared_ptr<const RenderImage> image, const StillRenderScene::Material& material) {
    TextureBinding bound;
    bound.image = std::move(image);
    bound.wrapS = material.wrapping.x ? TextureWrap::Repeat : TextureWrap::Clamp;
    bound.wrapT = material.wrapping.y ? TextureWrap::Repeat : TextureWrap::Clamp;
    return bound;
}

raytrace::RenderMaterial convertMaterial(const StillRenderScene::Material& m, TextureTable& textures) {
    raytrace::RenderMaterial out;
    const int kind = int(m.surface.z);
    out.opacity = std::clamp(m.surface.w * m.color.a, 0.f, 1.f);
    out.doubleSided = m.options.z == 0;
    // The tracer reads opacity from the base texture's alpha, so a transparency map is folded into it.
    auto diffuse = textures.cutOut(m.textures.x, m.options.x);
    if (kind == StillRenderScene::lit) {
        out.baseColor = glm::vec3(m.color);
        out.baseColorTexture = binding(diffuse, m);
        out.roughness = m.surface.x;
        out.metalness = m.surface.y;
        out.metalRoughnessTexture = binding(textures.metalRoughness(m.textures.z, m.textures.w), m);
        out.emission = glm::vec3(m.emission);
        out.emissionTexture = binding(textures.image(m.textures.y), m);
    } else {
        // Unlit surfaces (and lighting screens) show their colour as it is: it becomes what they
        // emit, and they reflect nothing. The diffuse texture still cuts them out by its alpha.
        out.baseColor = glm::vec3(0);
        out.baseColorTexture = binding(diffuse, m);
        out.specular = 0;
        out.roughness = 1;
        out.emission = glm::vec3(m.color) + glm::vec3(m.emission);
        out.emissionTexture = binding(diffuse, m);
    }
    return out;
}

}  // namespace

raytrace::RenderScene pathTracerScene(const StillRenderScene& captured) {
    const StillRenderScene scene = withStudioLights(captured, stillFramingCorners(captured.meshes));
    raytrace::RenderScene out;
    TextureTable textures(scene);
    for (const auto& material : scene.materials) out.materials.push_back(convertMaterial(material, textures));
    for (const auto& mesh : scene.meshes) {
        raytrace::RenderMesh converted;
        converted.positions.reserve(mesh.vertices.size());
        converted.normals.reserve(mesh.vertices.size());
        converted.texcoords.reserve(mesh.vertices.size());
        bool hasNormals = true;
        for (const auto& v : mesh.vertices) {
            converted.positions.emplace_back(v.position);
            glm::vec3 n(v.normal);
            if (!(glm::dot(n, n) > 0) || !std::isfinite(n.x)) hasNormals = false;
            converted.normals.push_back(n);
            // Captured pairs count v up from an image's bottom row, as the external renderer reads
            // them; the tracer's images have their top row at v = 0.
            converted.texcoords.emplace_back(v.uv.x, 1 - v.uv.y);
        }
        if (!hasNormals) converted.normals.clear();  // the tracer falls back to the face normal
        converted.indices = mesh.indices;
        converted.material = mesh.material;
        out.instances.push_back({int(out.meshes.size()), glm::mat4(1.0f), -1});
        out.meshes.push_back(std::move(converted));
    }

    // The real-time renderer lights a white surface facing a light of intensity 1000 at full
    // brightness whatever the distance. The tracer's lights are physical, so directional lights get
    // π times the strength, and point lights also the squared distance to the middle of the scene.
    const auto corners = stillFramingCorners(scene.meshes);
    glm::vec3 middle(0);
    for (const auto& c : corners) middle += glm::vec3(c) / float(corners.size());
    for (const auto& light : scene.lights) {
        raytrace::RenderLight converted;
        converted.color = glm::vec3(light.color);
        converted.position = glm::vec3(light.position);
        const glm::vec3 direction(light.direction);
        converted.direction = glm::dot(direction, direction) > 0 ? glm::normalize(direction) : glm::vec3(0, -1, 0);
        if (light.position.w == 0) {
            converted.kind = raytrace::LightKind::Directional;
            converted.intensity = glm::pi<float>();
        } else if (light.position.w == 1) {
            converted.kind = raytrace::LightKind::Point;
            const glm::vec3 offset = middle - converted.position;
            converted.intensity = glm::pi<float>() * std::max(glm::dot(offset, offset), 1e-4f);
        } else if (light.position.w == 2) {
            // A rectangle emitting its radiance towards its target, unseen by the camera.
            const glm::vec3 c(light.position), u(light.axisU), v(light.axisV);
            raytrace::RenderMesh quad;
            quad.positions = {c - u - v, c + u - v, c + u + v, c - u + v};
            quad.indices = {0, 1, 2, 0, 2, 3};
            raytrace::RenderMaterial emitter;
            emitter.baseColor = glm::vec3(0);
            emitter.specular = 0;
            emitter.emission = glm::vec3(light.color);
            emitter.doubleSided = false;
            emitter.visibleToCamera = false;
            quad.material = int(out.materials.size());
            out.materials.push_back(emitter);
            out.instances.push_back({int(out.meshes.size()), glm::mat4(1.0f), -1});
            out.meshes.push_back(std::move(quad));
            continue;
        } else {
            continue;
        }
        out.lights.push_back(converted);
    }

    if (scene.environment) {
        auto map = std::make_shared<RenderImage>();
        const ImageData& data = *scene.environment;
        map->width = data.width;
        map->height = data.height;
        map->pixels.resize(size_t(data.width) * size_t(data.height));
        for (size_t i = 0; i < map->pixels.size(); ++i)
            map->pixels[i] = {data.floats[i * 4], data.floats[i * 4 + 1], data.floats[i * 4 + 2], 1};
        out.environment.map = map;
        out.environment.rotation = glm::mat3(scene.environmentTransform);
    } else {
        out.environment.color = glm::vec3(scene.environmentColor);
    }
    out.environment.intensity = scene.environmentIntensity;

    if (scene.customShadow.flags.x != 0 && scene.lightSource == SceneLightSource::environment) {
        out.shadowCatcher.enabled = true;
        out.shadowCatcher.worldToPlane = scene.customShadow.worldToPlane;
        out.shadowCatcher.halfExtent = glm::vec2(scene.customShadow.extent);
        out.shadowCatcher.opacity = scene.customShadow.color.a;
    }
    out.camera = pathTracerCamera(scene);
    return out;
}

raytrace::RenderCamera pathTracerCamera(const StillRenderScene& scene) {
    raytrace::RenderCamera camera;
    camera.transform = scene.cameraTransform;
    const float focal = scene.projection[1][1];
    camera.verticalFieldOfView = focal > 0 ? 2 * std::atan(1 / focal) : 0.8f;
    if (scene.orthographic && focal > 0) camera.orthographicScale = 1 / focal;
    camera.apertureRadius = scene.apertureRadius;
    camera.focusDistance = scene.focusDistance;
    return camera;
}

namespace {

// Straight-alpha 8-bit sRGB RGBA of premultiplied linear pixels.
QImage sRGBImage(int width, int height, const std::vector<glm::vec4>& pixels) {
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) throw StillRenderError::unsupported("Could not convert the rendered pixels to an image.");
    auto encode = [](float linear) {
        const float c = std::clamp(linear, 0.f, 1.f);
        const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
        return uchar(std::lround(s * 255));
    };
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const glm::vec4 p = pixels[size_t(y) * size_t(width) + size_t(x)];
            const float alpha = std::clamp(p.a, 0.f, 1.f);
            const glm::vec3 straight = alpha > 0 ? glm::vec3(p) / alpha : glm::vec3(0);
            line[x * 4 + 0] = encode(straight.r);
            line[x * 4 + 1] = encode(straight.g);
            line[x * 4 + 2] = encode(straight.b);
            line[x * 4 + 3] = uchar(std::lround(alpha * 255));
        }
    }
    return image;
}

}  // namespace

raytrace::RenderResult renderStillScene(const StillRenderScene& scene, const StillTraceSettings& settings) {
    if (settings.samples < 1 || settings.samples > 4294967295LL)
        throw StillRenderError::unsupported("Samples must be a positive 32-bit integer.");
    if (settings.cancel && settings.cancel->load()) throw StillRenderCancelled();
    if (scene.meshes.empty()) {
        raytrace::RenderResult empty;
        empty.width = scene.width;
        empty.height = scene.height;
        const size_t count = size_t(std::max(0, scene.width)) * size_t(std::max(0, scene.height));
        empty.color.assign(count, glm::vec4(0));
        empty.albedo.assign(count, glm::vec3(0));
        empty.normal.assign(count, glm::vec3(0));
        empty.variance.assign(count, 0.f);
        empty.samples = uint32_t(settings.samples);
        if (settings.progress) settings.progress(1.0);
        return empty;
    }
    raytrace::RenderSettings trace;
    trace.width = scene.width;
    trace.height = scene.height;
    trace.samplesPerPixel = uint32_t(settings.samples);
    trace.maxBounces = settings.maxBounces;
    trace.transparentBackground = settings.transparentBackground;
    trace.seed = settings.seed;
    trace.progress = settings.progress;
    trace.cancel = settings.cancel;
    if (settings.preview)
        trace.preview = [&settings](const raytrace::PreviewPicture& picture) {
            settings.preview(sRGBImage(picture.width, picture.height, picture.color));
        };
    try {
        auto result = raytrace::render(pathTracerScene(scene), trace);
        if (result.cancelled) throw StillRenderCancelled();
        return result;
    } catch (const raytrace::RenderError& error) {
        throw StillRenderError::unsupported(error.what());
    }
}

float denoiserStrength(StillDenoisingQuality quality) {
    switch (quality) {
    case StillDenoisingQuality::off: return 0;
    case StillDenoisingQuality::low: return 0.5f;
    case StillDenoisingQuality::medium: return 1;
    case StillDenoisingQuality::high: return 1.5f;
    }
    return 1;
}

QImage makeStillImage(const raytrace::RenderResult& result, StillDenoisingQuality denoising) {
    raytrace::DenoiseSettings settings;
    settings.strength = denoiserStrength(denoising);
    const std::vector<glm::vec4> pixels =
        settings.strength > 0 && result.samples > 0 ? raytrace::denoise(result, settings) : result.color;
    return sRGBImage(result.width, result.height, pixels);
}

std::set<const Material*> lightingScreenMaterials(const Scene& scene) {
    std::set<const Material*> found;
    scene.rootNode()->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
        if (node->geometry())
            for (const auto& material : node->geometry()->materials())
                if (material && material->name() == "Screen") found.insert(material.get());
        return true;
    });
    return found;
}

StillRenderScene captureTraceScene(Scene& scene, const Node& pointOfView, const SceneTraceRequest& request) {
    scene.updateAtTime(request.sceneTime, &pointOfView);
    StillCaptureOptions options;
    options.sceneTime = request.sceneTime;
    options.width = request.width;
    options.height = request.height;
    options.allowsEmptyScene = request.allowsEmptyScene;
    options.excludedNodes = request.excludedNodes;
    if (request.screensLit) options.screenLightMaterials = lightingScreenMaterials(scene);
    if (request.cancel) options.isCancelled = [cancel = request.cancel] { return cancel->load(); };
    return captureStillRenderScene(scene, pointOfView, options);
}

QImage composeOverBackground(const Scene& scene, QImage image) {
    const auto background = scene.background()->contents();
    const auto* color = std::get_if<Color>(&background);
    if (!color || color->alpha <= 0) return image;
    QImage composed(image.size(), QImage::Format_RGBA8888);
    composed.fill(QColor::fromRgbF(float(color->red), float(color->green), float(color->blue), float(color->alpha)));
    QPainter painter(&composed);
    painter.drawImage(0, 0, image);
    painter.end();
    return composed;
}

QImage traceSceneImage(Scene& scene, const Node& pointOfView, const SceneTraceRequest& request) {
    const StillRenderScene captured = captureTraceScene(scene, pointOfView, request);
    const auto background = scene.background()->contents();
    StillTraceSettings trace;
    trace.samples = request.quality.samples;
    trace.transparentBackground = !std::holds_alternative<std::shared_ptr<const ImageData>>(background);
    trace.progress = request.progress;
    trace.cancel = request.cancel;
    if (request.preview)
        trace.preview = [&scene, &request](const QImage& picture) {
            request.preview(composeOverBackground(scene, picture));
        };
    QImage image = makeStillImage(renderStillScene(captured, trace), request.quality.denoising);
    if (request.cancel && request.cancel->load()) throw StillRenderCancelled();
    if (request.sceneAlone) *request.sceneAlone = image;
    return composeOverBackground(scene, std::move(image));
}

}  // namespace pivora
