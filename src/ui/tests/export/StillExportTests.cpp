#include "document/Document.h"
#include "document/Shared.h"
#include "export/OutputRatio.h"
#include "model/materials/MaterialContents.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/StateValueTypes.h"
#include "ui/export/StillExport.h"

#include "ui/tests/TestApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace pivora {
namespace {

TEST(StillExport, DocumentStillInEveryFormat) {
    testing::ensureTestApplication();
    auto document = Document::make();
    auto shared = document->shared();
    auto state = shared->pivoraState();
    state->setAspectRatio(std::make_shared<AspectRatio>("16:9", std::nullopt, std::nullopt, 16, 9, false,
                                                        AspectCategory::generic, false));
    MaterialContents transparent;
    transparent.contentType = MaterialContents::ContentType::transparent;
    state->setSceneBackgroundContents(transparent);

    const auto folder = std::filesystem::temp_directory_path() / ("pivora-still-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        SnapshotFormat format;
        bool keepsAlpha;
    } cases[] = {{SnapshotFormat::png, true},  {SnapshotFormat::jpeg, false}, {SnapshotFormat::gif, true},
                 {SnapshotFormat::tiff, true}, {SnapshotFormat::webp, true},  {SnapshotFormat::avif, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fileExtension(c.format));
        SnapshotConfig config;
        config.format = c.format;
        config.preferredResolution = ResolutionCategory::thumbnail;
        const auto written = exportStill(shared, folder / "Still.png", config);
        EXPECT_EQ(written.extension(), "." + fileExtension(c.format));
        const QImage back = readImageFile(written.string()).convertToFormat(QImage::Format_RGBA8888);
        EXPECT_EQ(back.width(), 320);
        EXPECT_EQ(back.height(), 180);
        EXPECT_EQ(back.pixelColor(0, 0).alpha(), c.keepsAlpha ? 0 : 255);
        ASSERT_TRUE(state->values().lastSnapshot);
        EXPECT_EQ(state->values().lastSnapshot->url, written.string());
        EXPECT_TRUE(state->values().lastSnapshot->hasTransparency);
    }
    // A square canvas at 720p gives 720 × 720 pixels.
    state->setAspectRatio(std::make_shared<AspectRatio>("1:1", std::nullopt, std::nullopt, 1, 1, false,
                                                        AspectCategory::generic, false));
    SnapshotConfig square;
    square.preferredResolution = ResolutionCategory::sevenTwenty;
    const QImage squareImage = renderStill(shared, square);
    EXPECT_EQ(squareImage.size(), QSize(720, 720));

    // Routes that are not part of this build say so instead of rendering something else.
    SnapshotConfig cinema;
    cinema.renderer = StillRenderEngine::pathtracing;
    try {
        exportStill(shared, folder / "Cinema.png", cinema);
        ADD_FAILURE() << "a path-traced still was made";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), cinemaStillUnavailableSentence());
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "Cinema.png"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pivora
