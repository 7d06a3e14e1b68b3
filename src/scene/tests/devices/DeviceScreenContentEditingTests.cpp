#include "ScreenTestSupport.h"

#include "platform/graphics/ImageIO.h"
#include "platform/media/tests/TestVideos.h"
#include "scene/devices/InitialScreenVideoDuration.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace pivora;
using namespace pivora::screentest;

namespace {

struct Files {
    std::string folder = pivora::testing::makeTempFolder();
    std::string movie = folder + "/two-seconds.mp4";
    std::string png = folder + "/shot.png";
    std::string gif = folder + "/loop.gif";
    std::string text = folder + "/notes.txt";
    Files() {
        pivora::testing::writeTestVideo({.path = movie, .frameCount = 16, .framesPerSecond = 8});
        QImage picture(30, 60, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        picture.save(QString::fromStdString(png));
        writeImage(picture, gif, ImageFormat::gif);
        QFile notes(QString::fromStdString(text));
        notes.open(QIODevice::WriteOnly);
        notes.write("not media");
    }
};

const Files& files() {
    static const Files made;
    return made;
}

// Answers the lengthen-the-movie question and counts how often it was asked.
struct Answering {
    int asked = 0;
    explicit Answering(bool agree) {
        durationOfferAlertPresenter() = [this, agree](const DurationOfferAlert&) {
            ++asked;
            return agree;
        };
    }
    ~Answering() { durationOfferAlertPresenter() = nullptr; }
};

TEST(DeviceScreenContentEditing, AFirstLongMovieLengthensTheMovieWhenTheUserAgreesInOneUndoStep) {
    ScreenFixture f;
    f.state->storeTotalDuration(1);
    Answering answer(true);
    f.device->setMediaFiles({files().movie}, 0, true, true, false, "drag and drop");
    EXPECT_EQ(answer.asked, 1);
    EXPECT_NEAR(f.state->totalDuration(), 2, 0.01);
    EXPECT_EQ(f.hub->count("rs.timelineFitRequested"), 1u);
    ASSERT_EQ(f.device->contentUnits().size(), 1u);
    EXPECT_TRUE(f.device->contentUnits().front().content.asVideo());
    EXPECT_TRUE(f.device->screenContents().asVideo());

    f.hub->undo->undo();
    EXPECT_DOUBLE_EQ(f.state->totalDuration(), 1);
    EXPECT_TRUE(f.device->contentUnits().empty());
    EXPECT_FALSE(f.hub->undo->canUndo()) << "the length and the clip are one step";
}

TEST(DeviceScreenContentEditing, OnlyAClipThatStartsTheScreenAsksAndDecliningKeepsTheLength) {
    struct Case {
        const char* name;
        double time;
        bool spread, agree;
        int asked;
        double total;
    } cases[] = {
        {"placed at 5 s", 5, false, true, 0, 10},
        {"spread, declined", 3, true, false, 1, 1},
        {"placed at the start, declined", 0, false, false, 1, 1},
    };
    for (const auto& c : cases) {
        ScreenFixture f;
        f.state->storeTotalDuration(c.time == 5 ? 10 : 1);
        Answering answer(c.agree);
        f.device->setContent(DeviceScreenContentType::video("file://" + files().movie), c.time, c.spread, "pasteboard");
        EXPECT_EQ(answer.asked, c.asked) << c.name;
        EXPECT_DOUBLE_EQ(f.state->totalDuration(), c.total) << c.name;
        EXPECT_EQ(f.device->contentUnits().size(), 1u) << c.name;
    }
}

TEST(DeviceScreenContentEditing, FilesBecomeVideosOrPicturesAndTheRestIsSkipped) {
    ScreenFixture phone;
    phone.state->storeTotalDuration(4);

    phone.device->setMediaFiles({files().gif, files().text, files().png}, 0, true, false, true, "drag and drop");
    const auto units = phone.device->contentUnits();
    ASSERT_EQ(units.size(), 2u) << "the text file is skipped";
    EXPECT_TRUE(units[0].content.asVideo()) << "a GIF plays like a movie";
    const auto* picture = units[1].content.asImage();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->withArtboard);
    EXPECT_EQ(picture->sourceName, "shot.png");
    ASSERT_TRUE(picture->logicalSize) << "on a phone a picture keeps its own size";
    EXPECT_EQ(*picture->logicalSize, (Size{30, 60}));

    // A picture handed over without a logical size takes its own size on a phone; computers and
    // monitors lay pictures out by their desktop settings and take them as they are.
    auto bare = [] {
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(image)));
    };
    phone.device->setContent(bare(), 0, false, "pasteboard");
    ASSERT_TRUE(phone.device->currentContentUnit());
    EXPECT_EQ(phone.device->currentContentUnit()->content.asImage()->logicalSize, (Size{20, 10}));
    ScreenFixture monitor;
    monitor.device->publishedMetadata.modify([](DeviceMetadata& m) { m.model = "Studio Monitor 27"; });
    monitor.state->storeTotalDuration(4);
    monitor.device->setContent(bare(), 0, true, "pasteboard");
    ASSERT_EQ(monitor.device->contentUnits().size(), 1u);
    EXPECT_FALSE(monitor.device->contentUnits().front().content.asImage()->logicalSize);
}

TEST(DeviceScreenContentEditing, PropsOddTimesAndUnknownClipsChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ScreenFixture f;
    f.state->storeTotalDuration(4);
    f.device->setMediaFiles({files().png}, nan, false, false, false, "drag and drop");
    EXPECT_TRUE(f.device->contentUnits().empty()) << "a time that is not a number";
    f.device->setMediaFiles({files().text}, 0, true, false, false, "drag and drop");
    EXPECT_TRUE(f.device->contentUnits().empty()) << "nothing readable";
    EXPECT_FALSE(f.hub->undo->canUndo());

    f.device->setMediaFiles({files().png}, 0, true, false, false, "drag and drop");
    ASSERT_EQ(f.device->contentUnits().size(), 1u);
    const Uuid unit = f.device->contentUnits().front().id;
    f.device->replaceContentWithFile(Uuid::random(), files().movie, "screen_sidebar");
    EXPECT_TRUE(f.device->contentUnits().front().content.asImage()) << "an unknown clip is left alone";
    f.device->replaceContentWithFile(unit, files().movie, "screen_sidebar");
    EXPECT_TRUE(f.device->contentUnits().front().content.asVideo());
    f.device->seek(2);
    ASSERT_TRUE(f.device->currentContentUnit());
    EXPECT_EQ(f.device->currentContentUnit()->id, unit);
    f.device->seek(99);
    EXPECT_DOUBLE_EQ(f.device->editingContext().sceneTime, 4) << "seeking stays inside the movie";

    ScreenFixture prop;
    prop.state->storeTotalDuration(4);
    prop.device->publishedMetadata.modify([](DeviceMetadata& m) { m.propKind = ScenePropKind::box; });
    prop.device->setMediaFiles({files().png}, 0, true, false, false, "drag and drop");
    EXPECT_TRUE(prop.device->contentUnits().empty());
}

}  // namespace
