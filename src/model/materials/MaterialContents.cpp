#include "model/materials/MaterialContents.h"

#include "model/materials/MaterialCoding.h"
#include "platform/graphics/CodableImage.h"
#include "util/ColorValues.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>
#include <nlohmann/json.hpp>

#include <map>

namespace pivora {

using json = nlohmann::json;
using ContentType = MaterialContents::ContentType;
using PreviewSize = MaterialContents::PreviewSize;

namespace {

struct KindNames {
    ContentType type;
    const char* key;
    const char* display;
};

constexpr KindNames kKinds[] = {
    {ContentType::color, "color", "Color"},
    {ContentType::linear, "linear", "Linear"},
    {ContentType::radial, "radial", "Radial"},
    {ContentType::gradientPreset, "gradientPreset", "Gradient Preset"},
    {ContentType::image, "image", "Image"},
    {ContentType::desktopImage, "desktopImage", "Desktop Image"},
    {ContentType::video, "video", "Video"},
    {ContentType::sky, "sky", "Sky (Beta)"},
    {ContentType::transparent, "transparent", "Transparent"},
    {ContentType::environmentPreset, "environmentPreset", "Environment Preset"},
};

constexpr const char* kPreviewKeys[] = {"small", "medium", "large", "none"};

std::mutex& hookLock() {
    static std::mutex lock;
    return lock;
}
std::map<ContentType, MaterialContentsSettings::RenderHook>& hooks() {
    static std::map<ContentType, MaterialContentsSettings::RenderHook> table;
    return table;
}

}  // namespace

// MARK: - Names and sizes

std::string MaterialContents::displayName(ContentType type) { return kKinds[static_cast<int>(type)].display; }
std::string MaterialContents::codedKey(ContentType type) { return kKinds[static_cast<int>(type)].key; }
std::string MaterialContents::codedKey(PreviewSize size) { return kPreviewKeys[static_cast<int>(size)]; }

Size MaterialContents::previewSize(PreviewSize preview, Size requested) {
    double width = 0;
    switch (preview) {
    case PreviewSize::small: width = 200; break;
    case PreviewSize::medium: width = 400; break;
    case PreviewSize::large: width = 800; break;
    case PreviewSize::none: return requested;
    }
    double height = requested.width != 0 ? width * requested.height / requested.width : 0;
    return {width, height};
}

// MARK: - Archive and image settings

std::optional<Bytes> ImageContentArchive::encodedData(const QImage& image) {
    std::lock_guard guard(lock_);
    if (encoded_) return encoded_;
    if (image.isNull()) return std::nullopt;
    const int depth = image.depth();
    const bool deep = depth > 32 || image.format() == QImage::Format_Grayscale16;
    auto bytes = encodeImage(image, preserveHDR_ && deep ? ImageFormat::tiff : ImageFormat::png);
    if (!bytes) return std::nullopt;
    encoded_ = std::move(bytes);
    return encoded_;
}

std::optional<Bytes> ImageContentArchive::storedData() const {
    std::lock_guard guard(lock_);
    return encoded_;
}

void MaterialContents::ImageSettings::setImage(ImageRef image) {
    if (image == image_) return;
    image_ = std::move(image);
    archive = std::make_shared<ImageContentArchive>(archivePreservesHDR_);
}

MaterialContents::DesktopImageSettings::DesktopImageSettings() {
    type = ContentType::desktopImage;
    previewSize = PreviewSize::small;
    archivePreservesHDR_ = false;
    archive = std::make_shared<ImageContentArchive>(false);
    contentMode = PivoraContentMode::fill;
}

bool operator==(const MaterialContents::SkySettings& a, const MaterialContents::SkySettings& b) {
    return a.type == b.type && a.previewSize == b.previewSize && a.useAsBackground == b.useAsBackground &&
           a.useAsLighting == b.useAsLighting && a.backgroundIntensity == b.backgroundIntensity &&
           a.lightingIntensity == b.lightingIntensity && a.turbidity == b.turbidity &&
           a.sunElevation == b.sunElevation && a.sunAzimuth == b.sunAzimuth &&
           a.upperAtmosphereScattering == b.upperAtmosphereScattering && a.groundAlbedo == b.groundAlbedo &&
           a.groundColor == b.groundColor && a.horizonElevation == b.horizonElevation && a.gamma == b.gamma &&
           a.exposure == b.exposure && a.brightness == b.brightness && a.contrast == b.contrast &&
           a.saturation == b.saturation;
}

// MARK: - Render hooks

void MaterialContentsSettings::registerRenderHook(ContentType type, RenderHook hook) {
    std::lock_guard guard(hookLock());
    hooks()[type] = std::move(hook);
}

std::optional<SceneRenderable> MaterialContentsSettings::callRenderHook(const MaterialContentsSettings& settings,
                                                                        bool isPreview,
                                                                        const MaterialContents& contents, Size size) {
    RenderHook hook;
    {
        std::lock_guard guard(hookLock());
        auto it = hooks().find(settings.contentType());
        if (it == hooks().end()) return std::nullopt;
        hook = it->second;
    }
    return hook(settings, isPreview, contents, size);
}

// MARK: - Construction from raw values

MaterialContents MaterialContents::fromRawValue(const RawValue& value) {
    MaterialContents contents;
    contents.contentType = ContentType::transparent;
    contents.contentTypeBeforeTransparency.reset();
    std::visit(
        [&](const auto& raw) {
            using T = std::decay_t<decltype(raw)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                contents.contentType = ContentType::color;
                contents.colorSettings.color = Color::white(1.0);
            } else if constexpr (std::is_same_v<T, Color>) {
                contents.contentType = ContentType::color;
                contents.colorSettings.color = raw;
            } else if constexpr (std::is_same_v<T, ImageRef>) {
                if (raw && (raw->width() != 0 || raw->height() != 0)) {
                    contents.contentType = ContentType::image;
                    contents.imageSettings.setImage(raw);
                    contents.imageSettings.contentMode = PivoraContentMode::fill;
                } else {
                    contents.contentType = ContentType::color;
                    contents.colorSettings.color = Color::white(1.0);
                }
            } else if constexpr (std::is_same_v<T, VideoURL>) {
                contents.contentType = ContentType::video;
                contents.videoSettings.url = raw.url;
            } else if constexpr (std::is_same_v<T, Bytes>) {
                try {
                    auto image = makeImageRef(decodeImage(raw));
                    contents.contentType = ContentType::image;
                    contents.imageSettings.setImage(std::move(image));
                } catch (const Error&) {
                    // Bytes that are no picture leave the contents transparent.
                }
            }
        },
        value);
    return contents;
}

