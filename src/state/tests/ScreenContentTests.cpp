// Screen clips in the document state: the write path, ripple delete and gaps, adding by spreading
// and by placing, removal, group shifts, following the movie end, held frames and clip audio, each
// with its undo step.
#include "model/screens/ScreenVideoHolds.h"
#include "model/screens/ScreenVideoEditSnapshot.h"
#include "model/screens/ScreenVideoPresentation.h"
#include "timeline/camera/CameraRolling.h"
#include "state/DeviceState.h"
#include "state/screencontent/ScreenVideoSourceMetadata.h"
#include "state/services/StateHooks.h"
#include "state/tests/StateFixture.h"

#include <QCoreApplication>

#include <algorithm>
#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <limits>

namespace pivora::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A shown device that records the screen contents it is given.
class ScreenDevice final : public FakeStateDevice {
public:
    using FakeStateDevice::FakeStateDevice;
    void setScreenContents(const DeviceScreenContentType& c, int, bool, bool) override { contents = c; }
};

// One clip per letter: its id is fixed, so tables can name clips by letter.
Uuid idOf(char letter) {
    return *Uuid::fromString("00000000-0000-0000-0000-00000000000" + std::string(1, letter));
}

struct Span {
    char name;
    double start;
    double end;
};

DeviceScreenContentUnit clip(char name, double start, double end, std::optional<std::string> screen = std::nullopt) {
    DeviceScreenContentUnit u;
    u.id = idOf(name);
    u.deviceID = "d";
    u.screenID = std::move(screen);
    u.content = DeviceScreenContentType::video("file:///" + std::string(1, name) + ".mp4");
    u.start = start;
    u.duration = end - start;
    u.followsMovieEnd = false;
    return u;
}

std::vector<DeviceScreenContentUnit> clips(const std::vector<Span>& spans, std::optional<std::string> screen = {}) {
    std::vector<DeviceScreenContentUnit> result;
    for (const auto& s : spans) result.push_back(clip(s.name, s.start, s.end, screen));
    return result;
}

std::vector<Span> spansOf(const std::vector<DeviceScreenContentUnit>& units) {
    std::vector<Span> result;
    for (const auto& u : units) {
        char name = '?';
        for (char c = 'A'; c <= 'F'; ++c)
            if (u.id == idOf(c)) name = c;
        result.push_back({name, u.start, u.end()});
    }
    return result;
}

std::string describe(const std::vector<Span>& spans) {
    std::string text;
    for (const auto& s : spans)
        text += std::string(1, s.name) + " " + std::to_string(s.start) + "-" + std::to_string(s.end) + "; ";
    return text;
}

class ScreenContentTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        savedHooks_ = StateHooks::shared();
        hub->undo->removeAllActions();
        state->storeTotalDuration(10);
        state->setShownDevices({device});
        hub->posted.clear();
    }
    void TearDown() override { StateHooks::shared() = savedHooks_; }

    // Stores clips as a document would hold them, without an undo step.
    void store(std::vector<DeviceScreenContentUnit> units, std::optional<std::string> screen = {}) {
        state->setScreenContentUnits(std::move(units), "d", screen);
        hub->posted.clear();
    }
    std::vector<DeviceScreenContentUnit> primary() const { return state->screenContentUnits("d", std::nullopt); }
    std::string undoName() const { return hub->undo->undoActionName(); }

    std::shared_ptr<ScreenDevice> device = std::make_shared<ScreenDevice>("d");

private:
    StateHooks savedHooks_;
};

// ---- the write path --------------------------------------------------------------------------------

TEST_F(ScreenContentTest, WritesNormaliseMovieEndFlagsTimingsAndOrder) {
    auto endsAtMovieEnd = clip('A', 5, 10 - 5e-5);
    endsAtMovieEnd.followsMovieEnd.reset();
    auto endsEarlier = clip('B', 0, 10 - 1e-3, "s2");
    endsEarlier.followsMovieEnd.reset();
    auto keepsFlag = clip('C', 0, 2);
    keepsFlag.followsMovieEnd = true;
    auto retimed = clip('D', 2, 2);
    retimed.duration = 0;
    retimed.videoTiming = ScreenVideoTiming::make(1, 4, {});
    // Equal starts come back in the order of their id text whatever order they were written in.
    auto sameStartLater = clip('E', 5, 6);
    store({sameStartLater, endsAtMovieEnd, keepsFlag, retimed});
    store({endsEarlier}, "s2");

    const auto units = primary();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].id, idOf('C'));
    EXPECT_EQ(units[0].followsMovieEnd, true);
    EXPECT_EQ(units[1].id, idOf('D'));
    EXPECT_NEAR(units[1].duration, 1.0 / 600000, 1e-15);
    ASSERT_TRUE(units[1].videoTiming);
    EXPECT_EQ(units[1].videoTiming->outputDuration(), units[1].duration);
    EXPECT_EQ(units[2].id, idOf('A'));
    EXPECT_EQ(units[2].followsMovieEnd, true);
    EXPECT_EQ(units[3].id, idOf('E'));
    EXPECT_EQ(state->screenContentUnits("d", std::string("s2")).at(0).followsMovieEnd, false);
    // The notification's object holds only primary screens; a device without clips reads empty.
    EXPECT_TRUE(state->screenContentUnits("nobody", std::nullopt).empty());
    EXPECT_TRUE(state->screenContentUnits("d", std::string("missing")).empty());
    EXPECT_EQ(state->screenContentUnitsByDevice().at("d").size(), 4u);

    // A retimed clip whose timing already yields its duration keeps its timing.
    auto exact = clip('F', 8, 10);
    exact.videoTiming = ScreenVideoTiming::make(3, 2, {});
    store({exact});
    EXPECT_EQ(primary().at(0).videoTiming, exact.videoTiming);
}

