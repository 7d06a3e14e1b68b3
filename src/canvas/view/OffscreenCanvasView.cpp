#include "canvas/view/OffscreenCanvasView.h"

#include "platform/gpu/OffscreenRenderer.h"
#include "platform/gpu/RenderPass.h"
#include "platform/gpu/Renderer.h"
#include "platform/scenegraph/ImageData.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace pivora {

OffscreenCanvasView::OffscreenCanvasView(Size size) : m_size(size) {}

OffscreenCanvasView::~OffscreenCanvasView() = default;

void OffscreenCanvasView::addRenderPass(std::shared_ptr<RenderPass> pass) {
    std::erase_if(m_passes, [&](const auto& p) { return p->name() == pass->name(); });
    m_passes.push_back(pass);
    if (m_renderer) {
        m_renderer->makeCurrent();
        m_renderer->renderer().removePass(pass->name());
        m_renderer->renderer().addPass(pass);
    }
}

void OffscreenCanvasView::warmUpInteractiveDrawing() {
    if (!m_scene || !m_pointOfView) return;
    const auto settings = m_settings;
    m_settings.interactive = true;
    try {
        draw(1, 1);
    } catch (const std::exception&) {
        // Without a context there is nothing to warm up; drawing will say so.
    }
    m_settings = settings;
}

std::shared_ptr<const ImageData> OffscreenCanvasView::draw(double scale, int maxSamples) {
    if (!m_renderer) {
        m_renderer = std::make_unique<OffscreenRenderer>();
        m_renderer->makeCurrent();
        for (const auto& pass : m_passes) m_renderer->renderer().addPass(pass);
    }
    FrameRequest request;
    request.scene = m_scene;
    request.pointOfView = m_pointOfView;
    request.sceneTime = m_sceneTime;
    if (m_settings.interactive) scale *= interactiveDrawScale(m_size);
    request.width = std::max(1, int(std::lround(m_size.width * scale)));
    request.height = std::max(1, int(std::lround(m_size.height * scale)));
    const auto sampling =
        canvasSampling(m_settings, isSoftwareRasteriser(m_renderer->renderer().capabilities().rendererName));
    request.sampleCount = std::clamp(sampling.sampleCount, 1, std::max(1, maxSamples));
    request.smoothsEdges = sampling.smoothsEdges;
    request.autoenablesDefaultLighting = m_settings.autoenablesDefaultLighting;
    return m_renderer->render(request);
}

}  // namespace pivora
