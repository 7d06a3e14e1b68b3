#include "model/screens/DeviceScreenContentType.h"

#include "model/materials/MaterialContents.h"
#include "platform/foundation/Codable.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>

#include <algorithm>
#include <map>
#include <mutex>

namespace pivora {

namespace {

// One archive per picture object for as long as the picture lives: entries are keyed by the
// picture's address and hold the picture weakly, so a new picture at a reused address gets a
// fresh archive.
struct ArchiveEntry {
    std::weak_ptr<const QImage> image;
    std::shared_ptr<ImageContentArchive> archive;
};
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::map<const QImage*, ArchiveEntry>& registry() {
    static std::map<const QImage*, ArchiveEntry> table;
    return table;
}
void pruneExpired(std::map<const QImage*, ArchiveEntry>& table) {
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.image.expired())
            it = table.erase(it);
        else
            ++it;
    }
}

bool hasPNGSignature(const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() >= 8 && std::equal(sig, sig + 8, bytes.begin());
}

}  // namespace

std::shared_ptr<ImageContentArchive> attachedImageContentArchive(const ImageRef& image,
                                                                 std::optional<std::vector<std::uint8_t>> encoded) {
    if (!image) return std::make_shared<ImageContentArchive>(false, std::move(encoded));
    std::lock_guard guard(registryLock());
    auto& table = registry();
    auto it = table.find(image.get());
    if (it != table.end() && !it->second.image.expired() && it->second.image.lock() == image) return it->second.archive;
    pruneExpired(table);
    auto archive = std::make_shared<ImageContentArchive>(false, std::move(encoded));
    table[image.get()] = ArchiveEntry{image, archive};
    return archive;
}

std::optional<std::vector<std::uint8_t>> existingEncodedImageData(const ImageRef& image) {
    if (!image) return std::nullopt;
    std::shared_ptr<ImageContentArchive> archive;
    {
        std::lock_guard guard(registryLock());
        auto& table = registry();
        auto it = table.find(image.get());
        if (it == table.end() || it->second.image.lock() != image) return std::nullopt;
        archive = it->second.archive;
    }
    return archive->storedData();
}

DeviceScreenContentType::ImageContent DeviceScreenContentType::ImageContent::make(
    ImageRef image, std::optional<std::string> sourceName, bool generateColors, bool withArtboard,
    std::optional<Size> logicalSize, std::optional<std::string> websiteCaptureURL) {
    ImageContent c;
    c.archive = attachedImageContentArchive(image);
    c.image = std::move(image);
    c.sourceName = std::move(sourceName);
    c.generateColors = generateColors;
    c.withArtboard = withArtboard;
    c.logicalSize = logicalSize;
    c.websiteCaptureURL = std::move(websiteCaptureURL);
    return c;
}

void encodeValue(Encoder& encoder, const PlaceholderType& v) {
    static const char* names[] = {"standard", "onboardingStep1", "onboardingCustomized"};
    auto payload = encodeEnumCase(encoder, names[static_cast<int>(v.kind)]);
    if (v.kind == PlaceholderType::Kind::onboardingCustomized) payload.encodeIfPresent("name", v.name);
}

PlaceholderType decodeValue(const Decoder& decoder, CodingTag<PlaceholderType>) {
    auto [name, payload] = decodeEnumCase(decoder);
    PlaceholderType v;
    if (name == "standard") return v;
    if (name == "onboardingStep1") {
        v.kind = PlaceholderType::Kind::onboardingStep1;
        return v;
    }
    if (name == "onboardingCustomized") {
        v.kind = PlaceholderType::Kind::onboardingCustomized;
        v.name = payload.decodeIfPresent<std::string>("name");
        return v;
    }
    throw decoder.dataCorruptedError("Cannot initialize PlaceholderType from invalid String value " + name);
}

