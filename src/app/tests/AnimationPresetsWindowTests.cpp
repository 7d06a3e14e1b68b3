// The Animation tab of a window made by the application's start-up: it lists the camera animation
// presets the build ships in the resource folder, and choosing one makes its keyframes the
// document's camera animation as one undo step.
#include <gtest/gtest.h>

#include "app/WindowController.h"
#include "app/tests/WindowTestSupport.h"
#include "document/Document.h"
#include "document/Shared.h"
#include "platform/foundation/UndoManager.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/DefaultKeyframes.h"
#include "timeline/Keyframe.h"
#include "ui/shell/PivoraWindow.h"
#include "ui/timeline/AnimationSidebarController.h"
#include "ui/timeline/StoredAnimationsView.h"

namespace pivora {
namespace {

using testing::drainMainQueue;
using testing::runUntil;

class AnimationPresetsWindowTest : public testing::AppWindowTest {};

TEST_F(AnimationPresetsWindowTest, TheAnimationTabListsTheShippedPresetsAndLoadsOneAsOneStep) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* controller = testing::windowOf(document);
    ASSERT_TRUE(controller && controller->window());
    controller->window()->show();
    controller->selectInspectorTab(1);
    auto* animation = controller->window()->findChild<AnimationSidebarController*>("animationSidebar");
    ASSERT_TRUE(animation);
    auto& list = animation->containerView()->rootView();
    ASSERT_TRUE(runUntil([&] { return !list.tiles().empty(); })) << "the tab lists the shipped presets";
    std::vector<std::string> names;
    for (const auto* tile : list.tiles()) names.push_back(tile->objectName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"03-flip-in", "05-pan-across", "06-hover", "09-dangle", "10-hoist-down"}));

    const auto entries = list.model().entries();
    const auto pan = std::find_if(entries.begin(), entries.end(),
                                  [](const auto& entry) { return entry.preset.baseName == "05-pan-across"; });
    ASSERT_NE(pan, entries.end());
    const auto file = pan->preset.keyframesFileURL(list.model().resourceDirectory());
    ASSERT_TRUE(file) << "each listed preset has its keyframes beside its movie";
    const auto shipped = loadKeyframesFile(file->string());
    ASSERT_EQ(shipped.size(), 2u);

    auto state = document->shared()->pivoraState();
    drainMainQueue();
    const size_t steps = state->undoManager()->undoCount();
    ASSERT_TRUE(list.model().click(pan->preset.id));
    drainMainQueue();
    const auto& keyframes = state->values().keyframes;
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_EQ(keyframes[0]->rigEulerAngles, shipped[0]->rigEulerAngles);
    EXPECT_EQ(keyframes[1]->rigEulerAngles, shipped[1]->rigEulerAngles);
    EXPECT_NE(keyframes[0]->rigEulerAngles, keyframes[1]->rigEulerAngles) << "the camera pans";
    EXPECT_EQ(state->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(state->undoManager()->undoActionName(), "Add Preset");
}

}  // namespace
}  // namespace pivora