TEST_F(ScreenContentTest, ReadsAnswerTheClipAtATimeAndEveryEdge) {
    store(clips({{'A', 0, 4}, {'B', 3, 6}}));
    store(clips({{'C', 1, 2}}, "s2"), "s2");
    EXPECT_EQ(state->primaryScreenContentUnit("d", 3.5)->id, idOf('B'));  // the later clip wins
    EXPECT_EQ(state->primaryScreenContentUnit("d", 0)->id, idOf('A'));
    EXPECT_FALSE(state->primaryScreenContentUnit("d", 6));
    EXPECT_EQ(state->screenContentEdgeTimes({"d", "other"}), (std::vector<double>{0, 4, 3, 6, 1, 2}));
    EXPECT_TRUE(state->hasScreenContentUnits({device}));
    EXPECT_FALSE(state->hasScreenContentUnits({std::make_shared<ScreenDevice>("empty")}));
}

TEST_F(ScreenContentTest, RestoringTimingsCopiesOnlyTheFourTimingFields) {
    store(clips({{'A', 0, 4}}));
    auto given = clip('A', 1, 3);
    given.followsMovieEnd = true;
    given.videoMuted = false;
    given.content = DeviceScreenContentType::video("file:///other.mp4");
    auto stranger = clip('F', 0, 1);
    state->replaceStoredScreenContentUnits({given, stranger});
    const auto a = primary().at(0);
    EXPECT_EQ(a.start, 1);
    EXPECT_EQ(a.duration, 2);
    EXPECT_EQ(a.followsMovieEnd, true);
    EXPECT_FALSE(a.videoMuted);
    EXPECT_EQ(a.content, clip('A', 0, 1).content);
    EXPECT_EQ(primary().size(), 1u);
}

// ---- ripple delete and gaps -------------------------------------------------------------------------

