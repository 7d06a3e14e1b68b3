#include "scene/desktop/DesktopShaderModifiers.h"

#include "platform/scenegraph/Material.h"

namespace pivora {

namespace {

const char* const kGeometry = R"(#pragma arguments
mat4 desktopOrientation;
varying vec2 desktopUV;
#pragma body
desktopUV = (desktopOrientation * vec4(_geometry.texcoords[0], 0.0, 1.0)).xy;
)";

// Textures hold straight-alpha sRGB pixels (decoded to linear on sampling) and are read with
// clamped coordinates; the foreground and the chrome atlas are premultiplied here.
const char* const kDeclarations = R"(#pragma arguments
sampler2D desktopBackground;
sampler2D desktopForeground;
sampler2D desktopChrome;
vec4 desktopForegroundVisibility;
vec4 desktopWindow;
float desktopAspect;
float desktopToolbar;
float desktopRadius;
mat4 desktopSourceTransform;
vec4 desktopDock;
float desktopDockRadius;
float desktopGlassPoint;
float desktopDarkAppearance;
mat4 desktopBrowserGroups;
mat4 desktopGlyphGroups;
float desktopChromeAspect;
#pragma declarations
vec4 pivoraDesktopTexel(sampler2D t, vec2 uv) { return texture(t, clamp(uv, 0.0, 1.0)); }
vec4 pivoraDesktopPremultiplied(sampler2D t, vec2 uv) {
    vec4 c = pivoraDesktopTexel(t, uv);
    return vec4(c.rgb * c.a, c.a);
}
float pivoraDesktopDistance(vec2 uv, vec4 rect, float aspect, float radius) {
    vec2 p = (uv - (rect.xy + rect.zw * 0.5)) * vec2(aspect, 1.0);
    vec2 halfSize = rect.zw * vec2(aspect, 1.0) * 0.5;
    float r = min(radius, min(halfSize.x, halfSize.y));
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float pivoraDesktopMask(float d) {
    float aa = max(fwidth(d), 0.0001);
    return 1.0 - smoothstep(-aa, aa, d);
}
)";

const char* const kGlassNormal = R"(vec2 pivoraDesktopGlassNormal(vec2 uv, vec4 rect, float aspect, float radius) {
    vec2 p = (uv - (rect.xy + rect.zw * 0.5)) * vec2(aspect, 1.0);
    vec2 halfSize = rect.zw * vec2(aspect, 1.0) * 0.5;
    vec2 q = abs(p) - halfSize + radius;
    vec2 outside = max(q, 0.0);
    vec2 n = length(outside) > 0.000001 ? normalize(outside) : (q.x > q.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0));
    return n * sign(p) / vec2(aspect, 1.0);
}
)";