// MARK: - Settings list

std::vector<std::unique_ptr<MaterialContentsSettings>> MaterialContents::settingsList() const {
    std::vector<std::unique_ptr<MaterialContentsSettings>> list;
    list.reserve(10);
    list.push_back(colorSettings.clone());
    list.push_back(linearSettings.clone());
    list.push_back(radialSettings.clone());
    list.push_back(skySettings.clone());
    list.push_back(imageSettings.clone());
    list.push_back(desktopSettings.clone());
    list.push_back(videoSettings.clone());
    list.push_back(gradientPresetSettings.clone());
    list.push_back(transparencySettings.clone());
    list.push_back(environmentPresetSettings.clone());
    return list;
}

std::unique_ptr<MaterialContentsSettings> MaterialContents::currentSettings() const {
    for (auto& settings : settingsList())
        if (settings->contentType() == contentType) return std::move(settings);
    return nullptr;
}

// MARK: - Coded form of the pieces

void encodeValue(Encoder& encoder, ContentType type) { coding::encodeUnitCase(encoder, MaterialContents::codedKey(type)); }

ContentType decodeValue(const Decoder& decoder, CodingTag<ContentType>) {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (auto& kind : kKinds) k.emplace_back(kind.key);
        return k;
    }();
    return kKinds[coding::decodeUnitCase(decoder, keys)].type;
}

void encodeValue(Encoder& encoder, PreviewSize size) { coding::encodeUnitCase(encoder, MaterialContents::codedKey(size)); }

