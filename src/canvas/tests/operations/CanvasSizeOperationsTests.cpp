#include "canvas/operations/CanvasSizeOperations.h"
#include "export/OutputRatio.h"
#include "export/OutputRatioPresets.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"
#include "scene/tests/devices/PlacementFixture.h"
#include "state/SceneLightSource.h"

#include <QImage>
#include <QTemporaryDir>

namespace pivora::test {
namespace {

class CanvasSizeTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        // Edits outside an explicit group make their own step here.
        hub->undo->setGroupsByEvent(true);
    }
};

TEST_F(CanvasSizeTest, CustomSizesAreTakenOrRefusedWithASentence) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::pair<double, double>> size;  // none: refused
    };
    const Case cases[] = {
        {"1200 x 800", std::pair{1200.0, 800.0}}, {"10x20000", std::pair{10.0, 20000.0}},
        {"+300x200", std::pair{300.0, 200.0}},    {"9x100", {}},
        {"100x20001", {}},                        {"5x5000", {}},
        {"wide", {}},                             {"100x200x300", {}},
        {"1200X800", {}},
    };
    for (const auto& c : cases) {
        hub->undo->removeAllActions();
        const auto before = state->values().aspectRatio;
        if (!c.size) {
            try {
                chooseCustomSize(*state, c.text);
                ADD_FAILURE() << *c.text << " was taken";
            } catch (const Error& error) {
                EXPECT_NE(std::string(error.what()).find("from 10 to 20000"), std::string::npos) << error.what();
            }
            EXPECT_EQ(state->values().aspectRatio, before) << *c.text;
            EXPECT_FALSE(hub->undo->canUndo()) << *c.text;
            continue;
        }
        EXPECT_TRUE(chooseCustomSize(*state, c.text)) << *c.text;
        const auto& aspect = *state->values().aspectRatio;
        EXPECT_EQ(aspect.width, c.size->first);
        EXPECT_EQ(aspect.height, c.size->second);
        EXPECT_TRUE(aspect.forceSnapshotSize);
        EXPECT_EQ(aspectChooserTitle(aspect), "Custom...");
        EXPECT_EQ(hub->undo->undoActionName(), "Change Aspect Ratio");
        hub->undo->undo();
        EXPECT_EQ(state->values().aspectRatio, before);
    }
    // Cancelling the prompt changes nothing.
    hub->undo->removeAllActions();
    EXPECT_FALSE(chooseCustomSize(*state, std::nullopt));
    EXPECT_FALSE(hub->undo->canUndo());
}

TEST_F(CanvasSizeTest, ChooserTitleMultiplierFlipAndSnapshotSize) {
    const auto& store = AspectRatioStore::shared();
    const auto preset = store.all().front();
    selectAspectRatio(*state, preset);
    EXPECT_EQ(aspectChooserTitle(*state->values().aspectRatio), preset->displayName);

    const auto screen = std::make_shared<AspectRatio>("Screen 16:9", std::nullopt, AspectRatioType::screen, 16, 9, false,
                                                      AspectCategory::generic, false);
    state->setAspectRatio(screen);
    EXPECT_DOUBLE_EQ(aspectMultiplier(state->values().aspectRatio.get()), 16.0 / 9.0);
    EXPECT_TRUE(flipAspect(*state));
    EXPECT_DOUBLE_EQ(aspectMultiplier(state->values().aspectRatio.get()), 0.5625);
    EXPECT_FALSE(screen->flipped) << "the aspect the document held before is left as it was";
    EXPECT_FALSE(flipAspect(*state));
    EXPECT_DOUBLE_EQ(aspectMultiplier(state->values().aspectRatio.get()), 16.0 / 9.0);

    // A flipped preset is not one of the stored presets.
    auto flippedPreset = std::make_shared<AspectRatio>(*preset);
    flippedPreset->flipped = true;
    EXPECT_EQ(aspectChooserTitle(*flippedPreset), "Custom...");
    EXPECT_FALSE(store.all().front()->flipped);

    // A forced 1080 × 1920 aspect, flipped, gives a landscape still.
    auto forced = std::make_shared<AspectRatio>("Story", std::nullopt, std::nullopt, 1080, 1920, true,
                                                AspectCategory::generic, true);
    state->setAspectRatio(forced);
    EXPECT_EQ(snapshotSize(*state, SnapshotConfig{}), (std::pair<double, double>{1920, 1080}));
}

