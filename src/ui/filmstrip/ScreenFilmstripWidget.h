// The filmstrip drawn inside a screen clip on the timeline: a row of equal tiles, each showing one
// frame of the clip's source. Only the tiles in and near the visible part of the timeline exist;
// every layout pass shows the best frame the frame store holds for each tile and tells the store
// which frames it wants (visible tiles first). Arriving frames of its source lay it out again. It
// never waits for decoding and takes no clicks (they go to the clip beneath).
//
// CollapsedScreenFilmstripRow lays the filmstrips of several clips along one row.
#pragma once

#include "scene/filmstrip/ScreenFilmstripFrameStore.h"
#include "scene/filmstrip/ScreenFilmstripLayout.h"
#include "platform/foundation/NotificationCenter.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace pivora {

class ScreenFilmstripWidget : public QWidget {
public:
    struct Tile {
        std::optional<std::int64_t> key;       // none: still to be computed
        std::optional<std::int64_t> shownKey;  // the key whose lookup gave `image`
        ImageRef image;
        bool isFinal = false;
    };

    explicit ScreenFilmstripWidget(QWidget* parent = nullptr,
                                   ScreenFilmstripFrameStore& store = ScreenFilmstripFrameStore::shared());
    ~ScreenFilmstripWidget() override;

    void setFilmstrip(const std::optional<ScreenFilmstripLayout>& layout);
    const std::optional<ScreenFilmstripLayout>& filmstrip() const { return filmstrip_; }
    void setCornerRadius(double radius);

    const std::map<std::int64_t, Tile>& tiles() const { return tiles_; }
    double tileWidth() const { return tileWidth_; }
    std::int64_t pixelSize() const { return pixelSize_; }
    int layoutPasses() const { return passes_; }
    // Runs a pending layout pass now.
    void layoutIfNeeded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setNeedsLayout();
    void updateTiles();
    void removeAllTiles();
    std::optional<ScreenFilmstripSource> source() const;
    double backingScale() const;

    ScreenFilmstripFrameStore& store_;
    std::optional<ScreenFilmstripLayout> filmstrip_;
    double cornerRadius_ = 0;
    std::map<std::int64_t, Tile> tiles_;
    double tileWidth_ = 0;
    std::int64_t pixelSize_ = 0;
    bool layoutPending_ = false;
    int passes_ = 0;
    ObserverToken observation_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CollapsedScreenFilmstripRow : public QWidget {
public:
    using SourceBounds = std::function<std::optional<std::pair<double, double>>(const DeviceScreenContentUnit&)>;
    static constexpr double cornerRadius = 6;
    static constexpr double verticalPadding = 2;

    explicit CollapsedScreenFilmstripRow(QWidget* parent = nullptr,
                                         ScreenFilmstripFrameStore& store = ScreenFilmstripFrameStore::shared());
    void setUnits(std::vector<DeviceScreenContentUnit> units, double pointsPerSecond, SourceBounds sourceBounds);
    // The filmstrip of each unit with a source, in unit order.
    std::vector<ScreenFilmstripWidget*> filmstrips() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    ScreenFilmstripFrameStore& store_;
    std::vector<DeviceScreenContentUnit> units_;
    double pointsPerSecond_ = 1;
    std::vector<ScreenFilmstripWidget*> strips_;
};

}  // namespace pivora
