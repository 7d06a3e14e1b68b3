// The canvas's part of a document window: the scene view held at the document's aspect ratio,
// centred in the space it has (the rest is a quiet surround), with the canvas's aspect controls (the
// "CINEMA" rendered-view toggle and the canvas size chooser) along its bottom edge. The frame follows
// every change of the aspect ratio, undo included. Main thread only; Qt owns it.
#pragma once

#include <QWidget>

#include <memory>

#include "platform/foundation/NotificationCenter.h"

namespace pivora {

class CanvasSizeControls;
class Shared;

class CanvasArea : public QWidget {
    Q_OBJECT
public:
    // Takes the scene view as a child.
    explicit CanvasArea(QWidget* sceneView, QWidget* parent = nullptr);
    ~CanvasArea() override;

    void setShared(const std::shared_ptr<Shared>& shared);
    QWidget* sceneView() const { return sceneView_; }
    CanvasSizeControls* sizeControls() const { return controls_; }
    // Width ÷ height the scene view is held at.
    double aspect() const { return aspect_; }
    // Re-reads the document's aspect ratio and lays the scene view out again.
    void applyAspectRatioConstraint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();

    QWidget* sceneView_ = nullptr;
    QWidget* stage_ = nullptr;
    CanvasSizeControls* controls_ = nullptr;
    std::weak_ptr<Shared> shared_;
    NotificationObserverBag observers_;
    double aspect_ = 16.0 / 9.0;
};

}  // namespace pivora
