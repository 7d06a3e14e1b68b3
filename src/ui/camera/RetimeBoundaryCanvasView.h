// The in and out frames of a dragged speed section, shown over the canvas: two panels side by side
// at the bottom of the canvas, each a picture with its timecode below it. An empty panel shows a dim
// placeholder while its frame renders. `installRetimeBoundaryOverlays` lets the camera retime
// preview put one over the canvas view of a window (the window registers its canvas view).
#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace pivora {

class CanvasViewController;

// "MM:SS:FF" of a time at a frame rate (negative and non-finite times read as 0).
QString retimeBoundaryTimecode(double seconds, double frameRate);

class ScreenVideoBoundaryCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenVideoBoundaryCanvasView(QWidget* parent = nullptr);
    void setPanel(bool out, const QImage* image, const QString& timecode);
    QString timecode(bool out) const;
    bool hasImage(bool out) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        QImage image;
        QString timecode;
    };
    Panel m_in;
    Panel m_out;
};

// Registers the canvas view of a window for the retime boundary overlay, and installs the overlay
// factory once.
void registerRetimeBoundaryCanvasView(const std::shared_ptr<CanvasViewController>& canvas, QWidget* view);

}  // namespace pivora
