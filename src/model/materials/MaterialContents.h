// MaterialContents says what fills a material surface of the scene (above all the scene
// background and the lighting environment): a colour, a gradient, a picture, a video, a sky,
// transparency or a built-in environment. It is a plain value that keeps one settings value per
// kind at the same time, so that switching the kind back and forth keeps what the user set for
// each kind. Documents store it as the JSON of its coded form (encodedData / decode).
//
// The settings types share the MaterialContentsSettings interface. Their renders (what a
// background or environment shows for them) live next to this file; the kinds whose renders
// belong to other areas (sky, environment presets) are reached through registerRenderHook.
#pragma once

#include "model/materials/ColorEasing.h"
#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/ContentMode.h"
#include "platform/graphics/ImageRef.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pivora {

class Encoder;
class Decoder;
template <class T>
struct CodingTag;

using Bytes = std::vector<std::uint8_t>;

// A shared holder of a picture's encoded bytes, so that a picture is encoded once however often
// the settings that hold it are written. Copies of settings share one archive; setting a new
// picture gives the settings a fresh archive. Guarded by its own lock: renders and document
// saves may ask for the bytes from different threads.
class ImageContentArchive {
public:
    explicit ImageContentArchive(bool preserveHDR, std::optional<Bytes> encoded = std::nullopt)
        : encoded_(std::move(encoded)), preserveHDR_(preserveHDR) {}

    // The stored bytes, or the picture encoded now (TIFF when HDR is preserved and the picture has
    // more than 8 bits per sample, PNG otherwise) and stored; none when encoding fails.
    std::optional<Bytes> encodedData(const QImage& image);
    bool preserveHDR() const { return preserveHDR_; }
    std::optional<Bytes> storedData() const;

private:
    mutable std::mutex lock_;
    std::optional<Bytes> encoded_;
    bool preserveHDR_;
};

// A video's location, kept as the URL text the coded form carries.
struct VideoURL {
    std::string url;
    friend bool operator==(const VideoURL&, const VideoURL&) = default;
};

// What a material property or the canvas background can show.
using SceneRenderable = std::variant<Color, ImageRef, VideoURL, std::string>;

struct MaterialContents;

class MaterialContentsSettings {
public:
    enum class ContentType {
        color,
        linear,
        radial,
        gradientPreset,
        image,
        desktopImage,
        video,
        sky,
        transparent,
        environmentPreset
    };
    enum class PreviewSize { small, medium, large, none };

    virtual ~MaterialContentsSettings() = default;
    virtual ContentType contentType() const = 0;
    virtual PreviewSize preferredPreviewSize() const = 0;
    // Renders the settings for an area of `size` (a preview at the preferred preview size when
    // asked). Blocking and thread-safe: the renderer calls it on a worker thread. None when the
    // kind has nothing to show or drawing fails.
    virtual std::optional<SceneRenderable> makeRenderable(bool isPreview, const MaterialContents& contents,
                                                          Size size) const = 0;
    virtual std::unique_ptr<MaterialContentsSettings> clone() const = 0;

    // Renders of kinds that other areas own (sky, environment presets) are registered there.
    using RenderHook = std::function<std::optional<SceneRenderable>(const MaterialContentsSettings&, bool isPreview,
                                                                    const MaterialContents&, Size)>;
    static void registerRenderHook(ContentType type, RenderHook hook);

protected:
    static std::optional<SceneRenderable> callRenderHook(const MaterialContentsSettings& settings, bool isPreview,
                                                         const MaterialContents& contents, Size size);
};

struct MaterialContents {
    using ContentType = MaterialContentsSettings::ContentType;
    using PreviewSize = MaterialContentsSettings::PreviewSize;

    static constexpr std::array<ContentType, 10> allContentTypes{
        ContentType::color,        ContentType::linear, ContentType::radial, ContentType::gradientPreset,
        ContentType::image,        ContentType::desktopImage, ContentType::video, ContentType::sky,
        ContentType::transparent,  ContentType::environmentPreset};

