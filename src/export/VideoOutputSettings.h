// The video output settings a movie writer's video input takes: width, height, codec and the nested
// compression properties (average bit rate, expected frame rate, key-frame interval) and colour
// properties, as one JSON object. The movie export builds its settings with these operations and
// scales the reference bit rates (3840 × 2160 at 30 fps: H.264 45 Mb/s, HEVC 30 Mb/s) to its own
// size and frame rate. A value of the wrong JSON type under a key counts as absent.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace pivora {

using VideoOutputSettings = nlohmann::json;

namespace VideoSettingsKey {
inline constexpr const char* width = "width";
inline constexpr const char* height = "height";
inline constexpr const char* codec = "codec";
inline constexpr const char* compressionProperties = "compressionProperties";
inline constexpr const char* averageBitRate = "averageBitRate";
inline constexpr const char* expectedSourceFrameRate = "expectedSourceFrameRate";
inline constexpr const char* maxKeyFrameInterval = "maxKeyFrameInterval";
inline constexpr const char* colorProperties = "colorProperties";
inline constexpr const char* colorPrimaries = "colorPrimaries";
inline constexpr const char* transferFunction = "transferFunction";
inline constexpr const char* yCbCrMatrix = "yCbCrMatrix";
inline constexpr const char* rec709 = "ITU_R_709_2";
}  // namespace VideoSettingsKey

std::optional<nlohmann::json> videoSettingsCompressionProperties(const VideoOutputSettings& settings);
std::optional<std::int64_t> videoSettingsWidth(const VideoOutputSettings& settings);
std::optional<std::int64_t> videoSettingsHeight(const VideoOutputSettings& settings);
std::optional<std::int64_t> videoSettingsAverageBitRate(const VideoOutputSettings& settings);
std::optional<double> videoSettingsExpectedFrameRate(const VideoOutputSettings& settings);

// Stores (or, for none, removes) the rate in the compression properties; settings without
// compression properties stay as they are.
void setVideoSettingsAverageBitRate(VideoOutputSettings& settings, std::optional<std::int64_t> rate);
// Stores the frame rate as the expected frame rate and the key-frame interval, and rescales the
// average bit rate so the bits per pixel and frame stay; removes the rate when it cannot be scaled.
void setVideoSettingsExpectedFrameRate(VideoOutputSettings& settings, std::optional<double> rate);
// Rec. 709 primaries, transfer function and matrix, replacing any colour properties.
void setVideoSettingsRec709Color(VideoOutputSettings& settings);

// The old bit rate scaled by the new pixel rate over the old one; none when a value is missing, the
// old pixel rate is zero or the result does not fit.
std::optional<std::int64_t> scaledVideoAverageBitRate(const VideoOutputSettings& oldSettings,
                                                      const VideoOutputSettings& newSettings);

}  // namespace pivora
