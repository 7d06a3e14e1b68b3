#include "ui/camera/CameraOverlays.h"

#include "document/DocumentWindowControllerBase.h"
#include "model/screens/DesktopScreenSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/CameraEditors.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/SidebarControls.h"
#include "ui/shell/CameraControlButton.h"

#include <cmath>

#include <QCheckBox>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace pivora {

QString cameraInteractionHint(CameraInteraction interaction) {
    switch (interaction) {
        case CameraInteraction::rotating: return QStringLiteral("Hold ⌥ to snap");
        case CameraInteraction::zooming: return QStringLiteral("Hold ⌥ to pan");
        case CameraInteraction::translatingWithDragWidget: return QStringLiteral("Hold ⇧ to lock axis");
        case CameraInteraction::translatingWithScrollWheel: return QStringLiteral("Release ⌥ to zoom");
        case CameraInteraction::notInteracting: return {};
    }
    return {};
}

// ---- control bar -------------------------------------------------------------------------------

namespace {
// The bar's buttons move the camera by these multiples of the drag in points.

class CapsuleBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double radius = r.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40, 200));
        p.drawRoundedRect(r, radius, radius);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        p.drawRoundedRect(r, radius, radius);
    }
    // The bar takes every click, drag and scroll that lands on it, so the canvas never sees them.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

// A borderless button that shows a faint capsule under the pointer (brighter while pressed).
class DesktopGhostButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        const QSize own = QPushButton::sizeHint();
        return {own.width() + 20, std::max(own.height(), 32)};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (isEnabled() && (underMouse() || isDown())) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const double radius = height() / 2.0;
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(isDown() ? 0.1f : 0.05f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QPushButton::paintEvent(event);
    }
};

// While a sheet (a window-modal dialog) is open on the window, the shortcut waits.
bool windowHasSheet(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    if (!window) return false;
    for (const auto* dialog : window->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) return true;
    return false;
}
}  // namespace

