// The screen content timeline: which unit, frame or hold a screen shows at each time in each mode,
// exact export frames (read back from the frame counter burned into the test videos), retimed
// sections landing on their source frames, held frames decoded once, and videos that cannot be
// shown getting a sentence on their screen while the rest plays on.
#include "ScreenTestSupport.h"

#include "platform/media/VideoPlayer.h"
#include "platform/media/tests/TestVideos.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenContentTarget.h"
#include "platform/scenegraph/Material.h"
#include "scene/devices/DeviceScreenContentTimeline.h"
#include "state/DeviceState.h"
#include "state/PivoraStateValues.h"
#include "state/services/StateHooks.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace pivora;

namespace pivora {
void installDeviceStateHooks();
}

namespace {

using Mode = DeviceScreenContentPresentationMode;

// A screen that records what the timeline gives it.
class RecordingTarget : public DeviceScreenContentTarget {
public:
    double movie = 8;
    std::shared_ptr<VideoPlayer> player;
    ImageRef shownImage;  // still or export frame
    int stills = 0, frames = 0, videos = 0, clears = 0;

    double documentDuration() const override { return movie; }
    std::shared_ptr<VideoPlayer> videoPlayer() const override { return player; }
    ImageRef paletteSourceImage() const override { return nullptr; }
    void setPaletteSourceImage(const ImageRef&) override {}
    std::optional<uint64_t> canvasGPUIdentity() const override { return std::nullopt; }
    void requestCanvasRedraw() override {}
    void clearContent(bool) override {
        ++clears;
        player.reset();
        shownImage.reset();
    }
    void setVideoPresentation(const std::optional<ScreenVideoPresentation>&) override {}
    void setDesktopPresentation(const std::optional<ScreenVideoPresentation>&) override {}
    void updateScroll(double) override {}
    void installStill(const ImageRef& image, bool, bool, bool, bool, const std::shared_ptr<PreparedScreenImage>&,
                      std::optional<Size>) override {
        ++stills;
        player.reset();
        shownImage = image;
    }
    void installVideoPlayer(const std::shared_ptr<VideoPlayer>& installed, std::optional<Size>, std::optional<double>,
                            bool) override {
        ++videos;
        player = installed;
        shownImage.reset();
    }
    void presentFrame(const ScreenExportFrame& frame, std::optional<double>) override {
        ++frames;
        player.reset();
        if (const auto* image = std::get_if<ImageRef>(&frame)) {
            shownImage = *image;
            return;
        }
        // A video frame comes as a texture: the picture inside a one-texel black border, sampled
        // from the centre of its first picture texel to the centre of its last.
        const auto& decoded = std::get<DecodedScreenFrame>(frame);
        const int w = decoded.frame->width, h = decoded.frame->height;
        EXPECT_EQ(w, int(decoded.size.width) + 2);
        EXPECT_EQ(h, int(decoded.size.height) + 2);
        EXPECT_DOUBLE_EQ(decoded.samplingRect.origin.x, 1.5 / w);
        EXPECT_DOUBLE_EQ(decoded.samplingRect.origin.y, 1.5 / h);
        EXPECT_DOUBLE_EQ(decoded.samplingRect.size.width, (w - 3.0) / w);
        EXPECT_DOUBLE_EQ(decoded.samplingRect.size.height, (h - 3.0) / h);
        const auto& bytes = decoded.frame->bytes;
        for (size_t corner : {size_t(0), size_t(w - 1), size_t(w) * size_t(h - 1)})
            EXPECT_EQ(std::vector<int>(bytes.begin() + corner * 4, bytes.begin() + corner * 4 + 4), (std::vector<int>{0, 0, 0, 255}));
        shownImage = makeImageRef(QImage(bytes.data() + (w + 1) * 4, w - 2, h - 2, w * 4, QImage::Format_RGBA8888).copy());
    }
    void showPlaceholder(const PlaceholderType&) override { ++stills; }
};

int counter(const ImageRef& image) {
    if (!image) return -2;
    const QImage rgba = image->convertToFormat(QImage::Format_RGBA8888);
    return pivora::testing::readFrameCounter(rgba.constBits(), rgba.width(), rgba.height(),
                                             static_cast<int>(rgba.bytesPerLine()));
}

struct Clips {
    std::string folder = pivora::testing::makeTempFolder();
    std::string video = folder + "/counter.mp4";  // 40 frames at 8 fps: frame i at i/8 s
    Clips() {
        pivora::testing::writeTestVideo({.path = video, .frameCount = 40, .framesPerSecond = 8, .gopSize = 8, .counter = true});
    }
    ~Clips() { std::filesystem::remove_all(folder); }
    std::string url(const std::string& path) const { return "file://" + path; }
};

DeviceScreenContentUnit videoUnit(const std::string& url, double start, double duration,
                                  std::optional<ScreenVideoTiming> timing = std::nullopt) {
    DeviceScreenContentUnit u;
    u.deviceID = "phone";
    u.content = DeviceScreenContentType::video(url);
    u.start = start;
    u.duration = duration;
    u.videoTiming = std::move(timing);
    return u;
}

DeviceScreenContentUnit stillUnit(double start, double duration) {
    QImage picture(16, 16, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    DeviceScreenContentUnit u;
    u.deviceID = "phone";
    u.content = DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(picture), std::nullopt,
                                                                                          false, false, Size{16, 16}));
    u.start = start;
    u.duration = duration;
    return u;
}

