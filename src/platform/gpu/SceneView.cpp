#include "platform/gpu/SceneView.h"

#include "platform/foundation/Error.h"
#include "platform/gpu/Renderer.h"

#include <QSurfaceFormat>

namespace pivora {

// The widget's own context, seen through the renderer's GLContext interface.
class SceneView::WidgetContext final : public GLContext {
public:
    explicit WidgetContext(SceneView& view) : m_view(view) {}
    void makeCurrent() override { m_view.makeCurrent(); }
    void doneCurrent() override { m_view.doneCurrent(); }
    unsigned defaultFramebuffer() const override { return m_view.defaultFramebufferObject(); }

private:
    SceneView& m_view;
};

SceneView::SceneView(QWidget* parent, RendererSettings settings)
    : QOpenGLWidget(parent), m_context(std::make_unique<WidgetContext>(*this)), m_settings(settings) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setAlphaBufferSize(8);
    setFormat(format);
}

SceneView::~SceneView() {
    if (m_renderer) {
        makeCurrent();
        m_renderer.reset();
        doneCurrent();
    }
}

void SceneView::setScene(std::shared_ptr<Scene> scene) {
    m_request.scene = std::move(scene);
    update();
}

void SceneView::setPointOfView(std::shared_ptr<Node> node) {
    m_request.pointOfView = std::move(node);
    update();
}

void SceneView::setSceneTime(double seconds) {
    m_request.sceneTime = seconds;
    update();
}

void SceneView::setSampleCount(int samples) {
    m_request.sampleCount = samples;
    update();
}

void SceneView::setSmoothsEdges(bool smooths) {
    if (m_request.smoothsEdges == smooths) return;
    m_request.smoothsEdges = smooths;
    update();
}

void SceneView::setAutoenablesDefaultLighting(bool on) {
    m_request.autoenablesDefaultLighting = on;
    update();
}

void SceneView::setRendersContinuously(bool on) {
    m_continuous = on;
    if (on) update();
}

void SceneView::initializeGL() {
    try {
        m_renderer = std::make_unique<Renderer>(*m_context, m_settings);
        m_lastError.clear();
    } catch (const Error& e) {
        m_lastError = e.message();
    }
}

void SceneView::paintGL() {
    if (!m_renderer || !m_request.scene || !m_request.pointOfView) return;
    FrameRequest r = m_request;
    const qreal dpr = devicePixelRatioF();
    r.width = std::max(1, int(width() * dpr));
    r.height = std::max(1, int(height() * dpr));
    try {
        m_renderer->render(r, defaultFramebufferObject());
        m_lastError.clear();
        emit frameRendered(r.sceneTime);
    } catch (const Error& e) {
        m_lastError = e.message();
    }
    if (m_continuous) update();
}

}  // namespace pivora