const char* const kChrome = R"(float pivoraDesktopBlurWeight(int i) { return i == 0 ? 2.0 : 1.0; }
vec4 pivoraBrowserGlyphs(sampler2D atlas, vec2 b, float A, float T, mat4 groups, mat4 glyphGroups) {
    if (b.x * A < 1.7) return pivoraDesktopPremultiplied(atlas, vec2(b.x * A / T, b.y / 9.0 + 8.0 / 9.0));
    for (int i = 0; i < 4; ++i) {
        vec4 g = groups[i];
        vec4 h = glyphGroups[i];
        if (g.z <= 0.0 || g.w <= 0.0) continue;
        if (b.x < g.x || b.x > g.x + g.z || b.y < g.y || b.y > g.y + g.w) continue;
        vec2 mapped = (h.xy + h.zw * 0.5) + (b - (g.xy + g.zw * 0.5)) * vec2(A / T, 1.0);
        float row = 8.0;
        if (i == 2) {
            float fromLeft = (b.x - g.x) * A;
            float fromRight = (g.x + g.z - b.x) * A;
            if (fromLeft < 0.35) {
                mapped.x = h.x + fromLeft / T;
            } else if (fromRight < 0.62) {
                mapped.x = h.x + h.z - fromRight / T;
            } else {
                float width = g.z * A;
                if (width < 2.0) return vec4(0.0);
                row = width >= 8.0 ? 0.0 : floor(width);
            }
        }
        return pivoraDesktopPremultiplied(atlas, vec2(mapped.x, (mapped.y + row) / 9.0));
    }
    return vec4(0.0);
}
vec4 pivoraBrowserChrome(vec2 uv) {
    vec4 w = desktopWindow;
    float barHeight = w.w * desktopToolbar;
    vec2 b = (uv - w.xy) / vec2(w.z, barHeight);
    float A = w.z * desktopAspect / barHeight;
    float nearestDistance = 1.0;
    int nearest = 0;
    for (int i = 0; i < 4; ++i) {
        vec4 g = desktopBrowserGroups[i];
        if (g.z <= 0.0 || g.w <= 0.0) continue;
        float d = pivoraDesktopDistance(b, g, A, g.w * 0.5);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = i;
        }
    }
    vec4 group = desktopBrowserGroups[nearest];
    float P = desktopGlassPoint / barHeight;
    float inside = max(0.0, -nearestDistance) / P;
    vec2 normal = pivoraDesktopGlassNormal(b, group, A, group.w * 0.5);
    vec2 refracted = uv + normal * exp(-inside / 2.0) * P * vec2(w.z, barHeight) * 1.8;
    vec3 backdrop = vec3(0.0);
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y) {
            vec2 offset = vec2(float(x), float(y)) * vec2(desktopGlassPoint / desktopAspect, desktopGlassPoint) * 4.0;
            backdrop += pivoraDesktopTexel(desktopBackground, refracted + offset).rgb * pivoraDesktopBlurWeight(x) *
                        pivoraDesktopBlurWeight(y);
        }
    backdrop /= 16.0;
    float luminance = dot(backdrop, vec3(0.2126, 0.7152, 0.0722));
    backdrop = mix(vec3(luminance), backdrop, 0.08);
    float dark = desktopDarkAppearance;
    vec3 plate = mix(vec3(mix(0.87, 0.017642, dark)), backdrop, 0.008);
    vec3 capsule = mix(vec3(mix(0.97, 0.056128, dark)), backdrop, 0.014);
    float localY = clamp((b.y - group.y) / max(group.w, 0.001), 0.0, 1.0);
    capsule += localY * localY * 0.027 * dark;
    plate += exp(-max(b.y, 0.0) / P) * 0.014 * dark;
    float mask = pivoraDesktopMask(nearestDistance);
    float highlight = exp(-inside / 0.9) * mix(0.018, 0.095, dark) + exp(-inside / 2.0) * 0.006;
    vec3 colour = mix(plate, capsule + highlight, mask);
    vec4 glyph = pivoraBrowserGlyphs(desktopChrome, b, A, desktopChromeAspect, desktopBrowserGroups, desktopGlyphGroups);
    return vec4(colour * (1.0 - glyph.a) + glyph.rgb, 1.0);
}
vec4 pivoraDesktopChromeSource(vec4 source, vec2 uv) {
    if (desktopToolbar == 0.0) return source;
    float by = (uv.y - desktopWindow.y) / (desktopWindow.w * abs(desktopToolbar));
    if (by < 0.0 || by >= 1.0) return source;
    if (desktopToolbar > 0.0) return pivoraBrowserChrome(uv);
    float A = desktopWindow.z * desktopAspect / (desktopWindow.w * -desktopToolbar);
    float bx = (uv.x - desktopWindow.x) / desktopWindow.z;
    if (bx >= 0.0 && bx * A < 1.7) {
        vec4 light = pivoraDesktopPremultiplied(desktopChrome, vec2(bx * A / desktopChromeAspect, by / 9.0 + 8.0 / 9.0));
        return vec4(light.rgb + source.rgb * (1.0 - light.a), light.a + source.a * (1.0 - light.a));
    }
    return source;
}
)";

const char* const kLayers = R"(vec4 pivoraDesktopForeground(vec2 uv) {
    vec4 c = pivoraDesktopPremultiplied(desktopForeground, uv);
    return c * (uv.y < desktopForegroundVisibility.z ? desktopForegroundVisibility.x : desktopForegroundVisibility.y);
}
vec3 pivoraDesktopBackdrop(vec2 uv) {
    vec3 c = pivoraDesktopTexel(desktopBackground, uv).rgb;
    float d = pivoraDesktopDistance(uv, desktopWindow, desktopAspect, desktopRadius);
    float mask = pivoraDesktopMask(d);
    float shadow = desktopRadius > 0.0 ? exp(-max(d, 0.0) * 100.0) * 0.24 : 0.0;
    c *= 1.0 - shadow * (1.0 - mask);
    if (mask > 0.0) {
        vec2 t = (desktopSourceTransform * vec4(uv, 0.0, 1.0)).xy;
        vec4 s = pivoraDesktopChromeSource(texture(uTexDiffuse, clamp(t, 0.0, 1.0)), uv);
        c = mix(c, s.rgb, s.a * mask);
    }
    return c;
}
)";

