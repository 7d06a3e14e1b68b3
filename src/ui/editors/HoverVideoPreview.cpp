#include "ui/editors/HoverVideoPreview.h"

#include "platform/media/MediaAsset.h"
#include "platform/foundation/Log.h"
#include "platform/media/VideoPlayer.h"
#include "ui/editors/DevicePlayerView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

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

void HoverVideoPreviewModel::load(const std::string& path, std::optional<ScreenVideoHold::Endpoint> endpoint,
                                  std::optional<double> clipDuration) {
    if (m_loadedPath == path && heldEndpoint == endpoint && m_heldDuration == clipDuration) return;
    heldEndpoint = endpoint;
    m_heldDuration = clipDuration;
    ++m_loadGeneration;
    m_loadedPath = path;
    isScrubbing = false;
    progress = 0.0;
    std::shared_ptr<const MediaAsset> asset;
    try {
        asset = MediaAsset::open(path);
        m_player->replaceCurrentItem(asset);
    } catch (const std::exception& error) {
        // A file that cannot be played leaves the preview empty; nothing is shown to the user.
        logDebug(std::string("hover preview: ") + error.what());
        m_player->replaceCurrentItem(nullptr);
        asset = nullptr;
    }
    m_player->setMuted(true);
    if (!endpoint) {
        // An active clip repeats without a gap whenever it plays.
        m_player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::loop);
    } else {
        m_player->setActionAtItemEnd(VideoPlayer::ActionAtItemEnd::pause);
        m_player->pause();
        if (asset) m_player->seek(heldFrameTime(asset->duration().seconds(), clipDuration, *endpoint), [](bool) {});
    }
    if (m_wantsHoverPlayback && !isScrubbing && !heldEndpoint)
        m_player->play();
    else
        m_player->pause();
}

void HoverVideoPreviewModel::stop() {
    ++m_loadGeneration;
    m_wantsHoverPlayback = false;
    isScrubbing = false;
    m_loadedPath.reset();
    heldEndpoint.reset();
    m_heldDuration.reset();
    m_player->pause();
    m_player->replaceCurrentItem(nullptr);
}

MediaTime HoverVideoPreviewModel::heldFrameTime(double fileDuration, std::optional<double> clipDuration,
                                                ScreenVideoHold::Endpoint endpoint) {
    constexpr int32_t timescale = 600000;
    double end = clipDuration ? std::min(fileDuration, *clipDuration) : fileDuration;
    if (std::isnan(fileDuration)) end = std::nan("");
    if (!std::isfinite(end) || end <= 0 || endpoint == ScreenVideoHold::Endpoint::first) return {0, timescale};
    int64_t ticks = std::llround(end * timescale);
    ticks = ticks <= 1 ? 0 : ticks - 1;
    while (ticks > 0 && double(ticks) / timescale >= end) --ticks;
    return {ticks, timescale};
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

// ---- HoverVideoPreview ---------------------------------------------------------------------------

HoverVideoPreview::HoverVideoPreview(QWidget* parent)
    : QWidget(parent), m_model(std::make_shared<HoverVideoPreviewModel>(VideoPlayer::make())) {
    setObjectName("hoverVideoPreview");
    setAttribute(Qt::WA_Hover);
    m_surface = new DevicePlayerView(this);
    // The whole preview takes part in hover, not the player surface beneath.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_surface->setPlayer(m_model->player());
    m_scrubber = new HoverVideoScrubber(m_model, 4, 16, this);
    m_scrubber->hide();
    // The play badge: a white disc with a play triangle and a soft shadow.
    QPixmap pixmap(30, 30);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 84));
        painter.drawEllipse(QRectF(2, 3, 26, 26));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(2, 2, 26, 26));
        QPainterPath triangle;
        triangle.moveTo(12, 9);
        triangle.lineTo(21, 15);
        triangle.lineTo(12, 21);
        triangle.closeSubpath();
        painter.fillPath(triangle, QColor(60, 60, 60));
    }
    auto* badge = new QLabel(this);
    badge->setObjectName("playBadge");
    badge->setPixmap(pixmap);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge = badge;
    // The bar follows the player ten times a second, not per frame.
    m_observer = new QTimer(this);
    m_observer->setInterval(100);
    connect(m_observer, &QTimer::timeout, this, [this] {
        m_model->observeTime();
        if (m_model->player()->isPlaying()) m_surface->update();
    });
    m_observer->start();
}

HoverVideoPreview::~HoverVideoPreview() {
    m_model->player()->pause();
    m_model->player()->replaceCurrentItem(nullptr);
}

std::string HoverVideoPreview::taskKey(const std::string& path, std::optional<ScreenVideoHold::Endpoint> heldEndpoint,
                                       std::optional<double> clipDuration) {
    const std::string hold = heldEndpoint ? ScreenVideoHold::rawValue(*heldEndpoint) : "active";
    const double duration = clipDuration.value_or(0);
    std::string number = std::to_string(duration);
    // The shortest decimal text that keeps one fractional digit: "0.0", "4.5".
    number.erase(number.find_last_not_of('0') + 1);
    if (!number.empty() && number.back() == '.') number += '0';
    return path + "-" + hold + "-" + number;
}

void HoverVideoPreview::setClip(const std::string& path, std::optional<ScreenVideoHold::Endpoint> heldEndpoint,
                                std::optional<double> clipDuration) {
    m_path = path;
    m_heldEndpoint = heldEndpoint;
    m_clipDuration = clipDuration;
    const std::string key = taskKey(path, heldEndpoint, clipDuration);
    if (key == m_loadedKey && m_model->loadedPath()) return;
    m_loadedKey = key;
    m_model->load(path, heldEndpoint, clipDuration);
    layoutOverlays();
    update();
}

void HoverVideoPreview::setHovering(bool hovering) {
    m_hovering = hovering;
    if (hovering != m_model->wantsHoverPlayback()) m_model->setWantsHoverPlayback(hovering);
    layoutOverlays();
    m_surface->setPlayer(m_model->player());
    update();
}

void HoverVideoPreview::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void HoverVideoPreview::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void HoverVideoPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void HoverVideoPreview::layoutOverlays() {
    m_surface->setGeometry(rect());
    m_scrubber->setVisible(m_hovering && !m_heldEndpoint);
    m_scrubber->setGeometry(10, height() - 16 - 4, std::max(0, width() - 20), 16);
    m_scrubber->raise();
    m_badge->setVisible(showsBadge());
    m_badge->setGeometry(width() - 30 - 6, height() - 30 - 6, 30, 30);
    m_badge->raise();
}

void HoverVideoPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again after a stop: the clip loads afresh.
    if (!m_model->loadedPath() && !m_path.empty()) {
        m_loadedKey.clear();
        setClip(m_path, m_heldEndpoint, m_clipDuration);
    }
}

void HoverVideoPreview::hideEvent(QHideEvent* event) {
    m_hovering = false;
    m_model->stop();
    layoutOverlays();
    QWidget::hideEvent(event);
}

}  // namespace pivora
