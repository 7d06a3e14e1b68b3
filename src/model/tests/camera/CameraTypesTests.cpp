#include "model/camera/CameraConfig.h"
#include "model/camera/CameraRetiming.h"
#include "platform/foundation/Codable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

TEST(CameraConfig, FocusBlurScale) {
    struct Case {
        double fStop, percent, tolerance;
    } cases[] = {{2, 0, 1e-12}, {5, 0, 0}, {1, 9.119, 1e-3}, {0.1, 39.413, 1e-3}, {0.056, 47.041, 1e-3},
                 {0.01, 69.706, 1e-3}, {0.001, 100, 1e-9}, {0.0005, 200, 1e-9}, {0.00025, 300, 1e-9}};
    for (const auto& c : cases) EXPECT_NEAR(focusBlurPercentFromFStop(c.fStop), c.percent, c.tolerance) << c.fStop;
    EXPECT_EQ(focusBlurPercentFromFStop(0), focusBlurPercentFromFStop(-1));
    EXPECT_NEAR(fStopFromFocusBlurPercent(50), 0.0447, 1e-4);
    EXPECT_NEAR(fStopFromFocusBlurPercent(150), 0.001 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(fStopFromFocusBlurPercent(250), 0.0005);
    EXPECT_EQ(fStopFromFocusBlurPercent(-5), 2);
    EXPECT_EQ(fStopFromFocusBlurPercent(std::nan("")), 2);
    EXPECT_EQ(CameraConfig::clampedFStop(5), 2);
    EXPECT_EQ(CameraConfig::clampedFStop(0.0001), 0.0005);
}

TEST(CameraConfig, CodedFormNeedsEveryMember) {
    const CameraConfig config = CameraConfig::defaultConfig();
    EXPECT_EQ(config.focus.fStop, 0.056);
    EXPECT_EQ(config.fieldOfView, 31.890790939331055);
    nlohmann::json coded = toJSON(config);
    EXPECT_TRUE(coded["focus"].contains("apertertureBladeCount"));
    EXPECT_EQ(fromJSON<CameraConfig>(coded), config);
    coded["extra"] = 1;
    EXPECT_EQ(fromJSON<CameraConfig>(coded), config);
    coded.erase("motionBlurIntensity");
    EXPECT_THROW(fromJSON<CameraConfig>(coded), DecodingError);
}

TEST(CameraRetiming, SectionDecodingChecksTheInterval) {
    EXPECT_NO_THROW(fromJSON<CameraRetimeSection>({{"lower", 0}, {"upper", 0.000999999999}, {"durationScale", 1}}));
    for (nlohmann::json bad : {nlohmann::json{{"lower", 0}, {"upper", 0.0009}, {"durationScale", 1}},
                               nlohmann::json{{"lower", 0}, {"upper", 0.5}, {"durationScale", 0}},
                               nlohmann::json{{"lower", -0.1}, {"upper", 0.5}, {"durationScale", 1}}}) {
        try {
            fromJSON<CameraRetimeSection>(bad);
            ADD_FAILURE() << bad.dump();
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.debugDescription(), "Invalid retime source interval");
            EXPECT_EQ(e.codingPath().back(), "durationScale");
        }
    }
}
