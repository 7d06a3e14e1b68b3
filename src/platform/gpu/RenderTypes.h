// Plain values that describe one frame to draw and the renderer's fixed settings.
#pragma once

#include <memory>

namespace pivora {

class Node;
class Scene;

// Pixel format of a rendered frame. RGBA8: sRGB-encoded bytes with straight (not premultiplied)
// alpha, as ImageData::Format::RGBA8. RGBA16F: linear half floats, read back as
// ImageData::Format::RGBA32F with straight alpha.
enum class PixelFormat { RGBA8, RGBA16F };

// One frame: the scene seen from a camera node at a scene time, at a size in pixels.
struct FrameRequest {
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Node> pointOfView;  // a node that carries a camera
    double sceneTime = 0;
    int width = 0;
    int height = 0;
    int sampleCount = 1;  // 1, 2, 4, 8 or 16 samples per pixel
    // With one sample, soften the stair steps of edges in the output pass (a cheap stand-in for
    // multisampling where samples are dear, as on a software rasteriser).
    bool smoothsEdges = false;
    PixelFormat format = PixelFormat::RGBA8;
    // Evaluate the scene's animations at sceneTime first (Scene::updateAtTime). Callers that have
    // already updated the tree for this time turn it off.
    bool updatesScene = true;
    // With no light in the scene, light it from the point of view (as an editor view does).
    bool autoenablesDefaultLighting = false;
    // False: the scene's background is not drawn and stays clear, so that something can be laid
    // between the scene and its background afterwards.
    bool drawsBackground = true;
};

// Settings fixed for a renderer's life. Shadow maps and the prefiltered environment are what cost
// most on a software rasteriser, so tests keep them small.
struct RendererSettings {
    int defaultShadowMapSize = 2048;     // lights whose shadowMapSize is 0
    int maxShadowMapSize = 4096;
    int defaultShadowSampleCount = 12;   // lights whose shadowSampleCount is 0
    int maxShadowSampleCount = 32;       // caps a light's own count
    int environmentWidth = 256;          // width of the prefiltered equirectangular environment
    int environmentSampleCount = 48;     // GGX samples per texel when prefiltering
    int maxDepthOfFieldSamples = 48;     // caps a camera's focalBlurSampleCount
};

}  // namespace pivora
