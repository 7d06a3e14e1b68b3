// SnapshotConfig: the settings of a still image export: format, renderer, quality, JPEG compression
// and preferred resolution. A plain value kept in the document state (a new document has none), and
// remembered across documents as JSON text in the user defaults under "config.snapshot".
#pragma once

#include "export/ExportFormats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

enum class SnapshotFormat : std::int64_t { jpeg = 1, png = 2, gif = 3, tiff = 4, webp = 5, avif = 6 };
std::optional<SnapshotFormat> snapshotFormatFromRawValue(std::int64_t raw);  // 1...6
std::string fileExtension(SnapshotFormat format);                            // "jpg", "png", ...

enum class StillRenderEngine { realtime, pathtracing, cycles };
std::string rawValue(StillRenderEngine value);
std::optional<StillRenderEngine> stillRenderEngineFromRawValue(std::string_view raw);

struct SnapshotConfig {
    SnapshotFormat format = SnapshotFormat::png;
    StillRenderEngine renderer = StillRenderEngine::realtime;
    StillRenderQuality quality = StillRenderQuality::medium;
    std::int64_t customSamples = 64;
    StillDenoisingQuality customDenoising = StillDenoisingQuality::high;
    double jpegCompressionFactor = 0.8;
    ResolutionCategory preferredResolution = ResolutionCategory::uhd;

    // The JSON text of the coded form; empty when encoding fails.
    std::string rawValue() const;
    // None when the text does not decode.
    static std::optional<SnapshotConfig> fromRawValue(std::string_view text);
    // The settings remembered under "config.snapshot" (defaults when none or unreadable), always
    // with the real-time renderer.
    static SnapshotConfig loadFromDefaults();
    // The same from given text, for callers that hold the stored string already.
    static SnapshotConfig loadFromStoredText(const std::optional<std::string>& stored);

    friend bool operator==(const SnapshotConfig&, const SnapshotConfig&) = default;
};

// "format", "renderer", "quality", "customSamples", "customDenoising", "jpegCompressionFactor",
// "preferredResolution"; older "sampleQuality" and "denoising" are read when "quality" is absent.
void encodeValue(Encoder& encoder, const SnapshotConfig& value);
SnapshotConfig decodeValue(const Decoder& decoder, CodingTag<SnapshotConfig>);

}  // namespace pivora