TEST_F(CanvasSizeTest, SnapshotSettingsFollowLightAndRenderedView) {
    SnapshotConfig chosen;
    chosen.renderer = StillRenderEngine::pathtracing;
    chosen.format = SnapshotFormat::jpeg;
    state->setRenderedViewEnabled(true);
    state->setRenderedViewExportsEnabled(false);
    acceptSnapshotSettings(*state, chosen);
    EXPECT_EQ(state->values().snapshotConfig->format, SnapshotFormat::jpeg);
    EXPECT_TRUE(state->values().renderedViewExportsEnabled) << "the path tracer was chosen with the rendered view on";
    EXPECT_EQ(clipboardSnapshotConfig(*state).renderer, StillRenderEngine::pathtracing);

    state->setRenderedViewEnabled(false);
    EXPECT_EQ(clipboardSnapshotConfig(*state).renderer, StillRenderEngine::realtime)
        << "with the rendered view off copies are always real-time";
}

TEST_F(CanvasSizeTest, RenderedViewSwitchesOnlyWhenNeitherRenderingNorPresenting) {
    state->setRenderedViewEnabled(true);
    state->setAnimationState(PivoraState::AnimationStates::presenting);
    EXPECT_FALSE(isRenderedViewActive(*state));
    EXPECT_FALSE(toggleRenderedView(*state, true));
    EXPECT_TRUE(state->values().renderedViewEnabled);
    state->setAnimationState(PivoraState::AnimationStates::editable);
    EXPECT_TRUE(toggleRenderedView(*state, false)) << "on can always be switched off";
    EXPECT_FALSE(state->values().renderedViewEnabled);
    EXPECT_FALSE(toggleRenderedView(*state, false)) << "without a path tracer off stays off";
    EXPECT_FALSE(state->values().renderedViewEnabled);
    state->setAnimationState(PivoraState::AnimationStates::rendering);
    EXPECT_FALSE(toggleRenderedView(*state, true)) << "not while a movie renders";
    state->setAnimationState(PivoraState::AnimationStates::editable);
    EXPECT_TRUE(toggleRenderedView(*state, true));
    EXPECT_TRUE(state->values().renderedViewEnabled);
}

TEST_F(CanvasSizeTest, SnapshotFileNames) {
    const AspectRatio named("iPhone 6.9\" Display", std::string("iPhone69"), std::nullopt, 1320, 2868, true,
                            AspectCategory::appStoreIphone, false);
    const AspectRatio plain("Instagram Post", std::nullopt, std::nullopt, 1080, 1080, true, AspectCategory::instagram,
                            false);
    const AspectRatio accented("Écran géant", std::nullopt, std::nullopt, 10, 10, true, AspectCategory::generic, false);
    EXPECT_EQ(snapshotFileName(named, std::nullopt), "iPhone69.png");
    EXPECT_EQ(snapshotFileName(named, std::string("Dark")), "iPhone69 - Dark.png");
    EXPECT_EQ(snapshotFileName(plain, std::nullopt), "Insta.png");
    EXPECT_EQ(snapshotFileName(accented, std::nullopt), "Écran.png");
}

TEST_F(CanvasSizeTest, SnapshotSetWritesEveryPresetAndReportsTheFirstFailure) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::vector<std::shared_ptr<AspectRatio>> presets;
    for (const auto& preset : AspectRatioStore::shared().all())
        if (preset->category == AspectCategory::appStoreIphone) presets.push_back(preset);
    ASSERT_GE(presets.size(), 2u);

    int calls = 0;
    const auto result = saveAspectSnapshotSet(AspectCategory::appStoreIphone, folder, std::string("Set"),
                                              [&](int width, int height) {
                                                  if (++calls == 2) throw Error("The second render failed.");
                                                  QImage image(width, height, QImage::Format_RGBA8888);
                                                  image.fill(Qt::white);
                                                  return image;
                                              });
    EXPECT_EQ(result.finished, int(presets.size()));
    EXPECT_EQ(result.firstError, "The second render failed.");
    EXPECT_EQ(result.written, int(presets.size()) - 1);
    const auto first = folder / snapshotFileName(*presets[0], std::string("Set"));
    ASSERT_TRUE(std::filesystem::exists(first));
    const QImage written = readImageFile(first.string());
    EXPECT_EQ(written.width(), int(presets[0]->width));
    EXPECT_EQ(written.height(), int(presets[0]->height));
}

}  // namespace
}  // namespace pivora::test
