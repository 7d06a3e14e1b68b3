#include "export/SnapshotConfig.h"

#include "platform/foundation/Codable.h"
#include "platform/foundation/UserDefaults.h"

#include <charconv>
#include <limits>

namespace pivora {

std::optional<SnapshotFormat> snapshotFormatFromRawValue(std::int64_t raw) {
    if (raw < 1 || raw > 6) return std::nullopt;
    return static_cast<SnapshotFormat>(raw);
}

std::string fileExtension(SnapshotFormat format) {
    switch (format) {
    case SnapshotFormat::jpeg: return "jpg";
    case SnapshotFormat::png: return "png";
    case SnapshotFormat::gif: return "gif";
    case SnapshotFormat::tiff: return "tiff";
    case SnapshotFormat::webp: return "webp";
    case SnapshotFormat::avif: return "avif";
    }
    return "png";
}

std::string rawValue(StillRenderEngine value) {
    switch (value) {
    case StillRenderEngine::realtime: return "realtime";
    case StillRenderEngine::pathtracing: return "pathtracing";
    case StillRenderEngine::cycles: return "cycles";
    }
    return "realtime";
}

std::optional<StillRenderEngine> stillRenderEngineFromRawValue(std::string_view raw) {
    if (raw == "realtime") return StillRenderEngine::realtime;
    if (raw == "pathtracing") return StillRenderEngine::pathtracing;
    if (raw == "cycles") return StillRenderEngine::cycles;
    return std::nullopt;
}

namespace {
std::int64_t clampSamples(std::int64_t n) {
    if (n < 1) return 1;
    if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return n;
}

template <class E>
E decodeRaw(const KeyedDecoder& c, const std::string& key, std::optional<E> (*parse)(std::string_view), const char* typeName) {
    const std::string raw = c.decode<std::string>(key);
    if (auto v = parse(raw)) return *v;
    throw c.dataCorruptedError(key, std::string("Cannot initialize ") + typeName + " from invalid String value " + raw);
}
}  // namespace

void encodeValue(Encoder& encoder, const SnapshotConfig& v) {
    auto c = encoder.keyed();
    c.encode("format", static_cast<std::int64_t>(v.format));
    c.encode("renderer", rawValue(v.renderer));
    c.encode("quality", rawValue(v.quality));
    c.encode("customSamples", v.customSamples);
    c.encode("customDenoising", rawValue(v.customDenoising));
    c.encode("jpegCompressionFactor", v.jpegCompressionFactor);
    c.encode("preferredResolution", rawValue(v.preferredResolution));
}

SnapshotConfig decodeValue(const Decoder& decoder, CodingTag<SnapshotConfig>) {
    auto c = decoder.keyed();
    SnapshotConfig v;
    if (auto renderer = c.decodeIfPresent<std::string>("renderer"))
        v.renderer = *renderer == "pathtracing" ? StillRenderEngine::pathtracing
                     : *renderer == "cycles"    ? StillRenderEngine::cycles
                                                : StillRenderEngine::realtime;
    if (c.decodeIfPresent<nlohmann::json>("quality")) {
        v.quality = decodeRaw<StillRenderQuality>(c, "quality", stillRenderQualityFromRawValue, "StillRenderQuality");
        v.customSamples = clampSamples(c.decodeOr<std::int64_t>("customSamples", 64));
        v.customDenoising = c.decodeIfPresent<nlohmann::json>("customDenoising")
                                ? decodeRaw<StillDenoisingQuality>(c, "customDenoising", stillDenoisingQualityFromRawValue,
                                                                   "StillDenoisingQuality")
                                : StillDenoisingQuality::high;
    } else if (!c.contains("sampleQuality") && !c.contains("denoising")) {
        v.quality = StillRenderQuality::medium;
        v.customSamples = 64;
        v.customDenoising = StillDenoisingQuality::high;
    } else {
        // Settings written by older versions kept a sample count and a denoising level.
        const std::string sampleQuality = c.decodeOr<std::string>("sampleQuality", "medium");
        std::int64_t samples = 1024;
        if (sampleQuality == "low")
            samples = 512;
        else if (sampleQuality == "medium")
            samples = 1024;
        else if (sampleQuality == "high")
            samples = 2048;
        else {
            std::int64_t parsed = 0;
            auto [end, ec] = std::from_chars(sampleQuality.data(), sampleQuality.data() + sampleQuality.size(), parsed);
            if (ec == std::errc() && end == sampleQuality.data() + sampleQuality.size()) samples = parsed;
        }
        samples = clampSamples(samples);
        const auto denoising = c.decodeIfPresent<nlohmann::json>("denoising")
                                   ? decodeRaw<StillDenoisingQuality>(c, "denoising", stillDenoisingQualityFromRawValue,
                                                                      "StillDenoisingQuality")
                                   : StillDenoisingQuality::off;
        using D = StillDenoisingQuality;
        using Q = StillRenderQuality;
        if (samples == 8 && denoising == D::high)
            v.quality = Q::low;
        else if (samples == 64 && denoising == D::high)
            v.quality = Q::medium;
        else if (samples == 512 && denoising == D::medium)
            v.quality = Q::high;
        else if (samples == 1024 && denoising == D::low)
            v.quality = Q::xhigh;
        else
            v.quality = Q::custom;
        v.customSamples = samples;
        v.customDenoising = denoising;
    }
    const auto format = c.decode<std::int64_t>("format");
    auto f = snapshotFormatFromRawValue(format);
    if (!f) throw c.dataCorruptedError("format", "Cannot initialize SnapshotFormat from invalid Int value " + std::to_string(format));
    v.format = *f;
    v.jpegCompressionFactor = c.decode<double>("jpegCompressionFactor");
    v.preferredResolution =
        decodeRaw<ResolutionCategory>(c, "preferredResolution", resolutionCategoryFromRawValue, "ResolutionCategory");
    return v;
}

std::string SnapshotConfig::rawValue() const {
    try {
        return encodeJSON(*this);
    } catch (const Error&) {
        return {};
    }
}

std::optional<SnapshotConfig> SnapshotConfig::fromRawValue(std::string_view text) {
    try {
        return decodeJSON<SnapshotConfig>(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

SnapshotConfig SnapshotConfig::loadFromStoredText(const std::optional<std::string>& stored) {
    SnapshotConfig config;
    if (stored)
        if (auto decoded = fromRawValue(*stored)) config = *decoded;
    config.renderer = StillRenderEngine::realtime;
    return config;
}

SnapshotConfig SnapshotConfig::loadFromDefaults() {
    return loadFromStoredText(UserDefaults::standard().stringForKey("config.snapshot"));
}

}  // namespace pivora
