#include "ui/tests/TestApplication.h"
#include "TestVideos.h"

#include "platform/media/MediaClock.h"
#include "platform/media/VideoPlayer.h"
#include "ui/timeline/PresetPlayerModel.h"
#include "ui/timeline/StoredAnimationView.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

#include <fstream>

#include <gtest/gtest.h>

namespace pivora {
namespace {

// Runs the event loop until `done` holds or the time is up.
template <class F>
bool waitFor(F done, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class PresetTile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::ensureTestApplication();
    }
    void SetUp() override {
        root = dir.path().toStdString();
        movie = root / "01-topturn.mp4";
        testing::writeTestVideo({.path = movie.string(), .width = 32, .height = 24, .frameCount = 10,
                                 .framesPerSecond = 10, .gopSize = 5});
        broken = root / "02-bottom-turn.mp4";
        std::ofstream(broken) << "not a movie";
    }

    QTemporaryDir dir;
    std::filesystem::path root, movie, broken;
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>();
};

TEST_F(PresetTile, ModelLoadsANewMutedLoopingPlayerEachTime) {
    PresetPlayerModel model(clock);
    EXPECT_FALSE(model.player.get());
    EXPECT_FALSE(model.playerLooper);

    int announcements = 0;
    auto watch = model.player.sinkChanges([&](const auto&) { ++announcements; });
    model.load(movie);
    auto first = model.player.get();
    ASSERT_TRUE(first);
    ASSERT_TRUE(model.playerLooper);
    EXPECT_TRUE(first->isMuted());
    EXPECT_EQ(first->actionAtItemEnd(), VideoPlayer::ActionAtItemEnd::loop);
    EXPECT_EQ(model.playerLooper->templateItem(), first->currentItem());
    EXPECT_EQ(announcements, 1);

    // Played past its end, the looped movie comes round to the start again.
    const double length = first->duration().seconds();
    ASSERT_GT(length, 0.5);
    first->play();
    clock->advance(length + 0.25);
    EXPECT_NEAR(first->currentTime().seconds(), 0.25, 0.01);

    model.load(movie);
    EXPECT_NE(model.player.get(), first);
    model.unload();
    EXPECT_FALSE(model.player.get());
    EXPECT_FALSE(model.playerLooper);
    // Its looper went with the second load: a player kept elsewhere no longer loops.
    EXPECT_EQ(first->actionAtItemEnd(), VideoPlayer::ActionAtItemEnd::pause);

    EXPECT_THROW(model.load(broken), Error);
    EXPECT_THROW(model.load(root / "missing.mp4"), Error);
    EXPECT_FALSE(model.player.get());
}

TEST_F(PresetTile, FirstFrameIsTheMoviesOpeningPicture) {
    auto image = getFirstFrame(movie);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(32, 24));
    const QColor pixel = image->pixelColor(16, 12);
    EXPECT_GT(pixel.red(), 200);
    EXPECT_LT(pixel.blue(), 60);
    EXPECT_THROW(getFirstFrame(broken), Error);
    EXPECT_THROW(getFirstFrame(root / "missing.mp4"), Error);
}

TEST_F(PresetTile, HoverMakesAndDropsThePreviewPlayer) {
    int taps = 0;
    StoredAnimationView tile(movie, [&] { ++taps; }, nullptr, clock);
    tile.resize(260, StoredAnimationView::previewHeight);
    tile.show();
    EXPECT_FALSE(tile.model().player.get()) << "a tile that is never hovered makes no player";
    EXPECT_DOUBLE_EQ(tile.iconOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(tile.backgroundOpacity(), 0.1);

    std::shared_ptr<VideoPlayer> previous;
    for (int round = 0; round < 2; ++round) {
        tile.setHovering(true);
        auto player = tile.model().player.get();
        ASSERT_TRUE(player);
        EXPECT_NE(player, previous) << "each entry makes a new player";
        ASSERT_TRUE(tile.previewPlayerView());
        EXPECT_EQ(tile.previewPlayerView()->player(), player);
        EXPECT_TRUE(tile.previewPlayerView()->isPlaying());
        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(player->currentTime().seconds(), 0) << "from the start of the movie";
        EXPECT_EQ(tile.previewPlayerView()->geometry(), QRect(0, 0, 260 - StoredAnimationView::iconColumnWidth, 80));
        EXPECT_DOUBLE_EQ(tile.iconOpacity(), 0.75);
        EXPECT_DOUBLE_EQ(tile.backgroundOpacity(), 0.101);
        clock->advance(0.3);

        tile.setHovering(false);
        EXPECT_FALSE(tile.model().player.get());
        EXPECT_FALSE(tile.previewPlayerView());
        EXPECT_DOUBLE_EQ(tile.iconOpacity(), 0.5);
        previous = player;
    }
    tile.click();
    EXPECT_EQ(taps, 1);
}

TEST_F(PresetTile, StillIsReadOnceAndMissingForAnUnreadableMovie) {
    StoredAnimationView good(movie, {}, nullptr, clock);
    StoredAnimationView bad(broken, {}, nullptr, clock);
    good.show();
    bad.show();
    ASSERT_TRUE(waitFor([&] { return good.thumbLoaded() && bad.thumbLoaded(); }, 10000));
    ASSERT_TRUE(good.thumb());
    EXPECT_EQ(good.thumb()->size(), QSize(32, 24));
    EXPECT_FALSE(bad.thumb());

    // Hovering the unreadable movie shows no player either, and the tile keeps working.
    bad.setHovering(true);
    EXPECT_FALSE(bad.model().player.get());
    EXPECT_FALSE(bad.previewPlayerView());
    EXPECT_TRUE(bad.isHovering());
    bad.setHovering(false);

    // The tile paints its still and, while hovered, the movie without trouble.
    good.resize(200, 80);
    good.setHovering(true);
    QImage canvas(good.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    good.render(&canvas);
    const QColor still = canvas.pixelColor(40, 40);
    EXPECT_GT(still.red(), 150);
    EXPECT_LT(still.blue(), 90);
}

}  // namespace
}  // namespace pivora
