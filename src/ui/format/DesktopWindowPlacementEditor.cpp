#include "ui/format/DesktopWindowPlacementEditor.h"

#include "scene/desktop/DockRenderer.h"
#include "ui/format/DesktopDockIconList.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

bool usable(const DesktopPlacementGeometry& g) {
    return std::isfinite(g.screenSize.width) && std::isfinite(g.screenSize.height) && g.screenSize.width > 0 &&
           g.screenSize.height > 0;
}

}  // namespace

QRectF desktopWindowFrame(const DesktopPlacementGeometry& geometry, const DesktopScreenSettings& settings,
                          const ContentWindowPlacement& placement) {
    DesktopScreenLayout layout;
    layout.screenSize = geometry.screenSize;
    layout.sourceSize = geometry.sourceSize;
    layout.settings = settings;
    layout.presentation = {ScreenVideoPresentation::Mode::window, placement};
    layout.isVideo = geometry.isVideo;
    const Rect frame = layout.windowFrame();
    return QRectF(frame.minX(), frame.minY(), frame.size.width, frame.size.height);
}

QRectF desktopDockFrame(const std::vector<std::string>& icons,
                        const std::map<std::string, DesktopDockCustomIcon>& customIcons, Size screen) {
    const Rect frame = DockRenderer::layout(icons, customIcons, screen.width, screen.height).frame;
    return QRectF(frame.minX(), frame.minY(), frame.size.width, frame.size.height);
}

DesktopWindowPlacementDrag makeDesktopWindowPlacementDrag(const DesktopPlacementGeometry& geometry,
                                                          const DesktopScreenSettings& settings, bool shiftIsDown,
                                                          const ContentWindowPlacement& anchor, QSizeF diagramSize) {
    DesktopWindowPlacementDrag drag;
    drag.movementSensitivity = 0.25;
    drag.diagramWidth = diagramSize.width();
    drag.diagramHeight = diagramSize.height();
    drag.anchor = anchor;
    drag.placement = anchor;
    drag.shiftIsDown = shiftIsDown;
    drag.horizontalTargets = {{0, 0.5}};
    const double W = geometry.screenSize.width, H = std::max(geometry.screenSize.height, 1.0);
    std::vector<double> centres{H / 2};
    if (settings.showsDock) {
        const QRectF dock = desktopDockFrame(settings.dockIcons, settings.customDockIcons, geometry.screenSize);
        const double dockTop = H - dock.bottom();
        const double menuBar = settings.showsMenuBar ? W / 1440 * 24 : 0;
        if (!dock.isEmpty() && menuBar < dockTop) centres.push_back((menuBar + dockTop) / 2);
    }
    const double windowMiddle = desktopWindowFrame(geometry, settings, anchor).center().y();
    for (const double t : centres) drag.verticalTargets.push_back({anchor.offsetY + (windowMiddle - t) / H, t / H});
    return drag;
}

DesktopWindowScaleDrag DesktopWindowScaleDrag::begin(const DesktopPlacementGeometry& geometry,
                                                     const DesktopScreenSettings& settings,
                                                     const ContentWindowPlacement& original, QSizeF diagramSize) {
    const double W = std::max(geometry.screenSize.width, 1e-9), H = std::max(geometry.screenSize.height, 1e-9);
    const QRectF frame = desktopWindowFrame(geometry, settings, original);
    const double band = settings.showsBrowser ? W / 1440 * 53 : 0;
    const double contentHeight = std::max(frame.height() - band, 1.0);
    const double divisor = 2 * std::max(original.scale, 0.1);
    return {original, QSizeF(diagramSize.width() * frame.width() / W / divisor,
                             diagramSize.height() * contentHeight / H / divisor)};
}

ContentWindowPlacement DesktopWindowScaleDrag::placement(double tx, double ty) const {
    const double q = cornerPerScale.width() * cornerPerScale.width() + cornerPerScale.height() * cornerPerScale.height();
    if (!(q > 0)) return original;
    const double scale = original.scale + 0.25 * (tx * cornerPerScale.width() + ty * cornerPerScale.height()) / q;
    return ScreenVideoPresentation::clamped(ScreenVideoPresentation::Mode::window, scale, original.offsetX,
                                            original.offsetY)
        .placement;
}

