// The built-in environment maps, drawn by our own code: small studios, rooms, skies and plain
// colours, each an equirectangular high-dynamic-range image of linear radiance whose look matches
// the name the environment catalogue gives it. The build writes them once as Radiance files (the
// environment generator under assets/); the benchmark and tests draw them at other sizes.
//
// Directions follow the renderer's equirectangular mapping: u = 0.5 + atan2(x, -z) / 2π,
// v = acos(y) / π, rows from the top (v = 0 is straight up), so the image's centre column looks
// along −z, away from a camera on the +z axis.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct ImageData;

// The map of a catalogue id drawn `width` pixels wide (height width / 2) as linear RGBA32F; null for
// an id that has no built-in drawing. Pure and thread-safe.
std::shared_ptr<const ImageData> drawBuiltInEnvironmentMap(const std::string& id, int width);

// The ids the drawing knows, in catalogue order.
const std::vector<std::string>& builtInEnvironmentMapIds();

// Radiance RGBE bytes of a linear float image (alpha dropped).
std::vector<std::uint8_t> encodeRadianceHDR(const ImageData& image);
// A picture from file bytes: Radiance data as linear RGBA32F, any other picture format the
// graphics layer reads as sRGB RGBA8. None when the bytes hold no picture.
std::shared_ptr<const ImageData> decodeEnvironmentImage(const std::vector<std::uint8_t>& bytes,
                                                        const std::string& name);

}  // namespace pivora