TEST(DeviceScreenContentTimeline, ExportShowsTheExactFrameHoldsAndRetimedSourceFrames) {
    Clips clips;
    // 0...2 s plays source 1...3 s; a still at 2...3; then 4...7 plays source 0...2 s with its
    // middle (0.5...1.5 s of source) at half speed, holding its first frame before and last after.
    auto early = videoUnit(clips.url(clips.video), 0, 2, ScreenVideoTiming::make(1, 2, {}));
    auto still = stillUnit(2, 1);
    auto retimed = videoUnit(clips.url(clips.video), 4, 3, ScreenVideoTiming::make(0, 2, {{0.25, 0.75, 2}}));
    auto timeline = DeviceScreenContentTimeline::make();
    auto target = std::make_shared<RecordingTarget>();
    timeline->setTarget(target);
    timeline->load({early, still, retimed});

    struct Probe {
        double time;
        int frame;  // -1: the still
    };
    const Probe probes[] = {
        {0, 8},   {0.5, 12}, {1.99, 23}, {2.5, -1},
        {3.5, 0},            // first-frame hold of the retimed unit
        {4.25, 2},           // source 0.25 s, before the section
        {4.5, 4},  {5.0, 6}, {5.4, 7},  // inside the section: source 0.5 + (t - 4.5) / 2
        {6.6, 12},           // source 1.5 + 0.1, after the section
        {7.5, 15},           // last-frame hold: one tick before source 2 s
        {8, 15},             // the movie end
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.time);
        timeline->update(p.time, Mode::exportFrame);
        if (p.frame < 0) {
            EXPECT_EQ(timeline->activeUnitID(), std::optional<Uuid>(still.id));
            EXPECT_EQ(target->shownImage->width(), 16);
        } else {
            EXPECT_EQ(counter(target->shownImage), p.frame);
        }
    }
    timeline->releaseExportReaders();
}

TEST(DeviceScreenContentTimeline, ADraggedClipShowsItsCandidateTimingUntilThePreviewEnds) {
    Clips clips;
    // A clip at 0...4 s playing its source from 0, then a still; at 1.5 s the screen shows frame 12.
    auto clip = videoUnit(clips.url(clips.video), 0, 4);
    auto still = stillUnit(4, 2);
    auto timeline = DeviceScreenContentTimeline::make();
    auto target = std::make_shared<RecordingTarget>();
    timeline->setTarget(target);
    timeline->load({clip, still});
    timeline->update(1.5, Mode::exportFrame);
    ASSERT_EQ(counter(target->shownImage), 12);

    // Dragged to start at 1 s: the same moment is half a second into the clip, frame 4.
    auto moved = clip;
    moved.start = 1;
    timeline->previewUnits(std::vector<DeviceScreenContentUnit>{moved, still});
    EXPECT_TRUE(timeline->isPreviewingTimings());
    EXPECT_EQ(counter(target->shownImage), 4);
    // Further along the drag the stored timing is still what the preview returns to.
    moved.start = 0.5;
    timeline->previewUnits(std::vector<DeviceScreenContentUnit>{moved, still});
    EXPECT_EQ(counter(target->shownImage), 8);

    // Lists that are not the screen's clips again change nothing.
    auto stranger = stillUnit(0, 1);
    timeline->previewUnits(std::vector<DeviceScreenContentUnit>{moved});
    timeline->previewUnits(std::vector<DeviceScreenContentUnit>{moved, stranger});
    EXPECT_EQ(counter(target->shownImage), 8);

    timeline->previewUnits(std::nullopt);
    EXPECT_FALSE(timeline->isPreviewingTimings());
    EXPECT_EQ(counter(target->shownImage), 12) << "the stored timing again";
    EXPECT_EQ(timeline->contentSlots().front().unit.start, 0);
    timeline->releaseExportReaders();
}

