// The outline a duplication draws over the canvas while the copy is made (where the copy will go)
// and for a moment after (around the copy where it landed). A thin line box in the accent colour
// laid over the scene view; it never takes the pointer, follows the view's size and the scene's
// animation, and removes itself once no desktop command runs any more or its device leaves the
// scene. Main thread only.
#pragma once

#include "canvas/view/DuplicationOutline.h"

#include <QWidget>

#include <memory>

namespace pivora {

class CanvasViewController;
class Device;

class DuplicationPreviewView final : public QWidget {
    Q_OBJECT
public:
    DuplicationPreviewView(QWidget* sceneView, std::weak_ptr<CanvasViewController> canvas);

    // Aims the outline at a device placed as the mode says; whether it found anything to draw.
    bool aim(const Device& device, DuplicateMode mode);
    // Removes the view once no desktop command of the document is running.
    void removeWhenIdle();
    // The segments drawn now (view points).
    std::vector<DuplicationOutline::Segment> segments() const;

    // The outline shown over a scene view, if any.
    static DuplicationPreviewView* existing(QWidget* sceneView);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<CanvasViewController> m_canvas;
    DuplicationOutline m_outline;
};

// Fills the canvas's duplication outline hooks with this view over the scene view.
void installDuplicationPreview(CanvasViewController& canvas, QWidget* sceneView);

}  // namespace pivora
