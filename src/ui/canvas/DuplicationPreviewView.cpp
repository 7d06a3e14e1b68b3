#include "ui/canvas/DuplicationPreviewView.h"
#include "state/DesktopCommandProgress.h"

#include "canvas/view/CanvasDeviceDelegate.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace pivora {

DuplicationPreviewView::DuplicationPreviewView(QWidget* sceneView, std::weak_ptr<CanvasViewController> canvas)
    : QWidget(sceneView), m_canvas(std::move(canvas)) {
    setObjectName("duplicationPreview");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (sceneView) {
        setGeometry(sceneView->rect());
        sceneView->installEventFilter(this);
    }
}

DuplicationPreviewView* DuplicationPreviewView::existing(QWidget* sceneView) {
    return sceneView ? sceneView->findChild<DuplicationPreviewView*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool DuplicationPreviewView::aim(const Device& device, DuplicateMode mode) {
    m_outline = DuplicationOutline();
    m_outline.configure(device, mode);
    update();
    return !segments().empty();
}

std::vector<DuplicationOutline::Segment> DuplicationPreviewView::segments() const {
    auto canvas = m_canvas.lock();
    auto view = canvas ? canvas->view() : nullptr;
    if (!view) return {};
    std::weak_ptr<CanvasViewController> weak = canvas;
    return m_outline.edges(
        [weak](const glm::vec3& world) -> std::optional<glm::vec3> {
            auto canvas = weak.lock();
            return canvas ? canvas->projectPoint(world) : std::nullopt;
        },
        view->sceneTime());
}

void DuplicationPreviewView::removeWhenIdle() {
    QPointer<DuplicationPreviewView> self = this;
    auto* timer = new QTimer(this);
    timer->setInterval(150);
    connect(timer, &QTimer::timeout, this, [self] {
        if (!self) return;
        auto canvas = self->m_canvas.lock();
        auto state = canvas ? canvas->pivoraState() : nullptr;
        auto progress = state ? state->values().desktopCommandProgress : nullptr;
        if (!progress || !progress->hasRunningCommands()) self->deleteLater();
    });
    timer->start();
}

bool DuplicationPreviewView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        update();
    }
    return false;
}

void DuplicationPreviewView::paintEvent(QPaintEvent*) {
    if (m_outline.deviceLeftScene()) {
        deleteLater();
        return;
    }
    QPainterPath path;
    for (const auto& [a, b] : segments()) {
        path.moveTo(a.x, a.y);
        path.lineTo(b.x, b.y);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawPath(path);
}

void installDuplicationPreview(CanvasViewController& canvas, QWidget* sceneView) {
    auto delegate = std::dynamic_pointer_cast<CanvasDeviceDelegate>(canvas.deviceDelegate());
    if (!delegate || !sceneView) return;
    QPointer<QWidget> view = sceneView;
    std::weak_ptr<CanvasViewController> weak = canvas.shared_from_this();
    delegate->duplicationPreview.show = [view, weak](const std::shared_ptr<Device>& source, DuplicateMode mode) {
        if (!view || !source) return;
        delete DuplicationPreviewView::existing(view);
        auto* outline = new DuplicationPreviewView(view, weak);
        if (!outline->aim(*source, mode)) {
            delete outline;
            return;
        }
        outline->show();
        outline->raise();
        outline->repaint();
    };
    delegate->duplicationPreview.finish = [view](const std::shared_ptr<Device>& copy) {
        auto* outline = view ? DuplicationPreviewView::existing(view) : nullptr;
        if (!outline) return;
        if (!copy) {
            delete outline;
            return;
        }
        outline->aim(*copy, DuplicateMode::onTop);
        outline->removeWhenIdle();
    };
}

}  // namespace pivora
