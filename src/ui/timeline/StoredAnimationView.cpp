#include "ui/timeline/StoredAnimationView.h"

#include "platform/foundation/Log.h"
#include "platform/media/VideoFrame.h"
#include "platform/media/VideoPlayer.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

namespace pivora {

namespace {

// Draws `image` filling `target` (aspect fill: scaled to cover, centred, cropped).
void drawAspectFill(QPainter& painter, const QImage& image, const QRectF& target) {
    if (image.isNull() || target.isEmpty()) return;
    const double scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(),
                        shown.height());
    painter.drawImage(target, image, source);
}

}  // namespace

// ---- preview player ----------------------------------------------------------------------------

PresetPreviewPlayerView::PresetPreviewPlayerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The player never pushes pictures; the view asks for the current one about 30 times a second
    // while it plays.
    frameTimer_.setInterval(33);
    connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

PresetPreviewPlayerView::~PresetPreviewPlayerView() {
    if (player_) player_->setFrameAvailableHandler(nullptr);
}

void PresetPreviewPlayerView::setPlayer(std::shared_ptr<VideoPlayer> player) {
    if (player_) player_->setFrameAvailableHandler(nullptr);
    player_ = std::move(player);
    if (player_) {
        QPointer<PresetPreviewPlayerView> self(this);
        player_->setFrameAvailableHandler([self] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { if (self) self->update(); }, Qt::QueuedConnection);
        });
    }
    setPlaying(playing_);
}

void PresetPreviewPlayerView::setPlaying(bool playing) {
    playing_ = playing;
    if (player_) {
        if (playing) {
            player_->playFromStart();
        } else {
            player_->rewind();
        }
    }
    if (playing && player_)
        frameTimer_.start();
    else
        frameTimer_.stop();
    update();
}

void PresetPreviewPlayerView::paintEvent(QPaintEvent*) {
    if (!player_) return;
    const VideoFrame frame = player_->currentFrame();
    if (!frame.image) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawAspectFill(painter, *frame.image, rect());
}

// ---- tile --------------------------------------------------------------------------------------

StoredAnimationView::StoredAnimationView(std::filesystem::path movieURL, std::function<void()> onTap, QWidget* parent,
                                         std::shared_ptr<MediaClock> clock)
    : QAbstractButton(parent),
      movieURL_(std::move(movieURL)),
      onTap_(std::move(onTap)),
      model_(std::make_unique<PresetPlayerModel>(std::move(clock))) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Add to timeline"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
    playerSubscription_ = model_->player.sinkChanges([this](const std::shared_ptr<VideoPlayer>&) {
        // The field announces before it stores; look once it holds the new player.
        QMetaObject::invokeMethod(this, [this] { updatePreview(); }, Qt::QueuedConnection);
    });
}

StoredAnimationView::~StoredAnimationView() {
    playerSubscription_.cancel();
    if (preview_) preview_->setPlayer(nullptr);
}

QSize StoredAnimationView::sizeHint() const { return {220, previewHeight}; }

QRect StoredAnimationView::previewRect() const {
    return QRect(0, 0, std::max(0, width() - iconColumnWidth), previewHeight);
}

void StoredAnimationView::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    startThumbTask();
}

void StoredAnimationView::startThumbTask() {
    if (thumbTaskStarted_) return;
    thumbTaskStarted_ = true;
    QPointer<StoredAnimationView> self(this);
    const auto url = movieURL_;
    QThreadPool::globalInstance()->start(
        [self, url] {
            ImageRef image;
            try {
                image = getFirstFrame(url);
            } catch (const std::exception& error) {
                // The tile simply shows no still; the movie may still play on hover.
                logDebug("preset: no first frame for", url.string(), error.what());
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, image] {
                    if (!self) return;
                    self->thumb_ = image;
                    self->thumbLoaded_ = true;
                    self->update();
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

void StoredAnimationView::setHovering(bool hovering) {
    isHovering_ = hovering;
    if (hovering) {
        try {
            model_->load(movieURL_);
        } catch (const Error& error) {
            model_->unload();
            logDebug("preset: cannot play", movieURL_.string(), error.what());
        }
    } else {
        model_->unload();
    }
    updatePreview();
    update();
}

void StoredAnimationView::updatePreview() {
    const auto& player = model_->player.get();
    const bool shows = isHovering_ && player;
    if (!shows) {
        if (preview_) {
            preview_->setPlayer(nullptr);
            preview_->deleteLater();
            preview_ = nullptr;
        }
        return;
    }
    if (!preview_) {
        preview_ = new PresetPreviewPlayerView(this);
        preview_->setGeometry(previewRect());
        preview_->show();
    }
    if (preview_->player() != player) preview_->setPlayer(player);
    preview_->setPlaying(isHovering_);
}

void StoredAnimationView::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void StoredAnimationView::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void StoredAnimationView::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (preview_) preview_->setGeometry(previewRect());
}

void StoredAnimationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(clip);

    QColor primary = palette().color(QPalette::WindowText);
    QColor background = primary;
    background.setAlphaF(static_cast<float>(backgroundOpacity()));
    painter.fillRect(rect(), background);

    if (thumb_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(previewRect()), *thumb_);  // stretched, as the still is resizable
    }

    // The plus icon: a filled circle with the plus cut out, centred in its column.
    const QRectF column(width() - iconColumnWidth, 0, iconColumnWidth, height());
    const double diameter = 22;
    const QRectF circle(column.center().x() - diameter / 2, column.center().y() - diameter / 2, diameter, diameter);
    QPainterPath icon;
    icon.addEllipse(circle);
    const double arm = diameter * 0.26, bar = diameter * 0.09;
    QPainterPath plus;
    plus.addRect(QRectF(circle.center().x() - arm, circle.center().y() - bar, arm * 2, bar * 2));
    plus.addRect(QRectF(circle.center().x() - bar, circle.center().y() - arm, bar * 2, arm * 2));
    QColor iconColor = primary;
    iconColor.setAlphaF(static_cast<float>(iconOpacity()));
    painter.fillPath(icon.subtracted(plus.simplified()), iconColor);
}

}  // namespace pivora
