#include "scene/lighting/SceneFadePass.h"

#include "platform/gpu/Renderer.h"

#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

// Pixel coordinates with y up from the bottom edge, as the frame's texture lies.
constexpr const char* kFadeShader = R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uFrame;
uniform sampler2D uBackground;
uniform vec2 uSize;
uniform vec2 uCenter;
uniform vec2 uRampStart;
uniform vec2 uRampEnd;
uniform vec2 uSemiAxes;
uniform float uInner;
uniform float uRadius;

float fadeMask(vec2 p) {
    vec2 d = uRampEnd - uRampStart;
    float t = clamp(dot(p - uRampStart, d) / dot(d, d), 0.0, 1.0);
    float ramp = 1.0 - t * t * (3.0 - 2.0 * t);
    float r = length((p - uCenter) / uSemiAxes);
    float area = r <= uInner ? 1.0 : (r >= 1.0 ? 0.0 : 1.0 - (r - uInner) / (1.0 - uInner));
    return ramp * area;
}

void main() {
    vec2 p = vTexcoord * uSize;
    float keep = fadeMask(p);
    vec4 frame = texture(uFrame, vTexcoord);
    float radius = uRadius * (1.0 - keep);
    if (radius > 0.5) {
        // A Gaussian-weighted golden-angle spiral of taps around the pixel.
        vec4 sum = frame;
        float weight = 1.0;
        const int taps = 32;
        for (int i = 1; i <= taps; ++i) {
            float f = sqrt(float(i) / float(taps));
            float a = float(i) * 2.39996323;
            vec2 offset = vec2(cos(a), sin(a)) * f * radius;
            float w = exp(-2.0 * f * f);
            sum += texture(uFrame, (p + offset) / uSize) * w;
            weight += w;
        }
        frame = sum / weight;
    }
    fragColor = frame * keep + texture(uBackground, vTexcoord) * (1.0 - keep);
}
)";

}  // namespace

SceneFadeSettings SceneFadePass::settings() const {
    std::lock_guard guard(lock_);
    return settings_;
}

void SceneFadePass::setSettings(const SceneFadeSettings& settings) {
    std::lock_guard guard(lock_);
    settings_ = settings;
}

void SceneFadePass::execute(PassContext& context) {
    const SceneFadeSettings s = settings();
    const double W = context.width(), H = context.height();
    if (!s.isEnabled || W <= 0 || H <= 0) return;
    const double m = std::min(W, H);
    const double cx = s.focusX * W, cy = (1 - s.focusY) * H;
    const double theta = s.direction * M_PI / 180;
    const double ux = std::cos(theta), uy = -std::sin(theta);
    const double end = std::max(s.length, 0.001) + s.start;
    context.drawBackground("FADE_BACKGROUND");
    context.drawQuad(kFadeShader, {{"uFrame", "COLOR"}, {"uBackground", "FADE_BACKGROUND"}},
                     {{"uSize", glm::vec2(float(W), float(H))},
                      {"uCenter", glm::vec2(float(cx), float(cy))},
                      {"uRampStart", glm::vec2(float(cx + ux * s.start * m), float(cy + uy * s.start * m))},
                      {"uRampEnd", glm::vec2(float(cx + ux * end * m), float(cy + uy * end * m))},
                      {"uSemiAxes", glm::vec2(float(std::max(s.width, 0.001) * W * 0.5),
                                              float(std::max(s.height, 0.001) * H * 0.5))},
                      {"uInner", float(std::max(0.0, 1 - s.softness))},
                      {"uRadius", float(s.blur > 0 ? m * s.blur : 0)}},
                     "COLOR");
}

void applySceneFadePass(Renderer& renderer, const SceneFadeSettings& settings) {
    if (!settings.isEnabled) {
        renderer.removePass(SceneFadePass::passName);
        return;
    }
    for (const auto& pass : renderer.passes())
        if (auto fade = std::dynamic_pointer_cast<SceneFadePass>(pass)) {
            fade->setSettings(settings);
            return;
        }
    renderer.addPass(std::make_shared<SceneFadePass>(settings));
}

}  // namespace pivora
