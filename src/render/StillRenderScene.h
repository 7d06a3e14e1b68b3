// StillRenderScene: a renderer-independent snapshot of a scene graph, seen from one point of view at
// one moment, for the offline renderers (the path tracer, its movie frames and the rendered view).
// `captureStillRenderScene` walks the node tree once and fills it with world-space triangle meshes,
// a flat material table, a flat table of decoded textures (linear float RGBA), punctual lights, the
// camera and the environment. After capture nothing in it refers back to the scene graph: it is plain
// values plus shared, immutable images, so it can be handed to another thread or copied freely.
//
// Colours are linear sRGB (red, green, blue, alpha), not premultiplied. Texture indices are -1 for
// "no texture". Failures the capture detects itself throw StillRenderError with a whole sentence.
#pragma once

#include "state/SceneLightSource.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pivora {

class VideoFrameSource;

class Material;
class MaterialProperty;
class Node;
class Scene;
struct ImageData;

struct StillRenderScene {
    // Five lanes of four floats: position and normal in world space, then the texture coordinates of
    // (diffuse, normal), (roughness, metalness) and (emission, transparent). Each pair is (u', 1 - v')
    // after the property's contents transform, so (0, 0) is the image's top-left corner.
    struct Vertex {
        glm::vec4 position{0, 0, 0, 1};
        glm::vec4 normal{0};
        glm::vec4 uv{0};
        glm::vec4 surfaceUV{0};
        glm::vec4 auxiliaryUV{0};
        friend bool operator==(const Vertex&, const Vertex&) = default;
    };

    struct Mesh {
        std::string name;  // the node's name, or "Mesh"
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;  // triangle list
        int material = 0;
        std::optional<int> backMaterial;
        std::optional<std::vector<Vertex>> backVertices;
        bool contributesToFraming = true;  // false for the finite floors
    };

    struct Material {
        glm::vec4 color{1};                    // diffuse rgb × intensity, alpha
        glm::vec4 emission{0, 0, 0, 1};        // emission rgb × intensity, alpha
        glm::vec4 surface{1, 0, 0, 1};         // roughness (≥ 0.04), metalness, shading kind, opacity
        glm::ivec4 textures{-1, -1, -1, -1};   // diffuse, emission, roughness, metalness
        glm::uvec4 wrapping{0};                // repeat S, repeat T, screen-video matte, 0
        glm::ivec4 options{-1, 0, 1, 0};       // transparent texture, additive, culling, diffuse alpha
        glm::ivec4 detailTextures{-1, 0, 1, -1};  // normal texture, no shadow casting, category, -1
        glm::vec4 detailScale{1, 0, 0, 0};     // normal-map strength
        glm::mat4 foldWorldToPlane{1.0f};
        glm::mat4 foldTransform{1.0f};
        glm::mat4 foldInverseTransform{1.0f};
        glm::vec4 fold{0};
        glm::vec4 foldOptions{0};
        glm::vec4 videoBounds{0, 0, 1, 1};
    };
    // The z lane of Material::surface.
    enum ShadingKind { lit = 0, unlit = 1, unlitUnderScreens = 2, lightingScreen = 3 };

    struct Light {
        glm::vec4 position{0};   // w: 0 directional, 1 omni and spot, 2 rectangular area
        glm::vec4 direction{0};  // the way the light travels (the node's −Z), not normalised
        glm::vec4 color{0};      // colour × intensity / 1000
        glm::vec4 axisU{0};      // area lights: half of each edge
        glm::vec4 axisV{0};
    };

    struct CustomShadow {
        glm::mat4 worldToPlane{1.0f};
        glm::vec4 extent{0};     // half width, half height, shadow radius, fade distance
        glm::vec4 direction{0};  // towards the light, normalised; w: fade floor
        glm::vec4 color{0};
        glm::uvec4 flags{0};     // present, light category, studio lights added, fade rectangle count
    };

    SceneLightSource lightSource = SceneLightSource::environment;
    CustomShadow customShadow;
    std::vector<glm::vec4> shadowFadeRectangles;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    // With `StillCaptureOptions::groupRoots`: for each mesh, the index of the nearest root above it
    // in that list, or −1 outside every root.
    std::vector<int> meshGroups;
    std::vector<std::shared_ptr<const ImageData>> textures;  // linear RGBA32F, at most 128
    std::vector<Light> lights;
    glm::mat4 cameraTransform{1.0f};
    glm::mat4 projection{1.0f};
    bool orthographic = false;
    float farDistance = 100;
    float focusDistance = 1;
    float apertureRadius = 0;
    int apertureBladeCount = 0;
    std::shared_ptr<const ImageData> environment;
    glm::vec4 environmentColor{0, 0, 0, 1};
    glm::mat4 environmentTransform{1.0f};
    glm::mat4 environmentSpecularTransform{1.0f};
    float environmentIntensity = 1;
    int width = 0;
    int height = 0;