PreviewSize decodeValue(const Decoder& decoder, CodingTag<PreviewSize>) {
    static const std::vector<std::string> keys(std::begin(kPreviewKeys), std::end(kPreviewKeys));
    return static_cast<PreviewSize>(coding::decodeUnitCase(decoder, keys));
}

void encodeValue(Encoder& encoder, const MaterialContents::GradientSettings& s) {
    auto c = encoder.keyed();
    c.encode("start", s.start);
    c.encode("end", s.end);
    c.encode("isCubeMap", s.isCubeMap);
    c.encode("noise", s.noise);
}

MaterialContents::GradientSettings decodeValue(const Decoder& decoder, CodingTag<MaterialContents::GradientSettings>) {
    auto c = decoder.keyed();
    MaterialContents::GradientSettings s;
    s.start = c.decode<Color>("start");
    s.end = c.decode<Color>("end");
    s.isCubeMap = c.decode<bool>("isCubeMap");
    s.noise = c.decode<bool>("noise");
    return s;
}

namespace {

template <typename Settings>
KeyedEncoder encodeHead(Encoder& encoder, const Settings& s) {
    auto c = encoder.keyed();
    c.encode("contentType", s.type);
    c.encode("preferredPreviewSize", s.previewSize);
    return c;
}

template <typename Settings>
KeyedDecoder decodeHead(const Decoder& decoder, Settings& s) {
    auto c = decoder.keyed();
    s.type = c.decode<ContentType>("contentType");
    s.previewSize = c.decode<PreviewSize>("preferredPreviewSize");
    return c;
}

// Reads the picture member: anything unreadable leaves the settings without a picture, and bytes
// that are not a picture still stay in the archive so that a later save keeps them.
void decodeImageMember(const KeyedDecoder& c, MaterialContents::ImageSettings& settings, bool preserveHDR) {
    std::optional<Bytes> bytes;
    try {
        bytes = c.decodeIfPresent<Bytes>("image");
    } catch (const DecodingError&) {
        return;
    }
    if (!bytes) return;
    ImageRef image;
    try {
        image = makeImageRef(decodeImage(*bytes));
    } catch (const Error&) {
        image = nullptr;
    }
    settings.setImage(image);
    settings.archive = std::make_shared<ImageContentArchive>(preserveHDR, std::move(*bytes));
}

}  // namespace

void MaterialContents::ColorSettings::encode(Encoder& encoder) const {
    encodeHead(encoder, *this).encode("color", color);
}
MaterialContents::ColorSettings MaterialContents::ColorSettings::decode(const Decoder& decoder) {
    ColorSettings s;
    s.color = decodeHead(decoder, s).decode<Color>("color");
    return s;
}

void MaterialContents::LinearSettings::encode(Encoder& encoder) const {
    auto c = encodeHead(encoder, *this);
    Encoder start = c.valueEncoder("startPoint");
    encodeUnitPoint(start, startPoint);
    Encoder end = c.valueEncoder("endPoint");
    encodeUnitPoint(end, endPoint);
    c.encode("easing", easing);
}
MaterialContents::LinearSettings MaterialContents::LinearSettings::decode(const Decoder& decoder) {
    LinearSettings s;
    auto c = decodeHead(decoder, s);
    s.startPoint = decodeUnitPoint(c.valueDecoder("startPoint"));
    s.endPoint = decodeUnitPoint(c.valueDecoder("endPoint"));
    s.easing = c.decode<ColorEasing>("easing");
    return s;
}

void MaterialContents::RadialSettings::encode(Encoder& encoder) const {
    auto c = encodeHead(encoder, *this);
    Encoder start = c.valueEncoder("startPoint");
    encodeUnitPoint(start, startPoint);
    Encoder end = c.valueEncoder("endPoint");
    encodeUnitPoint(end, endPoint);
}
MaterialContents::RadialSettings MaterialContents::RadialSettings::decode(const Decoder& decoder) {
    RadialSettings s;
    auto c = decodeHead(decoder, s);
    s.startPoint = decodeUnitPoint(c.valueDecoder("startPoint"));
    s.endPoint = decodeUnitPoint(c.valueDecoder("endPoint"));
    return s;
}

