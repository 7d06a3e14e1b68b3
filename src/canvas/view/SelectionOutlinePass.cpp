#include "canvas/view/SelectionOutlinePass.h"

#include "canvas/view/CanvasViewController.h"

#include <cmath>

namespace pivora {

namespace {
float linearFromSRGB(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
}  // namespace

void SelectionOutlinePass::execute(PassContext& context) {
    if (isOutlining && !isOutlining()) return;
    // The pass works on linear light; the colour is given as it should show.
    const glm::vec3 linearColor(linearFromSRGB(color.r), linearFromSRGB(color.g), linearFromSRGB(color.b));
    DrawSceneOptions outer;
    outer.includeCategoryMask = CanvasCategory::outlined;
    outer.cullMode = PassCullMode::None;
    outer.flatColor = true;
    outer.lit = false;
    outer.normalExtrusionPixels = width * 0.3f;
    context.drawScene("outline_mask_outer", outer);
    DrawSceneOptions inner = outer;
    inner.cullMode = PassCullMode::None;
    inner.normalExtrusionPixels = 0;
    context.drawScene("outline_mask_inner", inner);
    context.drawQuad(R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D colorSampler;
uniform sampler2D outerMaskSampler;
uniform sampler2D innerMaskSampler;
uniform vec3 outlineColor;
void main() {
    float rim = texture(outerMaskSampler, vTexcoord).a * (1.0 - texture(innerMaskSampler, vTexcoord).a);
    vec4 c = texture(colorSampler, vTexcoord);
    fragColor = mix(c, vec4(outlineColor, 1.0), rim);
}
)",
                     {{"colorSampler", "COLOR"}, {"outerMaskSampler", "outline_mask_outer"},
                      {"innerMaskSampler", "outline_mask_inner"}},
                     {{"outlineColor", linearColor}}, "COLOR");
}

}  // namespace pivora
