// Filmstrips: tile geometry and frame keys, the frame store's nearest-frame lookups, batching over
// idle workers, eviction under the byte budget, and thumbnails decoded from a real movie.
#include "scene/filmstrip/ScreenFilmstripFrameStore.h"
#include "scene/filmstrip/ScreenFilmstripLayout.h"
#include "scene/filmstrip/ScreenVideoBoundaryThumbnails.h"
#include "scene/tests/devices/ScreenTestSupport.h"

#include "platform/media/tests/TestVideos.h"
#include "platform/foundation/NotificationCenter.h"

#include <QElapsedTimer>

#include <mutex>
#include <QImage>

#include <gtest/gtest.h>

namespace pivora {
namespace {

using screentest::drainMainQueue;
using screentest::ensureApplication;

// ---- layout ------------------------------------------------------------------------------------------

TEST(FilmstripLayout, PixelSizesTileWidthsAndKeptTiles) {
    struct Size {
        double height, scale;
        std::int64_t expected;
    };
    for (const auto& c : std::vector<Size>{{40, 2, 96}, {20, 1, 48}, {300, 2, 384}, {30, 0.5, 48}, {1000, 1, 384}})
        EXPECT_EQ(filmstripPixelSize(c.height, c.scale), c.expected) << c.height << " at " << c.scale;
    EXPECT_EQ(filmstripTileWidth(10, 0.25), 4);
    EXPECT_EQ(filmstripTileWidth(40, 1.5), 60);
    EXPECT_FALSE(filmstripTileWidthChanged(60, 60.005));
    EXPECT_TRUE(filmstripTileWidthChanged(60, 60.02));

    struct Kept {
        double minX, maxX, width, tile;
        std::pair<std::int64_t, std::int64_t> expected;
    };
    for (const auto& c : std::vector<Kept>{{0, 300, 1000, 100, {0, 6}},
                                           {900, 1000, 1000, 100, {7, 10}},
                                           {0, 300, 0, 100, {0, 0}},
                                           {0, 300, 1000, 0, {0, 0}},
                                           {500, 520, 1000, 30, {10, 24}}})
        EXPECT_EQ(filmstripKeptTileRange(c.minX, c.maxX, c.width, c.tile), c.expected) << c.minX << "..." << c.maxX;
}

TEST(FilmstripLayout, TileKeysFollowTheTimingAndSnapToPowerOfTwoGrids) {
    ScreenFilmstripLayout layout;
    layout.unit.content = DeviceScreenContentType::video("file:///m.mp4");
    layout.unit.duration = 5;
    layout.pointsPerSecond = 100;
    // Tile 3 spans 1.5...2.0 s: frames 45...60, a span of 15 snaps to the multiple of 8 at 48.
    EXPECT_EQ(layout.frameKeys(3, 4, 50, 30), (std::vector<std::int64_t>{48}));
    // Spans of one frame or none keep their first frame.
    EXPECT_EQ(layout.frameKeys(0, 3, 1, 30), (std::vector<std::int64_t>{0, 0, 0}));
    // The last tile sticks out past the clip; its right edge is the clip's end (frame 150).
    EXPECT_EQ(layout.frameKeys(9, 11, 50, 30), (std::vector<std::int64_t>{136, 150}));
    // A clip that starts 10 s into its file and plays at half speed.
    layout.unit.videoTiming = ScreenVideoTiming::make(10, 2.5, {*ScreenVideoRetimeSection::make(0, 1, 2)});
    // Edges at source 10, 10.5 and 11 s: frames 300, 315, 330, each span snapped to multiples of 8.
    EXPECT_EQ(layout.frameKeys(0, 2, 100, 30), (std::vector<std::int64_t>{304, 320}));
    // Source bounds clamp to one tick before the playable end.
    layout.sourceBounds = std::pair(0.0, 11.0);
    EXPECT_EQ(layout.frameKeys(4, 5, 100, 30), (std::vector<std::int64_t>{329}));
    layout.unit.content = DeviceScreenContentType::placeholder();
    EXPECT_EQ(layout.frameKeys(0, 3, 50, 30), (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_TRUE(layout.frameKeys(3, 3, 50, 30).empty());
}

// ---- frame store -------------------------------------------------------------------------------------

// A video decoder that records the batches it is handed and answers only when told to.
class RecordingDecoder final : public ScreenFilmstripVideoDecoding {
public:
    struct Batch {
        int worker;
        std::vector<std::int64_t> keys;
        ScreenFilmstripFrameCallback onFrame;
        std::function<void()> completion;
    };
    void loadMetadata(std::function<void(std::optional<ScreenFilmstripMetadata>)> completion) override {
        metadataCompletion = std::move(completion);
    }
    void decode(int worker, std::vector<std::int64_t> keys, double, double, ScreenFilmstripFrameCallback onFrame,
                std::function<void()> completion) override {
        batches.push_back({worker, std::move(keys), std::move(onFrame), std::move(completion)});
    }
    // Answers a batch: every key with a picture, then the batch is done.
    void answer(size_t index, int width = 8, int height = 8) {
        auto& batch = batches.at(index);
        for (auto key : batch.keys) batch.onFrame(key, makeImageRef(QImage(width, height, QImage::Format_ARGB32)));
        batch.completion();
    }
    std::function<void(std::optional<ScreenFilmstripMetadata>)> metadataCompletion;
    std::vector<Batch> batches;
};

class FrameStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        store = std::make_shared<ScreenFilmstripFrameStore>([this](const std::string&) {
            auto made = std::make_shared<RecordingDecoder>();
            decoders.push_back(made);
            return made;
        });
    }
    // A video source whose metadata has arrived (30 fps), with its 4 idle workers.
    ScreenFilmstripSource readyVideo(const std::string& name = "file:///a.mp4") {
        auto source = ScreenFilmstripSource::video(name);
        store->sourceState(source);
        decoders.back()->metadataCompletion(ScreenFilmstripMetadata{30, 1.5});
        drainMainQueue();
        return source;
    }
    ImageRef picture(int bytesWide = 8, int rows = 8) const {
        return makeImageRef(QImage(bytesWide / 4, rows, QImage::Format_ARGB32));
    }
    static std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
        std::vector<std::int64_t> keys;
        for (auto k = from; k < to; ++k) keys.push_back(k);
        return keys;
    }