TEST_F(ScreenContentTest, RippleDeleteClosesEachRunOfRemovedClips) {
    struct Case {
        const char* what;
        std::vector<Span> clips;
        std::set<char> removed;
        std::vector<Span> expected;
    };
    const std::vector<Case> cases = {
        {"the empty time after the run closes too", {{'A', 0, 2}, {'B', 2, 5}, {'C', 6, 8}}, {'B'},
         {{'A', 0, 2}, {'C', 2, 4}}},
        {"two runs add up", {{'A', 0, 2}, {'B', 3, 5}, {'C', 5, 7}, {'D', 8, 9}}, {'A', 'C'},
         {{'B', 0, 2}, {'D', 2, 3}}},
        {"a run of two clips", {{'A', 0, 1}, {'B', 1, 3}, {'C', 3, 4}, {'D', 6, 7}}, {'B', 'C'},
         {{'A', 0, 1}, {'D', 1, 2}}},
        {"the last clip moves nothing", {{'A', 0, 2}, {'B', 3, 5}}, {'B'}, {{'A', 0, 2}}},
        {"empty time before a run stays", {{'A', 2, 4}, {'B', 5, 6}}, {'A'}, {{'B', 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        store(clips(c.clips));
        std::set<Uuid> ids;
        for (char r : c.removed) ids.insert(idOf(r));
        step([&] { EXPECT_TRUE(state->deleteScreenContent("d", ids, std::nullopt)); });
        EXPECT_EQ(describe(spansOf(primary())), describe(c.expected));
        for (const auto& u : primary()) {
            const bool moved = std::none_of(c.clips.begin(), c.clips.end(), [&](const Span& s) {
                return u.id == idOf(s.name) && s.start == u.start;
            });
            if (moved) {
                EXPECT_EQ(u.followsMovieEnd, false);
            }
        }
        EXPECT_EQ(undoName(), "Ripple Delete Screen Content");
        hub->undo->undo();
        EXPECT_EQ(describe(spansOf(primary())), describe(c.clips));
    }
}

TEST_F(ScreenContentTest, RippleDeleteWorksPerScreenInOneStepAndEmptiesToThePlaceholder) {
    store(clips({{'A', 0, 2}, {'B', 2, 4}}));
    store(clips({{'C', 0, 3}, {'D', 4, 6}}, "s2"), "s2");
    step([&] { EXPECT_TRUE(state->deleteScreenContent("d", {idOf('A'), idOf('C')}, std::nullopt)); });
    EXPECT_EQ(describe(spansOf(primary())), describe({{'B', 0, 2}}));
    EXPECT_EQ(describe(spansOf(state->screenContentUnits("d", std::string("s2")))), describe({{'D', 0, 2}}));
    hub->undo->undo();
    EXPECT_EQ(primary().size(), 2u);
    EXPECT_EQ(state->screenContentUnits("d", std::string("s2")).size(), 2u);
    EXPECT_FALSE(hub->undo->canUndo());

    device->contents = DeviceScreenContentType::video("file:///shown.mp4");
    step([&] { EXPECT_TRUE(state->deleteScreenContent("d", {idOf('A'), idOf('B')}, std::nullopt)); });
    EXPECT_TRUE(primary().empty());
    EXPECT_TRUE(device->contents.asPlaceholder());
    // Ids that match no clip change nothing.
    hub->posted.clear();
    step([&] { EXPECT_FALSE(state->deleteScreenContent("d", {idOf('F')}, std::nullopt)); });
    EXPECT_TRUE(hub->posted.empty());
}

TEST_F(ScreenContentTest, DeletingAGapMovesLaterClipsUnlessTheGapIsStale) {
    store(clips({{'A', 0, 2}, {'B', 3, 5}, {'C', 6, 8}}));
    const auto gaps = screenContentGaps(primary());
    ASSERT_FALSE(gaps.empty());
    auto stale = gaps.front();
    stale.end += 1e-9;
    step([&] { EXPECT_FALSE(state->deleteScreenContent("d", {}, stale)); });
    auto otherDevice = gaps.front();
    otherDevice.deviceID = "e";
    step([&] { EXPECT_FALSE(state->deleteScreenContent("d", {}, otherDevice)); });
    EXPECT_FALSE(hub->undo->canUndo());

    step([&] {
        EXPECT_TRUE(state->deleteScreenContent("d", {idOf('C')}, gaps.front()));  // the selection plays no part
        EXPECT_EQ(describe(spansOf(primary())), describe({{'A', 0, 2}, {'B', 2, 4}, {'C', 5, 7}}));
    });
    EXPECT_EQ(primary()[2].followsMovieEnd, false);
    EXPECT_EQ(undoName(), "Delete Gap");
    hub->undo->undo();
    EXPECT_EQ(describe(spansOf(primary())), describe({{'A', 0, 2}, {'B', 3, 5}, {'C', 6, 8}}));
    hub->undo->redo();
    EXPECT_EQ(primary()[1].start, 2);
    EXPECT_EQ(hub->undo->undoActionName(), "Delete Gap");
}

// ---- adding --------------------------------------------------------------------------------------

TEST_F(ScreenContentTest, SpreadingLaysEveryClipOutEvenly) {
    const auto image = DeviceScreenContentType::placeholder();
    step([&] { EXPECT_TRUE(state->addScreenContents({image}, "d", std::nullopt, 0, true)); });
    EXPECT_EQ(describe(spansOf(primary())), "? 0.000000-10.000000; ");
    EXPECT_EQ(primary()[0].followsMovieEnd, true);
    EXPECT_EQ(undoName(), "Add Screen Content");
    const auto single = primary();

    step([&] { EXPECT_TRUE(state->addScreenContents({image, image}, "d", std::nullopt, 0, true)); });
    const auto three = primary();
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].id, single[0].id);  // the existing clip comes first
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(three[i].start, 10.0 * double(i) / 3, 1e-12);
    EXPECT_DOUBLE_EQ(three[2].end(), 10);
    EXPECT_EQ(three[0].followsMovieEnd, false);
    EXPECT_EQ(three[2].followsMovieEnd, true);
    EXPECT_EQ(undoName(), "Add Screen Contents");
    hub->undo->undo();
    EXPECT_EQ(primary(), single);

    // A known video length is kept by the last clip, which then does not follow the movie end.
    StateHooks::shared().screenVideoNaturalLength = [](const std::string&) { return std::optional(12.0); };
    auto spread = state->spreadScreenContentUnits(clips({{'A', 0, 1}, {'B', 0, 1}}));
    ASSERT_TRUE(spread);
    EXPECT_EQ(describe(spansOf(*spread)), describe({{'A', 0, 5}, {'B', 5, 17}}));
    EXPECT_EQ((*spread)[1].followsMovieEnd, false);

    // A movie is at least 0.01 s long: 101 clips leave slots under 1e-4 s.
    state->storeTotalDuration(0.01);
    const size_t steps = hub->undo->undoCount();
    step([&] { EXPECT_FALSE(state->addScreenContents(std::vector(100, image), "d", std::nullopt, 0, true)); });
    EXPECT_EQ(primary(), single);
    EXPECT_EQ(hub->undo->undoCount(), steps);
}

TEST_F(ScreenContentTest, ScenePropsAndBadDurationsTakeNoContent) {
    const auto image = DeviceScreenContentType::placeholder();
    device->meta.propKind = ScenePropKind::floor;
    EXPECT_FALSE(state->canAddScreenContents(1, "d", std::nullopt));
    step([&] { EXPECT_FALSE(state->addScreenContents({image}, "d", std::nullopt, 0, true)); });
    step([&] { EXPECT_FALSE(state->addScreenContents({image}, "d", std::nullopt, 1, false)); });
    device->meta.propKind.reset();
    step([&] { EXPECT_FALSE(state->addScreenContents({}, "d", std::nullopt, 1, false)); });
    step([&] { EXPECT_FALSE(state->addScreenContents({image}, "d", std::nullopt, kNaN, false)); });
    EXPECT_TRUE(primary().empty());
    EXPECT_FALSE(hub->undo->canUndo());
}

TEST_F(ScreenContentTest, PlacingAtATimeCutsShareOrGrowTheMovie) {
    struct Case {
        const char* what;
        std::vector<Span> clips;
        double time;
        int count;
        double expectedTotal;
        std::vector<std::pair<double, double>> expected;  // every clip afterwards, in order
    };
    const std::vector<Case> cases = {
        {"inside a clip, 10 s before the next", {{'A', 0, 6}, {'B', 14, 20}}, 4, 2, 20,
         {{0, 4}, {4, 9}, {9, 14}, {14, 20}}},
        {"at the start of a clip replaces it", {{'A', 0, 5}, {'B', 5, 8}, {'C', 8, 20}}, 5, 1, 20,
         {{0, 5}, {5, 8}, {8, 20}}},
        {"at the movie end grows it by a second each", {{'A', 0, 20}}, 20, 2, 22, {{0, 20}, {20, 21}, {21, 22}}},
        {"a time past the end counts as the end", {}, 99, 1, 21, {{20, 21}}},
        {"a time before 0 counts as 0", {{'A', 2, 20}}, -3, 1, 20, {{0, 2}, {2, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        state->storeTotalDuration(20);
        store(clips(c.clips));
        std::vector<DeviceScreenContentType> contents(c.count, DeviceScreenContentType::placeholder());
        step([&] { EXPECT_TRUE(state->addScreenContents(contents, "d", std::nullopt, c.time, false)); });
        EXPECT_DOUBLE_EQ(state->totalDuration(), c.expectedTotal);
        std::vector<std::pair<double, double>> got;
        for (const auto& u : primary()) got.emplace_back(u.start, u.end());
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-12);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-12);
        }
        EXPECT_EQ(undoName(), c.count == 1 ? "Add Screen Content" : "Add Screen Contents");
        hub->undo->undo();
        EXPECT_EQ(describe(spansOf(primary())), describe(c.clips));
        EXPECT_DOUBLE_EQ(state->totalDuration(), 20);
        hub->undo->redo();
        EXPECT_DOUBLE_EQ(state->totalDuration(), c.expectedTotal);
        EXPECT_EQ(primary().size(), c.expected.size());
    }
}

TEST_F(ScreenContentTest, PlacingAVideoAtTheEndKeepsItsLengthAndTooSmallSlotsAreRefused) {
    StateHooks::shared().screenVideoNaturalLength = [](const std::string&) { return std::optional(8.0); };
    step([&] {
        EXPECT_TRUE(state->placeScreenContents({DeviceScreenContentType::video("file:///v.mp4")}, "d", std::nullopt, 10));
    });
    EXPECT_DOUBLE_EQ(state->totalDuration(), 11);
    ASSERT_EQ(primary().size(), 1u);
    EXPECT_DOUBLE_EQ(primary()[0].duration, 8);
    EXPECT_EQ(primary()[0].followsMovieEnd, false);

    store(clips({{'A', 0, 2}, {'B', 2 + 2e-4, 4}}));
    step([&] {
        EXPECT_FALSE(state->placeScreenContents(std::vector(2, DeviceScreenContentType::placeholder()), "d",
                                                std::nullopt, 2));
    });
    EXPECT_EQ(primary().size(), 2u);
}

TEST_F(ScreenContentTest, PlacementUndoRestoresClipsOnOtherScreensTheGrowthStretched) {
    auto follows = clip('C', 0, 10, "s2");
    follows.followsMovieEnd = true;
    store({follows}, "s2");
    store(clips({{'A', 0, 10}}));
    step([&] { state->placeScreenContents({DeviceScreenContentType::placeholder()}, "d", std::nullopt, 10); });
    EXPECT_DOUBLE_EQ(state->screenContentUnits("d", std::string("s2"))[0].end(), 11);
    hub->undo->undo();
    EXPECT_DOUBLE_EQ(state->screenContentUnits("d", std::string("s2"))[0].end(), 10);
    EXPECT_DOUBLE_EQ(state->totalDuration(), 10);
}

// ---- replacing and removing ----------------------------------------------------------------------

TEST_F(ScreenContentTest, ReplacingContentResetsTheMediaFields) {
    auto video = clip('A', 1, 4);
    video.videoTiming = ScreenVideoTiming::make(2, 3, {});
    video.videoMuted = false;
    video.videoAudioVolume = 0.5f;
    video.holdVideoFrames = false;
    video.videoPresentation = ScreenVideoPresentation::neutral();
    store({video});
    const auto image = DeviceScreenContentType::placeholder(PlaceholderType{PlaceholderType::Kind::onboardingStep1, std::nullopt});
    step([&] { EXPECT_TRUE(state->replaceScreenContent("d", std::nullopt, idOf('A'), image)); });
    const auto a = primary().at(0);
    EXPECT_EQ(a.content, image);
    EXPECT_FALSE(a.videoTiming || a.videoMuted || a.videoAudioVolume || a.holdVideoFrames);
    EXPECT_EQ(a.start, 1);
    EXPECT_EQ(a.duration, 3);
    EXPECT_EQ(a.videoPresentation, ScreenVideoPresentation::neutral());
    EXPECT_EQ(undoName(), "Replace Screen Content");
    hub->undo->undo();
    EXPECT_EQ(primary().at(0), video);
    step([&] { EXPECT_FALSE(state->replaceScreenContent("d", std::nullopt, idOf('F'), image)); });
    EXPECT_FALSE(hub->undo->canUndo());
}

TEST_F(ScreenContentTest, NewVideosOnComputersGetADefaultPresentation) {
    StateHooks::shared().screenVideoNaturalSize = [](const std::string&) {
        return std::optional(std::pair(640.0, 640.0));
    };
    const auto video = DeviceScreenContentType::video("file:///v.mp4");
    device->meta.model = "Laptop Pro 14";
    device->meta.screenSize = Size{3024, 1964};
    const auto expected = ScreenVideoPresentation::defaultForVideo(0, 640, 640, 3024, 1964);
    ASSERT_TRUE(expected);
    EXPECT_EQ(state->defaultVideoPresentation(video, std::nullopt, "d", std::nullopt), expected);
    EXPECT_FALSE(state->defaultVideoPresentation(DeviceScreenContentType::placeholder(), std::nullopt, "d", std::nullopt));
    device->meta.model = "Phone 15";
    EXPECT_FALSE(state->defaultVideoPresentation(video, std::nullopt, "d", std::nullopt));
}

TEST_F(ScreenContentTest, RemovingLeavesOtherTimesAndUndoBringsThePreviousContentsBack) {
    store(clips({{'A', 0, 2}, {'B', 5, 6}}));
    step([&] { state->removeScreenContentUnits({idOf('A')}, "d"); });
    EXPECT_EQ(describe(spansOf(primary())), describe({{'B', 5, 6}}));
    EXPECT_EQ(undoName(), "Remove Screen Content");
    device->contents = DeviceScreenContentType::video("file:///before.mp4");
    step([&] { state->removeScreenContentUnits({idOf('B')}, "d"); });
    EXPECT_TRUE(device->contents.asPlaceholder());
    EXPECT_TRUE(state->values().deviceStates.at("d").screenContents.asPlaceholder());
    hub->undo->undo();
    EXPECT_EQ(describe(spansOf(primary())), describe({{'B', 5, 6}}));
    hub->undo->undo();
    EXPECT_EQ(describe(spansOf(primary())), describe({{'A', 0, 2}, {'B', 5, 6}}));
    hub->posted.clear();
    step([&] { state->removeScreenContentUnits({idOf('F')}, "d"); });
    EXPECT_TRUE(hub->posted.empty());
}

TEST_F(ScreenContentTest, ClearingEveryScreenIsOneUndoStep) {
    auto second = std::make_shared<ScreenDevice>("e");
    state->setShownDevices({device, second});
    store(clips({{'A', 0, 2}}));
    auto other = clip('B', 1, 3);
    other.deviceID = "e";
    state->setScreenContentUnits({other}, "e", std::nullopt);
    step([&] { state->clearMockupScreens(); });
    EXPECT_TRUE(primary().empty());
    EXPECT_TRUE(state->screenContentUnits("e", std::nullopt).empty());
    EXPECT_EQ(undoName(), "Clear Mockup Screens");
    hub->undo->undo();
    EXPECT_EQ(primary().size(), 1u);
    EXPECT_EQ(state->screenContentUnits("e", std::nullopt).size(), 1u);
    hub->undo->redo();
    EXPECT_TRUE(state->screenContentUnits("e", std::nullopt).empty());
}

// ---- timing ----------------------------------------------------------------------------------------

TEST_F(ScreenContentTest, GroupShiftsClampToTheirRange) {
    struct Case {
        const char* what;
        double offset;
        std::vector<Span> expected;
        bool registers;
    };
    // A 0-2 | B 3-4, C 5-6 selected | D 8-9: the selection can move from -1 to +2.
    const std::vector<Case> cases = {
        {"beyond the upper bound", 5, {{'A', 0, 2}, {'B', 5, 6}, {'C', 7, 8}, {'D', 8, 9}}, true},
        {"beyond the lower bound", -5, {{'A', 0, 2}, {'B', 2, 3}, {'C', 4, 5}, {'D', 8, 9}}, true},
        {"inside the range", 0.5, {{'A', 0, 2}, {'B', 3.5, 4.5}, {'C', 5.5, 6.5}, {'D', 8, 9}}, true},
        {"no move at all", 0, {{'A', 0, 2}, {'B', 3, 4}, {'C', 5, 6}, {'D', 8, 9}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        store(clips({{'A', 0, 2}, {'B', 3, 4}, {'C', 5, 6}, {'D', 8, 9}}));
        step([&] { EXPECT_TRUE(state->shiftScreenContentUnits({idOf('B'), idOf('C')}, "d", c.offset)); });
        EXPECT_EQ(describe(spansOf(primary())), describe(c.expected));
        EXPECT_EQ(hub->undo->canUndo(), c.registers);
        if (c.registers) {
            EXPECT_EQ(undoName(), "Change Screen Contents Time");
        }
    }
    step([&] { EXPECT_FALSE(state->shiftScreenContentUnits({idOf('B')}, "d", 1)); });
    step([&] { EXPECT_FALSE(state->shiftScreenContentUnits({idOf('B'), idOf('C')}, "nobody", 1)); });
}

TEST_F(ScreenContentTest, GroupShiftsRecomputeTheMovieEndFlag) {
    store(clips({{'A', 0, 2}, {'B', 6, 8}}));
    step([&] { EXPECT_TRUE(state->shiftScreenContentUnits({idOf('A'), idOf('B')}, "d", 5)); });
    EXPECT_EQ(primary()[1].end(), 10);
    EXPECT_EQ(primary()[1].followsMovieEnd, true);
    step([&] { EXPECT_TRUE(state->shiftScreenContentUnits({idOf('A'), idOf('B')}, "d", -1)); });
    EXPECT_EQ(primary()[1].followsMovieEnd, false);
}

TEST_F(ScreenContentTest, MovieLengthChangesStretchOnlyFollowingLastClips) {
    struct Case {
        const char* what;
        double start, end;
        std::optional<bool> follows;
        double newTotal;
        double expectedEnd;
        bool expectedFlag;
    };
    const std::vector<Case> cases = {
        {"ends at the old end: follows", 2, 10, std::nullopt, 12, 12, true},
        {"ends earlier without the flag", 2, 9, std::nullopt, 12, 9, false},
        {"shortened while following", 4, 10, true, 6, 6, true},
        {"starts after the new end", 7, 10, true, 6, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        auto last = clip('B', c.start, c.end);
        last.followsMovieEnd = c.follows;
        auto first = clip('A', 0, 1);
        first.followsMovieEnd = true;  // only the last clip of a screen follows
        state->mutableValues().deviceStates["d"].id = "d";
        state->mutableValues().deviceStates["d"].screenContentAnimationUnits = {first, last};
        state->setTotalDuration(c.newTotal, std::nullopt);
        EXPECT_DOUBLE_EQ(primary()[1].end(), c.expectedEnd);
        EXPECT_EQ(primary()[1].followsMovieEnd, c.expectedFlag);
        EXPECT_DOUBLE_EQ(primary()[0].end(), 1);
    }
}

TEST_F(ScreenContentTest, EdgeDragsAtTheMovieEdgesStayConsistentAndUndo) {
    store(clips({{'A', 0, 4}, {'B', 4, 10}}));
    const auto before = primary();
    step([&] { state->changeScreenContentTime(before[0], -3.0, std::nullopt); });  // before the movie start
    step([&] { state->changeScreenContentTime(before[1], std::nullopt, 5.0); });   // past the movie end
    const auto after = primary();
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_GE(after[i].start, 0);
        EXPECT_GT(after[i].duration, 0);
        if (i > 0) {
            EXPECT_LE(after[i - 1].end(), after[i].start + 1e-9);
        }
    }
    EXPECT_EQ(undoName(), "Change Screen Content Time");
    hub->undo->undo();
    hub->undo->undo();
    EXPECT_EQ(primary(), before);
}

// ---- held frames and audio --------------------------------------------------------------------------

TEST_F(ScreenContentTest, HoldFlagDistinguishesAbsentFromStored) {
    for (bool wanted : {false, true}) {
        SCOPED_TRACE(wanted);
        SetUp();
        store(clips({{'A', 0, 2}}));
        step([&] { state->setHoldVideoFrames(wanted, primary()[0]); });
        EXPECT_EQ(primary()[0].holdVideoFrames, wanted);
        EXPECT_EQ(undoName(), "Hold Video Frames");
        hub->undo->undo();
        EXPECT_FALSE(primary()[0].holdVideoFrames.has_value());
        hub->undo->redo();
        EXPECT_EQ(primary()[0].holdVideoFrames, wanted);
    }
    auto image = clip('B', 3, 4);
    image.content = DeviceScreenContentType::placeholder();
    store({image});
    while (hub->undo->canUndo()) hub->undo->undo();
    step([&] { state->setHoldVideoFrames(false, image); });
    EXPECT_FALSE(primary()[0].holdVideoFrames.has_value());
    EXPECT_FALSE(hub->undo->canUndo());
}

TEST_F(ScreenContentTest, AudioSettingsClampTheVolumeAndNameTheirUndo) {
    struct Case {
        const char* what;
        std::optional<bool> storedMuted;
        bool muted;
        float volume;
        std::optional<float> expectedVolume;  // none: nothing changes
        const char* expectedName;
        bool posts;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"absent counts as muted", std::nullopt, true, 1, std::nullopt, "", false},
        {"unmuting", std::nullopt, false, 1, 1.0f, "Unmute Video", true},
        {"muting", false, true, 1, 1.0f, "Mute Video", true},
        {"volume only", std::nullopt, true, 0.5f, 0.5f, "Change Video Volume", false},
        {"too loud", true, true, 1.7f, std::nullopt, "", false},
        {"too loud while unmuting", true, false, 1.7f, 1.0f, "Unmute Video", true},
        {"below zero", true, true, -0.2f, 0.0f, "Change Video Volume", false},
        {"not a number", false, false, nan, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        auto u = clip('A', 0, 2);
        u.videoMuted = c.storedMuted;
        store({u});
        step([&] { state->setScreenVideoAudio(c.muted, u, true, c.volume); });
        const auto stored = primary()[0];
        EXPECT_EQ(stored.videoAudioVolume, c.expectedVolume);
        EXPECT_EQ(hub->undo->canUndo(), c.expectedVolume.has_value());
        if (c.expectedVolume) {
            EXPECT_EQ(stored.videoMuted, c.muted);
            EXPECT_EQ(undoName(), c.expectedName);
        }
        const auto names = hub->names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "rs.screenVideoAudioChanged"), c.posts ? 1 : 0);
        if (c.expectedVolume) {
            hub->undo->undo();
            EXPECT_EQ(primary()[0].isVideoMuted(), u.isVideoMuted());
            EXPECT_EQ(primary()[0].effectiveVideoAudioVolume(), u.effectiveVideoAudioVolume());
        }
    }
}

TEST_F(ScreenContentTest, TogglingAudioTwiceReturnsWithOppositeUndoNames) {
    store(clips({{'A', 0, 2}}));
    step([&] { state->toggleScreenVideoAudio(primary()[0]); });
    EXPECT_FALSE(primary()[0].isVideoMuted());
    EXPECT_EQ(undoName(), "Unmute Video");
    step([&] { state->toggleScreenVideoAudio(primary()[0]); });
    EXPECT_TRUE(primary()[0].isVideoMuted());
    EXPECT_EQ(undoName(), "Mute Video");
}

TEST_F(ScreenContentTest, PresentationsAreClampedAndOnlyRealChangesRegister) {
    auto video = clip('A', 0, 2);
    store({video});
    const auto big = ScreenVideoPresentation{ScreenVideoPresentation::Mode::window, {5, 0.2, 0}};
    step([&] { state->setVideoPresentation(big, video); });
    ASSERT_TRUE(primary()[0].videoPresentation);
    EXPECT_EQ(primary()[0].videoPresentation->placement.scale, 3);
    EXPECT_EQ(undoName(), "Change Video Presentation");
    hub->undo->undo();
    EXPECT_FALSE(primary()[0].videoPresentation.has_value());
    hub->undo->redo();
    const size_t steps = hub->undo->undoCount();
    step([&] { state->setVideoPresentation(big, video); });  // the same presentation again
    EXPECT_EQ(hub->undo->undoCount(), steps);

    auto image = clip('B', 3, 4);
    image.content = DeviceScreenContentType::placeholder();
    store({video, image});
    step([&] { state->setVideoPresentation(big, image); });
    EXPECT_FALSE(primary()[1].videoPresentation.has_value());
}

TEST_F(ScreenContentTest, RelinkingChangesOnlyClipsWhoseFileMapsElsewhere) {
    store(clips({{'A', 0, 2}, {'B', 2, 4}}));
    hub->posted.clear();
    step([&] { EXPECT_FALSE(state->relinkScreenVideos("d", [](const std::string& url) { return url; })); });
    step([&] { EXPECT_FALSE(state->relinkScreenVideos("d", [](const std::string&) { return std::nullopt; })); });
    EXPECT_TRUE(hub->posted.empty());
    step([&] {
        EXPECT_TRUE(state->relinkScreenVideos("d", [](const std::string& url) {
            return url == "file:///A.mp4" ? std::optional<std::string>("file:///moved/A.mp4") : std::nullopt;
        }));
    });
    EXPECT_EQ(primary()[0].content, DeviceScreenContentType::video("file:///moved/A.mp4"));
    EXPECT_EQ(primary()[1].content, clip('B', 0, 1).content);
}

TEST_F(ScreenContentTest, MissingVideosArePointedWhereTheyAreFoundAndEachFileIsAskedForOnce) {
    // A.mp4 plays on the main screen and on the cover screen; B.mp4 is found nowhere.
    store(clips({{'A', 0, 2}, {'B', 2, 4}}));
    auto cover = clip('C', 0, 3, "outer");
    cover.content = clip('A', 0, 1).content;
    store({cover}, "outer");
    std::vector<std::string> asked;
    auto locate = [&](const std::string& url) -> std::optional<std::string> {
        asked.push_back(url);
        if (url == "file:///A.mp4") return "file:///found/A.mp4";
        return std::nullopt;
    };
    step([&] { EXPECT_TRUE(state->locateMissingScreenVideos("d", locate)); });
    EXPECT_EQ(asked, (std::vector<std::string>{"file:///A.mp4", "file:///B.mp4"}));
    EXPECT_EQ(primary()[0].content, DeviceScreenContentType::video("file:///found/A.mp4"));
    EXPECT_EQ(primary()[1].content, clip('B', 0, 1).content) << "a file found nowhere leaves its clip";
    EXPECT_EQ(state->screenContentUnits("d", "outer")[0].content, DeviceScreenContentType::video("file:///found/A.mp4"));
    const auto names = hub->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "rs.deviceScreenContentAnimationUnitsChanged"), 1);
    EXPECT_FALSE(hub->undo->canUndo()) << "relinking is no edit of the user's";

    // Nothing found: nothing changes and nothing is announced.
    hub->posted.clear();
    step([&] { EXPECT_FALSE(state->locateMissingScreenVideos("d", [](const std::string&) { return std::nullopt; })); });
    EXPECT_TRUE(hub->posted.empty());
}

