// What a filmstrip shows: the frames of a video file, or the one picture of a still. Video sources
// are equal by URL text, stills by picture object.
#pragma once

#include "platform/graphics/ImageRef.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace pivora {

struct DeviceScreenContentType;

struct ScreenFilmstripSource {
    struct Video {
        std::string url;
        friend bool operator==(const Video&, const Video&) = default;
    };
    struct Still {
        ImageRef image;
        friend bool operator==(const Still&, const Still&) = default;
    };
    std::variant<Video, Still> value;

    static ScreenFilmstripSource video(std::string url) { return {Video{std::move(url)}}; }
    static ScreenFilmstripSource still(ImageRef image) { return {Still{std::move(image)}}; }
    // A clip's source: its video, its image, or none for a placeholder.
    static std::optional<ScreenFilmstripSource> of(const DeviceScreenContentType& content);

    const Video* asVideo() const { return std::get_if<Video>(&value); }
    const Still* asStill() const { return std::get_if<Still>(&value); }
    friend bool operator==(const ScreenFilmstripSource&, const ScreenFilmstripSource&) = default;
};

}  // namespace pivora

template <>
struct std::hash<pivora::ScreenFilmstripSource> {
    size_t operator()(const pivora::ScreenFilmstripSource& s) const noexcept {
        if (const auto* video = s.asVideo()) return std::hash<std::string>()(video->url) * 31;
        return std::hash<const void*>()(s.asStill()->image.get()) * 31 + 1;
    }
};