const char* const kBody = R"(#pragma body
vec2 uv = desktopUV;
vec3 colour = pivoraDesktopTexel(desktopBackground, uv).rgb;
float windowDistance = pivoraDesktopDistance(uv, desktopWindow, desktopAspect, desktopRadius);
float windowMask = pivoraDesktopMask(windowDistance);
float windowShadow = desktopRadius > 0.0 ? exp(-max(windowDistance, 0.0) * 100.0) * 0.24 : 0.0;
colour *= 1.0 - windowShadow * (1.0 - windowMask);
vec4 content = pivoraDesktopChromeSource(_surface.diffuse, uv);
colour = mix(colour, content.rgb, content.a * windowMask);
)";

const char* const kDockGlass = R"(if (desktopDock.w > 0.0) {
    float dockDistance = pivoraDesktopDistance(uv, desktopDock, desktopAspect, desktopDockRadius);
    float dockMask = pivoraDesktopMask(dockDistance);
    if (dockMask > 0.0) {
        float inside = max(0.0, -dockDistance) / desktopGlassPoint;
        float lens = exp(-inside / 3.0) * 2.5;
        vec2 normal = pivoraDesktopGlassNormal(uv, desktopDock, desktopAspect, desktopDockRadius);
        vec2 refracted = uv + normal * lens * desktopGlassPoint + (uv - (desktopDock.xy + desktopDock.zw * 0.5)) * 0.008;
        vec2 blurStep = vec2(desktopGlassPoint / desktopAspect, desktopGlassPoint) * 3.0;
        vec3 glass = vec3(0.0);
        vec3 glow = vec3(0.0);
        for (int x = -1; x <= 1; ++x)
            for (int y = -1; y <= 1; ++y) {
                vec2 offset = vec2(float(x), float(y)) * blurStep;
                float weight = pivoraDesktopBlurWeight(x) * pivoraDesktopBlurWeight(y) / 16.0;
                glass += pivoraDesktopBackdrop(refracted + offset) * weight;
                glow += pivoraDesktopForeground(uv + 2.0 * offset).rgb * weight;
            }
        float rim = 0.115 * exp(-inside / 0.35) + 0.008 * exp(-inside / 1.5);
        glass = glass * 0.90 + vec3(mix(0.0251869, 0.0036765, desktopDarkAppearance)) + glow * 0.035 + vec3(rim);
        colour = mix(colour, glass, dockMask);
    }
}
)";

const char* const kOverlay = R"(vec4 overlay = pivoraDesktopForeground(uv);
colour = overlay.rgb + colour * (1.0 - overlay.a);
_surface.diffuse = vec4(colour, 1.0);
)";

}  // namespace

const std::array<const char*, 17> desktopArgumentNames = {
    "desktopBackground",   "desktopForeground",     "desktopChrome",      "desktopOrientation",
    "desktopWindow",       "desktopAspect",         "desktopToolbar",     "desktopRadius",
    "desktopSourceTransform", "desktopDock",        "desktopDockRadius",  "desktopGlassPoint",
    "desktopDarkAppearance", "desktopBrowserGroups", "desktopGlyphGroups", "desktopChromeAspect",
    "desktopForegroundVisibility"};

const std::string& desktopGeometryModifierSource() {
    static const std::string source = kGeometry;
    return source;
}

const std::string& desktopSurfaceModifierSource() {
    static const std::string source = std::string(kDeclarations) + kGlassNormal + "\n" + kChrome + "\n" + kLayers +
                                      kBody + kDockGlass + kOverlay;
    return source;
}

bool materialHasDesktopModifier(const Material& material) {
    const auto hook = material.shaderHook(ShaderEntryPoint::Surface);
    return hook && *hook == desktopSurfaceModifierSource();
}

}  // namespace pivora
