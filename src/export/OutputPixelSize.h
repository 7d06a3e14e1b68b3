// Output sizes of exports: a resolution class together with the canvas aspect ratio gives the size in
// pixels. Also the reference bit rates of movie encoding: for each codec a 3840 × 2160 preset at 30
// frames per second, from which a number of bits per pixel and frame is derived and scaled to the
// real output by the export form's estimate and the movie writer.
#pragma once

#include "export/ExportFormats.h"

#include <optional>
#include <string>

namespace pivora {

class AspectRatio;

struct PixelSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The class's base size without an aspect ratio (always 16:9; "2K" is 2048 × 1152).
PixelSize baseSize(ResolutionCategory category);
// The output size in pixels, not rounded. A forced aspect ratio gives its own size (swapped when
// flipped); otherwise the class's height stays fixed and the width follows the ratio.
PixelSize pixelSize(ResolutionCategory category, const AspectRatio* aspect);

// The encoder's reference settings for one codec at 3840 × 2160. Fields are optional because a preset
// read from elsewhere may lack one; the built-in ones are complete.
struct OutputSettingsPreset {
    std::string name;
    std::optional<long long> width;
    std::optional<long long> height;
    std::optional<long long> averageBitRate;     // bits per second
    std::optional<double> expectedFrameRate;
};

// The 3840 × 2160 preset of a codec; none for ProRes 4444, which has no reference bit rate.
std::optional<OutputSettingsPreset> uhdOutputSettingsPreset(VideoCodecType codec);
// Average bit rate ÷ (width × height × frame rate); none (with a debug line) when a value is missing.
std::optional<double> bitsPerPixelPerFrame(const std::optional<OutputSettingsPreset>& preset);

}  // namespace pivora
