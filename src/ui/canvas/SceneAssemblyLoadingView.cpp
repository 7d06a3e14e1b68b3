#include "ui/canvas/SceneAssemblyLoadingView.h"

#include <QEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "platform/foundation/DispatchQueue.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora {

SceneAssemblyLoadingView::SceneAssemblyLoadingView(QWidget* canvasView, const std::shared_ptr<PivoraState>& state)
    : QWidget(canvasView), m_state(state) {
    setObjectName(QStringLiteral("sceneAssemblyLoadingView"));
    auto* stack = new QVBoxLayout(this);
    stack->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setMaximumWidth(loaderWidth);
    m_bar->setMinimumWidth(loaderWidth);
    m_bar->setTextVisible(false);
    stack->addWidget(m_bar, 0, Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    if (canvasView) {
        canvasView->installEventFilter(this);
        setGeometry(canvasView->rect());
    }
    if (state) {
        // The state announces a change before it stores it: the overlay reads it a turn later.
        m_subscription = state->objectWillChange.sink([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock()) scheduleRefresh();
        });
    }
    refresh();
}

SceneAssemblyLoadingView::~SceneAssemblyLoadingView() { m_subscription.cancel(); }

void SceneAssemblyLoadingView::scheduleRefresh() {
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    DispatchQueue::main().async([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.lock()) return;
        m_refreshScheduled = false;
        refresh();
    });
}

void SceneAssemblyLoadingView::refresh() {
    auto state = m_state.lock();
    showProgress(state ? state->values().sceneAssemblyProgress : SceneAssemblyProgress(SceneAssemblyProgress::didFinish));
}

void SceneAssemblyLoadingView::showProgress(const SceneAssemblyProgress& progress) {
    m_progress = progress;
    if (progress == SceneAssemblyProgress::didFinish) {
        hide();
        return;
    }
    if (progress.value == SceneAssemblyProgress::isDownloadingLegacyDeviceNode) {
        m_bar->setRange(0, 1000);
        const double fraction = progress.progress >= 0 && progress.progress <= 1 ? progress.progress : 0;
        m_bar->setValue(int(fraction * 1000));
    } else {
        m_bar->setRange(0, 0);  // indeterminate
    }
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
}

bool SceneAssemblyLoadingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void SceneAssemblyLoadingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
}

}  // namespace pivora
