// How a screen's content timeline shows its clips: playing along with the canvas, at the exact frame
// while editing, or as the frame an export renders.
#pragma once

namespace pivora {

enum class DeviceScreenContentPresentationMode { previewPlaying, previewScrubbing, exportFrame };

}  // namespace pivora