void MaterialContents::SkySettings::encode(Encoder& encoder) const {
    auto c = encodeHead(encoder, *this);
    c.encode("useAsBackground", useAsBackground);
    c.encode("useAsLighting", useAsLighting);
    c.encode("backgroundIntensity", backgroundIntensity);
    c.encode("lightingIntensity", lightingIntensity);
    c.encode("turbidity", turbidity);
    c.encode("sunElevation", sunElevation);
    c.encode("sunAzimuth", sunAzimuth);
    c.encode("upperAtmosphereScattering", upperAtmosphereScattering);
    c.encode("groundAlbedo", groundAlbedo);
    c.encodeIfPresent("groundColor", groundColor);
    c.encode("horizonElevation", horizonElevation);
    c.encode("gamma", gamma);
    c.encode("exposure", exposure);
    c.encode("brightness", brightness);
    c.encode("contrast", contrast);
    c.encode("saturation", saturation);
}
MaterialContents::SkySettings MaterialContents::SkySettings::decode(const Decoder& decoder) {
    SkySettings s;
    auto c = decodeHead(decoder, s);
    s.useAsBackground = c.decode<bool>("useAsBackground");
    s.useAsLighting = c.decode<bool>("useAsLighting");
    s.backgroundIntensity = c.decode<double>("backgroundIntensity");
    s.lightingIntensity = c.decode<double>("lightingIntensity");
    s.turbidity = c.decode<float>("turbidity");
    s.sunElevation = c.decode<float>("sunElevation");
    s.sunAzimuth = c.decode<float>("sunAzimuth");
    s.upperAtmosphereScattering = c.decode<float>("upperAtmosphereScattering");
    s.groundAlbedo = c.decode<float>("groundAlbedo");
    s.groundColor = c.decodeIfPresent<Color>("groundColor");
    s.horizonElevation = c.decode<float>("horizonElevation");
    s.gamma = c.decode<float>("gamma");
    s.exposure = c.decode<float>("exposure");
    s.brightness = c.decode<float>("brightness");
    s.contrast = c.decode<float>("contrast");
    s.saturation = c.decode<float>("saturation");
    return s;
}

void MaterialContents::ImageSettings::encode(Encoder& encoder) const {
    auto c = encoder.keyed();
    if (!image_ || !archive) return;
    auto bytes = archive->encodedData(*image_);
    if (!bytes) return;
    c.encode("image", *bytes);
    c.encode("contentMode", static_cast<int>(contentMode));
    c.encode("blurRadius", blurRadius);
    c.encode("scale", scale);
    c.encode("saturation", saturation);
}
MaterialContents::ImageSettings MaterialContents::ImageSettings::decode(const Decoder& decoder) {
    auto s = makeDefault();
    auto c = decoder.keyed();
    decodeImageMember(c, s, true);
    if (auto it = c.json().find("contentMode"); it != c.json().end() && it->is_number_integer()) {
        const auto raw = it->get<long long>();
        s.contentMode = raw == 1 ? PivoraContentMode::fill : raw == 2 ? PivoraContentMode::stretch : PivoraContentMode::fit;
    }
    s.blurRadius = c.decodeOr<double>("blurRadius", 0.0);
    s.scale = c.decodeOr<double>("scale", 1.0);
    s.saturation = c.decodeOr<double>("saturation", 1.0);
    s.type = ContentType::image;
    s.previewSize = PreviewSize::small;
    return s;
}

void MaterialContents::DesktopImageSettings::encode(Encoder& encoder) const {
    auto c = encoder.keyed();
    if (!image_ || !archive) return;
    if (auto bytes = archive->encodedData(*image_)) c.encode("image", *bytes);
}
MaterialContents::DesktopImageSettings MaterialContents::DesktopImageSettings::decode(const Decoder& decoder) {
    DesktopImageSettings s;
    decodeImageMember(decoder.keyed(), s, false);
    return s;
}

void MaterialContents::VideoSettings::encode(Encoder& encoder) const {
    encodeHead(encoder, *this).encodeIfPresent("url", url);
}
MaterialContents::VideoSettings MaterialContents::VideoSettings::decode(const Decoder& decoder) {
    VideoSettings s;
    s.url = decodeHead(decoder, s).decodeIfPresent<std::string>("url");
    return s;
}

