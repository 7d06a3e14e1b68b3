#include "ui/editors/HoverVideoPreview.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/VideoPlayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {
// The clip's usable length in seconds, or none without a clip or with no finite, positive length.
std::optional<double> clipLength(const VideoPlayer& player) {
    if (!player.currentItem()) return std::nullopt;
    const double seconds = player.duration().seconds();
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
}
}  // namespace

HoverVideoPreviewModel::HoverVideoPreviewModel(std::shared_ptr<VideoPlayer> player) : m_player(std::move(player)) {}

void HoverVideoPreviewModel::setWantsHoverPlayback(bool hovering) {
    if (hovering == m_wantsHoverPlayback) return;
    m_wantsHoverPlayback = hovering;
    if (hovering && !isScrubbing && !heldEndpoint)
        m_player->play();
    else
        m_player->pause();
}

void HoverVideoPreviewModel::scrub(double fraction) {
    if (!isScrubbing) {
        isScrubbing = true;
        m_player->pause();
    }
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    progress = clamped;
    if (auto length = clipLength(*m_player)) m_player->seek(MediaTime::fromSeconds(*length * clamped, 600), [](bool) {});
}

void HoverVideoPreviewModel::observeTime() {
    if (isScrubbing) return;
    auto length = clipLength(*m_player);
    if (!length) return;
    progress = std::clamp(m_player->currentTime().seconds() / *length, 0.0, 1.0);
}

HoverVideoScrubber::HoverVideoScrubber(std::shared_ptr<HoverVideoPreviewModel> model, double barHeight,
                                       double hitAreaHeight, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_barHeight(barHeight), m_hitAreaHeight(hitAreaHeight) {
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
    m_progressSubscription = m_model->progress.sinkChanges([this](const double&) { update(); });
}

void HoverVideoScrubber::dragChanged(HoverVideoPreviewModel& model, double x, double trackWidth) {
    model.scrub(x / std::max(trackWidth, 1.0));
}

void HoverVideoScrubber::dragEnded(HoverVideoPreviewModel& model) {
    model.isScrubbing = false;
    if (model.wantsHoverPlayback() && !model.heldEndpoint)
        model.player()->play();
    else
        model.player()->pause();
}

QSize HoverVideoScrubber::sizeHint() const { return {120, static_cast<int>(std::ceil(m_hitAreaHeight))}; }

void HoverVideoScrubber::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = (height() - m_barHeight) / 2;
    QPainterPath track;
    track.addRoundedRect(QRectF(0, y, width(), m_barHeight), m_barHeight / 2, m_barHeight / 2);
    painter.fillPath(track, QColor(255, 255, 255, 70));
    QPainterPath done;
    done.addRoundedRect(QRectF(0, y, width() * m_model->progress.get(), m_barHeight), m_barHeight / 2,
                        m_barHeight / 2);
    painter.fillPath(done, Qt::white);
}

void HoverVideoScrubber::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_dragging = true;
    dragChanged(*m_model, event->position().x(), width());
}

void HoverVideoScrubber::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return QWidget::mouseMoveEvent(event);
    dragChanged(*m_model, event->position().x(), width());
}

void HoverVideoScrubber::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    dragEnded(*m_model);
}

}  // namespace pivora
