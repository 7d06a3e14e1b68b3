// The media layer's test movie writer (flat-colour frames, optional display rotation), built into
// this suite as well so the screen tests can make their own small clips; and the GUI application
// the placeholder pictures need for their fonts, made before any test can make a plain one.
#include "platform/media/tests/TestVideos.cpp"

#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace {
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { pivora::screentest::ensureApplication(); }
};
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);
}  // namespace