// ---- screen-video timing edits -------------------------------------------------------------------------

// One video clip 0-6 s playing its source from 0, split at 3 s: two pieces of one file with a cut.
class ScreenVideoEditTest : public ScreenContentTest {
protected:
    void SetUp() override {
        ScreenContentTest::SetUp();
        auto whole = clip('A', 0, 6);
        whole.videoTiming = ScreenVideoTiming::make(0, 6, {});
        store({whole, clip('B', 8, 9)});
        step([&] { ASSERT_TRUE(state->splitScreenContentUnit(whole, 3)); });
        while (hub->undo->canUndo()) hub->undo->undo();
        step([&] { ASSERT_TRUE(state->splitScreenContentUnit(whole, 3)); });
    }
};

TEST_F(ScreenVideoEditTest, SplitsPlayTheSameSourceAndUndoAlternates) {
    auto units = primary();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].id, idOf('A'));
    EXPECT_EQ(units[0].end(), 3);
    EXPECT_EQ(units[1].start, 3);
    EXPECT_EQ(units[1].videoTiming->sourceStart, 3);
    EXPECT_EQ(undoName(), "Split");
    const auto split = state->makeScreenVideoEditSnapshot();
    for (int round = 0; round < 2; ++round) {
        hub->undo->undo();
        EXPECT_EQ(primary().size(), 2u);
        hub->undo->redo();
        EXPECT_EQ(state->makeScreenVideoEditSnapshot(), split);
    }
    // At the clip's edges, or on an image, nothing splits.
    step([&] { EXPECT_FALSE(state->splitScreenContentUnit(units[0], 0)); });
    step([&] { EXPECT_FALSE(state->splitScreenContentUnit(units[0], 3)); });
    auto image = units[2];
    image.content = DeviceScreenContentType::placeholder();
    store({units[0], units[1], image});
    step([&] { EXPECT_FALSE(state->splitScreenContentUnit(image, 8.5)); });
}