CameraControlView::CameraControlView(std::shared_ptr<Shared> shared, std::shared_ptr<CameraMover> mover, QWidget* parent)
    : QWidget(parent), m_shared(shared), m_mover(std::move(mover)) {
    // The overlay itself lets everything outside the bar through to the canvas.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_NoSystemBackground);
    m_bar = new CapsuleBar(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(14, 6, 14, 6);
    auto* cursor = new CursorModel;
    cursor->movePointer = [](QPoint p) { QCursor::setPos(p); };
    auto* move = new ControlButton(CameraButton::move, cursor, m_bar);
    auto* zoom = new ControlButton(CameraButton::zoom, cursor, m_bar);
    connect(m_bar, &QObject::destroyed, [cursor] { delete cursor; });
    // The buttons move the camera through the window's translation model: pans hold the centre
    // lines, Shift locks an axis, and each drag is one camera edit.
    auto step = [this](const DragDeltas& d) {
        const double seconds = m_dragClock.isValid() ? m_dragClock.restart() / 1000.0 : 0;
        m_deltas.x = d.x;
        m_deltas.y = d.y;
        m_deltas.velocity = seconds > 0 ? std::optional<double>(std::hypot(d.x, d.y) / seconds) : std::nullopt;
        m_deltas.accumulatedWidth += std::abs(d.x);
        m_deltas.accumulatedHeight += std::abs(d.y);
        m_deltas.samples += 1;
        if (!m_dragClock.isValid()) m_dragClock.start();
        return m_deltas;
    };
    move->dragged = [this, step](DragDeltas d) {
        auto s = m_shared.lock();
        if (!s || !s->translationModel) return;
        const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        s->translationModel->translate(step(d), CameraInteraction::translatingWithDragWidget, TranslationModel::dragFactor,
                                       shift);
    };
    move->doubleClicked = [this] { recentreCamera(); };
    zoom->dragged = [this, step](DragDeltas d) {
        auto s = m_shared.lock();
        if (s && s->translationModel) s->translationModel->dolly(step(d), TranslationModel::dragFactor);
    };
    for (auto* button : {move, zoom}) {
        button->didCommit = [this] {
            m_deltas = DragDeltas{};
            m_dragClock.invalidate();
            auto s = m_shared.lock();
            if (s && s->translationModel) s->translationModel->endTranslation();
        };
        row->addWidget(button);
    }
    m_desktop = new DesktopGhostButton(sidebarSymbol(QStringLiteral("desktopcomputer")), QStringLiteral("Desktop"), m_bar);
    m_desktop->setObjectName(QStringLiteral("desktopShortcut"));
    m_desktop->setFlat(true);
    m_desktop->setToolTip(QStringLiteral("Customize Desktop"));
    m_desktop->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,230); border: none; padding: 0 8px;"
                                             " margin-left: 8px; margin-right: 6px; }"));
    m_desktopOpacity = new QGraphicsOpacityEffect(m_desktop);
    m_desktopOpacity->setOpacity(0);
    m_desktop->setGraphicsEffect(m_desktopOpacity);
    m_desktop->hide();
    row->addWidget(m_desktop);
    connect(m_desktop, &QPushButton::clicked, this, [this] { openDesktopSettings(); });
    m_desktopTimer = new QTimer(this);
    m_desktopTimer->setSingleShot(true);
    connect(m_desktopTimer, &QTimer::timeout, this, [this] { desktopShortcutStep(); });
    m_hint = new QLabel(this);
    m_hint->setStyleSheet(QStringLiteral("QLabel { background: rgba(30,30,30,170); color: rgba(255,255,255,204);"
                                         " border-radius: 8px; padding: 8px; }"));
    m_hint->hide();
    if (shared) {
        QPointer<CameraControlView> guard(this);
        m_interaction = shared->userIsMovingCamera.sinkChanges([guard](const CameraInteraction&) {
            QTimer::singleShot(0, guard, [guard] {
                if (guard) guard->refreshHint();
            });
        });
        // The yellow centre lines show while a pan holds the camera on them.
        if (auto model = shared->translationModel) {
            m_guides = model->objectWillChange.sink([guard, weakModel = std::weak_ptr<TranslationModel>(model)] {
                QTimer::singleShot(0, guard, [guard, weakModel] {
                    auto model = weakModel.lock();
                    if (guard && model) guard->setGuides(model->showXGuide.get(), model->showYGUide.get());
                });
            });
        }
    }
    if (auto state = shared ? shared->pivoraState() : nullptr) {
        QPointer<CameraControlView> guard(this);
        m_stateChanges = state->objectWillChange.sink([guard] {
            QTimer::singleShot(0, guard, [guard] {
                if (guard) guard->refreshDesktopShortcut();
            });
        });
    }
    if (parent) parent->installEventFilter(this);
    refreshHint();
    refreshDesktopShortcut();
}

bool CameraControlView::desktopShortcutReservesSpace() const { return !m_desktop->isHidden(); }

void CameraControlView::refreshDesktopShortcut() {
    auto shared = m_shared.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    std::optional<std::string> device;
    if (state) {
        // The selected device, else the only one shown.
        std::shared_ptr<Device> chosen;
        const auto shown = shownDevicesOf(*state);
        if (const auto& selected = state->values().selectedDevice) {
            for (const auto& d : shown)
                if (d == selected) chosen = d;
        } else if (shown.size() == 1) {
            chosen = shown.front();
        }
        if (chosen && deviceNameSupportsDesktopScreen(chosen->metadata().model) &&
            state->values().sceneAssemblyProgress == SceneAssemblyProgress::didFinish)
            device = chosen->id();
    }
    if (device == m_desktopDevice) return;
    // Another device, or the rule's outcome changed: the appearance starts again (or the shortcut
    // goes at once).
    m_desktopDevice = device;
    m_desktopTimer->stop();
    setDesktopShortcut(false, false);
    if (!device) return;
    m_desktopStep = DesktopStep::waitingForSheet;
    desktopShortcutStep();
}

void CameraControlView::desktopShortcutStep() {
    switch (m_desktopStep) {
        case DesktopStep::waitingForSheet:
            if (windowHasSheet(this)) {
                m_desktopTimer->start(50);
                return;
            }
            m_desktopStep = DesktopStep::reserving;
            m_desktopTimer->start(300);
            return;
        case DesktopStep::reserving:
            setDesktopShortcut(true, false);
            m_desktopStep = DesktopStep::revealing;
            m_desktopTimer->start(450);
            return;
        case DesktopStep::revealing:
            setDesktopShortcut(true, true);
            return;
    }
}

