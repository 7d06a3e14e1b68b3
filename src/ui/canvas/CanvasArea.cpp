#include "ui/canvas/CanvasArea.h"

#include "canvas/operations/CanvasSizeOperations.h"
#include "document/NotificationNames.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasSizeControls.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {
// The gap kept around the canvas frame inside the stage, in points.
constexpr int kStageMargin = 12;
}  // namespace

CanvasArea::CanvasArea(QWidget* sceneView, QWidget* parent) : QWidget(parent), sceneView_(sceneView) {
    setObjectName("canvasArea");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    stage_ = new QWidget(this);
    stage_->setObjectName("canvasStage");
    stage_->setMinimumSize(200, 150);
    sceneView_->setParent(stage_);
    stage_->installEventFilter(this);
    layout->addWidget(stage_, 1);
    controls_ = new CanvasSizeControls(this);
    layout->addWidget(controls_);
}

CanvasArea::~CanvasArea() { observers_.removeAll(); }

void CanvasArea::setShared(const std::shared_ptr<Shared>& shared) {
    shared_ = shared;
    controls_->setShared(shared);
    observers_.removeAll();
    if (shared && shared->notificationCenter()) {
        QPointer<CanvasArea> self = this;
        observers_.observe(shared->notificationCenter(), NotificationName::aspectRatioUpdated, [self](const Notification&) {
            // Posted on whatever thread changed the aspect: the frame changes on the main queue.
            QTimer::singleShot(0, self, [self] {
                if (self) self->applyAspectRatioConstraint();
            });
        });
    }
    applyAspectRatioConstraint();
}

void CanvasArea::applyAspectRatioConstraint() {
    auto shared = shared_.lock();
    auto state = shared ? shared->pivoraState() : nullptr;
    const double aspect = aspectMultiplier(state ? state->values().aspectRatio.get() : nullptr);
    aspect_ = std::isfinite(aspect) && aspect > 0 ? aspect : 1;
    layOut();
}

bool CanvasArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage_ && event->type() == QEvent::Resize) layOut();
    return QWidget::eventFilter(watched, event);
}

void CanvasArea::layOut() {
    const QRect room = stage_->rect().adjusted(kStageMargin, kStageMargin, -kStageMargin, -kStageMargin);
    if (room.width() <= 0 || room.height() <= 0) return;
    int width = room.width();
    int height = int(std::lround(width / aspect_));
    if (height > room.height()) {
        height = room.height();
        width = int(std::lround(height * aspect_));
    }
    const QRect frame(room.x() + (room.width() - width) / 2, room.y() + (room.height() - height) / 2,
                      std::max(1, width), std::max(1, height));
    if (sceneView_->geometry() != frame) sceneView_->setGeometry(frame);
    update();
}

void CanvasArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(108));
}

}  // namespace pivora