TEST_F(ScreenVideoEditTest, CutMovesClampToTheSmallestPiece) {
    struct Case {
        const char* what;
        double time;
        std::optional<double> expectedCut;  // none: refused
    };
    const std::vector<Case> cases = {
        {"inside both pieces", 4, 4},
        {"too close to the right end", 5.99, 5.95},
        {"before the left start", -1, 0.05},
        {"the same place", 3, std::nullopt},
        {"not a number", kNaN, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const auto units = primary();
        const size_t steps = hub->undo->undoCount();
        step([&] { EXPECT_EQ(state->moveScreenContentCut(units[0], units[1], c.time), c.expectedCut.has_value()); });
        const auto after = primary();
        if (!c.expectedCut) {
            EXPECT_EQ(after, units);
            EXPECT_EQ(hub->undo->undoCount(), steps);
            continue;
        }
        EXPECT_NEAR(after[0].end(), *c.expectedCut, 1e-9);
        EXPECT_NEAR(after[1].start, *c.expectedCut, 1e-9);
        EXPECT_NEAR(after[1].end(), 6, 1e-9);
        EXPECT_NEAR(after[1].videoTiming->sourceStart, *c.expectedCut, 1e-9);
        EXPECT_EQ(undoName(), "Move Cut");
        hub->undo->undo();
        EXPECT_EQ(primary(), units);
    }
    // A stale left clip is refused.
    auto stale = primary()[0];
    stale.duration += 0.5;
    step([&] { EXPECT_FALSE(state->moveScreenContentCut(stale, primary()[1], 4)); });
}

TEST_F(ScreenVideoEditTest, SlowSectionsPushLaterClipsAndGrowTheMovie) {
    auto other = clip('C', 0, 10, "s2");
    other.followsMovieEnd = true;
    store({other}, "s2");
    const auto before = state->makeScreenVideoEditSnapshot();
    const auto right = primary()[1];  // 3-6 s
    std::optional<DeviceScreenContentUnit> middle;
    step([&] { middle = state->addRetimeSection(TimelineSpeedSection::slow, right, 4.5); });
    ASSERT_TRUE(middle);
    EXPECT_EQ(undoName(), "Add Slow Section");
    EXPECT_NEAR(middle->start, 4, 1e-9);
    EXPECT_NEAR(middle->duration, 2, 1e-9);  // a third of the clip at half speed
    const auto units = primary();
    ASSERT_EQ(units.size(), 5u);
    EXPECT_NEAR(units[3].end(), 7, 1e-9);               // the tail
    EXPECT_NEAR(units[4].start, 9, 1e-9);               // the clip after moved by the same second
    EXPECT_EQ(units[4].followsMovieEnd, false);
    EXPECT_NEAR(state->totalDuration(), 10, 1e-9);      // B now ends at 10: no growth yet
    EXPECT_EQ(state->screenContentUnits("d", std::string("s2"))[0], before.units.at("d").back());

    // A second slow section pushes B past the end: the movie grows, other screens keep their times.
    step([&] { ASSERT_TRUE(state->addRetimeSection(TimelineSpeedSection::slow, primary()[4], 9.5)); });
    EXPECT_NEAR(state->totalDuration(), 10 + 1.0 / 3, 1e-9);
    EXPECT_EQ(state->screenContentUnits("d", std::string("s2"))[0].end(), 10);
    hub->undo->undo();
    hub->undo->undo();
    EXPECT_EQ(state->makeScreenVideoEditSnapshot(), before);
    hub->undo->redo();
    hub->undo->redo();
    EXPECT_NEAR(state->totalDuration(), 10 + 1.0 / 3, 1e-9);

    // A stale clip or one too short for a section is refused.
    step([&] { EXPECT_FALSE(state->addRetimeSection(TimelineSpeedSection::fast, right, 4.5)); });
    auto tiny = clip('D', 9.9, 9.9 + 1e-3, "s3");
    tiny.videoTiming = ScreenVideoTiming::make(0, 1e-3, {});
    store({tiny}, "s3");
    step([&] { EXPECT_FALSE(state->addRetimeSection(TimelineSpeedSection::fast, state->screenContentUnits("d", std::string("s3"))[0], 9.9)); });
}

TEST_F(ScreenVideoEditTest, WholeClipRetimesKeepTheLengthAndCommitsRefuseOverlaps) {
    auto left = primary()[0];
    left.videoTiming = ScreenVideoTiming::make(0, 4, {*ScreenVideoRetimeSection::make(0, 0.5, 0.5)});  // plays 3 s
    step([&] { ASSERT_TRUE(state->commitScreenVideoRetime(left, "Retime Video")); });
    EXPECT_EQ(undoName(), "Retime Video");
    step([&] { state->retimeScreenVideo(primary()[0]); });
    const auto uniform = primary()[0];
    ASSERT_TRUE(uniform.videoTiming);
    ASSERT_EQ(uniform.videoTiming->sections.size(), 1u);
    EXPECT_NEAR(uniform.duration, 3, 1e-12);
    const size_t steps = hub->undo->undoCount();
    step([&] { state->retimeScreenVideo(uniform); });  // already one whole-clip section
    EXPECT_EQ(hub->undo->undoCount(), steps);

    auto overlapping = primary()[0];
    overlapping.videoTiming = ScreenVideoTiming::make(0, 3 + 1e-6, {});
    overlapping.duration = 3 + 1e-6;
    step([&] { EXPECT_FALSE(state->commitScreenVideoRetime(overlapping, "Retime Video")); });
    auto touching = primary()[0];
    touching.videoTiming = ScreenVideoTiming::make(0, 3 + 5e-10, {});
    touching.duration = 3 + 5e-10;
    step([&] { EXPECT_TRUE(state->commitScreenVideoRetime(touching, "Retime Video")); });
}

TEST_F(ScreenVideoEditTest, SnapshotsListScreensInOrderAndSkipDevicesThatAreGone) {
    store(clips({{'E', 0, 1}}, "b"), "b");
    store(clips({{'F', 0, 1}}, "a"), "a");
    const auto snapshot = state->makeScreenVideoEditSnapshot();
    const auto& all = snapshot.units.at("d");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_FALSE(all[0].screenID);
    EXPECT_EQ(all[3].id, idOf('F'));
    EXPECT_EQ(all[4].id, idOf('E'));

    auto gone = snapshot;
    gone.units["removed"] = clips({{'A', 0, 1}});
    hub->posted.clear();
    state->restoreScreenVideoEditSnapshot(gone);
    EXPECT_FALSE(state->values().deviceStates.count("removed"));
    const auto names = hub->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "rs.deviceScreenContentAnimationUnitsChanged"), 1);

    auto replaced = primary()[0];
    replaced.content = DeviceScreenContentType::placeholder();
    store({replaced, primary()[1]});
    EXPECT_FALSE(state->storedVideoUnit(replaced));
    EXPECT_TRUE(state->storedVideoUnit(primary()[1]));
}

