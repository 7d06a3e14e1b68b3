#include "model/camera/CameraConfig.h"
#include "model/camera/CameraRetiming.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Camera.h"

#include <algorithm>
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

TEST(CameraConfig, ReadsAndWritesTheSceneCamera) {
    const auto camera = makePivoraCamera();
    EXPECT_EQ(camera->focalLength(), camera->sensorHeight / (2 * std::tan(31.890790939331055 * M_PI / 360)));
    EXPECT_NEAR(camera->focalLength(), 63, 1e-5);
    EXPECT_EQ(camera->zNear, 0.01);
    EXPECT_EQ(camera->zFar, 1000);
    // The struct's defaults are the document camera's.
    EXPECT_EQ(CameraConfig::defaultConfig(), CameraConfig{});

    struct Case {
        double cameraFStop, configFStop;
    } cases[] = {{5, 2}, {0.0001, 0.0005}, {0.3, 0.3}};
    for (const auto& c : cases) {
        Camera lens;
        lens.fStop = c.cameraFStop;
        EXPECT_EQ(CameraConfig::initFromCamera(lens).focus.fStop, c.configFStop);
    }

    CameraConfig config;
    config.focus = {true, 4.5, 7.0, 9};  // an f-stop outside the range is written as it stands
    config.fringe = {0.5, 2};
    config.vignette = {0.7, 1.5};
    config.hdr = {true, false, -1, 0.3, 2};
    config.fieldOfView = 40;
    config.contrast = 0.2;
    config.saturation = 0.8;
    config.motionBlurIntensity = 0.4;
    std::vector<std::string> records;
    ConsoleLogger::setMinimumLevel(LogLevel::debug);
    auto previous = ConsoleLogger::setSink([&](const LogRecord& r) { records.push_back(r.message); });
    Camera target = *makePivoraCamera();
    config.applyToCamera(target);
    ConsoleLogger::setSink(previous);
    ConsoleLogger::setMinimumLevel(std::nullopt);
    EXPECT_EQ(target.fStop, 7.0);
    EXPECT_EQ(target.sensorHeight, 36);  // the lens body stays
    EXPECT_EQ(target.zNear, 0.01);
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string& m) { return m.rfind("fov: setting apply 40", 0) == 0; }),
              1);
    auto back = CameraConfig::initFromCamera(target);
    EXPECT_EQ(back.focus.fStop, 2);
    back.focus.fStop = 7.0;
    EXPECT_EQ(back, config);
}
