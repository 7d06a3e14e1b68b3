// What a device screen shows during one clip: a video file, an image with its options, or a
// generated placeholder picture. It is the payload of every screen-content unit and of a device's
// current screen contents, and is written into the document with the device state.
//
// An image content holds the picture by reference (ImageRef) and the encoded-bytes cache attached to
// that picture object (`attachedImageContentArchive`), so a picture is encoded at most once however
// many clips, copies and saves refer to it. Image contents compare pictures by identity.
#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/ImageRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;
class ImageContentArchive;

// The kind of a generated placeholder picture.
struct PlaceholderType {
    enum class Kind { standard, onboardingStep1, onboardingCustomized };
    Kind kind = Kind::standard;
    std::optional<std::string> name;  // onboardingCustomized only

    static PlaceholderType standard() { return {}; }
    friend bool operator==(const PlaceholderType& a, const PlaceholderType& b) {
        return a.kind == b.kind && (a.kind != Kind::onboardingCustomized || a.name == b.name);
    }
};

// The encoded-bytes cache attached to a picture object: the existing one, or a new one (holding the
// given bytes, HDR not preserved) attached now. Thread-safe; one archive per picture object for as
// long as the picture lives.
std::shared_ptr<ImageContentArchive> attachedImageContentArchive(const ImageRef& image,
                                                                 std::optional<std::vector<std::uint8_t>> encoded = std::nullopt);
// The bytes the attached archive already holds, without encoding; none when there are none yet.
std::optional<std::vector<std::uint8_t>> existingEncodedImageData(const ImageRef& image);

struct DeviceScreenContentType {
    enum class Base { video, image, placeholder };

    struct Video {
        std::string videoURL;  // absolute URL text
        friend bool operator==(const Video&, const Video&) = default;
    };
    struct ImageContent {
        ImageRef image;  // never null in a content made by the system
        std::optional<std::string> sourceName;
        bool generateColors = false;
        bool withArtboard = false;
        std::optional<Size> logicalSize;
        std::optional<std::string> websiteCaptureURL;
        std::shared_ptr<ImageContentArchive> archive;  // the archive attached to `image`

        // A content for a picture with its attached archive.
        static ImageContent make(ImageRef image, std::optional<std::string> sourceName = std::nullopt,
                                 bool generateColors = false, bool withArtboard = false,
                                 std::optional<Size> logicalSize = std::nullopt,
                                 std::optional<std::string> websiteCaptureURL = std::nullopt);
        // Same picture object and equal options; the archive is not compared.
        friend bool operator==(const ImageContent& a, const ImageContent& b) {
            return a.image == b.image && a.sourceName == b.sourceName && a.generateColors == b.generateColors &&
                   a.withArtboard == b.withArtboard && a.logicalSize == b.logicalSize &&
                   a.websiteCaptureURL == b.websiteCaptureURL;
        }
    };
    struct Placeholder {
        PlaceholderType type;
        friend bool operator==(const Placeholder&, const Placeholder&) = default;
    };

    std::variant<Video, ImageContent, Placeholder> value = Placeholder{};

    static DeviceScreenContentType video(std::string url) { return {Video{std::move(url)}}; }
    static DeviceScreenContentType image(ImageContent content) { return {std::move(content)}; }
    static DeviceScreenContentType placeholder(PlaceholderType type = PlaceholderType::standard()) {
        return {Placeholder{type}};
    }

    Base base() const { return static_cast<Base>(value.index()); }
    const Video* asVideo() const { return std::get_if<Video>(&value); }
    const ImageContent* asImage() const { return std::get_if<ImageContent>(&value); }
    const Placeholder* asPlaceholder() const { return std::get_if<Placeholder>(&value); }

    // The content equality of screen clips.
    bool isSameContent(const DeviceScreenContentType& other) const { return *this == other; }
    friend bool operator==(const DeviceScreenContentType&, const DeviceScreenContentType&) = default;
};

// Coded forms. DeviceScreenContentType: "base" then the case's keys; image bytes come from the
// attached archive (PNG bytes read from a document are reused as they are). Decoding fails with the
// decoder's errors, "Failed to decode Data to NSImage" for bytes that are no picture; encoding a
// picture that gives no bytes fails with "Failed to encode NSImage to PNG data".
void encodeValue(Encoder& encoder, const PlaceholderType& value);
PlaceholderType decodeValue(const Decoder& decoder, CodingTag<PlaceholderType>);
void encodeValue(Encoder& encoder, const DeviceScreenContentType& value);
DeviceScreenContentType decodeValue(const Decoder& decoder, CodingTag<DeviceScreenContentType>);

}  // namespace pivora