    // The display name, which is the kind's identity in pickers ("Gradient Preset", "Sky (Beta)").
    static std::string displayName(ContentType type);
    static std::string codedKey(ContentType type);
    static std::string codedKey(PreviewSize size);
    // The drawing size of a preview: 200, 400 or 800 wide with the requested aspect ratio; none
    // keeps the requested size.
    static Size previewSize(PreviewSize preview, Size requested);

    // The two colours shared by the gradient kinds, plus whether full renders become
    // environment-sized (isCubeMap) and get noise.
    struct GradientSettings {
        Color start = Color::srgb(1.0, 0.5, 0.0);
        Color end = Color::srgb(1.0, 0.0, 0.0);
        bool isCubeMap = false;
        bool noise = false;
        friend bool operator==(const GradientSettings&, const GradientSettings&) = default;
    };

    struct ColorSettings final : MaterialContentsSettings {
        ContentType type = ContentType::color;
        PreviewSize previewSize = PreviewSize::none;
        Color color = Color::white(1.0);

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override { return std::make_unique<ColorSettings>(*this); }
        void encode(Encoder& encoder) const;
        static ColorSettings decode(const Decoder& decoder);
        friend bool operator==(const ColorSettings& a, const ColorSettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize && a.color == b.color;
        }
    };

    struct LinearSettings final : MaterialContentsSettings {
        ContentType type = ContentType::linear;
        PreviewSize previewSize = PreviewSize::small;
        Point startPoint{0.5, 0.0};
        Point endPoint{0.5, 1.0};
        ColorEasing easing = ColorEasing::easeInCubic;

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override { return std::make_unique<LinearSettings>(*this); }
        void encode(Encoder& encoder) const;
        static LinearSettings decode(const Decoder& decoder);
        friend bool operator==(const LinearSettings& a, const LinearSettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize && a.startPoint == b.startPoint &&
                   a.endPoint == b.endPoint && a.easing == b.easing;
        }
    };

    struct RadialSettings final : MaterialContentsSettings {
        ContentType type = ContentType::radial;
        PreviewSize previewSize = PreviewSize::small;
        Point startPoint{0.5, 0.5};
        Point endPoint{0.0, 1.0};

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override { return std::make_unique<RadialSettings>(*this); }
        void encode(Encoder& encoder) const;
        static RadialSettings decode(const Decoder& decoder);
        friend bool operator==(const RadialSettings& a, const RadialSettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize && a.startPoint == b.startPoint &&
                   a.endPoint == b.endPoint;
        }
    };

    struct SkySettings final : MaterialContentsSettings {
        ContentType type = ContentType::sky;
        PreviewSize previewSize = PreviewSize::none;
        bool useAsBackground = true;
        bool useAsLighting = false;
        double backgroundIntensity = 1.0;
        double lightingIntensity = 1.0;
        float turbidity = 0.5f;
        float sunElevation = 0.5f;
        float sunAzimuth = 0.0f;
        float upperAtmosphereScattering = 0.5f;
        float groundAlbedo = 0.5f;
        std::optional<Color> groundColor;
        float horizonElevation = 0.0f;
        float gamma = 0.45454547f;
        float exposure = 0.0f;
        float brightness = 0.0f;
        float contrast = 0.0f;
        float saturation = 0.0f;

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override { return std::make_unique<SkySettings>(*this); }
        void encode(Encoder& encoder) const;
        static SkySettings decode(const Decoder& decoder);
        friend bool operator==(const SkySettings&, const SkySettings&);
    };

    // A picture and how it fills the area. Setting a different picture object gives a fresh archive
    // so that stale encoded bytes never travel with a new picture. Equality ignores the archive and
    // compares pictures by identity.
    struct ImageSettings : MaterialContentsSettings {
        ContentType type = ContentType::image;
        PreviewSize previewSize = PreviewSize::small;
        std::shared_ptr<ImageContentArchive> archive = std::make_shared<ImageContentArchive>(true);
        double blurRadius = 0.0;
        PivoraContentMode contentMode = PivoraContentMode::fit;
        double scale = 1.0;
        double saturation = 1.0;
        ImageRef screenImage;  // kept in memory only

