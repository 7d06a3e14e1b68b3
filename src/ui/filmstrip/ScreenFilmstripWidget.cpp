#include "ui/filmstrip/ScreenFilmstripWidget.h"

#include "platform/foundation/DispatchQueue.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pivora {

ScreenFilmstripWidget::ScreenFilmstripWidget(QWidget* parent, ScreenFilmstripFrameStore& store)
    : QWidget(parent), store_(store) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    std::weak_ptr<bool> alive = alive_;
    observation_ = NotificationCenter::defaultCenter()->addObserver(
        ScreenFilmstripFrameStore::framesChangedNotification, [this, alive](const Notification& note) {
            if (alive.expired()) return;
            const auto* changed = std::any_cast<ScreenFilmstripSource>(&note.object);
            const auto mine = source();
            if (changed && mine && *changed == *mine) setNeedsLayout();
        });
}

ScreenFilmstripWidget::~ScreenFilmstripWidget() {
    alive_.reset();
    NotificationCenter::defaultCenter()->removeObserver(observation_);
    store_.forgetClient(this);
}

std::optional<ScreenFilmstripSource> ScreenFilmstripWidget::source() const {
    if (!filmstrip_) return std::nullopt;
    return ScreenFilmstripSource::of(filmstrip_->unit.content);
}

void ScreenFilmstripWidget::setFilmstrip(const std::optional<ScreenFilmstripLayout>& layout) {
    if (filmstrip_ == layout) return;
    const auto oldSource = source();
    filmstrip_ = layout;
    if (oldSource != source()) {
        store_.forgetClient(this);
        removeAllTiles();
    }
    for (auto& [index, tile] : tiles_) tile.key.reset();
    setNeedsLayout();
}

void ScreenFilmstripWidget::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void ScreenFilmstripWidget::removeAllTiles() {
    if (tiles_.empty()) return;
    tiles_.clear();
    update();
}

double ScreenFilmstripWidget::backingScale() const {
    const double scale = devicePixelRatioF();
    return scale > 0 && std::isfinite(scale) ? scale : 2;
}

void ScreenFilmstripWidget::setNeedsLayout() {
    if (layoutPending_) return;
    layoutPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main().async([this, alive] {
        if (!alive.expired()) layoutIfNeeded();
    });
}

void ScreenFilmstripWidget::layoutIfNeeded() {
    if (!layoutPending_) return;
    layoutPending_ = false;
    updateTiles();
}

void ScreenFilmstripWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setNeedsLayout();
}

void ScreenFilmstripWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);  // scrolling the timeline moves the clip
    setNeedsLayout();
}

void ScreenFilmstripWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setNeedsLayout();
}