    static constexpr int maximumTextureCount = 128;
};

// Decoded textures shared between captures (the rendered view keeps one while its scene stays the
// same). Images leave first in, first out once the bound is passed; a hit does not refresh an entry.
class StillImageCache {
public:
    static constexpr std::int64_t byteLimit = 268435456;  // 256 MiB

    struct Key {
        const void* contents = nullptr;  // identity of the image or video source
        bool dataTexture = false;
        std::optional<int> channel;
        bool invert = false;
        std::optional<int> maximumDimension;
        auto operator<=>(const Key&) const = default;
    };

    // The cached image, or the one `make` produces (which is then stored unless it alone is larger
    // than the bound). `keepAlive` holds the contents so that its identity is not reused.
    std::shared_ptr<const ImageData> image(const Key& key, std::shared_ptr<const void> keepAlive,
                                           const std::function<std::shared_ptr<const ImageData>()>& make);
    std::int64_t bytes() const { return m_bytes; }
    size_t count() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<const void> source;
        std::shared_ptr<const ImageData> image;
    };
    std::map<Key, Entry> m_entries;
    std::vector<Key> m_order;
    std::int64_t m_bytes = 0;
};

struct StillCaptureOptions {
    std::set<const Node*> excludedNodes;  // skipped with their subtrees
    // True: read each node as set. False: read the presentation values of `sceneTime` cached by the
    // scene's last updateAtTime (call it first).
    bool usesModelTree = false;
    double sceneTime = 0;  // for animated material properties and screen videos
    bool allowsEmptyScene = false;
    std::optional<int> maximumTextureDimension;
    double width = 0;
    double height = 0;
    StillImageCache* imageCache = nullptr;
    std::map<const Material*, std::shared_ptr<Material>> materialOverrides;
    // Present when the scene is lit by its device screens: the screen materials that emit light.
    std::optional<std::set<const Material*>> screenLightMaterials;
    // Checked at the capture's cancellation points; a true answer throws StillRenderCancelled.
    std::function<bool()> isCancelled;
    // Nodes whose subtrees are recorded as groups in `StillRenderScene::meshGroups`.
    std::vector<const Node*> groupRoots;
    // Where screen video frames come from (the source's frame at `sceneTime` when empty); it may
    // throw to end the capture.
    std::function<std::shared_ptr<const ImageData>(const std::shared_ptr<VideoFrameSource>&)> videoFrame;
};

// Thrown by a capture or render that was cancelled.
struct StillRenderCancelled : std::exception {
    const char* what() const noexcept override { return "The render was cancelled."; }
};

StillRenderScene captureStillRenderScene(const Scene& scene, const Node& pointOfView, const StillCaptureOptions& options);

// The camera record alone (no meshes, default environment). Throws "The scene has no render camera.".
StillRenderScene stillCameraScene(const Node& pointOfView, bool usesModelTree, double sceneTime, double width,
                                  double height);

// The scene with a key, a fill and a rim rectangular light (position w 2) appended around the framed
// content in the frame of its custom shadow plane, when it is lit by its environment and has a
// custom shadow; `customShadow.flags.z` becomes 1. Otherwise the scene as it is.
StillRenderScene withStudioLights(const StillRenderScene& scene, const std::vector<glm::vec4>& framingCorners);

// Eight world corners of the framing meshes (x slowest, z fastest), or none.
std::vector<glm::vec4> stillFramingCorners(const std::vector<StillRenderScene::Mesh>& meshes);

// A property's contents as a linear float image: colour textures linearised, data textures as
// stored; `channel` 0...3 takes one channel (-1 the luminance) as a grey image with alpha 1. Null for
// contents that are no image (nothing, a colour, a number). `videoFrame`, when given, is the frame a
// video source shows (instead of asking the source).
std::shared_ptr<const ImageData> stillTextureImage(const MaterialProperty& property, double sceneTime, bool dataTexture,
                                                   std::optional<int> channel, bool invert,
                                                   std::optional<int> maximumDimension,
                                                   std::shared_ptr<const ImageData> videoFrame = nullptr);

}  // namespace pivora
