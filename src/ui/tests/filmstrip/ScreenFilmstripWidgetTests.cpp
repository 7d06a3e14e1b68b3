// Filmstrip views on a scrolling timeline: which tiles exist, which frames they show while better
// ones arrive, and the collapsed row's placement of several clips.
#include "ui/filmstrip/ScreenFilmstripWidget.h"
#include "ui/tests/TestApplication.h"

#include <QColor>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace pivora {
namespace {

// Answers at once: frame k is a picture whose red channel is k.
class InstantDecoder final : public ScreenFilmstripVideoDecoding {
public:
    void loadMetadata(std::function<void(std::optional<ScreenFilmstripMetadata>)> completion) override {
        completion(ScreenFilmstripMetadata{30, 1.5});
    }
    void decode(int, std::vector<std::int64_t> keys, double, double, ScreenFilmstripFrameCallback onFrame,
                std::function<void()> completion) override {
        for (auto k : keys) {
            QImage image(6, 4, QImage::Format_ARGB32);
            image.fill(QColor(int(k % 256), 0, 0));
            onFrame(k, makeImageRef(image));
        }
        completion();
    }
};

void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class FilmstripWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureTestApplication();
        store = std::make_shared<ScreenFilmstripFrameStore>(
            [](const std::string&) { return std::make_shared<InstantDecoder>(); });
        area = std::make_unique<QScrollArea>();
        area->resize(300, 60);
        area->setWidgetResizable(false);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
        strip = new ScreenFilmstripWidget(nullptr, *store);
        strip->resize(3000, 40);
        area->setWidget(strip);
        area->show();
    }
    ScreenFilmstripLayout layout(double pointsPerSecond, const std::string& url = "file:///clip.mp4") const {
        ScreenFilmstripLayout l;
        l.unit.id = Uuid();  // one clip throughout
        l.unit.content = DeviceScreenContentType::video(url);
        l.unit.duration = 30;
        l.pointsPerSecond = pointsPerSecond;
        return l;
    }
    std::vector<std::int64_t> tileIndices() const {
        std::vector<std::int64_t> result;
        for (const auto& [i, tile] : strip->tiles()) result.push_back(i);
        return result;
    }
    bool allExact() const {
        for (const auto& [i, tile] : strip->tiles())
            if (!tile.isFinal || tile.shownKey != tile.key || !tile.image) return false;
        return true;
    }
    static std::vector<std::int64_t> range(std::int64_t a, std::int64_t b) {
        std::vector<std::int64_t> r;
        for (auto i = a; i < b; ++i) r.push_back(i);
        return r;
    }

    std::shared_ptr<ScreenFilmstripFrameStore> store;
    std::unique_ptr<QScrollArea> area;
    ScreenFilmstripWidget* strip = nullptr;
};

TEST_F(FilmstripWidgetTest, KeepsTilesNearTheVisiblePartAndShowsTheirExactFrames) {
    strip->setFilmstrip(layout(100));
    settle();
    EXPECT_EQ(strip->tileWidth(), 60);  // 40 points high, aspect 1.5
    EXPECT_EQ(strip->pixelSize(), filmstripPixelSize(40, strip->devicePixelRatioF()));
    const int visible = area->viewport()->width();
    ASSERT_GE(visible, 200);
    // Visible from 0, with a margin of the visible width beyond it.
    const auto kept = std::int64_t(std::ceil(2.0 * visible / 60));
    EXPECT_EQ(tileIndices(), range(0, kept));
    EXPECT_TRUE(allExact());
    const auto before = strip->tiles();

    area->horizontalScrollBar()->setValue(10);  // a few points: nothing changes
    settle();
    EXPECT_EQ(tileIndices(), range(0, std::int64_t(std::ceil((10.0 + 2 * visible) / 60))));
    for (const auto& [i, tile] : before) {  // every earlier tile stays, with its frame
        ASSERT_TRUE(strip->tiles().count(i)) << i;
        EXPECT_EQ(strip->tiles().at(i).key, tile.key);
        EXPECT_EQ(strip->tiles().at(i).image, tile.image);
    }

    area->horizontalScrollBar()->setValue(1500);  // beyond the margin
    settle();
    EXPECT_EQ(tileIndices(), range(std::int64_t((1500.0 - visible) / 60),
                                    std::int64_t(std::ceil((1500.0 + 2 * visible) / 60))));
    EXPECT_TRUE(allExact());
}

