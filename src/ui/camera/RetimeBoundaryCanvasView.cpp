#include "ui/camera/RetimeBoundaryCanvasView.h"

#include "canvas/camera/CameraRetimePreviewSession.h"
#include "canvas/view/CanvasViewController.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <utility>
#include <vector>

namespace pivora {

QString retimeBoundaryTimecode(double seconds, double frameRate) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (!std::isfinite(frameRate) || frameRate <= 0) frameRate = 60;
    const long long frames = std::llround(seconds * frameRate);
    const long long perSecond = std::llround(frameRate);
    const long long whole = frames / perSecond;
    return QString::asprintf("%02lld:%02lld:%02lld", whole / 60, whole % 60, frames % perSecond);
}

ScreenVideoBoundaryCanvasView::ScreenVideoBoundaryCanvasView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("retimeBoundaryView"));
    // The frames only show: clicks and drags reach the canvas below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ScreenVideoBoundaryCanvasView::setPanel(bool out, const QImage* image, const QString& timecode) {
    Panel& panel = out ? m_out : m_in;
    panel.image = image ? *image : QImage();
    panel.timecode = timecode;
    update();
}

QString ScreenVideoBoundaryCanvasView::timecode(bool out) const { return (out ? m_out : m_in).timecode; }
bool ScreenVideoBoundaryCanvasView::hasImage(bool out) const { return !(out ? m_out : m_in).image.isNull(); }

void ScreenVideoBoundaryCanvasView::paintEvent(QPaintEvent*) {
    if (m_in.timecode.isEmpty() && m_out.timecode.isEmpty() && m_in.image.isNull() && m_out.image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // Two panels, each at most a third of the canvas wide, side by side at the bottom centre.
    const double gap = 12, margin = 16, labelHeight = 20;
    const double panelWidth = std::min(width() / 3.0, 360.0);
    const double aspect = !m_in.image.isNull() ? double(m_in.image.height()) / m_in.image.width()
                          : !m_out.image.isNull() ? double(m_out.image.height()) / m_out.image.width()
                                                  : 9.0 / 16.0;
    const double panelHeight = panelWidth * aspect;
    const double top = height() - margin - labelHeight - panelHeight;
    const double left = (width() - 2 * panelWidth - gap) / 2;
    int index = 0;
    for (const Panel* panel : {&m_in, &m_out}) {
        const QRectF frame(left + index++ * (panelWidth + gap), top, panelWidth, panelHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(frame.adjusted(-3, -3, 3, labelHeight + 3), 6, 6);
        if (!panel->image.isNull()) p.drawImage(frame, panel->image);
        else p.fillRect(frame, QColor(255, 255, 255, 30));
        p.setPen(QColor(255, 255, 255, 220));
        p.drawText(QRectF(frame.left(), frame.bottom(), frame.width(), labelHeight), Qt::AlignCenter, panel->timecode);
    }
}

namespace {

struct RegisteredView {
    std::weak_ptr<CanvasViewController> canvas;
    QPointer<QWidget> view;
};

std::vector<RegisteredView>& registeredViews() {
    static std::vector<RegisteredView> views;
    return views;
}

class CanvasBoundaryOverlay final : public RetimeBoundaryOverlay {
public:
    explicit CanvasBoundaryOverlay(QWidget* canvasView) : m_canvasView(canvasView), m_view(new ScreenVideoBoundaryCanvasView) {
        m_view->setGeometry(0, 0, 0, 0);
    }
    ~CanvasBoundaryOverlay() override {
        if (m_view) m_view->deleteLater();
    }
    bool isAttached() const override { return m_view && m_canvasView && m_view->parentWidget() == m_canvasView; }
    void attach() override {
        if (!m_view || !m_canvasView) return;
        m_view->setParent(m_canvasView);
        m_view->setGeometry(m_canvasView->rect());
        m_view->show();
        m_view->raise();
        m_resize = std::make_unique<ResizeFollower>(m_canvasView, m_view);
    }
    void present(const CameraRetimeBoundaryModel::Presentation& presentation) override {
        if (!m_view) return;
        const auto& request = presentation.request;
        m_view->setPanel(false, presentation.start.get(), retimeBoundaryTimecode(request.startFrame().movieTime, presentation.frameRate));
        m_view->setPanel(true, presentation.end.get(), retimeBoundaryTimecode(request.endFrame().movieTime, presentation.frameRate));
    }
    void clear() override {
        if (!m_view) return;
        m_view->setPanel(false, nullptr, QString());
        m_view->setPanel(true, nullptr, QString());
    }
    void detach() override {
        m_resize.reset();
        if (!m_view) return;
        m_view->hide();
        m_view->setParent(nullptr);
    }

private:
    // Keeps the overlay the canvas view's size.
    class ResizeFollower : public QObject {
    public:
        ResizeFollower(QWidget* canvasView, QWidget* overlay) : m_canvasView(canvasView), m_overlay(overlay) {
            canvasView->installEventFilter(this);
        }
        ~ResizeFollower() override {
            if (m_canvasView) m_canvasView->removeEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == m_canvasView && event->type() == QEvent::Resize && m_overlay) m_overlay->setGeometry(m_canvasView->rect());
            return false;
        }

    private:
        QPointer<QWidget> m_canvasView;
        QPointer<QWidget> m_overlay;
    };

    QPointer<QWidget> m_canvasView;
    QPointer<ScreenVideoBoundaryCanvasView> m_view;
    std::unique_ptr<ResizeFollower> m_resize;
};

}  // namespace

void registerRetimeBoundaryCanvasView(const std::shared_ptr<CanvasViewController>& canvas, QWidget* view) {
    auto& views = registeredViews();
    std::erase_if(views, [](const RegisteredView& entry) { return entry.canvas.expired() || !entry.view; });
    views.push_back({canvas, view});
    auto& factory = RetimeBoundaryOverlay::factory();
    if (factory) return;
    factory = [](CanvasViewController& canvas) -> std::unique_ptr<RetimeBoundaryOverlay> {
        for (const auto& entry : registeredViews())
            if (entry.canvas.lock().get() == &canvas && entry.view) return std::make_unique<CanvasBoundaryOverlay>(entry.view);
        return nullptr;
    };
}

}  // namespace pivora
