// The interactive picture of the scene fade in the fade editor: the canvas in miniature (in its
// proportions, at most 180 points tall), the fade's area ellipse (dashed), the fully kept inner
// ellipse (solid, filled faintly) and a handle for the direction and length. Dragging inside the
// area moves it (snapping to thirds and the middle, Shift locks an axis), dragging the inner outline
// changes the feather, the outer outline the size (proportion kept, 0.1 … 3 of the canvas), and the
// handle the direction (Shift: steps of 15°) and the length. Each drag is bracketed by `willDrag`
// and `didEndDrag`, which the editor turns into one fade preview, so a drag is one undo step.
//
// The pointer shows what a press would do: open and closed hands over the area, resize arrows on the
// outlines, a crosshair on the handle. Geometry is in diagram points (origin top left, y down).
// Main thread only.
#pragma once

#include <QWidget>

#include "model/scene/SceneFadeSettings.h"
#include "ui/editors/SidebarDiagramDrags.h"
#include "util/Binding.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace pivora {

struct SceneFadeDiagramGeometry {
    enum class Target { move, feather, size, directionAndLength };

    QPointF center;
    QRectF outer;  // bounding box of the area ellipse
    QRectF core;   // bounding box of the fully kept ellipse
    QPointF handle;

    SceneFadeDiagramGeometry(const SceneFadeSettings& settings, QSizeF size);
    // The handle first (within 12 points), then the nearer outline within 6 points (ties: size),
    // then the inside of the area.
    std::optional<Target> target(QPointF point) const;
    // Distance from a point to the outline of an ellipse box centred on `center`; infinite for an
    // empty box.
    double edgeDistance(QPointF point, const QRectF& box) const;
};

struct SceneFadeDiagramDrag {
    SceneFadeDiagramGeometry::Target target;
    SceneFadeSettings original;
    QSizeF size;
    QPointF center;
    QPointF start;
    DesktopWindowPlacementDrag movement;
    SidebarDiagramAngleDrag angle;

    // A drag starting at `start` on a target of the diagram at `size`.
    static SceneFadeDiagramDrag begin(SceneFadeDiagramGeometry::Target target, const SceneFadeSettings& settings,
                                      QSizeF size, QPointF start, bool shift);
    // The settings for the pointer at `location`, always computed from `original`.
    SceneFadeSettings settings(QPointF location, bool shift);
};

// What the pointer shows over the diagram.
enum class SceneFadeDiagramCursor {
    arrow, openHand, closedHand, crosshair,
    // Resizing, by the direction from the area's centre to the pointer.
    resizeRight, resizeBottomRight, resizeBottom, resizeBottomLeft, resizeLeft, resizeTopLeft, resizeTop, resizeTopRight
};
// The resize cursor for a direction (dx, dy) from the centre, y down: one of eight, by the nearest
// multiple of 45°.
SceneFadeDiagramCursor sceneFadeResizeCursor(double dx, double dy);

class SceneFadeAreaDiagram : public QWidget {
    Q_OBJECT
public:
    SceneFadeAreaDiagram(Binding<SceneFadeSettings> settings, double ratio, std::function<void()> willDrag,
                         std::function<void()> didEndDrag, QWidget* parent = nullptr);
    ~SceneFadeAreaDiagram() override;

    // The canvas proportion (width ÷ height); a change ends a drag in progress.
    void setRatio(double ratio);
    double ratio() const { return m_ratio; }
    // The fitted picture inside the widget, in widget coordinates.
    QRectF diagramRect() const;
    SceneFadeDiagramGeometry geometry() const;
    // The cursor at a point of the diagram (diagram coordinates).
    SceneFadeDiagramCursor cursorAt(QPointF point) const;
    const std::optional<SceneFadeDiagramDrag>& drag() const { return m_drag; }
    // Ends a drag in progress (didEndDrag once); nothing without one.
    void endDrag();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointF toDiagram(QPointF widgetPoint) const;
    void updateCursor(QPointF diagramPoint);

    Binding<SceneFadeSettings> m_settings;
    double m_ratio;
    std::function<void()> m_willDrag, m_didEndDrag;
    std::optional<SceneFadeDiagramDrag> m_drag;
    std::optional<QPointF> m_pressStart;  // where the held pointer went down (diagram points)
    bool m_pressIgnored = false;          // the press started on no target
};

}  // namespace pivora
