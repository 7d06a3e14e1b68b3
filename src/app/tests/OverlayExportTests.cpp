// A document with a picture overlay and a text overlay, made from the application's start-up,
// saved and reopened: its stills and movies carry the overlays where they are placed, and the text
// fades in over the movie.
#include "DocumentSaving.h"
#include "MovieProbe.h"
#include "MovieExportSupport.h"
#include "WindowTestSupport.h"

#include "platform/graphics/ImageIO.h"
#include "ui/export/StillExport.h"


#include <filesystem>
#include <unistd.h>

namespace pivora {
namespace {

namespace fs = std::filesystem;

class OverlayExportTest : public testing::AppWindowTest {};


// A red 300-point square up and to the left of the centre, and a green-boxed caption below it
// that fades in from nothing over the timeline.
std::vector<Text2DUnit> overlays(double length) {
    Text2DUnit picture;
    picture.contentKind = Text2DContentKind::image;
    picture.imageData = testing::flatPNG(QColor(255, 0, 0));
    picture.imageWidth = picture.imageHeight = 300;
    picture.x = picture.xEnd = -600;
    picture.y = picture.yEnd = 300;
    picture.duration = length;
    Text2DUnit caption;
    caption.text = "PIVORA";
    caption.fontSize = 200;
    caption.textBackgroundEnabled = true;
    caption.textBackgroundColorHex = "#00FF00";
    caption.y = caption.yEnd = -380;
    caption.opacity = 0;
    caption.opacityEnd = 1;
    caption.easingName = "Linear";
    caption.duration = length;
    return {picture, caption};
}

// 320 × 180 pictures: the render scale is 1/6.
constexpr int kPictureX = 160 - 100, kPictureY = 90 - 50;
constexpr int kCaptionY = 90 + 63;

int greenAlongCaption(const QImage& image) {
    int most = 0;
    for (int x = 100; x < 220; ++x) {
        const QColor c = image.pixelColor(x, kCaptionY);
        if (c.red() < 80 && c.blue() < 80) most = std::max(most, c.green());
    }
    return most;
}

TEST_F(OverlayExportTest, StillsAndMoviesOfASavedDocumentCarryItsOverlays) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    state->mutableValues().totalDuration = 0.5;
    state->setText2DUnits(overlays(0.5));
    const fs::path folder = fs::temp_directory_path() / ("pivora-overlay-export-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto file = folder / "Overlays.pivora";
    const auto failure = testing::saveDocumentAndWait(*document, file);
    ASSERT_TRUE(failure);
    ASSERT_EQ(*failure, "");

    // The reopened document's still shows the picture where it was placed (the caption is still
    // invisible at time 0).
    auto reopened = Document::make();
    reopened->readFromURL(file.string(), Document::documentTypeName);
    ASSERT_EQ(reopened->shared()->pivoraState()->values().text2DUnits.size(), 2u);
    SnapshotConfig config;
    config.preferredResolution = ResolutionCategory::thumbnail;
    const QImage still = readImageFile(exportStill(reopened->shared(), folder / "Still.png", config).string());
    ASSERT_EQ(still.size(), QSize(320, 180));
    EXPECT_EQ(still.pixelColor(kPictureX, kPictureY), QColor(255, 0, 0));
    EXPECT_LT(greenAlongCaption(still), 60);
    reopened->close();

    // The window's movie: the picture on every frame, the caption fading in.
    const auto movie = folder / "Overlays.mp4";
    auto model = testing::exportThumbnailMovie(document, movie, 10);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->finishedRendering);
    ASSERT_FALSE(model->exportError.get()) << *model->exportError.get();
    ASSERT_TRUE(fs::exists(movie));
    EXPECT_EQ(testing::probeStream(movie.string())["nb_read_frames"], "5");
    auto frame = [&](int index) {
        const auto rgba = testing::decodeFrame(movie.string(), index);
        QImage image(320, 180, QImage::Format_RGBA8888);
        if (rgba.size() == std::size_t(320 * 180 * 4))
            for (int y = 0; y < 180; ++y) std::memcpy(image.scanLine(y), rgba.data() + y * 320 * 4, 320 * 4);
        return image;
    };
    const QImage first = frame(0), last = frame(4);
    for (const QImage* image : {&first, &last}) {
        const QColor c = image->pixelColor(kPictureX, kPictureY);
        EXPECT_GT(c.red(), 200);
        EXPECT_LT(c.green() + c.blue(), 80);
    }
    EXPECT_LT(greenAlongCaption(first), 60);
    EXPECT_GT(greenAlongCaption(last), 150);
    if (auto* dialog = ExportWindow::lastDialog()) dialog->close();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pivora
