// Computer screens that follow the media put on them: the comparison of proportions and the
// imported-media rule.
#include "model/screens/DesktopScreenSettings.h"
#include "state/DeviceState.h"
#include "state/screencontent/DesktopImportedMedia.h"
#include "state/services/StateHooks.h"

#include <QImage>

#include <gtest/gtest.h>

#include <limits>

namespace pivora {
namespace {

using Mode = ScreenVideoPresentation::Mode;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

DeviceState laptop() {
    DeviceState s;
    s.id = "d";
    s.metadata.model = "Generic Laptop";
    s.metadata.screenSize = Size{2880, 1800};
    return s;
}

DeviceScreenContentUnit clip(char tag, DeviceScreenContentType content) {
    DeviceScreenContentUnit u;
    u.id = *Uuid::fromString(std::string("0000000") + tag + "-0000-0000-0000-000000000000");
    u.deviceID = "d";
    u.content = std::move(content);
    u.duration = 1;
    return u;
}

DeviceScreenContentType picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(image)));
}

struct VideoSize {
    explicit VideoSize(double w, double h) : saved(StateHooks::shared().screenVideoNaturalSize) {
        StateHooks::shared().screenVideoNaturalSize = [w, h](const std::string&) { return std::optional(std::pair(w, h)); };
    }
    ~VideoSize() { StateHooks::shared().screenVideoNaturalSize = saved; }
    std::function<std::optional<std::pair<double, double>>(const std::string&)> saved;
};

TEST(DesktopImportedMedia, ComparesProportions) {
    using C = DesktopAspectComparison;
    struct Case {
        double sw, sh, tw, th;
        C expected;
    };
    const Case cases[] = {{1920, 1080, 2880, 1800, C::different}, {2880, 1800, 1440, 900, C::same},
                          {1, 3, 1000000, 3000000, C::same},     {0, 1080, 2880, 1800, C::invalid},
                          {-5, 1080, 2880, 1800, C::invalid},    {1920, inf, 2880, 1800, C::invalid},
                          {1920, 1080, nan, 1800, C::invalid},   {1e200, 1e200, 1e200, 1e200, C::invalid}};
    for (const auto& c : cases)
        EXPECT_EQ(compareDesktopAspect(c.sw, c.sh, c.tw, c.th), c.expected) << c.sw << "x" << c.sh << " on " << c.tw << "x" << c.th;
}

TEST(DesktopImportedMedia, ImportedMediaBringsUpAFollowingDesktop) {
    VideoSize size(1920, 1080);
    // A video of other proportions: a following desktop, switched on, and the clip in a window;
    // the screen's older clip keeps filling the screen.
    auto s = laptop();
    std::vector<DeviceScreenContentUnit> clips{clip('1', picture(400, 400)), clip('2', DeviceScreenContentType::video("file:///v.mp4"))};
    adoptImportedMediaOnDesktop({clips[1].id}, s, std::nullopt, clips);
    ASSERT_TRUE(s.desktopScreens.count("primary"));
    EXPECT_TRUE(s.desktopScreens.at("primary").followsImportedMedia);
    EXPECT_TRUE(s.desktopScreens.at("primary").isEnabled);
    EXPECT_EQ(clips[1].desktopPresentation, (ScreenVideoPresentation{Mode::window, {}}));
    EXPECT_EQ(clips[0].desktopPresentation, (ScreenVideoPresentation{Mode::scroll, {}})) << "older clips are pinned";

    // A picture of the screen's proportions switches the following desktop off and fills the screen.
    std::vector<DeviceScreenContentUnit> more{clips[0], clips[1], clip('3', picture(1440, 900))};
    more[0].desktopPresentation.reset();
    adoptImportedMediaOnDesktop({more[2].id}, s, std::nullopt, more);
    EXPECT_FALSE(s.desktopScreens.at("primary").isEnabled);
    EXPECT_EQ(more[2].desktopPresentation, (ScreenVideoPresentation{Mode::scroll, {}}));
    EXPECT_FALSE(more[0].desktopPresentation) << "a desktop that existed leaves older clips alone";

    // A desktop the user set explicitly is never taken over.
    s.desktopScreens["primary"].followsImportedMedia = false;
    s.desktopScreens["primary"].isEnabled = true;
    std::vector<DeviceScreenContentUnit> last{clip('4', picture(2880, 1800))};
    adoptImportedMediaOnDesktop({last[0].id}, s, std::nullopt, last);
    EXPECT_TRUE(s.desktopScreens.at("primary").isEnabled);
    EXPECT_FALSE(last[0].desktopPresentation);

    // A phone never gets a desktop.
    auto phone = laptop();
    phone.metadata.model = "Phone 15";
    std::vector<DeviceScreenContentUnit> one{clip('5', picture(400, 400))};
    adoptImportedMediaOnDesktop({one[0].id}, phone, std::nullopt, one);
    EXPECT_TRUE(phone.desktopScreens.empty());
}

TEST(DesktopImportedMedia, TurnedScreensAndMatchingVideos) {
    VideoSize size(1800, 2880);
    auto s = laptop();
    s.usesExplicitPoses = true;
    s.screenQuarterTurns["primary"] = 1;
    std::vector<DeviceScreenContentUnit> clips{clip('1', DeviceScreenContentType::video("file:///portrait.mp4"))};
    adoptImportedMediaOnDesktop({clips[0].id}, s, std::nullopt, clips);
    EXPECT_FALSE(s.desktopScreens.at("primary").isEnabled) << "a portrait video on the turned screen matches";
    EXPECT_EQ(clips[0].desktopPresentation, (ScreenVideoPresentation{Mode::scroll, {}}));
    EXPECT_EQ(clips[0].videoPresentation, (ScreenVideoPresentation{Mode::scroll, {}}));
}

}  // namespace
}  // namespace pivora
