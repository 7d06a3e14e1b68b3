// The small rules of the export screens that are worth keeping apart from the widgets: labels of
// codecs, formats and renderers, the statistics texts, the export form's codec check and file-size
// estimate, frame-rate presets, the still save panel's name extension and quality summary, the
// result pane's sentences, and the file names of quick exports and hero images.
#pragma once

#include "export/ExportFormats.h"
#include "export/OutputPixelSize.h"
#include "export/SnapshotConfig.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class AspectRatio;
class RenderConfig;

// ---- labels ---------------------------------------------------------------------------------------
std::string codecLabel(VideoCodecType codec);                   // "H264", "HEVC With Alpha", ...
std::string renderModeLabel(RenderMode mode);                   // "Movie", "Image Sequence", "Web"
std::string imageSequenceFormatLabel(ImageSequenceFormat format, bool hasTransparency);  // "jpg (without transparency)"
std::string snapshotFormatLabel(SnapshotFormat format);         // "JPG", "PNG", "GIF", "TIFF", "WebP", "AVIF"
std::string stillRendererLabel(StillRenderEngine engine);       // "Pivora", "Pivora Cinema", "Blender Cycles"
std::string stillQualityLabel(StillRenderQuality quality);      // "Low" ... "Custom…"
std::string denoisingLabel(StillDenoisingQuality denoising);    // "Off", "Low", "Medium", "High"
std::string jitterLabel(RenderMode mode);                       // "Jittering" for movies, else "Antialiasing"
std::string jitterHelpText(RenderMode mode);
// The size choices of pickers, largest first (tiny is never offered).
const std::vector<ResolutionCategory>& offeredResolutions();

// ---- statistics -----------------------------------------------------------------------------------
// The file name without its last extension ("clip.final" of "clip.final.mp4", "" of "clip"), "-"
// without a name.
std::string destinationNameStem(const std::optional<std::string>& fileName);
// "2.50×", "0.004×"; "—" unless known, finite and above 0.
std::string speedText(std::optional<double> speed);
// "2.07B", "12.4M", "922K", "500"; "—" unless known and finite; negatives read 0.
std::string pixelsText(std::optional<double> pixels);
// The movie row's alternating cell: whether it shows at all, and whether it shows the speed (else
// the pixel total) at the given seconds since the row was made.
bool alternatingCellShown(bool finished, std::optional<double> speed, std::optional<double> pixels);
bool alternatingCellShowsSpeed(double secondsSinceStart, bool finished, std::optional<double> speed,
                               std::optional<double> pixels);
// "PNGs", "JPGs", "WEBPs", "AVIFs".
std::string imageCountLabel(ImageSequenceFormat format);
// "<n> images" for the entries of the folder; "Calculating" without a folder or when it cannot be
// listed.
std::string imageCountText(const std::optional<std::filesystem::path>& folder);
// "1920 × 1080" (whole pixels).
std::string formatPixelSize(const PixelSize& size);
// The aspect ratio's name without a " · 1920×1080" suffix.
std::string displayNameWithoutSizeSuffix(const std::string& name);

// ---- export form ----------------------------------------------------------------------------------
const std::vector<VideoCodecType>& allowedCodecs(bool transparentBackground);
// Puts an allowed codec in place (HEVC with alpha and the mov container for a transparent
// background, H.264 otherwise); an allowed codec is left alone. True when something changed.
bool enforceCodecForBackground(RenderConfig& config, bool transparentBackground);
// "mov" alone for ProRes 4444, else "mp4" and "mov".
std::vector<std::string> saveFileTypes(VideoCodecType codec);
// Bytes of a movie of the settings: duration × (bits per second / 8) + 300000; none without a
// reference bit rate or when a value is not finite or too large.
std::optional<std::int64_t> estimatedFileSize(const RenderConfig& config, const AspectRatio* aspect, double totalDuration);
// The common frame rates of the picker, and the rate as its label ("24", "29.97", "23.98").
enum class FrameRate { fps24, fps30, fps60, fps120 };
double rawValue(FrameRate rate);
const std::vector<FrameRate>& allFrameRates();
std::optional<FrameRate> frameRateFromValue(double fps);
std::string formatFrameRate(double fps);

// ---- still save panel -----------------------------------------------------------------------------
// Real-time and path tracing always; Blender Cycles when already chosen or Blender was found.
std::vector<StillRenderEngine> availableStillRenderers(const SnapshotConfig& config, bool blenderFound);
// The file name with its last extension replaced by the format's ("a.b.png" → "a.b.webp").
std::string fileNameWithFormatExtension(const std::string& fileName, SnapshotFormat format);
// "64 samples · High denoising" for the presets.
std::string stillQualitySummary(StillRenderQuality quality);
// A typed sample count, kept within 1 … 2147483647.
std::int64_t clampedCustomSamples(long double typed);

// ---- results --------------------------------------------------------------------------------------
// "Your movie has been saved", "Your image has been saved" (no settings: a still).
std::string savedTitle(const RenderConfig* config);
// The drag hint after "Use the buttons below. ".
std::string dragHintSentence(const RenderConfig* config);
// "Pivora Image " + four upper-case hex digits + ".png".
std::string quickExportFileName();
// Where a hero image of the device goes: ~/Downloads/<name-lower-hyphened>/heroImage/<name> front view.png
// ("device"/"Device" without a document).
std::filesystem::path heroImageDestination(const std::filesystem::path& home, const std::optional<std::string>& deviceName);

}  // namespace pivora