// ---- DesktopWindowPlacementEditor ----------------------------------------------------------------

DesktopWindowPlacementEditor::DesktopWindowPlacementEditor(Binding<ContentWindowPlacement> placement,
                                                           std::function<void()> willDrag,
                                                           std::function<void()> didEndDrag, QWidget* parent)
    : QWidget(parent), m_placement(std::move(placement)), m_willDrag(std::move(willDrag)),
      m_didEndDrag(std::move(didEndDrag)) {
    setObjectName("desktopWindowPlacement");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel("Window placement", this));
    header->addStretch(1);
    m_reset = new QToolButton(this);
    m_reset->setObjectName("resetWindowPlacement");
    m_reset->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_reset->setAccessibleName("Reset Window Placement");
    m_reset->setToolTip("Reset window scale and position");
    m_reset->setAutoRaise(true);
    connect(m_reset, &QToolButton::clicked, this, [this] { resetPlacement(); });
    header->addWidget(m_reset);
    column->addLayout(header);
    m_diagram = new DesktopWindowPlacementDiagram(this);
    column->addWidget(m_diagram);
    setVisible(false);
}

DesktopWindowPlacementEditor::~DesktopWindowPlacementEditor() = default;

void DesktopWindowPlacementEditor::setLayoutGeometry(const std::optional<DesktopPlacementGeometry>& geometry) {
    if (geometry == m_geometry) return;
    endDrag();
    m_geometry = geometry && usable(*geometry) ? geometry : std::nullopt;
    setVisible(m_geometry.has_value());
    m_diagram->updateGeometry();
    refresh();
}

void DesktopWindowPlacementEditor::setSettings(const DesktopScreenSettings& settings) {
    if (settings == m_settings) return;
    m_settings = settings;
    m_diagram->update();
}

void DesktopWindowPlacementEditor::refresh() {
    m_reset->setEnabled(m_placement() != ContentWindowPlacement{});
    m_diagram->update();
}

QSizeF DesktopWindowPlacementEditor::diagramSize() const { return QSizeF(m_diagram->size()); }

QRectF DesktopWindowPlacementEditor::windowRect() const {
    if (!m_geometry) return {};
    const QRectF frame = desktopWindowFrame(*m_geometry, m_settings, m_placement());
    const QSizeF c = diagramSize();
    const double sx = c.width() / m_geometry->screenSize.width, sy = c.height() / m_geometry->screenSize.height;
    return QRectF(frame.x() * sx, frame.y() * sy, frame.width() * sx, frame.height() * sy);
}

void DesktopWindowPlacementEditor::dragChanged(QPointF start, QPointF translation, bool shift) {
    if (!m_geometry) return;
    if (!m_drag && !m_scaleDrag) {
        if (m_gestureIgnored) return;
        const QRectF window = windowRect();
        const QRectF handle(window.right() - 10, window.bottom() - 10, 20, 20);
        if (handle.contains(start)) {
            m_scaleDrag = DesktopWindowScaleDrag::begin(*m_geometry, m_settings, m_placement(), diagramSize());
        } else if (window.contains(start)) {
            m_drag = makeDesktopWindowPlacementDrag(*m_geometry, m_settings, shift, m_placement(), diagramSize());
        } else {
            m_gestureIgnored = true;
            return;
        }
        if (m_willDrag) m_willDrag();
    }
    if (m_scaleDrag) {
        m_placement.write(m_scaleDrag->placement(translation.x(), translation.y()));
    } else {
        m_drag->update(shift, translation.x(), translation.y());
        m_placement.write(m_drag->placement);
    }
    refresh();
}

void DesktopWindowPlacementEditor::endDrag() {
    m_gestureIgnored = false;
    if (!m_drag && !m_scaleDrag) return;
    m_drag.reset();
    m_scaleDrag.reset();
    if (m_didEndDrag) m_didEndDrag();
    refresh();
}

void DesktopWindowPlacementEditor::resetPlacement() {
    m_placement.write(ContentWindowPlacement{});
    refresh();
}

