#include "export/VideoOutputSettings.h"

#include <cmath>
#include <limits>

namespace pivora {

namespace K = VideoSettingsKey;

namespace {
std::optional<std::int64_t> integerAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}
std::optional<double> doubleAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_float()) return std::nullopt;
    return it->get<double>();
}
// Changes one key of the compression properties, when there are any.
template <class T>
void setCompressionValue(VideoOutputSettings& settings, const char* key, const std::optional<T>& value) {
    auto properties = videoSettingsCompressionProperties(settings);
    if (!properties) return;
    if (value)
        (*properties)[key] = *value;
    else
        properties->erase(key);
    settings[K::compressionProperties] = std::move(*properties);
}
}  // namespace

std::optional<nlohmann::json> videoSettingsCompressionProperties(const VideoOutputSettings& settings) {
    if (!settings.is_object()) return std::nullopt;
    const auto it = settings.find(K::compressionProperties);
    if (it == settings.end() || !it->is_object()) return std::nullopt;
    return *it;
}

std::optional<std::int64_t> videoSettingsWidth(const VideoOutputSettings& s) { return integerAt(s, K::width); }
std::optional<std::int64_t> videoSettingsHeight(const VideoOutputSettings& s) { return integerAt(s, K::height); }

std::optional<std::int64_t> videoSettingsAverageBitRate(const VideoOutputSettings& s) {
    const auto properties = videoSettingsCompressionProperties(s);
    return properties ? integerAt(*properties, K::averageBitRate) : std::nullopt;
}

std::optional<double> videoSettingsExpectedFrameRate(const VideoOutputSettings& s) {
    const auto properties = videoSettingsCompressionProperties(s);
    return properties ? doubleAt(*properties, K::expectedSourceFrameRate) : std::nullopt;
}

void setVideoSettingsAverageBitRate(VideoOutputSettings& settings, std::optional<std::int64_t> rate) {
    setCompressionValue(settings, K::averageBitRate, rate);
}

void setVideoSettingsExpectedFrameRate(VideoOutputSettings& settings, std::optional<double> rate) {
    const VideoOutputSettings old = settings;
    setCompressionValue(settings, K::expectedSourceFrameRate, rate);
    setCompressionValue(settings, K::maxKeyFrameInterval, rate);
    setVideoSettingsAverageBitRate(settings, scaledVideoAverageBitRate(old, settings));
}

void setVideoSettingsRec709Color(VideoOutputSettings& settings) {
    settings[K::colorProperties] = {{K::colorPrimaries, K::rec709}, {K::transferFunction, K::rec709}, {K::yCbCrMatrix, K::rec709}};
}

std::optional<std::int64_t> scaledVideoAverageBitRate(const VideoOutputSettings& old, const VideoOutputSettings& now) {
    const auto ow = videoSettingsWidth(old), oh = videoSettingsHeight(old), nw = videoSettingsWidth(now), nh = videoSettingsHeight(now);
    const auto ofps = videoSettingsExpectedFrameRate(old), nfps = videoSettingsExpectedFrameRate(now);
    const auto rate = videoSettingsAverageBitRate(old);
    if (!ow || !oh || !nw || !nh || !ofps || !nfps || !rate) return std::nullopt;
    const std::int64_t newPixels = *nw * *nh, oldPixels = *ow * *oh;
    const double denominator = static_cast<double>(oldPixels) * *ofps;
    // An old pixel rate of zero has no bits per pixel to keep.
    if (!(denominator != 0) || !std::isfinite(denominator)) return std::nullopt;
    const double result = static_cast<double>(*rate) * ((*nfps * static_cast<double>(newPixels)) / denominator);
    if (!std::isfinite(result) || std::abs(result) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(result);
}

}  // namespace pivora