void ScreenFilmstripWidget::updateTiles() {
    ++passes_;
    const auto src = source();
    if (!src) return removeAllTiles();
    const QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    if (!window() || visible.isEmpty()) return removeAllTiles();

    const std::int64_t pixels = filmstripPixelSize(height(), backingScale());
    if (pixels != pixelSize_) {
        store_.forgetClient(this);
        pixelSize_ = pixels;
        for (auto& [index, tile] : tiles_) tile.isFinal = false;
    }
    const auto metadata = store_.sourceState(*src).metadata;
    if (!metadata) return;

    const double proposed = filmstripTileWidth(height(), metadata->aspectRatio);
    if (filmstripTileWidthChanged(tileWidth_, proposed)) {
        tileWidth_ = proposed;
        for (auto& [index, tile] : tiles_) tile.key.reset();
    }
    const auto kept = filmstripKeptTileRange(visible.left(), visible.left() + visible.width(), width(), tileWidth_);
    const std::int64_t first = kept.first, end = kept.second;
    std::erase_if(tiles_, [&](const auto& item) { return item.first < first || item.first >= end; });
    for (auto i = first; i < end; ++i) tiles_.try_emplace(i);

    // Keys for runs of tiles without one.
    for (auto i = first; i < end;) {
        if (tiles_[i].key) {
            ++i;
            continue;
        }
        auto runEnd = i;
        while (runEnd < end && !tiles_[runEnd].key) ++runEnd;
        const auto keys = filmstrip_->frameKeys(i, runEnd, tileWidth_, metadata->framesPerSecond);
        for (auto k = i; k < runEnd; ++k) tiles_[k].key = keys[static_cast<size_t>(k - i)];
        i = runEnd;
    }

    std::vector<std::int64_t> visibleKeys, marginKeys;
    for (auto i = first; i < end; ++i) {
        Tile& tile = tiles_[i];
        if (!tile.isFinal || tile.key != tile.shownKey || !tile.shownKey) {
            if (auto found = store_.cachedImage(*src, pixelSize_, *tile.key)) {
                tile.image = found->image;
                tile.shownKey = tile.key;
                tile.isFinal = found->isFinal;
            }
        }
        const double minX = static_cast<double>(i) * tileWidth_, maxX = minX + tileWidth_;
        if (visible.left() < maxX && visible.left() + visible.width() > minX) visibleKeys.push_back(*tile.key);
        else marginKeys.push_back(*tile.key);
    }
    visibleKeys.insert(visibleKeys.end(), marginKeys.begin(), marginKeys.end());
    store_.setWantedFrames(visibleKeys, this, *src, pixelSize_);
    update();
}

void ScreenFilmstripWidget::paintEvent(QPaintEvent*) {
    if (tiles_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setClipPath(clip);
    for (const auto& [index, tile] : tiles_) {
        if (!tile.image || tile.image->isNull()) continue;
        const QRectF target(static_cast<double>(index) * tileWidth_, 0, tileWidth_, height());
        // Fill the tile, cropping the picture and keeping its aspect ratio.
        const QSizeF picture = tile.image->size();
        const double scale = std::max(target.width() / picture.width(), target.height() / picture.height());
        const QSizeF shown(target.width() / scale, target.height() / scale);
        const QRectF source((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        painter.drawImage(target, *tile.image, source);
    }
}

// ---- collapsed row -------------------------------------------------------------------------------

CollapsedScreenFilmstripRow::CollapsedScreenFilmstripRow(QWidget* parent, ScreenFilmstripFrameStore& store)
    : QWidget(parent), store_(store) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAccessibleName(QString());
}

void CollapsedScreenFilmstripRow::setUnits(std::vector<DeviceScreenContentUnit> units, double pointsPerSecond,
                                           SourceBounds sourceBounds) {
    std::erase_if(units, [](const auto& u) { return !ScreenFilmstripSource::of(u.content); });
    while (strips_.size() > units.size()) {
        delete strips_.back();
        strips_.pop_back();
    }
    while (strips_.size() < units.size()) {
        auto* strip = new ScreenFilmstripWidget(this, store_);
        strip->setCornerRadius(cornerRadius);
        strip->show();
        strips_.push_back(strip);
    }
    units_ = std::move(units);
    pointsPerSecond_ = pointsPerSecond;
    for (size_t i = 0; i < units_.size(); ++i) {
        ScreenFilmstripLayout layout{units_[i], sourceBounds ? sourceBounds(units_[i]) : std::nullopt, pointsPerSecond};
        strips_[i]->setFilmstrip(layout);
    }
    place();
}

std::vector<ScreenFilmstripWidget*> CollapsedScreenFilmstripRow::filmstrips() const { return strips_; }

void CollapsedScreenFilmstripRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CollapsedScreenFilmstripRow::place() {
    const double h = std::max(0.0, height() - 2 * verticalPadding);
    for (size_t i = 0; i < units_.size(); ++i) {
        const double x = units_[i].start * pointsPerSecond_;
        const double w = std::max(1.0, units_[i].duration * pointsPerSecond_);
        strips_[i]->setGeometry(QRectF(x, verticalPadding, w, h).toRect());
    }
}

}  // namespace pivora