void CameraControlView::setDesktopShortcut(bool reservesSpace, bool visible) {
    m_desktopVisible = visible;
    // Until it has faded in, the button takes no click and says nothing to accessibility clients.
    m_desktop->setEnabled(visible);
    m_desktop->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_desktop->setAccessibleName(visible ? QStringLiteral("Desktop") : QString());
    if (visible) {
        auto* fade = new QPropertyAnimation(m_desktopOpacity, "opacity", m_desktop);
        fade->setDuration(220);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_desktopOpacity->setOpacity(0);
    }
    if (reservesSpace != !m_desktop->isHidden()) {
        m_desktop->setVisible(reservesSpace);
        m_bar->adjustSize();
        m_bar->move((width() - m_bar->width()) / 2, height() - m_bar->height() - 8);
    }
}

void CameraControlView::openDesktopSettings() {
    auto shared = m_shared.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    if (!state || !m_desktopDevice || !m_desktopVisible) return;
    std::shared_ptr<Device> device;
    for (const auto& d : shownDevicesOf(*state))
        if (d->id() == *m_desktopDevice) device = d;
    if (!device) return;
    if (auto window = shared->windowController()) window->showFormatInspector();
    // The format sidebar opens the device's desktop settings.
    if (const auto& center = shared->notificationCenter())
        center->post("rs.desktopInspectorRequested", DesktopInspectorRequest{device->id(), device->validSelectedScreenID()});
}

CameraControlView::~CameraControlView() = default;

QString CameraControlView::hintText() const {
    auto shared = m_shared.lock();
    return shared ? cameraInteractionHint(shared->userIsMovingCamera.get()) : QString();
}

void CameraControlView::refreshHint() {
    const QString text = hintText();
    m_hint->setText(text);
    m_hint->adjustSize();
    m_hint->move(12, height() - m_hint->height() - 12);
    m_hint->setVisible(!text.isEmpty());
}

void CameraControlView::setGuides(bool vertical, bool horizontal) {
    m_verticalGuide = vertical;
    m_horizontalGuide = horizontal;
    update();
}

void CameraControlView::recentreCamera() {
    auto camera = m_mover->position().pointOfView();
    if (!camera) return;
    glm::vec3 p = camera->position();
    p.x = 0;
    camera->setPosition(p);
    p.y = 0;
    camera->setPosition(p);
}

void CameraControlView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor yellow(Qt::yellow);
    if (m_verticalGuide) p.fillRect(QRectF(0.5 * width() - 0.5, 0, 1, height()), yellow);
    if (m_horizontalGuide) p.fillRect(QRectF(0, 0.5 * height() - 0.5, width(), 1), yellow);
}

void CameraControlView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_bar->adjustSize();
    m_bar->move((width() - m_bar->width()) / 2, height() - m_bar->height() - 8);
    refreshHint();
}

bool CameraControlView::eventFilter(QObject* watched, QEvent* event) {
    // The overlay follows its canvas's size.
    if (watched == parent() && event->type() == QEvent::Resize) resize(static_cast<QWidget*>(watched)->size());
    return false;
}

// ---- focus overlay -----------------------------------------------------------------------------

