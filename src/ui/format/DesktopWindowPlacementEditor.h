// The window placement editor of a simulated desktop: a miniature of the screen (its proportions,
// the menu bar's edge and the dock's outline) with the content window, which the user moves by
// dragging it and scales by dragging its bottom-right corner. It edits a placement through a binding
// and never touches the document: `willDrag` runs once when a drag begins and `didEndDrag` once when
// it ends (release, hiding, a change of the screen's geometry), so its owner can preview the values
// meanwhile and store one undoable step at the end. A move snaps to the horizontal centre and to the
// vertical centres of the screen and of the free area between menu bar and dock; Shift locks an axis.
//
// The layout helpers below place the window and the dock in screen points (origin top left, y down
// for the window; the dock frame keeps its origin at the bottom left, y up). Main thread only.
#pragma once

#include "model/screens/DesktopScreenLayout.h"
#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "platform/foundation/Geometry.h"
#include "ui/editors/SidebarDiagramDrags.h"
#include "util/Binding.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace pivora {

// What sizes the diagram: the screen, the content's source size and whether it is a video (the
// geometry the desktop compositor publishes).
using DesktopPlacementGeometry = DesktopScreenLayout::Geometry;

// The content window's frame on the screen (window mode, clamped placement), y down.
QRectF desktopWindowFrame(const DesktopPlacementGeometry& geometry, const DesktopScreenSettings& settings,
                          const ContentWindowPlacement& placement);
// The dock's outer rectangle for these icons on a screen, origin at the bottom left, y up; empty
// without valid icons.
QRectF desktopDockFrame(const std::vector<std::string>& icons,
                        const std::map<std::string, DesktopDockCustomIcon>& customIcons, Size screen);

// The move drag of a desktop window: a quarter of the pointer's travel (as a share of the diagram),
// snapping to the horizontal centre and to the vertical centres of the screen and of the free area
// between menu bar and dock.
DesktopWindowPlacementDrag makeDesktopWindowPlacementDrag(const DesktopPlacementGeometry& geometry,
                                                          const DesktopScreenSettings& settings, bool shiftIsDown,
                                                          const ContentWindowPlacement& anchor, QSizeF diagramSize);

// The scale drag: the corner follows the pointer's travel projected onto its direction, at a quarter
// of the direct rate; offsets stay.
struct DesktopWindowScaleDrag {
    ContentWindowPlacement original;
    QSizeF cornerPerScale;  // diagram points the corner moves per unit of scale

    static DesktopWindowScaleDrag begin(const DesktopPlacementGeometry& geometry, const DesktopScreenSettings& settings,
                                        const ContentWindowPlacement& original, QSizeF diagramSize);
    ContentWindowPlacement placement(double translationX, double translationY) const;
};

class DesktopWindowPlacementDiagram;

class DesktopWindowPlacementEditor : public QWidget {
    Q_OBJECT
public:
    DesktopWindowPlacementEditor(Binding<ContentWindowPlacement> placement, std::function<void()> willDrag,
                                 std::function<void()> didEndDrag, QWidget* parent = nullptr);
    ~DesktopWindowPlacementEditor() override;

    // The screen's geometry (none hides the editor); a change ends a drag in progress.
    void setLayoutGeometry(const std::optional<DesktopPlacementGeometry>& geometry);
    const std::optional<DesktopPlacementGeometry>& layoutGeometry() const { return m_geometry; }
    void setSettings(const DesktopScreenSettings& settings);
    // Re-reads the bound placement.
    void refresh();

    // The window's frame in diagram points, for the bound placement.
    QRectF windowRect() const;
    QSizeF diagramSize() const;
    // A gesture that started at `start` (diagram points) has travelled `translation` so far.
    void dragChanged(QPointF start, QPointF translation, bool shift);
    // Ends a move or scale in progress (didEndDrag once); nothing without one.
    void endDrag();
    // Writes the identity placement.
    void resetPlacement();

    const std::optional<DesktopWindowPlacementDrag>& moveDrag() const { return m_drag; }
    const std::optional<DesktopWindowScaleDrag>& scaleDrag() const { return m_scaleDrag; }
    QToolButton* resetButton() const { return m_reset; }
    DesktopWindowPlacementDiagram* diagram() const { return m_diagram; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    friend class DesktopWindowPlacementDiagram;

    Binding<ContentWindowPlacement> m_placement;
    std::function<void()> m_willDrag, m_didEndDrag;
    std::optional<DesktopPlacementGeometry> m_geometry;
    DesktopScreenSettings m_settings;
    std::optional<DesktopWindowPlacementDrag> m_drag;
    std::optional<DesktopWindowScaleDrag> m_scaleDrag;
    bool m_gestureIgnored = false;  // the gesture started on neither the window nor its handle
    QToolButton* m_reset = nullptr;
    DesktopWindowPlacementDiagram* m_diagram = nullptr;
};

// The drawing surface of the editor: the screen in its proportions, filling the editor's width.
class DesktopWindowPlacementDiagram : public QWidget {
    Q_OBJECT
public:
    explicit DesktopWindowPlacementDiagram(DesktopWindowPlacementEditor* editor);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double ratio() const;
    DesktopWindowPlacementEditor* m_editor;
    std::optional<QPointF> m_pressStart;
};

}  // namespace pivora
