#include "platform/gpu/OffscreenRenderer.h"

#include "platform/gpu/HeadlessGLContext.h"
#include "platform/gpu/Renderer.h"
#include "platform/scenegraph/ImageData.h"

namespace pivora {

struct OffscreenRenderer::Impl {
    HeadlessGLContext context;
    std::unique_ptr<Renderer> renderer;
};

OffscreenRenderer::OffscreenRenderer(RendererSettings settings) : m_impl(std::make_unique<Impl>()) {
    m_impl->renderer = std::make_unique<Renderer>(m_impl->context, settings);
}

OffscreenRenderer::~OffscreenRenderer() {
    // The renderer's GL objects are deleted while its context is current.
    try {
        m_impl->context.makeCurrent();
    } catch (...) {
        // Without the context its objects go with it; nothing else to release.
    }
    m_impl->renderer.reset();
}

std::shared_ptr<const ImageData> OffscreenRenderer::snapshot(const std::shared_ptr<Scene>& scene,
                                                             const std::shared_ptr<Node>& pointOfView, double sceneTime,
                                                             int width, int height, int sampleCount, PixelFormat format) {
    FrameRequest r;
    r.scene = scene;
    r.pointOfView = pointOfView;
    r.sceneTime = sceneTime;
    r.width = width;
    r.height = height;
    r.sampleCount = sampleCount;
    r.format = format;
    return render(r);
}

std::shared_ptr<const ImageData> OffscreenRenderer::render(const FrameRequest& request) {
    m_impl->context.makeCurrent();
    return m_impl->renderer->renderImage(request);
}

Renderer& OffscreenRenderer::renderer() { return *m_impl->renderer; }
void OffscreenRenderer::makeCurrent() { m_impl->context.makeCurrent(); }
const GpuCapabilities& OffscreenRenderer::capabilities() const { return m_impl->renderer->capabilities(); }

}  // namespace pivora
