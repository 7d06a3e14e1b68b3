// The round buttons of the canvas's camera controls (a hand that moves the camera, a magnifier that
// zooms), a view that shows a given layer, and the pasteboard test of the media section.
//
// A `ControlButton` does not move the camera itself: it turns drags over it into deltas for its
// owner, reports a double click and the end of a drag, hides the pointer while it is held and puts
// it back where the drag began, and shows hover and press feedback with its own cursor.
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "canvas/camera/TranslationModel.h"

class QMimeData;

namespace pivora {

enum class CameraButton { move, zoom };

// The cursor state the camera buttons share: where the pointer went down and which button's cursor
// is shown.
class CursorModel {
public:
    CameraButton button = CameraButton::move;
    std::optional<QPoint> rememberedPosition;
    // Remembers where the pointer is and hides the cursor.
    void beginWarp(QPoint pointerPosition);
    // Moves the pointer back to the remembered place and forgets it; false when nothing was remembered.
    bool endWarp();
    bool cursorHidden() const { return hidden_; }
    void unhideCursor();
    // Replaced in tests: where the pointer is moved to.
    std::function<void(QPoint)> movePointer;

private:
    bool hidden_ = false;
};


// One event of the button's pointer tracking.
struct TrackingEvent {
    struct Dragged {
        DragDeltas deltas;
    };
    struct MouseOver {
        bool isOver = false;
    };
    struct MouseDown {
        bool isDown = false;
        int clickCount = 1;
    };
    std::variant<Dragged, MouseOver, MouseDown> value;
};

class ControlButton : public QWidget {
    Q_OBJECT
public:
    ControlButton(CameraButton button, CursorModel* cursorModel, QWidget* parent = nullptr);

    std::function<void(DragDeltas)> dragged;
    std::function<void()> doubleClicked;
    std::function<void()> didCommit;

    CameraButton button() const { return button_; }
    // "magnifyingglass" for zoom, "hand.raised.fingers.spread.fill" for move.
    static const char* symbolName(CameraButton button);
    void handle(const TrackingEvent& event);

    bool isOver() const { return isOver_; }
    bool isDown() const { return isDown_; }
    double dragX() const { return dragX_; }
    double dragY() const { return dragY_; }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CameraButton button_;
    CursorModel* cursorModel_;
    bool isOver_ = false;
    bool isDown_ = false;
    double dragX_ = 0;
    double dragY_ = 0;
    QPoint lastGlobal_;
};

// Shows the given layer (a widget standing in for a drawing layer) filling the view; setting a new
// layer replaces the old one.
class LayerView : public QWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget* layer = nullptr, QWidget* parent = nullptr);
    void setLayer(QWidget* layer);
    QWidget* layer() const { return layer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> layer_;
};

// True when the clipboard data offers a picture of a readable type or a file URL.
bool hasImageOrFileURL(const QMimeData* data);

}  // namespace pivora
