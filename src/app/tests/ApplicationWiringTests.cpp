// The application's own start-up wiring: every production hook is installed, and a document made,
// saved and reopened through it comes back whole.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "document/Document.h"
#include "document/Shared.h"
#include "export/OutputRatioPresets.h"
#include "platform/archive/ArchiveValue.h"
#include "scene/devices/DeviceScreenServices.h"
#include "platform/archive/KeyedArchiver.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class ApplicationWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
        ASSERT_TRUE(delegate->applicationWillFinishLaunching(0));
    }
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(ApplicationWiringTest, StartUpInstallsEveryProductionHook) {
    EXPECT_EQ(missingApplicationHooks(), std::vector<std::string>{});

    // What the hooks give a new document: the shipped camera keyframes, whose length becomes the
    // timeline's, its own helpers, the default lens, and the hub's controllers.
    auto document = Document::make();
    const auto& state = *document->shared()->pivoraState();
    const auto& keyframes = state.values().keyframes;
    ASSERT_GE(keyframes.size(), 2u);
    double sum = 0;
    for (const auto& keyframe : keyframes) sum += keyframe->duration.get();
    EXPECT_DOUBLE_EQ(state.totalDuration(), sum);
    EXPECT_FALSE(state.values().lastSavedAppVersion);
    EXPECT_TRUE(state.values().exportUsage && state.values().cameraPreview && state.values().desktopCommandProgress &&
                state.values().sceneFadePreview && state.values().screenVideoSourceMetadata);
    EXPECT_EQ(state.values().cameraConfig, CameraConfig::defaultConfig());
    EXPECT_TRUE(document->shared()->deviceModelStore);
    EXPECT_TRUE(document->shared()->defaults);
    EXPECT_TRUE(document->shared()->deviceLayoutController);

    // Two documents never share keyframe objects or helpers.
    auto other = Document::make();
    EXPECT_NE(other->shared()->pivoraState()->values().keyframes.front(), keyframes.front());
    EXPECT_NE(other->shared()->pivoraState()->values().exportUsage, state.values().exportUsage);
}

TEST_F(ApplicationWiringTest, AMissingScreenVideoIsLookedForThroughAWhereIsChooser) {
    // The devices relink through the application's screen services, which ask with this chooser.
    EXPECT_TRUE(DeviceScreenServices::shared());
    std::unique_ptr<QFileDialog> dialog(makeWhereIsDialog("Launch Clip.mov", nullptr));
    EXPECT_EQ(dialog->windowTitle(), "Where is Launch Clip.mov?");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    for (const char* pattern : {"*.mov", "*.mp4", "*.m4a"})
        EXPECT_TRUE(dialog->nameFilters().front().contains(pattern)) << pattern;
    EXPECT_FALSE(dialog->nameFilters().front().contains("*.png"));
}

std::vector<uint8_t> archiveOf(const std::shared_ptr<PivoraState>& state) {
    PivoraState::registerArchiveClassNames();
    return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(state));
}

TEST_F(ApplicationWiringTest, SavedDocumentReopensWithItsTimelineKeyframesAndUnits) {
    const fs::path folder = fs::temp_directory_path() / ("pivora-wiring-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "Timeline.pivora";

    auto document = Document::make();
    auto state = document->shared()->pivoraState();
    // Camera keyframes that do not add up to the timeline's length: an old document would have its
    // length reset to their sum and boundary keyframes added.
    auto keyframes = duplicateKeyframes(state->values().keyframes);
    ASSERT_GE(keyframes.size(), 2u);
    keyframes[0]->duration.set(1.5);
    keyframes[1]->duration.set(2);
    keyframes[1]->position = {0.1, 0.2, 0.7};
    // The property timings the timeline gives moves when they are edited.
    keyframes = rebuildCameraPropertyTimings(timelineAnimations(keyframes), cameraAnimatableProperties(), keyframes);
    state->setKeyframes(keyframes);
    state->storeTotalDuration(10);
    // An aspect ratio that names its type: one without a type reads back as a screen ratio, as the
    // archive format has it.
    auto ratio = std::make_shared<AspectRatio>(*AspectRatioStore::shared().presetNamed("Dribbble"));
    ratio->type = AspectRatioType::dribbble;
    state->setAspectRatio(ratio);
    FocusBlurUnit focus;
    focus.start = 1;
    focus.duration = 3;
    focus.startFocusDistance = 0.4;
    focus.endFocusDistance = 0.9;
    focus.startBlurAmount = 20;
    focus.endBlurAmount = 80;
    focus.propertyTimings = focus.normalizedPropertyTimings();
    state->setFocusBlurUnits({focus});
    AudioUnit audio;
    audio.fileURL = "file:///music/Theme.m4a";
    audio.start = 2;
    audio.duration = 6;
    audio.fileDuration = 30;
    state->setAudioUnits({audio});
    document->updateChangeCount(Document::ChangeType::done);

    bool saved = false;
    std::optional<DocumentError> failure;
    document->saveToURL(file.string(), Document::documentTypeName, Document::SaveOperation::saveAs,
                        [&](const std::optional<DocumentError>& error) {
                            failure = error;
                            saved = true;
                        });
    ASSERT_TRUE(runUntil([&] { return saved; }));
    ASSERT_FALSE(failure) << failure->what();

    auto reopened = Document::make();
    reopened->setFileURL(file.string());
    reopened->readFromURL(file.string(), Document::documentTypeName);
    const auto& back = reopened->shared()->pivoraState();
    EXPECT_EQ(back->values().lastSavedAppVersion, applicationVersionString());
    EXPECT_DOUBLE_EQ(back->totalDuration(), 10);
    ASSERT_EQ(back->values().keyframes.size(), keyframes.size());
    for (size_t i = 0; i < keyframes.size(); ++i) {
        EXPECT_DOUBLE_EQ(back->values().keyframes[i]->duration.get(), keyframes[i]->duration.get()) << i;
        EXPECT_TRUE(Keyframe::isSameCameraPose(*back->values().keyframes[i], *keyframes[i])) << i;
    }
    ASSERT_EQ(back->values().focusBlurUnits.size(), 1u);
    EXPECT_EQ(back->values().focusBlurUnits[0].id, focus.id);
    ASSERT_EQ(back->values().audioUnits.size(), 1u);
    EXPECT_EQ(back->values().audioUnits[0], audio);
    ASSERT_TRUE(back->values().aspectRatio);
    EXPECT_EQ(back->values().aspectRatio->displayName, "Dribbble");
    EXPECT_EQ(back->values().aspectRatio->type, AspectRatioType::dribbble);
    // The whole state: archiving the reopened state gives the very bytes of the saved one.
    EXPECT_EQ(archiveOf(back), archiveOf(state));

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace pivora