TEST(DeviceScreenContentTimeline, ACopyOfTheSlotsSamplesTheFileTimesTheScreenShows) {
    Clips clips;
    // As above: 0...2 s plays source 1...3 s, a still at 2...3, and 4...7 plays source 0...2 s with
    // its middle at half speed.
    auto early = videoUnit(clips.url(clips.video), 0, 2, ScreenVideoTiming::make(1, 2, {}));
    auto retimed = videoUnit(clips.url(clips.video), 4, 3, ScreenVideoTiming::make(0, 2, {{0.25, 0.75, 2}}));
    auto timeline = DeviceScreenContentTimeline::make();
    timeline->load({early, stillUnit(2, 1), retimed});
    const auto sampler = timeline->videoSampler(8);
    struct Probe {
        double time;
        std::optional<double> fileTime;  // none: no video shows
    };
    const Probe probes[] = {
        {0, 1.0}, {0.5, 1.5}, {2.5, std::nullopt},
        {3.5, 0.0},                      // first-frame hold of the retimed clip
        {4.25, 0.25}, {5.0, 0.75},       // before and inside the slowed middle
        {6.6, 1.6},                      // after it
        {7.5, 2.0},                      // last-frame hold
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.time);
        const auto sample = sampler.sample(p.time);
        ASSERT_EQ(sample.has_value(), p.fileTime.has_value());
        if (!sample) continue;
        EXPECT_NEAR(sample->fileTime, *p.fileTime, 1e-3);
        EXPECT_TRUE(sample->asset);
    }
    const auto loaded = timeline->contentSlots();
    ASSERT_TRUE(loaded.front().video);
    EXPECT_TRUE(sampler.plays(loaded.front().video->player.get()));
    const auto stranger = VideoPlayer::make();
    EXPECT_FALSE(sampler.plays(stranger.get()));
}

TEST(DeviceScreenContentTimeline, HeldFramesDecodeOnceAndNothingShowsPastContentWithoutHolds) {
    Clips clips;
    auto unit = videoUnit(clips.url(clips.video), 2, 2);
    unit.holdVideoFrames = false;
    auto timeline = DeviceScreenContentTimeline::make();
    auto target = std::make_shared<RecordingTarget>();
    timeline->setTarget(target);
    timeline->load({unit});
    timeline->update(3, Mode::exportFrame);
    EXPECT_EQ(counter(target->shownImage), 8);
    timeline->update(5, Mode::exportFrame);  // holds off: cleared
    EXPECT_FALSE(target->shownImage);
    EXPECT_FALSE(timeline->activeUnitID());

    unit.holdVideoFrames = true;
    timeline->load({unit});
    target->frames = 0;
    for (double t : {5.0, 5.5, 6.0, 7.0}) timeline->update(t, Mode::exportFrame);
    EXPECT_EQ(target->frames, 1);  // one decode and install for the whole hold
    EXPECT_EQ(counter(target->shownImage), 15);
}

TEST(DeviceScreenContentTimeline, ScrubbingInstallsThePlayerOnceAndSeeksToTheExactFrame) {
    Clips clips;
    auto unit = videoUnit(clips.url(clips.video), 1, 4);
    auto timeline = DeviceScreenContentTimeline::make();
    auto target = std::make_shared<RecordingTarget>();
    timeline->setTarget(target);
    timeline->load({unit});
    for (double t : {2.0, 2.0, 3.3, 2.6}) {
        SCOPED_TRACE(t);
        timeline->update(t, Mode::previewScrubbing);
        ASSERT_TRUE(target->player);
        ASSERT_TRUE(target->player->waitForCurrentFrame(5));
        EXPECT_EQ(target->player->currentTime(), MediaTime::fromSeconds(t - 1, 600000));
        const VideoFrame frame = target->player->currentFrame();
        EXPECT_EQ(counter(frame.image), static_cast<int>((t - 1) * 8 + 1e-9));
        EXPECT_FALSE(target->player->isPlaying());
    }
    EXPECT_EQ(target->videos, 1);
    timeline->update(3, Mode::previewPlaying);
    EXPECT_TRUE(target->player->isPlaying());
    timeline->update(0.5, Mode::previewScrubbing);  // before the unit: its first frame held, paused
    EXPECT_FALSE(target->player->isPlaying());
}

