#include "scene/devices/InitialScreenVideoDuration.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace pivora {

std::optional<double> videoDurationSeconds(const std::string& url) {
    return mediaDurationSeconds(localPathFromURL(url));
}

std::string durationPromptText(double seconds) {
    const double rounded = std::round(seconds);
    char text[64];
    if (std::fabs(rounded - seconds) < 0.05) std::snprintf(text, sizeof text, "%.0fs", rounded);
    else std::snprintf(text, sizeof text, "%.1fs", seconds);
    return text;
}

DurationOfferAlert durationOfferAlert(const std::string& videoURL, double videoDuration, double currentTotalDuration) {
    std::string fileName = std::filesystem::path(localPathFromURL(videoURL)).filename().string();
    if (fileName.empty()) fileName = "This video";
    const std::string video = durationPromptText(videoDuration);
    const std::string movie = durationPromptText(currentTotalDuration);
    return {"The video is longer than the movie",
            fileName + " is " + video + ", but the movie is " + movie + ". Make the movie long enough to fit the whole video?",
            "Make Movie " + video, "Keep " + movie};
}

std::function<bool(const DurationOfferAlert&)>& durationOfferAlertPresenter() {
    static std::function<bool(const DurationOfferAlert&)> presenter;
    return presenter;
}

bool Device::InitialScreenVideoDurationExtension::askToExtendMovie() const {
    if (!DispatchQueue::isMainThread()) return false;
    const auto& presenter = durationOfferAlertPresenter();
    if (!presenter) {
        logDebug("devun: no alert presenter; keeping the movie's duration");
        return false;
    }
    return presenter(durationOfferAlert(videoURL, videoDuration, currentTotalDuration));
}

std::optional<Device::InitialScreenVideoDurationExtension>
Device::initialScreenVideoDurationExtension(const std::vector<DeviceScreenContentType>& contents) const {
    if (metadata().propKind) return std::nullopt;
    if (contents.size() != 1) return std::nullopt;
    auto state = documentState();
    if (!state) return std::nullopt;
    const auto& states = state->values().deviceStates;
    if (auto it = states.find(id()); it != states.end() && !it->second.screenContentUnits(std::nullopt).empty())
        return std::nullopt;
    const auto* video = contents.front().asVideo();
    if (!video) return std::nullopt;
    const auto duration = videoDurationSeconds(video->videoURL);
    if (!duration) return std::nullopt;
    const double total = state->totalDuration();
    if (!(*duration > total + 0.0001)) return std::nullopt;
    return InitialScreenVideoDurationExtension{video->videoURL, *duration, total};
}

}  // namespace pivora