// ---- source bounds -------------------------------------------------------------------------------

TEST_F(ScreenContentTest, SourceBoundsLoadOncePerFileAndAnnounceThemselves) {
    static std::atomic<int> reads{0};
    reads = 0;
    auto saved = ScreenVideoSourceMetadata::boundsReader();
    ScreenVideoSourceMetadata::boundsReader() = [](const std::string& url) -> std::optional<std::pair<double, double>> {
        ++reads;
        if (url == "file:///A.mp4") return std::pair(2.0, 10.0);
        return std::nullopt;  // an audio-only movie
    };
    const auto a = clip('A', 0, 2);
    auto image = clip('B', 0, 2);
    image.content = DeviceScreenContentType::placeholder();
    EXPECT_FALSE(state->screenVideoSourceBounds(image));
    EXPECT_FALSE(state->screenVideoSourceBounds(a));  // the first query starts the load
    EXPECT_FALSE(state->screenVideoSourceBounds(a));
    std::vector<std::pair<double, double>> order;
    auto& cache = *state->values().screenVideoSourceMetadata;
    cache.requestSourceBounds("file:///A.mp4", [&](auto bounds) { order.push_back(*bounds); });
    cache.requestSourceBounds("file:///A.mp4", [&](auto bounds) { order.push_back({bounds->second, bounds->first}); });
    QElapsedTimer clock;
    clock.start();
    while (!state->screenVideoSourceBounds(a) && clock.elapsed() < 5000) QCoreApplication::processEvents();
    EXPECT_EQ(state->screenVideoSourceBounds(a), std::pair(2.0, 10.0));
    EXPECT_EQ(order, (std::vector<std::pair<double, double>>{{2, 10}, {10, 2}}));
    const auto names = hub->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "screenVideoSourceBoundsChanged"), 1);
    // Known bounds are answered before the request returns.
    bool answered = false;
    cache.requestSourceBounds("file:///A.mp4", [&](auto) { answered = true; });
    EXPECT_TRUE(answered);

    const auto b = clip('B', 0, 2);
    state->screenVideoSourceBounds(b);
    while (reads < 2 && clock.elapsed() < 5000) QCoreApplication::processEvents();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(state->screenVideoSourceBounds(b));
    EXPECT_EQ(reads, 2);  // one read per file, however often it was asked for
    ScreenVideoSourceMetadata::boundsReader() = saved;
}

TEST_F(ScreenContentTest, AnExplicitDesktopChangeStopsFollowingImportedMedia) {
    DesktopScreenSettings following;
    following.followsImportedMedia = true;
    following.isEnabled = false;
    step([&] { EXPECT_TRUE(state->setDesktopScreenSettings("d", std::nullopt, following, "Change Desktop")); });
    const auto stored = state->values().deviceStates.at("d").desktopScreens.at("primary");
    EXPECT_FALSE(stored.followsImportedMedia);
    EXPECT_FALSE(stored.isEnabled) << "everything else as given";
    EXPECT_EQ(undoName(), "Change Desktop");
}

}  // namespace
}  // namespace pivora::test
