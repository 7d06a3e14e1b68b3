#include "canvas/view/TransparencyCheckerPass.h"

#include "canvas/view/CanvasViewHost.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Scene.h"
#include "scene/lighting/SceneFadeBackground.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace pivora {

namespace {

// The display image is premultiplied linear light: the squares show through as much as it is clear.
// Their greys are the window's light grey with white and with black laid over it at 12 %.
constexpr const char* kCheckerShader = R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uColor;
uniform vec2 uSize;
uniform float uSquare;
uniform vec3 uLight;
uniform vec3 uDark;

void main() {
    vec4 color = texture(uColor, vTexcoord);
    // Squares counted from the top left corner, as the view lays them out.
    vec2 p = vec2(vTexcoord.x * uSize.x, (1.0 - vTexcoord.y) * uSize.y);
    ivec2 cell = ivec2(floor(p / uSquare));
    vec3 square = ((cell.x + cell.y) % 2 == 0) ? uLight : uDark;
    fragColor = vec4(color.rgb + square * (1.0 - color.a), 1.0);
}
)";

float linearFromSRGB(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

glm::vec3 grey(float srgb) {
    const float value = linearFromSRGB(srgb);
    return {value, value, value};
}

}  // namespace

bool TransparencyCheckerPass::backgroundMayBeTransparent() {
    auto host = m_host.lock();
    auto scene = host ? host->scene() : nullptr;
    if (!scene) return false;
    const MaterialPropertyContents contents = scene->background()->contents();
    const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&contents);
    if (!image || !*image) return contentsMayBeTransparent(&contents);
    // A picture is looked at once, not every frame.
    if (m_checkedImage.lock() != *image) {
        m_checkedImage = *image;
        m_checkedAnswer = contentsMayBeTransparent(&contents);
    }
    return m_checkedAnswer;
}

void TransparencyCheckerPass::execute(PassContext& context) {
    m_showing = false;
    const double width = context.width(), height = context.height();
    if (width <= 0 || height <= 0 || !backgroundMayBeTransparent()) return;
    auto host = m_host.lock();
    const double points = host ? host->viewSize().width : 0;
    // Frames may be drawn larger or smaller than the view (screen scale, quick frames while moving).
    const double square = squarePoints * (points > 0 ? width / points : 1.0);
    const float window = 239.f / 255.f;
    context.drawQuad(kCheckerShader, {{"uColor", "COLOR"}},
                     {{"uSize", glm::vec2(float(width), float(height))},
                      {"uSquare", float(square)},
                      {"uLight", grey(0.12f + 0.88f * window)},
                      {"uDark", grey(0.88f * window)}},
                     "COLOR");
    m_showing = true;
}

}  // namespace pivora
