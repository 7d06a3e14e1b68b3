// A canvas view without a window: it keeps the scene, point of view and scene time the canvas sets
// and draws them through its own headless renderer (with the canvas's passes) when asked. Renders,
// tests and benchmarks use it where the window's scene view would stand.
#pragma once

#include "canvas/view/CanvasViewHost.h"

#include <memory>
#include <vector>

namespace pivora {

class OffscreenRenderer;
struct ImageData;

class OffscreenCanvasView final : public CanvasViewHost {
public:
    explicit OffscreenCanvasView(Size size = {1280, 720});
    ~OffscreenCanvasView() override;

    std::shared_ptr<Scene> scene() const override { return m_scene; }
    void setScene(std::shared_ptr<Scene> scene) override { m_scene = std::move(scene); }
    std::shared_ptr<Node> pointOfView() const override { return m_pointOfView; }
    void setPointOfView(std::shared_ptr<Node> node) override { m_pointOfView = std::move(node); }
    double sceneTime() const override { return m_sceneTime; }
    void setSceneTime(double seconds) override { m_sceneTime = seconds; }
    Size viewSize() const override { return m_size; }
    void setViewSize(Size size) { m_size = size; }
    void setNeedsDisplay() override { ++m_displayRequests; }
    void applyRenderSettings(const CanvasRenderSettings& settings) override { m_settings = settings; }
    CanvasRenderSettings renderSettings() const override { return m_settings; }
    void addRenderPass(std::shared_ptr<RenderPass> pass) override;
    bool isPlaying() const override { return m_playing; }
    void setPlaying(bool playing) override { m_playing = playing; }
    void warmUpInteractiveDrawing() override;

    // How many redraws were asked for since the view was made.
    int displayRequests() const { return m_displayRequests; }
    // Draws the scene at the view's size times `scale` (pixels), sampled as the canvas samples
    // (`canvasSampling`) with at most `maxSamples` (while interactive: one sample, large views at half
    // size); throws pivora::Error when no GL context can be made.
    std::shared_ptr<const ImageData> draw(double scale = 1, int maxSamples = 4);

private:
    std::unique_ptr<OffscreenRenderer> m_renderer;
    std::vector<std::shared_ptr<RenderPass>> m_passes;
    std::shared_ptr<Scene> m_scene;
    std::shared_ptr<Node> m_pointOfView;
    double m_sceneTime = 0;
    Size m_size;
    CanvasRenderSettings m_settings;
    bool m_playing = false;
    int m_displayRequests = 0;
};

}  // namespace pivora
