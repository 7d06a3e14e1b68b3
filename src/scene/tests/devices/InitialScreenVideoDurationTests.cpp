#include "ScreenTestSupport.h"

#include "platform/media/MediaAsset.h"
#include "platform/media/tests/TestVideos.h"
#include "scene/devices/InitialScreenVideoDuration.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pivora;
using namespace pivora::screentest;

TEST(InitialScreenVideoDuration, PromptTextRoundsToWholeSecondsWithinATwentieth) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c : {Case{12, "12s"}, Case{11.97, "12s"}, Case{12.96, "13s"}, Case{12.5, "12.5s"},
                         Case{10.001, "10s"}, Case{10.00004, "10s"}, Case{0.5, "0.5s"}, Case{2.949, "2.9s"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationPromptText(c.seconds), c.text);
    }
}

TEST(InitialScreenVideoDuration, QuestionWordsNameTheFileAndBothDurations) {
    const auto alert = durationOfferAlert("file:///Users/me/Movies/demo%20clip.mp4", 12.5, 10);
    EXPECT_EQ(alert.messageText, "The video is longer than the movie");
    EXPECT_EQ(alert.informativeText,
              "demo clip.mp4 is 12.5s, but the movie is 10s. Make the movie long enough to fit the whole video?");
    EXPECT_EQ(alert.firstButton, "Make Movie 12.5s");
    EXPECT_EQ(alert.secondButton, "Keep 10s");
    EXPECT_EQ(durationOfferAlert("file:///Users/me/", 10.001, 10).informativeText.rfind("This video is 10s", 0), 0u);
}

TEST(InitialScreenVideoDuration, TheAnswerComesFromTheFirstButtonOnTheMainThreadOnly) {
    ensureApplication();
    DurationOfferAlert seen;
    durationOfferAlertPresenter() = [&](const DurationOfferAlert& alert) {
        seen = alert;
        return true;
    };
    const Device::InitialScreenVideoDurationExtension offer{"file:///clip.mp4", 12, 5};
    EXPECT_TRUE(offer.askToExtendMovie());
    EXPECT_EQ(seen.firstButton, "Make Movie 12s");
    bool offMain = true;
    std::thread([&] { offMain = offer.askToExtendMovie(); }).join();
    EXPECT_FALSE(offMain);
    durationOfferAlertPresenter() = [](const DurationOfferAlert&) { return false; };
    EXPECT_FALSE(offer.askToExtendMovie());
    durationOfferAlertPresenter() = nullptr;
    EXPECT_FALSE(offer.askToExtendMovie());
}

TEST(InitialScreenVideoDuration, OfferOnlyForTheFirstSingleVideoLongerThanTheMovie) {
    pivora::testing::TestVideoSpec spec;
    spec.path = pivora::testing::makeTempFolder() + "/two-seconds.mp4";
    spec.frameCount = 16;
    spec.framesPerSecond = 8;
    pivora::testing::writeTestVideo(spec);
    const std::string url = "file://" + spec.path;
    const auto measured = videoDurationSeconds(url);
    ASSERT_TRUE(measured);
    EXPECT_NEAR(*measured, 2, 0.01);
    const auto video = DeviceScreenContentType::video(url);

    struct Case {
        const char* name;
        std::vector<DeviceScreenContentType> contents;
        double movie;           // the document's total duration
        bool prop = false;
        bool hasUnits = false;
        bool withState = true;
        bool offered;
    };
    const Case cases[] = {
        {"video longer than the movie", {video}, *measured - 0.001, false, false, true, true},
        {"within a ten-thousandth of a second", {video}, *measured - 0.00004, false, false, true, false},
        {"movie longer than the video", {video}, *measured + 1, false, false, true, false},
        {"two videos at once", {video, video}, 1, false, false, true, false},
        {"an image", {imageContents(makeImage(4, 4))}, 1, false, false, true, false},
        {"a screen that already has units", {video}, 1, false, true, true, false},
        {"a prop", {video}, 1, true, false, true, false},
        {"no document", {video}, 1, false, false, false, false},
        {"unreadable video", {DeviceScreenContentType::video("file:///nowhere.mp4")}, 1, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f("phone", c.withState);
        f.state->storeTotalDuration(c.movie);
        if (c.prop) f.device->publishedMetadata.modify([](DeviceMetadata& m) { m.propKind = ScenePropKind::box; });
        if (c.hasUnits) {
            DeviceScreenContentUnit unit;
            unit.deviceID = f.device->id();
            unit.content = video;
            unit.duration = 1;
            f.editDeviceState([&](DeviceState& s) { s.setScreenContentUnits({unit}, std::nullopt); });
        }
        const auto offer = f.device->initialScreenVideoDurationExtension(c.contents);
        ASSERT_EQ(offer.has_value(), c.offered);
        if (!offer) continue;
        EXPECT_EQ(offer->videoURL, url);
        EXPECT_DOUBLE_EQ(offer->videoDuration, *measured);
        EXPECT_DOUBLE_EQ(offer->currentTotalDuration, c.movie);
    }
}