        static ImageSettings makeDefault() { return ImageSettings{}; }
        const ImageRef& image() const { return image_; }
        void setImage(ImageRef image);

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override { return std::make_unique<ImageSettings>(*this); }
        // Lenient: a picture-less value is written empty, and reading keeps defaults for what is
        // missing or unreadable (only a non-number blur, scale or saturation fails).
        void encode(Encoder& encoder) const;
        static ImageSettings decode(const Decoder& decoder);
        friend bool operator==(const ImageSettings& a, const ImageSettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize && a.image_ == b.image_ &&
                   a.blurRadius == b.blurRadius && a.contentMode == b.contentMode && a.scale == b.scale &&
                   a.saturation == b.saturation && a.screenImage == b.screenImage;
        }

    protected:
        bool archivePreservesHDR_ = true;
        ImageRef image_;
    };

    // A desktop picture: the fields of ImageSettings with its own defaults (fill, no HDR).
    struct DesktopImageSettings final : ImageSettings {
        DesktopImageSettings();
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override {
            return std::make_unique<DesktopImageSettings>(*this);
        }
        // Only the picture is coded.
        void encode(Encoder& encoder) const;
        static DesktopImageSettings decode(const Decoder& decoder);
    };

    struct VideoSettings final : MaterialContentsSettings {
        ContentType type = ContentType::video;
        PreviewSize previewSize = PreviewSize::none;
        std::optional<std::string> url;

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override { return std::make_unique<VideoSettings>(*this); }
        void encode(Encoder& encoder) const;
        static VideoSettings decode(const Decoder& decoder);
        friend bool operator==(const VideoSettings& a, const VideoSettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize && a.url == b.url;
        }
    };

    struct GradientPresetSettings final : MaterialContentsSettings {
        ContentType type = ContentType::gradientPreset;
        PreviewSize previewSize = PreviewSize::small;
        std::string presetId = "Warm Flame";

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override {
            return std::make_unique<GradientPresetSettings>(*this);
        }
        void encode(Encoder& encoder) const;
        static GradientPresetSettings decode(const Decoder& decoder);
        friend bool operator==(const GradientPresetSettings& a, const GradientPresetSettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize && a.presetId == b.presetId;
        }
    };

    struct TransparencySettings final : MaterialContentsSettings {
        PreviewSize previewSize = PreviewSize::none;
        ContentType type = ContentType::transparent;

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override {
            return std::make_unique<TransparencySettings>(*this);
        }
        void encode(Encoder& encoder) const;
        static TransparencySettings decode(const Decoder& decoder);
        friend bool operator==(const TransparencySettings& a, const TransparencySettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize;
        }
    };

    struct EnvironmentPresetSettings final : MaterialContentsSettings {
        PreviewSize previewSize = PreviewSize::small;
        ContentType type = ContentType::environmentPreset;
        std::string environmentPresetId = "ref.hdr";

        ContentType contentType() const override { return type; }
        PreviewSize preferredPreviewSize() const override { return previewSize; }
        std::optional<SceneRenderable> makeRenderable(bool, const MaterialContents&, Size) const override;
        std::unique_ptr<MaterialContentsSettings> clone() const override {
            return std::make_unique<EnvironmentPresetSettings>(*this);
        }
        void encode(Encoder& encoder) const;
        static EnvironmentPresetSettings decode(const Decoder& decoder);
        friend bool operator==(const EnvironmentPresetSettings& a, const EnvironmentPresetSettings& b) {
            return a.type == b.type && a.previewSize == b.previewSize && a.environmentPresetId == b.environmentPresetId;
        }
    };

    // A raw material value of an older document or a value handed in by a command, as
    // fromRawValue understands it. OtherValue stands for anything else (it changes nothing).
    struct OtherValue {};
    using RawValue = std::variant<std::monostate, Color, ImageRef, VideoURL, Bytes, OtherValue>;