    std::shared_ptr<ScreenFilmstripFrameStore> store;
    std::vector<std::shared_ptr<RecordingDecoder>> decoders;
    int clientA = 0, clientB = 0;
};

TEST_F(FrameStoreTest, LookupsAnswerTheNearestCachedFrame) {
    const auto source = readyVideo();
    EXPECT_FALSE(store->cachedImage(source, 96, 10));  // never asked for
    const ScreenFilmstripFrameStore::EntryKey key{source, 96};
    store->setWantedFrames({10, 20}, &clientA, source, 96);
    EXPECT_FALSE(store->cachedImage(source, 96, 10));  // an entry without frames
    const auto ten = picture(), twenty = picture();
    store->receiveFrame(key, 10, ten);
    store->receiveFrame(key, 20, twenty);
    struct Case {
        std::int64_t asked;
        ImageRef expected;
        bool isFinal;
    };
    for (const auto& c : std::vector<Case>{{10, ten, true}, {15, ten, false}, {16, twenty, false},
                                           {21, twenty, false}, {3, ten, false}}) {
        const auto found = store->cachedImage(source, 96, c.asked);
        ASSERT_TRUE(found) << c.asked;
        EXPECT_EQ(found->image, c.expected) << c.asked;
        EXPECT_EQ(found->isFinal, c.isFinal) << c.asked;
    }
    store->receiveFrame(key, 16, nullptr);  // a frame that cannot be decoded is final as it is
    EXPECT_TRUE(store->cachedImage(source, 96, 16)->isFinal);
    EXPECT_FALSE(store->cachedImage(source, 48, 10));  // other heights are cached apart
}

TEST_F(FrameStoreTest, PassesHandOneSortedBatchToEachIdleWorker) {
    const auto source = readyVideo();
    auto keys = range(0, 30);
    std::reverse(keys.begin(), keys.end());
    store->setWantedFrames(keys, &clientA, source, 96);
    store->setWantedFrames(keys, &clientA, source, 96);  // the same wish again schedules nothing more
    drainMainQueue();
    auto& decoder = *decoders.back();
    ASSERT_EQ(decoder.batches.size(), 4u);
    std::set<int> workers;
    for (size_t i = 0; i < 4; ++i) {
        workers.insert(decoder.batches[i].worker);
        const auto& batch = decoder.batches[i].keys;
        EXPECT_EQ(batch.size(), 6u);
        EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
    }
    EXPECT_EQ(workers, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(decoder.batches[0].keys.front(), 24);  // the most wanted keys go first
    // The six keys left over go to the first worker that finishes.
    decoder.answer(0);
    drainMainQueue();
    ASSERT_EQ(decoder.batches.size(), 5u);
    EXPECT_EQ(decoder.batches[4].keys, range(0, 6));
    EXPECT_EQ(decoder.batches[4].worker, decoder.batches[0].worker);
    for (size_t i = 1; i < 5; ++i) decoder.answer(i);
    drainMainQueue();
    EXPECT_EQ(decoder.batches.size(), 5u);
    for (auto k : range(0, 30)) EXPECT_TRUE(store->cachedImage(source, 96, k)->isFinal) << k;
}

TEST_F(FrameStoreTest, EarlierClientsComeFirstAndSharedKeysAreDecodedOnce) {
    const auto source = readyVideo();
    store->setWantedFrames({1, 2, 3}, &clientA, source, 96);
    store->setWantedFrames({3, 4, 5}, &clientB, source, 96);
    drainMainQueue();
    auto& decoder = *decoders.back();
    ASSERT_EQ(decoder.batches.size(), 1u);
    EXPECT_EQ(decoder.batches[0].keys, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

    // A client that withdraws and wishes again moves behind the others.
    store->setWantedFrames({}, &clientA, source, 96);
    store->setWantedFrames({10, 11, 12, 13, 14, 15}, &clientA, source, 96);
    store->setWantedFrames({3, 4, 5, 20, 21, 22}, &clientB, source, 96);
    drainMainQueue();
    ASSERT_EQ(decoder.batches.size(), 3u);
    // Work in client order (B's new keys, then A's), six keys a batch, each batch ascending.
    EXPECT_EQ(decoder.batches[1].keys, (std::vector<std::int64_t>{10, 11, 12, 20, 21, 22}));
    EXPECT_EQ(decoder.batches[2].keys, (std::vector<std::int64_t>{13, 14, 15}));
}

TEST_F(FrameStoreTest, NothingIsDecodedBeforeTheMetadataArrives) {
    auto source = ScreenFilmstripSource::video("file:///late.mp4");
    std::vector<ScreenFilmstripSource> changed;
    const auto token = NotificationCenter::defaultCenter()->addObserver(
        ScreenFilmstripFrameStore::framesChangedNotification, [&](const Notification& n) {
            changed.push_back(std::any_cast<ScreenFilmstripSource>(n.object));
        });
    store->setWantedFrames({0, 1}, &clientA, source, 96);
    store->setWantedFrames({0}, &clientB, source, 48);
    drainMainQueue();
    auto& decoder = *decoders.back();
    EXPECT_TRUE(decoder.batches.empty());
    decoder.metadataCompletion(ScreenFilmstripMetadata{24, 1});
    drainMainQueue();
    EXPECT_EQ(decoder.batches.size(), 2u);  // every entry of the source got its pass
    EXPECT_EQ(changed, std::vector<ScreenFilmstripSource>{source});
    // Frames arriving while a notification is queued share it; a frame delivered twice counts once.
    decoder.answer(0);
    drainMainQueue();
    const auto bytes = store->cachedBytes();
    EXPECT_GT(bytes, 0);
    decoder.answer(0);
    drainMainQueue();
    EXPECT_EQ(store->cachedBytes(), bytes);
    EXPECT_EQ(changed.size(), 2u);
    NotificationCenter::defaultCenter()->removeObserver(token);

    // A file without video: metadata stays absent and nothing is ever handed out.
    auto empty = ScreenFilmstripSource::video("file:///empty.mp4");
    store->setWantedFrames({0}, &clientA, empty, 96);
    decoders.back()->metadataCompletion(std::nullopt);
    drainMainQueue();
    EXPECT_TRUE(decoders.back()->batches.empty());
    EXPECT_FALSE(store->metadata(empty));
}

TEST_F(FrameStoreTest, TheOldestStoredFramesGoFirstOverTheBudget) {
    const auto a = readyVideo("file:///a.mp4");
    const auto b = readyVideo("file:///b.mp4");
    const std::int64_t frameBytes = 1 << 20;  // 1 MiB: 1024 bytes a row, 1024 rows
    const ScreenFilmstripFrameStore::EntryKey ka{a, 96}, kb{b, 96};
    store->setWantedFrames({0}, &clientA, a, 96);
    store->setWantedFrames({0}, &clientA, b, 96);
    for (std::int64_t k = 0; k < 96; ++k) store->receiveFrame(k % 2 ? kb : ka, k, picture(1024, 1024));
    EXPECT_EQ(store->cachedBytes(), 96 * frameBytes);
    EXPECT_TRUE(store->cachedImage(a, 96, 0)->isFinal);
    store->receiveFrame(kb, 1001, picture(1024, 1024));
    store->receiveFrame(ka, 1002, picture(1024, 1024));
    EXPECT_EQ(store->cachedBytes(), 96 * frameBytes);
    EXPECT_FALSE(store->cachedImage(a, 96, 0)->isFinal);  // frame 0 of a was the oldest
    EXPECT_FALSE(store->cachedImage(b, 96, 1)->isFinal);
    EXPECT_TRUE(store->cachedImage(a, 96, 2)->isFinal);
    // Evicted and stored again, a frame counts as new.
    store->receiveFrame(ka, 0, picture(1024, 1024));
    EXPECT_TRUE(store->cachedImage(a, 96, 0)->isFinal);
    EXPECT_EQ(store->cachedBytes(), 96 * frameBytes);

    // More than 4096 consumed records are dropped from the front.
    for (std::int64_t k = 0; k < 4200; ++k) store->receiveFrame(ka, 10000 + k, picture(1024, 1024));
    EXPECT_LT(store->insertionHead(), 4097u);
    EXPECT_LE(store->insertionRecordCount(), 4096u + 97u);
    EXPECT_EQ(store->cachedBytes(), 96 * frameBytes);
}

TEST_F(FrameStoreTest, StillsAnswerEveryKeyWithOneScaledPicture) {
    QImage wide(4000, 1000, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    const auto source = ScreenFilmstripSource::still(makeImageRef(wide));
    EXPECT_DOUBLE_EQ(store->metadata(source)->aspectRatio, 4);
    store->setWantedFrames({0, 7}, &clientA, source, 96);
    QElapsedTimer clock;
    clock.start();
    while (!(store->cachedImage(source, 96, 7) && store->cachedImage(source, 96, 7)->isFinal) && clock.elapsed() < 5000)
        drainMainQueue();
    const auto found = store->cachedImage(source, 96, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image->size(), QSize(384, 96));
    EXPECT_EQ(found->image, store->cachedImage(source, 96, 7)->image);
    EXPECT_EQ(renderFilmstripStill(makeImageRef(QImage(50, 40, QImage::Format_ARGB32)), 96)->size(), QSize(50, 40));
    EXPECT_FALSE(renderFilmstripStill(makeImageRef(QImage()), 96));
}

// ---- decoding a real movie ---------------------------------------------------------------------------

TEST(FilmstripDecoding, FrameRatesAspectsAndKeyTimes) {
    for (auto [nominal, expected] : std::vector<std::pair<double, double>>{
             {5, 10}, {240, 120}, {0, 60}, {-3, 60}, {std::numeric_limits<double>::infinity(), 60}, {30, 30}})
        EXPECT_EQ(filmstripFramesPerSecond(nominal), expected) << nominal;
    EXPECT_DOUBLE_EQ(filmstripAspectRatio(1080, 1920), 0.5625);
    EXPECT_DOUBLE_EQ(filmstripAspectRatio(0, 1920), 9.0 / 19.5);
    for (std::int64_t key : {0, 1, 2, 299}) EXPECT_EQ(filmstripFrameKey(filmstripFrameTime(key, 30), 30), key);
}

// Thumbnails take the key frame when it lies at most 2 s before their time, and the exact frame
// otherwise: with a key frame every 3 s, the first 2 s after each show the key frame.
TEST(FilmstripDecoding, TheStoreFillsAFilmstripWithKeyFramesNearbyAndExactFramesFartherOn) {
    ensureApplication();
    const std::string folder = testing::makeTempFolder();
    const std::string path = folder + "/strip.mp4";
    testing::writeTestVideo({.path = path, .width = 64, .height = 48, .frameCount = 60, .framesPerSecond = 10,
                             .gopSize = 30, .codec = testing::TestCodec::h264, .bFrames = 2, .counter = true});
    auto store = std::make_shared<ScreenFilmstripFrameStore>(
        [](const std::string& url) { return std::make_shared<ScreenFilmstripVideoDecoder>(url.substr(7)); });
    const auto source = ScreenFilmstripSource::video("file://" + path);
    int client = 0;
    std::vector<std::int64_t> keys;
    for (std::int64_t k = 0; k < 60; k += 3) keys.push_back(k);
    keys.push_back(1000);  // past the end: the last frame
    store->setWantedFrames(keys, &client, source, 48);
    QElapsedTimer clock;
    clock.start();
    auto done = [&] {
        for (auto k : keys) {
            auto found = store->cachedImage(source, 48, k);
            if (!found || !found->isFinal) return false;
        }
        return true;
    };
    while (!done() && clock.elapsed() < 15000) drainMainQueue();
    ASSERT_TRUE(done());
    EXPECT_DOUBLE_EQ(store->metadata(source)->framesPerSecond, 10);
    EXPECT_DOUBLE_EQ(store->metadata(source)->aspectRatio, 64.0 / 48.0);
    // Within 2 s of a key frame a thumbnail shows that key frame, or the exact frame when its worker
    // was already decoding right before it; farther on always the exact frame.
    int keyFramesShown = 0;
    for (auto k : keys) {
        const QImage image = store->cachedImage(source, 48, k)->image->convertToFormat(QImage::Format_RGBA8888);
        EXPECT_EQ(image.height(), 48);
        const int shown = testing::readFrameCounter(image.constBits(), image.width(), image.height(),
                                                    static_cast<int>(image.bytesPerLine()));
        const std::int64_t exact = std::min<std::int64_t>(k, 59);
        if (k < 60 && k % 30 < 20 && shown != exact) {
            EXPECT_EQ(shown, k - k % 30) << k;
            ++keyFramesShown;
        } else {
            EXPECT_EQ(shown, exact) << k;
        }
    }
    EXPECT_GT(keyFramesShown, 0);
}

// ---- boundary thumbnails -----------------------------------------------------------------------------

struct Boundary {
    int id = 0;
    friend bool operator==(const Boundary&, const Boundary&) = default;
};

// A model whose renders wait until the test answers them.
struct BoundaryFixture {
    using Model = RetimeBoundaryPreviewModel<Boundary>;
    BoundaryFixture() {
        ensureApplication();
        model = std::make_shared<Model>(
            [this](const Boundary& b, std::function<void(ScreenVideoBoundaryResult)> done) {
                renders.push_back({b, std::move(done)});
            },
            [this] { ++cancels; });
    }
    void answer(size_t index) {
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(QColor(renders[index].first.id, 0, 0));
        const auto picture = makeImageRef(image);
        renders[index].second(ScreenVideoBoundaryImagePair{picture, picture, 24});
        drainMainQueue();
    }
    Model::Publish recorder() {
        return [this](const std::optional<Model::Presentation>& p) {
            shown.push_back(p ? std::optional<std::pair<int, bool>>(std::pair(p->request.id, bool(p->start))) : std::nullopt);
        };
    }
    std::shared_ptr<Model> model;
    std::vector<std::pair<Boundary, std::function<void(ScreenVideoBoundaryResult)>>> renders;
    std::vector<std::optional<std::pair<int, bool>>> shown;  // request id and whether it had frames
    int cancels = 0;
};

TEST(BoundaryPreview, OneRenderInFlightAndOnlyTheNewestWaits) {
    BoundaryFixture f;
    f.model->request({1}, f.recorder());
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], std::pair(1, false));  // the placeholder comes at once
    f.model->request({1}, f.recorder());          // already current: nothing
    f.model->request({2}, f.recorder());
    f.model->request({3}, f.recorder());
    ASSERT_EQ(f.renders.size(), 1u);
    f.answer(0);
    ASSERT_EQ(f.renders.size(), 2u);
    EXPECT_EQ(f.renders[1].first.id, 3);  // the second request was never rendered
    f.answer(1);
    EXPECT_EQ(f.shown, (std::vector<std::optional<std::pair<int, bool>>>{std::pair(1, false), std::pair(1, true),
                                                                          std::pair(3, true)}));
}

TEST(BoundaryPreview, AResetDropsTheLateResult) {
    BoundaryFixture f;
    f.model->request({1}, f.recorder());
    f.model->reset();
    EXPECT_EQ(f.cancels, 1);
    EXPECT_EQ(f.shown.back(), std::nullopt);  // the panels clear at once
    f.answer(0);
    EXPECT_EQ(f.shown.size(), 2u);  // the late pair is not shown
    f.model->request({4}, f.recorder());
    f.answer(1);
    EXPECT_EQ(f.shown.back(), std::pair(4, true));
    // A failed render shows nothing and lets the next one run.
    f.model->request({5}, f.recorder());
    f.renders[2].second(Error("no frames"));
    drainMainQueue();
    EXPECT_EQ(f.shown.back(), std::pair(4, true));
    EXPECT_FALSE(f.model->isRendering());
}

TEST(BoundaryPreview, CameraSectionTimesStretchBetweenTheSpanEnds) {
    const auto [in, out] = cameraRetimeBoundaryTimes(0, 12, 0.25, 0.5, 2);  // unit 12 / 1.25
    EXPECT_DOUBLE_EQ(in, 0.25 * 12 / 1.25);
    EXPECT_DOUBLE_EQ(out, in + 0.5 * 12 / 1.25);
}

TEST(BoundaryPreview, TheRendererDecodesExactFramesOfOneFile) {
    ensureApplication();
    const std::string folder = testing::makeTempFolder();
    const std::string path = folder + "/section.mp4";
    testing::writeTestVideo({.path = path, .frameCount = 20, .framesPerSecond = 10, .gopSize = 5, .counter = true});
    ScreenVideoBoundaryImageRenderer renderer(1920);
    auto frameIndex = [](const ImageRef& image) {
        const QImage rgba = image->convertToFormat(QImage::Format_RGBA8888);
        return testing::readFrameCounter(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()));
    };
    struct Case {
        double start, end;
        int in, out;
    };
    for (const auto& c : std::vector<Case>{{0.25, 1.55, 2, 15}, {0.8, 0.8, 8, 8}}) {
        std::optional<ScreenVideoBoundaryResult> result;
        std::mutex lock;
        renderer.render({"file://" + path, c.start, c.end}, [&](ScreenVideoBoundaryResult r) {
            std::lock_guard guard(lock);
            result = std::move(r);
        });
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            std::lock_guard guard(lock);
            if (result) break;
        }
        std::lock_guard guard(lock);
        ASSERT_TRUE(result);
        const auto* pair = std::get_if<ScreenVideoBoundaryImagePair>(&*result);
        ASSERT_TRUE(pair);
        EXPECT_EQ(frameIndex(pair->start), c.in);
        EXPECT_EQ(frameIndex(pair->end), c.out);
        EXPECT_DOUBLE_EQ(pair->frameRate, 10);
        if (c.start == c.end) {
            EXPECT_EQ(pair->start, pair->end);
        }
    }
    std::optional<ScreenVideoBoundaryResult> missing;
    std::mutex lock;
    renderer.render({"file://" + folder + "/nothing.mp4", 0, 1}, [&](ScreenVideoBoundaryResult r) {
        std::lock_guard guard(lock);
        missing = std::move(r);
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        std::lock_guard guard(lock);
        if (missing) break;
    }
    std::lock_guard guard(lock);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(std::holds_alternative<Error>(*missing));
}

}  // namespace
}  // namespace pivora
