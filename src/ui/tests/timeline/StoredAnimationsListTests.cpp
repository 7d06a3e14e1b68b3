#include "ui/tests/TestApplication.h"
#include "ui/timeline/StoredAnimationsModel.h"
#include "ui/timeline/StoredAnimationsView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pivora {
namespace {

// A resource folder holding a movie for each of `baseNames`.
std::filesystem::path writeMovies(const QTemporaryDir& dir, const std::vector<std::string>& baseNames) {
    std::filesystem::path root(dir.path().toStdString());
    for (const auto& name : baseNames) std::ofstream(root / (name + ".mp4")) << "movie";
    return root;
}

std::vector<std::string> baseNames(const std::vector<StoredAnimationsModel::Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.preset.baseName);
    return names;
}

std::vector<std::string> tileNames(const StoredAnimationsView& view) {
    std::vector<std::string> names;
    for (const auto* tile : view.tiles()) names.push_back(tile->objectName().toStdString());
    return names;
}

class StoredAnimationsList : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::ensureTestApplication();
    }

    QTemporaryDir dir;
};

TEST_F(StoredAnimationsList, ListsOnlyPresetsWithAMovieInStoreOrder) {
    struct Case {
        const char* label;
        std::vector<std::string> movies;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no movies", {}, {}},
        {"files that are no preset's movie are ignored", {"07-missing", "01-topturn.keyframes"}, {}},
        {"one missing in the middle",
         {"12-slide-in", "01-topturn", "09-dangle", "03-flip-in"},
         {"01-topturn", "03-flip-in", "09-dangle", "12-slide-in"}},
        {"all",
         {"01-topturn", "02-bottom-turn", "03-flip-in", "04-flip-up", "05-pan-across", "06-hover", "08-slide-in",
          "09-dangle", "10-hoist-down", "11-edging", "12-slide-in"},
         {"01-topturn", "02-bottom-turn", "03-flip-in", "04-flip-up", "05-pan-across", "06-hover", "08-slide-in",
          "09-dangle", "10-hoist-down", "11-edging", "12-slide-in"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir caseDir;
        StoredAnimationsModel model(writeMovies(caseDir, c.movies));
        EXPECT_TRUE(model.entries().empty()) << "a new store starts empty";
        model.appear();
        const auto entries = model.entries();
        EXPECT_EQ(baseNames(entries), c.expected);
        for (const auto& entry : entries)
            EXPECT_EQ(entry.movieFileURL, model.resourceDirectory() / (entry.preset.baseName + ".mp4"));
        model.appear();
        EXPECT_EQ(model.entries().size(), c.expected.size()) << "appearing again loads nothing more";
    }
}

TEST_F(StoredAnimationsList, ClickHandsTheTilesPresetToTheCallbackOnly) {
    std::vector<AnimationPreset> received;
    StoredAnimationsModel model(writeMovies(dir, {"01-topturn", "04-flip-up"}),
                                [&](const AnimationPreset& preset) { received.push_back(preset); });
    model.appear();
    const auto& presets = model.store().presets.get();
    const auto flipUp = std::find_if(presets.begin(), presets.end(), [](auto& p) { return p.baseName == "04-flip-up"; });
    const auto noMovie = std::find_if(presets.begin(), presets.end(), [](auto& p) { return p.baseName == "06-hover"; });
    ASSERT_NE(flipUp, presets.end());
    ASSERT_NE(noMovie, presets.end());

    EXPECT_TRUE(model.click(flipUp->id));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, flipUp->id);
    EXPECT_EQ(received[0].baseName, "04-flip-up");
    EXPECT_EQ(received[0].friendlyName, "Preset Animation");

    EXPECT_FALSE(model.click(noMovie->id)) << "a preset without tile cannot be clicked";
    EXPECT_FALSE(model.click(Uuid::random()));
    EXPECT_EQ(received.size(), 1u);

    model.setCallback({});
    EXPECT_FALSE(model.hasCallback());
    EXPECT_FALSE(model.click(flipUp->id));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(StoredAnimationsList, AdaptiveColumnsFitTheWidth) {
    struct Case {
        int width;
        int count;
        int columnWidth;
    };
    const std::vector<Case> cases = {
        {0, 1, 220},      // narrower than one column: one column at its minimum width
        {220, 1, 220},    {447, 1, 300},  // one column grows up to its maximum width
        {448, 2, 220},    // two columns of 220 and their spacing fit
        {456, 2, 224},
        {700, 3, 228},    {2000, 8, 243},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto layout = StoredAnimationsModel::columnLayout(c.width);
        EXPECT_EQ(layout.count, c.count);
        EXPECT_EQ(layout.width, c.columnWidth);
    }
}

TEST_F(StoredAnimationsList, ViewFillsOnFirstAppearanceAndHandsClicksOn) {
    std::vector<std::string> clicked;
    StoredAnimationsView view([&](const AnimationPreset& preset) { clicked.push_back(preset.baseName); }, nullptr,
                              writeMovies(dir, {"02-bottom-turn", "11-edging", "05-pan-across"}));
    view.resize(500, 400);

    EXPECT_EQ(view.hintLabel()->text().toStdString(),
              "Click the + button to add an animation to the end of the timeline.");
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(view.hintLabel()->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    EXPECT_DOUBLE_EQ(opacity->opacity(), 0.5);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(view.tiles().empty()) << "nothing is listed before the view appears";

    view.show();
    const std::vector<std::string> expected = {"02-bottom-turn", "05-pan-across", "11-edging"};
    EXPECT_EQ(tileNames(view), expected);
    ASSERT_EQ(view.tiles().size(), 3u);
    EXPECT_EQ(view.tiles()[0]->text().toStdString(), "Preset animation");
    EXPECT_EQ(view.tiles()[0]->movieURL(), view.model().resourceDirectory() / "02-bottom-turn.mp4");
    for (const auto* tile : view.tiles()) {
        EXPECT_GE(tile->width(), StoredAnimationsModel::minimumColumnWidth);
        EXPECT_LE(tile->width(), StoredAnimationsModel::maximumColumnWidth);
    }

    view.tiles()[2]->click();
    view.tiles()[0]->click();
    EXPECT_EQ(clicked, (std::vector<std::string>{"11-edging", "02-bottom-turn"}));

    view.hide();
    view.show();
    EXPECT_EQ(tileNames(view), expected) << "showing again adds no tiles";

    view.setCallback({});
    view.tiles()[1]->click();
    EXPECT_EQ(clicked.size(), 2u) << "without callback a click does nothing";
}

TEST_F(StoredAnimationsList, HostingViewStartsWithoutCallbackAndTakesOneFromItsOwner) {
    QWidget sidebar;
    auto* hosting = new StoredAnimationsHostingView(&sidebar);
    EXPECT_FALSE(hosting->rootView().model().hasCallback());
    EXPECT_TRUE(hosting->rootView().model().store().presets.get().empty());

    auto* found = sidebar.findChild<StoredAnimationsHostingView*>();
    ASSERT_EQ(found, hosting);
    found->rootView().setCallback([](const AnimationPreset&) {});
    EXPECT_TRUE(found->rootView().model().hasCallback());
    sidebar.show();
    EXPECT_FALSE(hosting->rootView().model().store().presets.get().empty()) << "the store loads on appearance";
}

}  // namespace
}  // namespace pivora
