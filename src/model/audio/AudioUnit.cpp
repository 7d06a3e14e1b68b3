#include "model/audio/AudioUnit.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cctype>

namespace pivora {

std::map<std::optional<Uuid>, std::vector<AudioUnit>> groupAudioUnitsByTrack(const std::vector<AudioUnit>& units) {
    std::map<std::optional<Uuid>, std::vector<AudioUnit>> out;
    for (const auto& u : units) out[u.trackID].push_back(u);
    return out;
}

void sortAudioUnitsByStart(std::vector<AudioUnit>& units) {
    std::stable_sort(units.begin(), units.end(), [](const AudioUnit& a, const AudioUnit& b) { return a.start < b.start; });
}

namespace {
// An absolute URL: a scheme (a letter, then letters, digits, "+", "-" or ".") and a colon, with no
// blanks or control characters anywhere.
bool isAbsoluteURL(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.') return false;
    }
    for (unsigned char ch : text)
        if (ch <= 0x20 || ch == 0x7F) return false;
    return true;
}
}  // namespace

void encodeValue(Encoder& encoder, const AudioUnit& v) {
    auto c = encoder.keyed();
    c.encode("id", v.id);
    c.encode("fileURL", v.fileURL);
    c.encode("start", v.start);
    c.encode("duration", v.duration);
    c.encode("inOffset", v.inOffset);
    c.encodeIfPresent("fileDuration", v.fileDuration);
    c.encodeIfPresent("trackID", v.trackID);
    c.encodeIfPresent("volume", v.volume);
    c.encodeIfPresent("sourceTiming", v.sourceTiming);
}

AudioUnit decodeValue(const Decoder& decoder, CodingTag<AudioUnit>) {
    auto c = decoder.keyed();
    AudioUnit v;
    v.id = c.decode<Uuid>("id");
    v.fileURL = c.decode<std::string>("fileURL");
    if (!isAbsoluteURL(v.fileURL)) throw c.dataCorruptedError("fileURL", "Invalid URL string.");
    v.start = c.decode<double>("start");
    v.duration = c.decode<double>("duration");
    v.inOffset = c.decode<double>("inOffset");
    v.fileDuration = c.decodeIfPresent<double>("fileDuration");
    v.trackID = c.decodeIfPresent<Uuid>("trackID");
    v.volume = c.decodeIfPresent<float>("volume");
    v.sourceTiming = c.decodeIfPresent<ScreenVideoTiming>("sourceTiming");
    return v;
}

}  // namespace pivora