    ContentType contentType = ContentType::color;
    std::optional<ContentType> contentTypeBeforeTransparency;
    GradientSettings gradientSettings;
    ColorSettings colorSettings;
    LinearSettings linearSettings;
    RadialSettings radialSettings;
    SkySettings skySettings;
    ImageSettings imageSettings;
    DesktopImageSettings desktopSettings;
    VideoSettings videoSettings;
    GradientPresetSettings gradientPresetSettings;
    TransparencySettings transparencySettings;
    EnvironmentPresetSettings environmentPresetSettings;

    // White colour contents (what no raw value gives).
    MaterialContents() = default;

    // Every member equal; pictures compare by identity, not by pixels.
    friend bool operator==(const MaterialContents& a, const MaterialContents& b) {
        const auto& da = static_cast<const ImageSettings&>(a.desktopSettings);
        const auto& db = static_cast<const ImageSettings&>(b.desktopSettings);
        return a.contentType == b.contentType && a.contentTypeBeforeTransparency == b.contentTypeBeforeTransparency &&
               a.gradientSettings == b.gradientSettings && a.colorSettings == b.colorSettings &&
               a.linearSettings == b.linearSettings && a.radialSettings == b.radialSettings &&
               a.skySettings == b.skySettings && a.imageSettings == b.imageSettings && da == db &&
               a.videoSettings == b.videoSettings && a.gradientPresetSettings == b.gradientPresetSettings &&
               a.transparencySettings == b.transparencySettings &&
               a.environmentPresetSettings == b.environmentPresetSettings;
    }

    // No value: white colour. A colour: that colour. A picture: image contents in fill mode (white
    // colour for a 0 x 0 picture). A URL: video. Bytes: image contents when they decode as a
    // picture (fit mode), else transparent. Anything else: transparent.
    static MaterialContents fromRawValue(const RawValue& value);

    // The ten settings values in fixed order (colour, linear, radial, sky, image, desktop, video,
    // gradient preset, transparency, environment preset), as copies.
    // Whether a background of these contents lets what is behind show: a colour whose alpha is not
    // 1, or the transparent kind. Gradients, images and the rest never are, whatever their colours.
    bool isTransparent() const {
        if (contentType == ContentType::color) return colorSettings.color.alpha != 1;
        return contentType == ContentType::transparent;
    }

    std::vector<std::unique_ptr<MaterialContentsSettings>> settingsList() const;
    // The first settings value in list order whose own kind is `contentType`; null when none.
    std::unique_ptr<MaterialContentsSettings> currentSettings() const;

    // The coded form (through the shared coding helpers): every settings member is required on
    // reading; a missing or malformed member throws DecodingError for the whole value.
    void encode(Encoder& encoder) const;
    static MaterialContents decode(const Decoder& decoder);
    nlohmann::json toJson() const;
    static MaterialContents fromJson(const nlohmann::json& json);
    // The JSON bytes documents store, and their reading (DecodingError for text that is not JSON
    // or not contents).
    std::string encodedData() const;
    static MaterialContents decodeData(const std::string& jsonBytes);
};

// Coded forms of the pieces, found by the shared coding helpers (kinds and preview sizes as
// one-member case objects) and usable alone by editors and commands.
void encodeValue(Encoder& encoder, MaterialContents::ContentType type);
MaterialContents::ContentType decodeValue(const Decoder& decoder, CodingTag<MaterialContents::ContentType>);
void encodeValue(Encoder& encoder, MaterialContents::PreviewSize size);
MaterialContents::PreviewSize decodeValue(const Decoder& decoder, CodingTag<MaterialContents::PreviewSize>);
void encodeValue(Encoder& encoder, const MaterialContents::GradientSettings& settings);
MaterialContents::GradientSettings decodeValue(const Decoder& decoder, CodingTag<MaterialContents::GradientSettings>);

}  // namespace pivora