namespace {
void encodeSize(KeyedEncoder& c, const std::string& key, const Size& size) {
    auto a = c.nestedUnkeyed(key);
    a.encode(size.width);
    a.encode(size.height);
}
Size decodeSize(const Decoder& d) {
    auto a = d.unkeyed();
    Size s;
    s.width = a.decode<double>();
    s.height = a.decode<double>();
    return s;
}
}  // namespace

void encodeValue(Encoder& encoder, const DeviceScreenContentType& v) {
    auto c = encoder.keyed();
    static const char* bases[] = {"video", "image", "placeholder"};
    c.encode("base", std::string(bases[v.value.index()]));
    if (const auto* video = v.asVideo()) {
        c.encode("videoURL", video->videoURL);
    } else if (const auto* image = v.asImage()) {
        std::optional<std::vector<std::uint8_t>> bytes;
        if (image->image) {
            auto archive = image->archive ? image->archive : attachedImageContentArchive(image->image);
            bytes = archive->encodedData(*image->image);
        }
        if (!bytes) throw encoder.invalidValueError("Failed to encode NSImage to PNG data");
        c.encode("imageData", *bytes);
        c.encodeIfPresent("imageSourceName", image->sourceName);
        c.encode("imageGenerateColors", image->generateColors);
        c.encode("imageWithArtboard", image->withArtboard);
        if (image->logicalSize) encodeSize(c, "imageLogicalSize", *image->logicalSize);
        c.encodeIfPresent("websiteCaptureURL", image->websiteCaptureURL);
    } else if (const auto* placeholder = v.asPlaceholder()) {
        c.encode("placeholderType", placeholder->type);
    }
}

DeviceScreenContentType decodeValue(const Decoder& decoder, CodingTag<DeviceScreenContentType>) {
    static const std::pair<DeviceScreenContentType::Base, const char*> bases[] = {
        {DeviceScreenContentType::Base::video, "video"},
        {DeviceScreenContentType::Base::image, "image"},
        {DeviceScreenContentType::Base::placeholder, "placeholder"}};
    auto c = decoder.keyed();
    const auto base = decodeRawValue(c.valueDecoder("base"), bases, "Base");
    switch (base) {
    case DeviceScreenContentType::Base::video:
        return DeviceScreenContentType::video(c.decode<std::string>("videoURL"));
    case DeviceScreenContentType::Base::placeholder: {
        PlaceholderType type;
        try {
            if (auto t = c.decodeIfPresent<PlaceholderType>("placeholderType")) type = *t;
        } catch (const DecodingError&) {
            type = PlaceholderType::standard();  // an unreadable kind shows the standard placeholder
        }
        return DeviceScreenContentType::placeholder(type);
    }
    case DeviceScreenContentType::Base::image:
        break;
    }
    auto bytes = c.decode<std::vector<std::uint8_t>>("imageData");
    ImageRef image;
    try {
        image = makeImageRef(decodeImage(bytes));
    } catch (const Error&) {
        image = nullptr;
    }
    if (!image || image->isNull()) throw c.dataCorruptedError("imageData", "Failed to decode Data to NSImage");
    DeviceScreenContentType::ImageContent content;
    content.sourceName = c.decodeIfPresent<std::string>("imageSourceName");
    content.generateColors = c.decode<bool>("imageGenerateColors");
    content.withArtboard = c.decode<bool>("imageWithArtboard");
    if (c.decodeIfPresent<nlohmann::json>("imageLogicalSize"))
        content.logicalSize = decodeSize(c.valueDecoder("imageLogicalSize"));
    content.websiteCaptureURL = c.decodeIfPresent<std::string>("websiteCaptureURL");
    // PNG bytes are kept for the next save; anything else is re-encoded as PNG then.
    content.archive = attachedImageContentArchive(image, hasPNGSignature(bytes) ? std::optional(std::move(bytes)) : std::nullopt);
    content.image = std::move(image);
    return DeviceScreenContentType::image(std::move(content));
}

}  // namespace pivora
