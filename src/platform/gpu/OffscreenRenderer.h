// Renders scenes into images without a window: a headless EGL context and a Renderer made
// together. Snapshots come back as ImageData (RGBA8 sRGB bytes or RGBA32F linear floats, straight
// alpha, rows top to bottom). One OffscreenRenderer is used from one thread at a time; it makes its
// context current on each call, so several may live in one thread.
#pragma once

#include "platform/gpu/RenderTypes.h"

#include <memory>

namespace pivora {

class Node;
class Renderer;
class Scene;
struct GpuCapabilities;
struct ImageData;

class OffscreenRenderer {
public:
    // Throws pivora::Error when no GL context can be made.
    explicit OffscreenRenderer(RendererSettings settings = {});
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    std::shared_ptr<const ImageData> snapshot(const std::shared_ptr<Scene>& scene,
                                              const std::shared_ptr<Node>& pointOfView, double sceneTime,
                                              int width, int height, int sampleCount = 1,
                                              PixelFormat format = PixelFormat::RGBA8);
    std::shared_ptr<const ImageData> render(const FrameRequest& request);

    // The renderer itself, for passes and capability questions. Calls on it need the context:
    // use makeCurrent() first when other contexts were used on this thread since.
    Renderer& renderer();
    void makeCurrent();
    const GpuCapabilities& capabilities() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pivora