FocusOverlayView::FocusOverlayView(std::shared_ptr<PivoraState> state, std::shared_ptr<CameraEditorCanvas> canvas,
                                   double ringSize, double spacing, QWidget* parent)
    : QWidget(parent), m_state(state), m_canvas(std::move(canvas)), m_ringSize(ringSize), m_spacing(spacing) {
    setFocusPolicy(Qt::StrongFocus);
    // The overlay covers its canvas view.
    if (parent) setGeometry(parent->rect());
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("focusCard"));
    m_card->setStyleSheet(QStringLiteral("#focusCard { background: #74AB59; border-radius: 16px; }"));
    auto* row = new QHBoxLayout(m_card);
    row->addWidget(new QLabel(QStringLiteral("Click to focus"), m_card));
    m_switch = new QCheckBox(m_card);
    m_switch->setAccessibleName(QStringLiteral("Focus blur"));
    row->addWidget(m_switch);
    auto* closeButton = new QToolButton(m_card);
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setAutoRaise(true);
    row->addWidget(closeButton);
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        auto s = m_state.lock();
        if (!s) return;
        if (on && m_canvas && m_canvas->confirmMovingOverlaysInFront && !m_canvas->confirmMovingOverlaysInFront("Focus Blur")) {
            refresh();
            return;
        }
        CameraConfig config = s->values().cameraConfig;
        config.focus.wantsDepthOfField = on;
        s->setCameraConfig(config);
        if (m_canvas && m_canvas->refreshCanvasLayering) m_canvas->refreshCanvasLayering();
    });
    m_blur = new InspectorField(QStringLiteral("Blur"), {std::nullopt, 0.5, 0.1, 0}, this);
    m_blur->setAutoFillBackground(true);
    connect(m_blur, &InspectorField::valueEdited, this, [this](double percent) {
        auto s = m_state.lock();
        if (!s) return;
        CameraConfig config = s->values().cameraConfig;
        config.focus.fStop = fStopFromFocusBlurPercent(percent);
        s->setCameraConfig(config);
        refresh();
    });
    if (state) {
        QPointer<FocusOverlayView> guard(this);
        m_stateChanges = state->objectWillChange.sink([guard] {
            QTimer::singleShot(0, guard, [guard] {
                if (guard) guard->refresh();
            });
        });
    }
    refresh();
}

FocusOverlayView::~FocusOverlayView() = default;

QPointF FocusOverlayView::focusPoint() const {
    auto s = m_state.lock();
    if (s && s->values().focusBlurTool.currentPoint) {
        const auto& [x, y] = *s->values().focusBlurTool.currentPoint;
        return {x, y};
    }
    return {width() / 2.0, height() / 2.0};
}

QRectF FocusOverlayView::ringRect() const {
    const QPointF c = focusPoint();
    return {c.x() - m_ringSize / 2, c.y() - m_ringSize / 2, m_ringSize, m_ringSize};
}

void FocusOverlayView::refresh() {
    auto s = m_state.lock();
    const bool shown = s && s->values().focusBlurTool.isShown;
    setVisible(shown);
    if (!s) return;
    m_switch->setChecked(s->values().cameraConfig.focus.wantsDepthOfField);
    m_blur->setValue(focusBlurPercentFromFStop(s->values().cameraConfig.focus.fStop));
    placeBlurField();
    update();
}

void FocusOverlayView::close() {
    auto s = m_state.lock();
    if (!s) return;
    auto tool = s->values().focusBlurTool;
    tool.isShown = false;
    s->setFocusBlurTool(tool);
    refresh();
}

void FocusOverlayView::setPoint(QPointF point) {
    auto s = m_state.lock();
    if (!s) return;
    auto tool = s->values().focusBlurTool;
    tool.currentPoint = std::pair{point.x(), point.y()};
    s->setFocusBlurTool(tool);
    placeBlurField();
    update();
}

void FocusOverlayView::placeCentreIfUnset() {
    auto s = m_state.lock();
    if (!s || width() <= 0 || height() <= 0 || s->values().focusBlurTool.currentPoint) return;
    setPoint({width() / 2.0, height() / 2.0});
}

void FocusOverlayView::placeBlurField() {
    m_card->adjustSize();
    m_card->move((width() - m_card->width()) / 2, 8);
    m_blur->adjustSize();
    const QRectF ring = ringRect();
    m_blur->move(static_cast<int>(ring.center().x() - m_blur->width() / 2.0), static_cast<int>(ring.bottom() + m_spacing));
}

void FocusOverlayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring shows against any picture: drawn as a difference of white.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.setPen(QPen(Qt::white, 2));
    const QRectF ring = ringRect();
    const double square = 0.1 * ring.width();
    p.drawRect(QRectF(ring.center().x() - square / 2, ring.center().y() - square / 2, square, square));
    p.drawEllipse(ring);
}

void FocusOverlayView::mousePressEvent(QMouseEvent* event) { setPoint(event->position()); }
void FocusOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons()) setPoint(event->position());
}

void FocusOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCentreIfUnset();
    placeBlurField();
}

void FocusOverlayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeCentreIfUnset();
    // Escape closes the tool: the overlay takes the keyboard while it is open.
    setFocus(Qt::OtherFocusReason);
}

// While the tool is open the canvas takes no gesture, scrolling included.
void FocusOverlayView::wheelEvent(QWheelEvent* event) { event->accept(); }

void FocusOverlayView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pivora