TEST(DeviceScreenContentTimeline, VideosThatCannotBeShownSayWhyAndTheRestPlays) {
    Clips clips;
    std::ofstream(clips.folder + "/notes.mp4") << "not a movie";
    auto broken = videoUnit(clips.url(clips.folder + "/notes.mp4"), 0, 2);
    auto missing = videoUnit(clips.url(clips.folder + "/gone.mp4"), 2, 2);
    auto good = videoUnit(clips.url(clips.video), 4, 2);
    auto timeline = DeviceScreenContentTimeline::make();
    auto target = std::make_shared<RecordingTarget>();
    timeline->setTarget(target);
    timeline->load({broken, missing, good});
    const auto problems = timeline->problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems.at(broken.id).find("notes.mp4"), std::string::npos);
    EXPECT_NE(problems.at(missing.id).find("gone.mp4"), std::string::npos);

    for (auto mode : {Mode::previewScrubbing, Mode::exportFrame}) {
        timeline->update(1, mode);
        ASSERT_TRUE(target->shownImage);  // the sentence, drawn on the screen
        EXPECT_FALSE(target->player);
        EXPECT_GT(target->shownImage->width(), 16);
        timeline->update(5, Mode::exportFrame);
        EXPECT_EQ(counter(target->shownImage), 8);
    }
}

// Through the application's own wiring: the state hooks load the device's stored units into its
// primary timeline and show them on its screen material.
TEST(DeviceScreenContentTimeline, TheDeviceLoadsAndShowsItsStoredUnits) {
    Clips clips;
    installDeviceStateHooks();
    screentest::ScreenFixture f;
    auto unit = videoUnit(clips.url(clips.video), 0, 4);
    DeviceState phone = f.state->values().deviceStates.count(f.device->id()) ? f.state->values().deviceStates.at(f.device->id())
                                                                              : DeviceState{};
    phone.id = f.device->id();
    unit.deviceID = f.device->id();
    phone.screenContentAnimationUnits = {unit};
    f.state->mutableValues().deviceStates[f.device->id()] = phone;
    StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
    f.state->applyScreenContents({f.device}, 1.0, Mode::previewScrubbing);
    EXPECT_EQ(f.device->primaryScreenContentTimeline()->activeUnitID(), std::optional<Uuid>(unit.id));
    ASSERT_TRUE(f.device->videoPlayer);
    f.device->primaryScreenContentTimeline()->update(2.5, Mode::exportFrame);
    const auto shown = f.diffuseImage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(pivora::testing::readFrameCounter(shown->bytes.data(), shown->width, shown->height, shown->width * 4), 20);
    f.device->primaryScreenContentTimeline()->releaseExportReaders();
}

}  // namespace

