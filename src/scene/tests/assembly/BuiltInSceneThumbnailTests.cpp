// Pictures of built-in scenes: drawn with the headless renderer, kept in the scenes folder keyed by
// the design's fingerprint, drawn again for a new fingerprint, and never drawn over a downloaded
// picture; a drawing that fails gives no picture and no error.
#include "scene/assembly/BuiltInSceneThumbnails.h"

#include "AssemblyTestSupport.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/OffscreenRenderer.h"
#include "scene/assembly/SceneDownloader.h"

#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

namespace pivora::test {
namespace {

constexpr int kPixels = 48;

class BuiltInSceneThumbnailTest : public AssemblyTest {
protected:
    void SetUp() override {
        AssemblyTest::SetUp();
        SceneDownloader::shared().clearThumbnailCache();
        SceneDownloader::builtInThumbnailSize = kPixels;
        // Counts the drawings of the standard maker; `suffix` stands for a changed design.
        SceneDownloader::setBuiltInThumbnailMaker(
            {[this](const std::string& name) { return builtInSceneFingerprint(name) + suffix; },
             [this](const std::string& name, OffscreenRenderer& renderer, int pixels) {
                 ++draws;
                 if (failing) throw Error("no drawing here");
                 return drawBuiltInSceneThumbnail(name, renderer, pixels);
             }});
    }
    void TearDown() override {
        SceneDownloader::setBuiltInThumbnailMaker(BuiltInThumbnailMaker::standard());
        SceneDownloader::builtInThumbnailSize = 240;
        SceneDownloader::shared().clearThumbnailCache();
    }
    static bool glAvailable(std::string& failure) {
        try {
            OffscreenRenderer probe;
            return true;
        } catch (const Error& error) {
            failure = error.what();
            return false;
        }
    }
    ImageRef thumbnail(const std::string& name) { return SceneDownloader::shared().thumbnailImage(name); }

    std::string suffix;
    bool failing = false;
    std::atomic<int> draws{0};
};

std::set<QRgb> coloursOf(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return colours;
}

TEST_F(BuiltInSceneThumbnailTest, APictureIsDrawnOnceAndDrawnAgainForAChangedDesign) {
    std::string failure;
    if (!glAvailable(failure)) GTEST_SKIP() << "No headless GL context could be made: " << failure;

    const auto first = thumbnail("phone");
    ASSERT_TRUE(first && !first->isNull());
    EXPECT_EQ(first->size(), QSize(kPixels, kPixels));
    EXPECT_EQ(draws, 1);
    // The device stands on a clear background: transparent corners, an opaque middle, and more
    // than a handful of colours (case, screen card, shading).
    EXPECT_EQ(qAlpha(first->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(first->pixel(kPixels / 2, kPixels / 2)), 255);
    EXPECT_GT(coloursOf(*first).size(), 20u);
    const auto file = SceneDownloader::localThumbnailFile("phone");
    ASSERT_TRUE(std::filesystem::exists(file));

    // From memory, then (memory cleared) from the file: no second drawing.
    EXPECT_EQ(thumbnail("phone"), first);
    SceneDownloader::shared().clearThumbnailCache();
    const auto fromFile = thumbnail("phone");
    ASSERT_TRUE(fromFile && !fromFile->isNull());
    EXPECT_EQ(fromFile->convertToFormat(QImage::Format_RGBA8888), first->convertToFormat(QImage::Format_RGBA8888));
    EXPECT_EQ(draws, 1);

    // An update that changes the design: the kept picture is stale and drawn again, once.
    suffix = "-changed";
    ASSERT_TRUE(thumbnail("phone"));
    EXPECT_EQ(draws, 2);
    SceneDownloader::shared().clearThumbnailCache();
    EXPECT_TRUE(thumbnail("phone") && !thumbnail("phone")->isNull());
    EXPECT_EQ(draws, 2);

    // Another design draws another picture.
    const auto laptop = thumbnail("laptop");
    ASSERT_TRUE(laptop && !laptop->isNull());
    EXPECT_NE(coloursOf(*laptop), coloursOf(*first));
}

TEST_F(BuiltInSceneThumbnailTest, ADownloadedPictureIsKeptAndAFailedDrawingGivesNone) {
    // A picture that came from the download host has no fingerprint: it wins over drawing.
    QImage downloaded(8, 8, QImage::Format_RGB32);
    downloaded.fill(Qt::red);
    std::filesystem::create_directories(SceneDownloader::scenesFolderURL());
    ASSERT_TRUE(downloaded.save(QString::fromStdString(SceneDownloader::localThumbnailFile("phone")), "PNG"));
    const auto kept = thumbnail("phone");
    ASSERT_TRUE(kept && !kept->isNull());
    EXPECT_EQ(kept->size(), QSize(8, 8));
    EXPECT_EQ(QColor(kept->pixel(3, 3)), QColor(Qt::red));
    EXPECT_EQ(draws, 0);

    // A drawing that fails (as without GL) gives an empty picture, no error, and no file.
    failing = true;
    const auto none = thumbnail("tablet");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isNull());
    EXPECT_FALSE(std::filesystem::exists(SceneDownloader::localThumbnailFile("tablet")));
}

TEST_F(BuiltInSceneThumbnailTest, FingerprintsFollowTheDesigns) {
    EXPECT_EQ(builtInSceneFingerprint("phone"), builtInSceneFingerprint("phone"));
    EXPECT_EQ(builtInSceneFingerprint("phone").size(), 64u);
    EXPECT_NE(builtInSceneFingerprint("phone"), builtInSceneFingerprint("tablet"));
    EXPECT_EQ(builtInSceneFingerprint("Gallery Wall"), "");
}

}  // namespace
}  // namespace pivora::test
