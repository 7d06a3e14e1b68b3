// A canvas scene view as presentation mode drives it (`PresentationSceneView`): the window's canvas
// view while the scene is taken away and given back, and the presentation window's own view, which
// draws the same scene full screen. The adapter does not own the widget; a gone widget answers
// "nothing there". Main thread only.
#pragma once

#include "ui/shell/PresentationMode.h"

#include <QPointer>

namespace pivora {

class CanvasSceneView;

class PresentedSceneView : public PresentationSceneView {
public:
    explicit PresentedSceneView(CanvasSceneView* view);
    ~PresentedSceneView() override;

    CanvasSceneView* widget() const { return m_view; }

    std::shared_ptr<Scene> scene() const override;
    void setScene(std::shared_ptr<Scene> scene) override;
    std::shared_ptr<Node> pointOfView() const override;
    void setPointOfView(std::shared_ptr<Node> node) override;
    void setPlaying(bool playing) override;
    bool isPlaying() const;
    void setRendersContinuously(bool continuously) override;
    bool rendersContinuously() const;
    void setSceneViewHidden(bool hidden) override;
    bool isSceneViewHidden() const override;
    void setNeedsDisplay() override;
    void setAllowsCameraControl(bool allows) override { m_allowsCameraControl = allows; }
    bool allowsCameraControl() const { return m_allowsCameraControl; }
    void setAutoenablesDefaultLighting(bool on) override;
    bool autoenablesDefaultLighting() const;
    // Draws the scene at this time of the document's timeline.
    void setSceneTime(double seconds);

private:
    QPointer<CanvasSceneView> m_view;
    bool m_allowsCameraControl = true;
};

}  // namespace pivora
