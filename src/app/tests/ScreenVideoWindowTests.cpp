// A video dropped on a device in a document window, from the application's start-up: the device's
// screen shows the movie's own pictures on the canvas at once, before anything plays.
#include <array>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/tests/WindowTestSupport.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "platform/media/tests/TestVideos.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "model/devices/DeviceModel.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "ui/editors/HoverVideoPreview.h"
#include "ui/editors/MediaCards.h"

#include <QLabel>

namespace pivora {
namespace {

using testing::canvasOf;
using testing::runUntil;

class ScreenVideoWindowTest : public testing::AppWindowTest {};

// The most colourful of the colours the canvas draws at the middle of the device's screen and a
// quarter of its width to either side (a foldable's hinge runs down the middle).
std::array<int, 3> screenColour(const std::shared_ptr<CanvasViewController>& canvas, const Device& device) {
    const Size size = canvas->view()->viewSize();
    const auto screen = device.deviceModel()->nodes->screen;
    const auto box = (screen ? screen : device.deviceNode())->worldBoundingBox();
    const int width = 320, height = int(320 * size.height / size.width);
    auto image = canvas->renderSnapshot(width, height, 1);
    if (!image || !image->isValid() || size.isEmpty()) return {-1, -1, -1};
    std::array<int, 3> best{-1, -1, -1};
    int bestSpread = -1;
    for (const float side : {-0.25f, 0.0f, 0.25f}) {
        glm::vec3 at = (box.min + box.max) * 0.5f;
        at.x += side * (box.max.x - box.min.x);
        const auto projected = canvas->projectPoint(at);
        if (!projected) continue;
        const int px = std::clamp(int(projected->x * width / size.width), 0, width - 1);
        const int py = std::clamp(int(projected->y * height / size.height), 0, height - 1);
        const uint8_t* p = &image->bytes[(size_t(py) * width + px) * 4];
        const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        if (spread > bestSpread) {
            bestSpread = spread;
            best = {p[0], p[1], p[2]};
        }
    }
    return best;
}

// Puts the movie on the device's screen the way a user does: dropped on the canvas over the device,
// or chosen in the sidebar's media card.
enum class Route { canvasDrop, mediaCard };

void putMovieOnScreen(Route route, const std::shared_ptr<CanvasViewController>& canvas,
                      const std::shared_ptr<Device>& device, const std::string& movie,
                      std::unique_ptr<ScreenContentMediaSection>& section) {
    if (route == Route::canvasDrop) {
        const auto box = device->deviceNode()->worldBoundingBox();
        const auto over = canvas->projectPoint((box.min + box.max) * 0.5f);
        ASSERT_TRUE(over);
        ASSERT_TRUE(canvas->extensions().dropFiles({movie}, Point{over->x, over->y}));
    } else {
        section = std::make_unique<ScreenContentMediaSection>(device);
        ASSERT_TRUE(section->applyMediaFiles({QString::fromStdString(movie)}));
    }
}

TEST_F(ScreenVideoWindowTest, AVideoPutOnADeviceShowsItsFirstFrameOnTheScreenAtOnce) {
    for (const Route route : {Route::canvasDrop, Route::mediaCard}) {
        SCOPED_TRACE(route == Route::canvasDrop ? "dropped on the canvas" : "chosen in the media card");
        auto document = newAssembledDocument();
        ASSERT_TRUE(document);
        auto canvas = canvasOf(document);
        auto state = document->shared()->pivoraState();
        const auto devices = shownDevicesOf(*state);
        ASSERT_FALSE(devices.empty());
        const auto device = devices.front();
        const auto before = screenColour(canvas, *device);

        // Every frame of the movie is one flat colour: red, then green, blue, ... at 8 frames a second.
        const std::string movie = (std::filesystem::path(testing::makeTempFolder()) / "colours.mp4").string();
        testing::writeTestVideo({.path = movie, .width = 96, .height = 160, .frameCount = 16, .framesPerSecond = 8});
        std::unique_ptr<ScreenContentMediaSection> section;
        putMovieOnScreen(route, canvas, device, movie, section);
        ASSERT_EQ(state->screenContentUnits(device->id(), std::nullopt).size(), 1u) << "the movie is a clip of the screen";

        ASSERT_TRUE(runUntil([&] { return device->videoPlayer != nullptr; }, 8000)) << "the screen plays the movie";
        // The very next draw shows the movie's first picture: not the empty screen, not white.
        const auto colour = screenColour(canvas, *device);
        EXPECT_NE(colour, before);
        EXPECT_GT(colour[0], colour[1] + 80) << colour[0] << "," << colour[1] << "," << colour[2];
        EXPECT_GT(colour[0], colour[2] + 80) << colour[0] << "," << colour[1] << "," << colour[2];
        if (section) {
            // The card previews the clip with the hover player, not a still.
            const auto* preview = section->card()->videoPreview();
            EXPECT_TRUE(preview->isVisibleTo(section->card())) << "the card shows the movie";
            EXPECT_EQ(preview->model()->loadedPath(), std::optional<std::string>(movie));
        }

        // Moving the playhead shows the picture of that moment: frame 2 (blue) at 0.3 s.
        const auto unit = state->screenContentUnits(device->id(), std::nullopt).front();
        ASSERT_EQ(unit.start, 0);
        state->setSceneTime(0.3);
        std::array<int, 3> scrubbed{};
        EXPECT_TRUE(runUntil([&] {
            scrubbed = screenColour(canvas, *device);
            return scrubbed[2] > scrubbed[0] + 80 && scrubbed[2] > scrubbed[1] + 80;
        }, 8000)) << "blue expected, got " << scrubbed[0] << "," << scrubbed[1] << "," << scrubbed[2];
        document->close();
        testing::drainMainQueue();
    }
}

}  // namespace
}  // namespace pivora
