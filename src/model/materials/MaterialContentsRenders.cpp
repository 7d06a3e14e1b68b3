#include "model/materials/MaterialRenders.h"

#include "model/materials/GradientLayerPreset.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageEffects.h"
#include "util/ColorValues.h"

#include <QImage>

namespace pivora {

using Renderable = std::optional<SceneRenderable>;

namespace {

const Color kBlack = Color::srgb(0, 0, 0);

Renderable rasterise(const GradientLayer& layer, bool noise) {
    auto image = bitmapSnapshot(layer);
    if (!image) return std::nullopt;
    return makeImageRef(addingNoise(*image, noise));
}

Color inSRGB(const Color& color) {
    if (color.isSRGB()) return color;
    try {
        return colorConvertedToSRGB(color);
    } catch (const Error&) {
        return color;  // a colour that cannot be converted is used as it is
    }
}

Renderable renderImageLike(const MaterialContents::ImageSettings& s, bool isPreview, Size size) {
    if (!s.image()) return kBlack;
    const Size preview = MaterialContents::previewSize(s.previewSize, size);
    const Size drawing = isPreview ? preview : size;
    const double blur = isPreview && size.width != 0 ? s.blurRadius * (preview.width / size.width) : s.blurRadius;
    auto image = renderScaledImage(*s.image(), drawing, s.contentMode, blur, s.saturation, s.scale);
    logDebug("bgti: rs: ", drawing.width, drawing.height, blur);
    if (!image) return std::nullopt;
    return makeImageRef(*image);
}

}  // namespace

std::vector<Color> easedGradientColors(ColorEasing easing, std::uint64_t steps, const std::vector<Color>& colors) {
    std::vector<Color> converted;
    for (const auto& c : colors) converted.push_back(inSRGB(c));
    return ColorInterpolator{converted, easing, steps}.interpolate();
}

GradientLayer makeEasedGradientLayer(const MaterialContents::LinearSettings& settings, const Color& start,
                                     const Color& end, double width, double height) {
    GradientLayer layer = GradientLayer::linear(easedGradientColors(settings.easing, kEasedGradientSteps, {start, end}),
                                                {}, {settings.startPoint.x, 1 - settings.startPoint.y},
                                                {settings.endPoint.x, 1 - settings.endPoint.y});
    logDebug("gradient layer eased", colorEasingDisplayName(settings.easing));
    layer.frame = {width, height};
    return layer;
}

Size renderSize(MaterialContents::PreviewSize preview, bool isPreview, Size requested) {
    return isPreview ? MaterialContents::previewSize(preview, requested) : requested;
}

Renderable MaterialContents::ColorSettings::makeRenderable(bool, const MaterialContents&, Size) const {
    // Any fully transparent colour is the clear colour: its red, green and blue must not tint what
    // a blend lays it over.
    if (color.alpha == 0) return Color::srgb(0, 0, 0, 0);
    return inSRGB(color);
}

Renderable MaterialContents::TransparencySettings::makeRenderable(bool, const MaterialContents&, Size) const {
    return Color::srgb(0, 0, 0, 0);
}

Renderable MaterialContents::VideoSettings::makeRenderable(bool, const MaterialContents&, Size) const {
    if (!url) return kBlack;  // a video screen without its video is black, not left as it was
    return VideoURL{*url};
}

Renderable MaterialContents::SkySettings::makeRenderable(bool isPreview, const MaterialContents& contents,
                                                         Size size) const {
    return callRenderHook(*this, isPreview, contents, size);
}

Renderable MaterialContents::EnvironmentPresetSettings::makeRenderable(bool isPreview, const MaterialContents& contents,
                                                                       Size size) const {
    return callRenderHook(*this, isPreview, contents, size);
}

Renderable MaterialContents::LinearSettings::makeRenderable(bool isPreview, const MaterialContents& contents,
                                                            Size size) const {
    const Size drawing = renderSize(previewSize, isPreview, size);
    const auto& gradient = contents.gradientSettings;
    GradientLayer layer = makeEasedGradientLayer(*this, gradient.start, gradient.end, drawing.width, drawing.height);
    if (gradient.isCubeMap) layer.frame = kCubeMapRenderSize;
    return rasterise(layer, gradient.noise && !isPreview);
}

Renderable MaterialContents::RadialSettings::makeRenderable(bool isPreview, const MaterialContents& contents,
                                                            Size size) const {
    const Size drawing = renderSize(previewSize, isPreview, size);
    const auto& gradient = contents.gradientSettings;
    GradientLayer layer = GradientLayer::radial({inSRGB(gradient.start), inSRGB(gradient.end)}, {0, 1},
                                                {startPoint.x, 1 - startPoint.y}, {endPoint.x, 1 - endPoint.y});
    layer.frame = gradient.isCubeMap ? kCubeMapRenderSize : drawing;
    return rasterise(layer, gradient.noise && !isPreview);
}

Renderable MaterialContents::GradientPresetSettings::makeRenderable(bool isPreview, const MaterialContents& contents,
                                                                    Size size) const {
    const auto preset = gradientLayerPresetNamed(presetId);
    if (!preset) return kBlack;
    GradientLayer layer = makeGradientPresetLayer(*preset);
    layer.frame = renderSize(previewSize, isPreview, size);
    return rasterise(layer, contents.gradientSettings.noise && !isPreview);
}

Renderable MaterialContents::ImageSettings::makeRenderable(bool isPreview, const MaterialContents&, Size size) const {
    return renderImageLike(*this, isPreview, size);
}

Renderable MaterialContents::DesktopImageSettings::makeRenderable(bool isPreview, const MaterialContents&,
                                                                  Size size) const {
    return renderImageLike(*this, isPreview, size);
}

}  // namespace pivora
