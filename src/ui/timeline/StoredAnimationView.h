// One preset's tile in the animation sidebar: the still of the preset's movie, replaced by the
// looping movie while the pointer is over the tile, and a plus icon; a click runs `onTap`.
//
// The tile owns its playback model; the player exists only while the pointer is over the tile and
// the still is read once, off the main thread, when the tile is first shown. A movie whose first
// frame cannot be read leaves the tile without a still; hovering still plays it when it plays.
#pragma once

#include "platform/graphics/ImageRef.h"
#include "platform/foundation/Published.h"
#include "ui/timeline/PresetPlayerModel.h"

#include <QAbstractButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

namespace pivora {

class VideoPlayer;

// Shows a player's pictures filling the view (aspect fill). With `playing` set it starts the movie
// from the beginning; cleared, it pauses and goes back to the beginning.
class PresetPreviewPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PresetPreviewPlayerView(QWidget* parent = nullptr);
    ~PresetPreviewPlayerView() override;

    void setPlayer(std::shared_ptr<VideoPlayer> player);
    const std::shared_ptr<VideoPlayer>& player() const { return player_; }
    void setPlaying(bool playing);
    bool isPlaying() const { return playing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<VideoPlayer> player_;
    bool playing_ = false;
    QTimer frameTimer_;
};

class StoredAnimationView : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int previewHeight = 80;
    static constexpr int iconColumnWidth = 56;
    static constexpr double cornerRadius = 10;

    StoredAnimationView(std::filesystem::path movieURL, std::function<void()> onTap, QWidget* parent = nullptr,
                        std::shared_ptr<MediaClock> clock = nullptr);
    ~StoredAnimationView() override;

    const std::filesystem::path& movieURL() const { return movieURL_; }
    PresetPlayerModel& model() { return *model_; }
    bool isHovering() const { return isHovering_; }
    const ImageRef& thumb() const { return thumb_; }
    // Whether the first-frame read has finished (with or without a still).
    bool thumbLoaded() const { return thumbLoaded_; }
    // The preview player view, or nullptr while none is shown.
    PresetPreviewPlayerView* previewPlayerView() const { return preview_; }

    // What the tile draws for its hover state.
    double iconOpacity() const { return isHovering_ ? 0.75 : 0.5; }
    double backgroundOpacity() const { return isHovering_ ? 0.101 : 0.1; }

    // The pointer entered (true) or left (false) the tile.
    void setHovering(bool hovering);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startThumbTask();
    void updatePreview();
    QRect previewRect() const;

    std::filesystem::path movieURL_;
    std::function<void()> onTap_;
    std::unique_ptr<PresetPlayerModel> model_;
    bool isHovering_ = false;
    ImageRef thumb_;
    bool thumbTaskStarted_ = false;
    bool thumbLoaded_ = false;
    PresetPreviewPlayerView* preview_ = nullptr;
    AnyCancellable playerSubscription_;
};

}  // namespace pivora
