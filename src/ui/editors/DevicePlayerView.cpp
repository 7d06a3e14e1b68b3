#include "ui/editors/DevicePlayerView.h"

#include "platform/media/VideoPlayer.h"

#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace pivora {

DevicePlayerView::DevicePlayerView(QWidget* parent) : QWidget(parent), m_refresh(new QTimer(this)) {
    // Redraw at display rate only while the player plays; a paused picture needs no ticking.
    m_refresh->setInterval(16);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        update();
        if (!m_player || !m_player->isPlaying()) m_refresh->stop();
    });
}

DevicePlayerView::~DevicePlayerView() = default;

void DevicePlayerView::setPlayer(std::shared_ptr<VideoPlayer> player) {
    m_player = std::move(player);
    if (m_player) m_refresh->start();
    update();
}

QPushButton* DevicePlayerView::contentOverlayView() { return new QPushButton(QStringLiteral("Hi there"), this); }

void DevicePlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_player) return;
    if (m_player->isPlaying() && !m_refresh->isActive()) m_refresh->start();
    const VideoFrame frame = m_player->currentFrame();
    if (!frame || frame.width <= 0 || frame.height <= 0) return;
    QSizeF fitted(frame.width, frame.height);
    fitted.scale(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *frame.image);
}

}  // namespace pivora