void DesktopWindowPlacementEditor::hideEvent(QHideEvent* event) {
    endDrag();
    QWidget::hideEvent(event);
}

// ---- DesktopWindowPlacementDiagram ---------------------------------------------------------------

DesktopWindowPlacementDiagram::DesktopWindowPlacementDiagram(DesktopWindowPlacementEditor* editor)
    : QWidget(editor), m_editor(editor) {
    setObjectName("windowPlacementDiagram");
    setAccessibleName("Window placement diagram");
    setAccessibleDescription("Drag the window to place it, or drag its bottom-right corner to resize it. Hold Shift to "
                             "lock a movement axis. The window snaps to the horizontal center and both vertical "
                             "centers.");
    setToolTip("Drag the window to move it; drag the bottom-right handle to scale it. Hold Shift to lock a movement "
               "axis.");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double DesktopWindowPlacementDiagram::ratio() const {
    const auto& g = m_editor->m_geometry;
    return g ? g->screenSize.width / g->screenSize.height : 16.0 / 10;
}

int DesktopWindowPlacementDiagram::heightForWidth(int width) const { return int(std::round(width / ratio())); }

QSize DesktopWindowPlacementDiagram::sizeHint() const { return QSize(240, heightForWidth(240)); }

void DesktopWindowPlacementDiagram::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressStart = event->position();
}

void DesktopWindowPlacementDiagram::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressStart || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    const QPointF translation = event->position() - *m_pressStart;
    // The gesture starts once the pointer has moved a point.
    if (!m_editor->m_drag && !m_editor->m_scaleDrag && std::hypot(translation.x(), translation.y()) < 1) return;
    m_editor->dragChanged(*m_pressStart, translation, event->modifiers().testFlag(Qt::ShiftModifier));
}

void DesktopWindowPlacementDiagram::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_pressStart.reset();
    m_editor->endDrag();
}

void DesktopWindowPlacementDiagram::paintEvent(QPaintEvent*) {
    const auto& geometry = m_editor->m_geometry;
    if (!geometry) return;
    const QSizeF c = size();
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor secondary = primary;
    secondary.setAlphaF(0.55);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());

    // The window.
    const QRectF window = m_editor->windowRect();
    QColor fill = primary;
    fill.setAlphaF(0.06);
    painter.fillRect(window, fill);
    painter.setPen(QPen(primary, 1.5));
    painter.drawRect(window);

    // The menu bar's lower edge and the dock's outline.
    const auto& settings = m_editor->m_settings;
    const double W = geometry->screenSize.width, H = geometry->screenSize.height;
    painter.setPen(QPen(secondary, 1));
    if (settings.showsMenuBar) {
        const double y = W / 1440 * 24 / H * c.height();
        painter.drawLine(QPointF(0, y), QPointF(c.width(), y));
    }
    if (settings.showsDock) {
        const QRectF dock = desktopDockFrame(settings.dockIcons, settings.customDockIcons, geometry->screenSize);
        if (!dock.isEmpty())
            painter.drawRect(QRectF(dock.x() / W * c.width(), (H - dock.bottom()) / H * c.height(),
                                    dock.width() / W * c.width(), dock.height() / H * c.height()));
    }

    // Snap guides of a move.
    if (const auto& drag = m_editor->m_drag) {
        QPen guide(accent, 1, Qt::CustomDashLine);
        guide.setDashPattern({3, 3});
        painter.setPen(guide);
        if (drag->horizontalSnap) {
            const double x = drag->horizontalSnap->displayFraction * c.width();
            painter.drawLine(QPointF(x, 0), QPointF(x, c.height()));
        }
        if (drag->verticalSnap) {
            const double y = drag->verticalSnap->displayFraction * c.height();
            painter.drawLine(QPointF(0, y), QPointF(c.width(), y));
        }
    }

    // Border and scale handle.
    painter.setPen(QPen(primary, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, c.width() - 1, c.height() - 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.setPen(QPen(m_editor->m_scaleDrag ? accent : primary, 1.5));
    painter.drawRect(QRectF(window.right() - 4.5, window.bottom() - 4.5, 9, 9));
}

}  // namespace pivora