namespace {

// A foldable's display list binds the cover display as an additional screen with its own material
// and timeline: each display shows the frame of its own units.
TEST(DeviceScreenContentTimeline, AParkedPreviewInstallIsConsumedOnceForItsGenerationAndActiveUnit) {
    using Pending = DeviceScreenContentTimeline::PendingPreviewVideoInstall;
    using Key = DeviceScreenContentTimeline::PreviewVideoRequestKey;
    const auto playerA = VideoPlayer::make(), playerB = VideoPlayer::make();
    const Uuid unit = Uuid::random(), other = Uuid::random();
    const Key key{unit, playerA.get(), 600};

    Pending empty;
    EXPECT_FALSE(empty.hasRequest());
    EXPECT_FALSE(empty.isPending(key));
    EXPECT_FALSE(empty.consume(unit, 0));
    EXPECT_FALSE(empty.consume(unit, 0, unit));

    Pending parked{4, key};
    EXPECT_TRUE(parked.isPending(key));
    EXPECT_FALSE(parked.isPending(Key{unit, playerB.get(), 600})) << "another player is another request";
    EXPECT_FALSE(parked.isPending(Key{unit, playerA.get(), 601})) << "another time is another request";
    EXPECT_FALSE(parked.consume(unit, 5)) << "a later build does not carry out a request parked for 4";
    EXPECT_FALSE(parked.consume(other, 4));
    EXPECT_FALSE(parked.consume(unit, 4, std::nullopt)) << "nothing active";
    EXPECT_FALSE(parked.consume(unit, 4, other)) << "another unit became active";
    EXPECT_TRUE(parked.hasRequest());
    EXPECT_TRUE(parked.consume(unit, 4, unit));
    EXPECT_FALSE(parked.hasRequest());
    EXPECT_FALSE(parked.consume(unit, 4)) << "consumed once";
}

TEST(DeviceDisplayBinding, ATwoScreenDeviceBindsEachDisplay) {
    Clips clips;
    installDeviceStateHooks();
    screentest::ScreenFixture f("foldable");
    const auto screens = f.device->deviceScreens();
    ASSERT_EQ(screens.size(), 1u);
    const auto cover = screens.front();
    EXPECT_EQ(cover->screenID(), "outer");
    EXPECT_NE(cover->materialIdentity(), f.device->primaryScreenMaterialIdentity());
    EXPECT_EQ(f.device->additionalScreens().size(), 1u);

    auto inner = videoUnit(clips.url(clips.video), 0, 4);
    inner.deviceID = f.device->id();
    auto outer = videoUnit(clips.url(clips.video), 0, 4, ScreenVideoTiming::make(2, 2, {}));
    outer.deviceID = f.device->id();
    outer.screenID = "outer";
    DeviceState phone;
    phone.id = f.device->id();
    phone.setScreenContentUnits({inner}, std::nullopt);
    phone.setScreenContentUnits({outer}, "outer");
    f.state->mutableValues().deviceStates[f.device->id()] = phone;
    StateHooks::shared().reloadScreenContentTimelines(*f.state, f.device->id());
    cover->reloadTimelineUnits();
    f.device->primaryScreenContentTimeline()->update(1.0, Mode::exportFrame);
    cover->timeline()->update(1.0, Mode::exportFrame);

    const auto primaryShown = f.diffuseImage();
    ASSERT_TRUE(primaryShown);
    EXPECT_EQ(pivora::testing::readFrameCounter(primaryShown->bytes.data(), primaryShown->width, primaryShown->height,
                                                primaryShown->width * 4),
              8);
    const auto contents = cover->material()->diffuse()->contents();
    const auto* coverShown = std::get_if<std::shared_ptr<const ImageData>>(&contents);
    ASSERT_TRUE(coverShown && *coverShown);
    EXPECT_EQ(pivora::testing::readFrameCounter((*coverShown)->bytes.data(), (*coverShown)->width, (*coverShown)->height,
                                                (*coverShown)->width * 4),
              24);

    // Binding again with the same displays keeps the screen; a bad list changes nothing.
    f.device->bindDisplays();
    ASSERT_EQ(f.device->deviceScreens().size(), 1u);
    EXPECT_EQ(f.device->deviceScreens().front(), cover);
    const auto good = f.device->metadata();
    struct Case {
        const char* what;
        std::function<void(DeviceMetadata&)> spoil;
        const char* sentence;
    };
    const Case cases[] = {
        {"duplicate id", [](DeviceMetadata& m) { (*m.screens)[1].id = "primary"; },
         "Displays require unique IDs and finite positive pixel sizes."},
        {"no size", [](DeviceMetadata& m) { (*m.screens)[1].pixelSize.width = std::nan(""); },
         "Displays require unique IDs and finite positive pixel sizes."},
        {"missing node", [](DeviceMetadata& m) { (*m.screens)[1].nodePath = {"Main", "Nowhere"}; },
         "Could not bind display Cover Screen."},
        {"missing glass", [](DeviceMetadata& m) { (*m.screens)[1].glassNodePath = std::vector<std::string>{"Gone"}; },
         "Could not bind glass for display Cover Screen."},
        {"primary not Screen", [](DeviceMetadata& m) { (*m.screens)[0] = (*m.screens)[1]; (*m.screens)[0].id = "x"; },
         "Displays need distinct surfaces and a default Screen material."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.device->publishedMetadata.modify([&](DeviceMetadata& m) { c.spoil(m); });
        try {
            f.device->bindDisplays();
            ADD_FAILURE() << "bound";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), c.sentence);
        }
        EXPECT_EQ(f.device->deviceScreens().front(), cover);
        f.device->publishedMetadata = good;
    }
    // One display: no additional screens.
    f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.screens->resize(1); });
    f.device->bindDisplays();
    EXPECT_TRUE(f.device->deviceScreens().empty());
}

}  // namespace
