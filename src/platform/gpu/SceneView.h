// A Qt widget that shows a scene through the renderer: the interactive scene view of a window. It
// asks Qt for an OpenGL 4.1 core context, makes its Renderer when that context is first ready and
// draws each frame into the widget's framebuffer with the same code as offscreen renders.
//
// The widget does not own the scene; the caller sets the scene, the point of view and the scene
// time, and calls update() (or sets rendersContinuously) to draw again. A renderer failure (no GL
// 4.1, a shader that does not compile) is kept in lastError() and the widget shows its clear
// colour; the widget never throws from Qt's paint path.
#pragma once

#include "platform/gpu/RenderTypes.h"

#include <QOpenGLWidget>

#include <memory>
#include <string>

namespace pivora {

class Renderer;
class RenderPass;
struct GpuCapabilities;

class SceneView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit SceneView(QWidget* parent = nullptr, RendererSettings settings = {});
    ~SceneView() override;

    void setScene(std::shared_ptr<Scene> scene);
    const std::shared_ptr<Scene>& scene() const { return m_request.scene; }
    void setPointOfView(std::shared_ptr<Node> node);
    const std::shared_ptr<Node>& pointOfView() const { return m_request.pointOfView; }
    void setSceneTime(double seconds);
    double sceneTime() const { return m_request.sceneTime; }
    void setSampleCount(int samples);
    // With one sample, soften edges in the output pass (see FrameRequest::smoothsEdges).
    void setSmoothsEdges(bool smooths);
    void setAutoenablesDefaultLighting(bool on);
    // Draw every frame the display shows, not only after changes.
    void setRendersContinuously(bool on);

    // Null until the widget has been shown once (the GL context exists from then on).
    Renderer* renderer() const { return m_renderer.get(); }
    const std::string& lastError() const { return m_lastError; }

signals:
    // After a frame has been drawn, with the scene time it showed.
    void frameRendered(double sceneTime);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    class WidgetContext;
    std::unique_ptr<WidgetContext> m_context;
    std::unique_ptr<Renderer> m_renderer;
    RendererSettings m_settings;
    FrameRequest m_request;
    bool m_continuous = false;
    std::string m_lastError;
};

}  // namespace pivora