TEST_F(FilmstripWidgetTest, ZoomingRecomputesKeysWithoutBlankTiles) {
    strip->setFilmstrip(layout(100));
    settle();
    const auto before = strip->tiles();
    strip->setFilmstrip(layout(120));
    strip->layoutIfNeeded();  // before any new frame has arrived
    for (const auto& [i, tile] : strip->tiles()) {
        EXPECT_TRUE(tile.image) << i;
        EXPECT_TRUE(tile.key) << i;
    }
    EXPECT_NE(strip->tiles().at(5).key, before.at(5).key);
    settle();
    EXPECT_TRUE(allExact());

    // An equal layout changes nothing; another source empties the view first.
    strip->layoutIfNeeded();
    const int passes = strip->layoutPasses();
    strip->setFilmstrip(layout(120));
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->layoutPasses(), passes);
    strip->setFilmstrip(layout(120, "file:///other.mp4"));
    EXPECT_TRUE(strip->tiles().empty());
    settle();
    EXPECT_TRUE(allExact());
    EXPECT_FALSE(strip->tiles().empty());
}

TEST_F(FilmstripWidgetTest, OnlyItsOwnSourceLaysItOutAgain) {
    strip->setFilmstrip(layout(100));
    settle();
    const int passes = strip->layoutPasses();
    NotificationCenter::defaultCenter()->post(ScreenFilmstripFrameStore::framesChangedNotification,
                                              ScreenFilmstripSource::video("file:///elsewhere.mp4"));
    settle();
    EXPECT_EQ(strip->layoutPasses(), passes);
    NotificationCenter::defaultCenter()->post(ScreenFilmstripFrameStore::framesChangedNotification,
                                              ScreenFilmstripSource::video("file:///clip.mp4"));
    settle();
    EXPECT_EQ(strip->layoutPasses(), passes + 1);
}

TEST_F(FilmstripWidgetTest, AnImageShowsOnePictureInEveryTile) {
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ScreenFilmstripLayout still;
    still.unit.content = DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(picture)));
    still.unit.duration = 30;
    still.pointsPerSecond = 100;
    strip->setFilmstrip(still);
    for (int i = 0; i < 100 && !(allExact() && !strip->tiles().empty()); ++i) settle();
    ASSERT_FALSE(strip->tiles().empty());
    EXPECT_EQ(strip->tileWidth(), 80);
    const auto first = strip->tiles().begin()->second.image;
    for (const auto& [i, tile] : strip->tiles()) EXPECT_EQ(tile.image, first) << i;
}

TEST(CollapsedFilmstripRow, PlacesEachClipAtItsTimeAndLeavesPlaceholdersOut) {
    testing::ensureTestApplication();
    auto store = std::make_shared<ScreenFilmstripFrameStore>(
        [](const std::string&) { return std::make_shared<InstantDecoder>(); });
    CollapsedScreenFilmstripRow row(nullptr, *store);
    row.resize(1000, 44);
    DeviceScreenContentUnit a, empty, b;
    a.content = DeviceScreenContentType::video("file:///a.mp4");
    a.start = 2;
    a.duration = 3;
    empty.content = DeviceScreenContentType::placeholder();
    b.content = DeviceScreenContentType::video("file:///b.mp4");
    b.start = 6;
    b.duration = 0;
    row.setUnits({a, empty, b}, 50, [](const DeviceScreenContentUnit&) { return std::pair(0.0, 9.0); });
    const auto strips = row.filmstrips();
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0]->geometry(), QRect(100, 2, 150, 40));
    EXPECT_EQ(strips[1]->geometry(), QRect(300, 2, 1, 40));
    EXPECT_EQ(strips[0]->filmstrip()->sourceBounds, std::pair(0.0, 9.0));
}

}  // namespace
}  // namespace pivora
