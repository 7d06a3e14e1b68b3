// A device screen playing a movie, exported as a movie from the application's start-up: every
// frame shows the screen video's frame of its own time, whatever the canvas's player is doing.
#include "MovieProbe.h"
#include "TestVideos.h"
#include "MovieExportSupport.h"
#include "WindowTestSupport.h"

#include "platform/foundation/UndoManager.h"
#include "scene/devices/Device.h"
#include "platform/scenegraph/Node.h"
#include "ui/canvas/CanvasSceneView.h"


#include <filesystem>
#include <unistd.h>

namespace pivora {
namespace {

namespace fs = std::filesystem;

class MovieScreenVideoTest : public testing::AppWindowTest {};

// The test video's frame index a colour is closest to; -1 when none is close.
int nearestFrame(const std::uint8_t* p) {
    int best = -1, bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const auto c = testing::frameColor(i);
        const int d = std::abs(c.r - p[0]) + std::abs(c.g - p[1]) + std::abs(c.b - p[2]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return bestDistance < 90 ? best : -1;
}

TEST_F(MovieScreenVideoTest, EachMovieFrameShowsTheScreenVideoAtItsOwnTime) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    const auto devices = shownDevicesOf(*state);
    ASSERT_FALSE(devices.empty());
    const fs::path folder = fs::temp_directory_path() / ("pivora-movie-screen-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string clip = (folder / "screen.mp4").string();
    testing::writeTestVideo({.path = clip, .width = 128, .height = 256, .frameCount = 16, .framesPerSecond = 10});
    auto undo = state->undoManager();
    undo->beginUndoGrouping();
    devices.front()->setScreenContents(DeviceScreenContentType::video("file://" + clip), false, true, true);
    undo->endUndoGrouping();
    testing::drainMainQueue();
    state->mutableValues().totalDuration = 1.0;

    const auto moviePath = folder / "Screen.mp4";
    auto model = testing::exportThumbnailMovie(document, moviePath, 10);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->finishedRendering);
    ASSERT_FALSE(model->exportError.get()) << *model->exportError.get();
    const auto movie = moviePath.string();
    EXPECT_EQ(testing::probeStream(movie)["nb_read_frames"], "10");

    // The screen is where the device stands: the middle of the picture.
    const auto box = devices.front()->deviceNode()->worldBoundingBox();
    auto canvas = testing::canvasOf(document);
    ASSERT_TRUE(canvas);
    const auto projected = canvas->projectPoint((box.min + box.max) * 0.5f);
    ASSERT_TRUE(projected);
    const auto* view = testing::documentCanvasOf(document)->view();
    const int x = int(projected->x / view->width() * 320), y = int(projected->y / view->height() * 180);
    for (int index : {0, 4, 9}) {
        const auto rgba = testing::decodeFrame(movie, index);
        ASSERT_EQ(rgba.size(), std::size_t(320 * 180 * 4));
        EXPECT_EQ(nearestFrame(&rgba[(std::size_t(y) * 320 + std::size_t(x)) * 4]), index) << "movie frame " << index;
    }
    if (auto* dialog = ExportWindow::lastDialog()) dialog->close();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pivora
