#include "model/materials/GradientLayerPreset.h"

#include "model/materials/GradientPresetTable.h"

#include <cmath>
#include <numbers>

namespace pivora {

namespace {

constexpr int kPresetCount = 180;

Color packed(unsigned rgb, double alpha = 1.0) {
    return Color::srgb(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}
Color white(double alpha) { return Color::srgb(1, 1, 1, alpha); }
Color black(double alpha) { return Color::srgb(0, 0, 0, alpha); }

GradientLayer container(std::optional<Color> background, std::vector<GradientLayer> sublayers) {
    GradientLayer layer;
    layer.kind = GradientLayer::Kind::container;
    layer.backgroundColor = background;
    layer.sublayers = std::move(sublayers);
    return layer;
}

GradientLayer linearBetween(Point start, Point end, std::vector<Color> colors, std::vector<double> locations,
                            std::optional<LayerBlendMode> blend) {
    GradientLayer layer = GradientLayer::linear(std::move(colors), std::move(locations), start, end);
    layer.blendMode = blend;
    return layer;
}

GradientLayer handBuilt(GradientLayerPreset preset) {
    using B = LayerBlendMode;
    using P = GradientLayerPreset;
    switch (preset) {
    case P::sorvendSmile:
        return presetRadialLayer({0x16D9E3, 0x30C7EC, 0x46AEF7}, {0, 0.47, 1}, {0.5, 0.5}, {1.5, 1.5});
    case P::coupDeGrace:
        return container(packed(0xDCD9D4),
                         {blendedRadialLayer({white(0.01), black(0.01)}, {0, 1}, B::screen, {0.5, 0}, {1.5, 2}),
                          linearBetween({0.5, 0}, {0.5, 1}, {white(0.05), black(0.05)}, {0, 1}, B::softLight)});
    case P::loonCrest:
        return container(Color::srgb(152 / 255.0, 152 / 255.0, 152 / 255.0),
                         {linearBetween({0.5, 0}, {0.5, 1}, {white(0.15), black(0.15)}, {0, 1}, B::multiply),
                          blendedRadialLayer({white(0.4), black(0.4)}, {0, 1.2}, B::multiply, {0.5, 0}, {0.5, 1})});
    case P::aboveClouds:
        return container(std::nullopt,
                         {presetLinearLayer({GradientDirection::Kind::left, 0}, {0xBDBBBE, 0x9D9EA3}, {0, 1}),
                          blendedRadialLayer({white(0.25), packed(0xFEFEFE, 0.25), black(0.25)}, {0, 0.01, 1},
                                             B::lighten, {0.88, 0}, {2.38, 1.5}),
                          blendedRadialLayer({white(0.3), black(0.3)}, {0, 1}, B::softLight, {0.5, 0}, {1.5, 1})});
    case P::sharpGlass: {
        GradientLayer layer = linearBetween({0, 0.5}, {1, 0.5}, {white(0.5), black(0.5)}, {0, 1}, B::lighten);
        layer.backgroundColor = packed(0xC9CCD3);
        return layer;
    }
    case P::raccoonBack:
        return container(std::nullopt,
                         {presetLinearLayer(GradientDirection::degree(180), {0xBCC5CE, 0x929EAD}, {0, 1}),
                          blendedRadialLayer({white(0.3), black(0.3)}, {0, 1}, B::screen, {0, 0}, {1, 1})});
    case P::elegance:
        return container(std::nullopt,
                         {presetRadialLayer({0xEADFDF, 0xECE2DF}, {0.59, 1}, {0.73, 0.73}, {1.47, 1.47}),
                          blendedRadialLayer({white(0.1), black(0.1)}, {0.47, 1}, B::screen, {0.91, 0.91}, {2.37, 2.37})});
    case P::chemicAqua:
        return container(packed(0xCDDCDC),
                         {blendedRadialLayer({white(0.5), black(0.5)}, {0, 1}, B::screen, {0.5, 1}, {1.3, 1.8}),
                          linearBetween({0.5, 0}, {0.5, 1}, {white(0.25), black(0.25)}, {0, 1}, B::overlay)});
    case P::fullMetal:
        return container(std::nullopt,
                         {presetLinearLayer({GradientDirection::Kind::bottom, 0}, {0xD5DEE7, 0xE8EBF2, 0xE2E7ED},
                                            {0, 0.5, 1}),
                          linearBetween({0.5, 0}, {0.5, 1}, {black(0.02), white(0.02), black(0.02)}, {0.5, 0.61, 0.73},
                                        std::nullopt),
                          linearBetween({0.919335, 0.227680}, {0.080665, 0.772320}, {white(0.2), black(0.2)}, {0, 1},
                                        B::colorBurn)});
    case P::slickCarbon:
        return container(std::nullopt,
                         {presetLinearLayer({GradientDirection::Kind::bottom, 0}, {0x323232, 0x3F3F3F, 0x1C1C1C},
                                            {0, 0.4, 1.5}),
                          linearBetween({0.5, 1}, {0.5, 0}, {white(0.4), black(0.25)}, {0, 1.25}, B::multiply)});
    case P::earlGray:
        return container(packed(0xE4E4E1),
                         {blendedRadialLayer({white(0.03), black(0.03)}, {0, 1}, std::nullopt, {0.5, 0}, {1.5, 1}),
                          linearBetween({0.5, 1}, {0.5, 0}, {white(0.1), packed(0x8F989D, 0.6)}, {0, 1}, B::multiply)});
    default: return GradientLayer{};
    }
}

}  // namespace

const std::vector<GradientLayerPreset>& allGradientLayerPresets() {
    static const std::vector<GradientLayerPreset> all = [] {
        std::vector<GradientLayerPreset> v;
        for (int i = 0; i < kPresetCount; ++i) v.push_back(static_cast<GradientLayerPreset>(i));
        return v;
    }();
    return all;
}

std::string gradientLayerPresetName(GradientLayerPreset preset) {
    return gradient_presets::kRows[static_cast<int>(preset)].displayName;
}

std::string gradientLayerPresetDisplayName(GradientLayerPreset preset) {
    // Two stored identifiers keep an old spelling; people see the names as written.
    if (preset == GradientLayerPreset::nightFade) return "Night Fade";
    if (preset == GradientLayerPreset::ladyLips) return "Lady Lips";
    return gradientLayerPresetName(preset);
}

std::optional<GradientLayerPreset> gradientLayerPresetNamed(const std::string& name) {
    for (auto preset : allGradientLayerPresets())
        if (gradientLayerPresetName(preset) == name) return preset;
    return std::nullopt;
}

std::pair<Point, Point> GradientDirection::points() const {
    switch (kind) {
    case Kind::top: return {{0.5, 1}, {0.5, 0}};
    case Kind::left: return {{1, 0.5}, {0, 0.5}};
    case Kind::right: return {{0, 0.5}, {1, 0.5}};
    case Kind::bottom: return {{0.5, 0}, {0.5, 1}};
    case Kind::degree: {
        const double theta = degrees * std::numbers::pi / 180;
        return {{(std::cos(theta) + 1) * 0.5, (1 - std::sin(theta)) * 0.5},
                {(std::cos(theta + std::numbers::pi) + 1) * 0.5, (std::sin(theta) + 1) * 0.5}};
    }
    }
    return {};
}

GradientLayer presetLinearLayer(GradientDirection direction, const std::vector<unsigned>& packedColors,
                                const std::vector<double>& locations) {
    std::vector<Color> colors;
    for (unsigned c : packedColors) colors.push_back(packed(c));
    return blendedLinearLayer(direction, std::move(colors), locations, std::nullopt);
}

GradientLayer presetRadialLayer(const std::vector<unsigned>& packedColors, const std::vector<double>& locations,
                                Point start, Point end) {
    std::vector<Color> colors;
    for (unsigned c : packedColors) colors.push_back(packed(c));
    return blendedRadialLayer(std::move(colors), locations, std::nullopt, start, end);
}

GradientLayer blendedLinearLayer(GradientDirection direction, std::vector<Color> colors, std::vector<double> locations,
                                 std::optional<LayerBlendMode> blend) {
    const auto [start, end] = direction.points();
    return linearBetween(start, end, std::move(colors), std::move(locations), blend);
}

GradientLayer blendedRadialLayer(std::vector<Color> colors, std::vector<double> locations,
                                 std::optional<LayerBlendMode> blend, Point start, Point end) {
    GradientLayer layer = GradientLayer::radial(std::move(colors), std::move(locations), start, end);
    layer.blendMode = blend;
    return layer;
}

GradientLayer makeGradientPresetLayer(GradientLayerPreset preset) {
    const auto& row = gradient_presets::kRows[static_cast<int>(preset)];
    if (row.direction < 0) return handBuilt(preset);
    GradientDirection direction;
    direction.kind = row.direction == 0   ? GradientDirection::Kind::top
                     : row.direction == 1 ? GradientDirection::Kind::left
                     : row.direction == 2 ? GradientDirection::Kind::right
                     : row.direction == 3 ? GradientDirection::Kind::bottom
                                          : GradientDirection::Kind::degree;
    direction.degrees = row.degrees;
    return presetLinearLayer(direction, row.colors, row.locations);
}

}  // namespace pivora
