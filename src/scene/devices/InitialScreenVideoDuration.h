// The offer to lengthen the movie when a device screen receives its first video and that video is
// longer than the movie: the decision (Device::initialScreenVideoDurationExtension), the measuring
// of the video, the wording of the question and the answer. The question itself is shown by the
// application's alert presenter, which the user interface installs; without one the offer counts
// as declined.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pivora {

// The video's duration in seconds, read precisely; none when the file gives no positive finite one.
std::optional<double> videoDurationSeconds(const std::string& url);
// "12s" for whole seconds (within 0.05), else one decimal: "12.5s".
std::string durationPromptText(double seconds);

// A modal informational alert with two buttons.
struct DurationOfferAlert {
    std::string messageText;
    std::string informativeText;
    std::string firstButton;
    std::string secondButton;
};

// The texts of the offer for a video file and the two durations.
DurationOfferAlert durationOfferAlert(const std::string& videoURL, double videoDuration, double currentTotalDuration);

// Shows the alert modally on the main thread; true when the first button was chosen. Installed by
// the user interface; empty: nothing can be asked.
std::function<bool(const DurationOfferAlert&)>& durationOfferAlertPresenter();

}  // namespace pivora