void MaterialContents::GradientPresetSettings::encode(Encoder& encoder) const {
    encodeHead(encoder, *this).encode("presetId", presetId);
}
MaterialContents::GradientPresetSettings MaterialContents::GradientPresetSettings::decode(const Decoder& decoder) {
    GradientPresetSettings s;
    s.presetId = decodeHead(decoder, s).decode<std::string>("presetId");
    return s;
}

void MaterialContents::TransparencySettings::encode(Encoder& encoder) const {
    auto c = encoder.keyed();
    c.encode("preferredPreviewSize", previewSize);
    c.encode("contentType", type);
}
MaterialContents::TransparencySettings MaterialContents::TransparencySettings::decode(const Decoder& decoder) {
    TransparencySettings s;
    auto c = decoder.keyed();
    s.previewSize = c.decode<PreviewSize>("preferredPreviewSize");
    s.type = c.decode<ContentType>("contentType");
    return s;
}

void MaterialContents::EnvironmentPresetSettings::encode(Encoder& encoder) const {
    auto c = encoder.keyed();
    c.encode("preferredPreviewSize", previewSize);
    c.encode("contentType", type);
    c.encode("environmentPresetId", environmentPresetId);
}
MaterialContents::EnvironmentPresetSettings MaterialContents::EnvironmentPresetSettings::decode(const Decoder& decoder) {
    EnvironmentPresetSettings s;
    auto c = decoder.keyed();
    s.previewSize = c.decode<PreviewSize>("preferredPreviewSize");
    s.type = c.decode<ContentType>("contentType");
    s.environmentPresetId = c.decode<std::string>("environmentPresetId");
    return s;
}

// MARK: - Coded form of the whole value

void MaterialContents::encode(Encoder& encoder) const {
    auto c = encoder.keyed();
    c.encode("contentType", contentType);
    c.encodeIfPresent("contentTypeBeforeTransparency", contentTypeBeforeTransparency);
    c.encode("gradientSettings", gradientSettings);
    c.encode("colorSettings", colorSettings);
    c.encode("linearSettings", linearSettings);
    c.encode("radialSettings", radialSettings);
    c.encode("skySettings", skySettings);
    c.encode("imageSettings", imageSettings);
    c.encode("desktopSettings", desktopSettings);
    c.encode("videoSettings", videoSettings);
    c.encode("gradientPresetSettings", gradientPresetSettings);
    c.encode("transparencySettings", transparencySettings);
    c.encode("environmentPresetSettings", environmentPresetSettings);
}

MaterialContents MaterialContents::decode(const Decoder& decoder) {
    auto c = decoder.keyed();
    MaterialContents m;
    m.contentType = c.decode<ContentType>("contentType");
    m.contentTypeBeforeTransparency = c.decodeIfPresent<ContentType>("contentTypeBeforeTransparency");
    m.gradientSettings = c.decode<GradientSettings>("gradientSettings");
    m.colorSettings = c.decode<ColorSettings>("colorSettings");
    m.linearSettings = c.decode<LinearSettings>("linearSettings");
    m.radialSettings = c.decode<RadialSettings>("radialSettings");
    m.skySettings = c.decode<SkySettings>("skySettings");
    m.imageSettings = c.decode<ImageSettings>("imageSettings");
    m.desktopSettings = c.decode<DesktopImageSettings>("desktopSettings");
    m.videoSettings = c.decode<VideoSettings>("videoSettings");
    m.gradientPresetSettings = c.decode<GradientPresetSettings>("gradientPresetSettings");
    m.transparencySettings = c.decode<TransparencySettings>("transparencySettings");
    m.environmentPresetSettings = c.decode<EnvironmentPresetSettings>("environmentPresetSettings");
    return m;
}

json MaterialContents::toJson() const { return toJSON(*this); }
MaterialContents MaterialContents::fromJson(const json& value) { return fromJSON<MaterialContents>(value); }
std::string MaterialContents::encodedData() const { return encodeJSON(*this); }
MaterialContents MaterialContents::decodeData(const std::string& jsonBytes) {
    return decodeJSON<MaterialContents>(jsonBytes);
}

}  // namespace pivora
