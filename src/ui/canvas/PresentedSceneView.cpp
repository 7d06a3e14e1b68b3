#include "ui/canvas/PresentedSceneView.h"

#include "ui/canvas/CanvasSceneView.h"

namespace pivora {

PresentedSceneView::PresentedSceneView(CanvasSceneView* view) : m_view(view) {}
PresentedSceneView::~PresentedSceneView() = default;

std::shared_ptr<Scene> PresentedSceneView::scene() const { return m_view ? m_view->scene() : nullptr; }

void PresentedSceneView::setScene(std::shared_ptr<Scene> scene) {
    if (m_view) m_view->setScene(std::move(scene));
}

std::shared_ptr<Node> PresentedSceneView::pointOfView() const { return m_view ? m_view->pointOfView() : nullptr; }

void PresentedSceneView::setPointOfView(std::shared_ptr<Node> node) {
    if (m_view) m_view->setPointOfView(std::move(node));
}

void PresentedSceneView::setPlaying(bool playing) {
    if (m_view) m_view->setPlaying(playing);
}

bool PresentedSceneView::isPlaying() const { return m_view && m_view->isPlaying(); }

void PresentedSceneView::setRendersContinuously(bool continuously) {
    if (!m_view) return;
    CanvasRenderSettings settings = m_view->renderSettings();
    settings.rendersContinuously = continuously;
    m_view->applyRenderSettings(settings);
}

bool PresentedSceneView::rendersContinuously() const { return m_view && m_view->renderSettings().rendersContinuously; }

void PresentedSceneView::setSceneViewHidden(bool hidden) {
    if (m_view) m_view->setHidden(hidden);
}

bool PresentedSceneView::isSceneViewHidden() const { return !m_view || m_view->isHidden(); }

void PresentedSceneView::setNeedsDisplay() {
    if (m_view) m_view->requestDisplay();
}

void PresentedSceneView::setAutoenablesDefaultLighting(bool on) {
    if (!m_view) return;
    CanvasRenderSettings settings = m_view->renderSettings();
    settings.autoenablesDefaultLighting = on;
    m_view->applyRenderSettings(settings);
}

bool PresentedSceneView::autoenablesDefaultLighting() const {
    return m_view && m_view->renderSettings().autoenablesDefaultLighting;
}

void PresentedSceneView::setSceneTime(double seconds) {
    if (m_view) m_view->setSceneTime(seconds);
}

}  // namespace pivora
