#include "platform/gpu/detail/Shaders.h"

namespace pivora::gpu::shaders {

namespace {

const char* kVersion = "#version 410 core\n";

// Names a hook may use for the transforms and time of the draw.
const char* kHookSymbols = R"(
#define pv_modelTransform uModel
#define pv_viewTransform uView
#define pv_projectionTransform uProjection
#define pv_normalTransform uNormalMatrix
#define pv_inverseViewTransform uInverseView
#define pv_time uTime
)";

const char* kCommonUniforms = R"(
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uInverseView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform float uTime;
)";

}  // namespace

std::string surfaceVertex(const HookSources& hooks, bool skinned) {
    std::string s = kVersion;
    if (skinned) s += "#define SKINNED 1\n";
    s += R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexcoord0;
layout(location = 3) in vec2 aTexcoord1;
layout(location = 4) in vec4 aTangent;
layout(location = 5) in vec4 aColor;
layout(location = 6) in vec4 aJoints;
layout(location = 7) in vec4 aWeights;
)";
    s += kCommonUniforms;
    s += kHookSymbols;
    s += R"(
uniform float uExtrudePixels;
uniform vec2 uViewportSize;
#ifdef SKINNED
uniform samplerBuffer uJointMatrices;
uniform int uJointOffset;
mat4 jointMatrix(float j) {
    int b = (uJointOffset + int(j)) * 4;
    return mat4(texelFetch(uJointMatrices, b), texelFetch(uJointMatrices, b + 1),
                texelFetch(uJointMatrices, b + 2), texelFetch(uJointMatrices, b + 3));
}
#endif

out vec3 vWorldPosition;
out vec3 vWorldNormal;
out vec4 vWorldTangent;
out vec2 vTexcoord0;
out vec2 vTexcoord1;
out vec4 vColor;

struct PVGeometry {
    vec4 position;
    vec3 normal;
    vec4 tangent;
    vec2 texcoords[2];
    vec4 color;
};
)";
    s += hooks.vertexVaryings;
    s += hooks.geometryDeclarations;
    s += R"(
void main() {
    PVGeometry _geometry;
    _geometry.position = vec4(aPosition, 1.0);
    _geometry.normal = aNormal;
    _geometry.tangent = aTangent;
    _geometry.texcoords[0] = aTexcoord0;
    _geometry.texcoords[1] = aTexcoord1;
    _geometry.color = aColor;
#ifdef SKINNED
    float total = aWeights.x + aWeights.y + aWeights.z + aWeights.w;
    if (total > 0.0) {
        mat4 skin = aWeights.x * jointMatrix(aJoints.x) + aWeights.y * jointMatrix(aJoints.y) +
                    aWeights.z * jointMatrix(aJoints.z) + aWeights.w * jointMatrix(aJoints.w);
        skin /= total;
        _geometry.position = skin * _geometry.position;
        _geometry.normal = mat3(skin) * _geometry.normal;
        _geometry.tangent.xyz = mat3(skin) * _geometry.tangent.xyz;
    }
#endif
    {
)";
    s += hooks.geometryBody;
    s += R"(
    }
    vec4 world = uModel * _geometry.position;
    vWorldPosition = world.xyz / world.w;
    vWorldNormal = uNormalMatrix * _geometry.normal;
    vWorldTangent = vec4(mat3(uModel) * _geometry.tangent.xyz, _geometry.tangent.w);
    vTexcoord0 = _geometry.texcoords[0];
    vTexcoord1 = _geometry.texcoords[1];
    vColor = _geometry.color;
    vec4 clip = uProjection * uView * world;
    if (uExtrudePixels != 0.0) {
        // Push the silhouette out by a number of pixels along the screen-space normal.
        vec4 n = uProjection * vec4(mat3(uView) * normalize(vWorldNormal), 0.0);
        vec2 dir = n.xy;
        float len = length(dir);
        if (len > 1e-6) clip.xy += dir / len * uExtrudePixels * 2.0 / uViewportSize * clip.w;
    }
    gl_Position = clip;
}
)";
    return s;
}

std::string surfaceFragment(const HookSources& hooks, const std::string& features, const std::vector<ShaderLight>& lights) {
    std::string s = kVersion;
    s += features;
    s += R"(
in vec3 vWorldPosition;
in vec3 vWorldNormal;
in vec4 vWorldTangent;
in vec2 vTexcoord0;
in vec2 vTexcoord1;
in vec4 vColor;
out vec4 fragColor;
)";
    s += kCommonUniforms;
    s += kHookSymbols;
    s += R"(
const float PI = 3.14159265359;

uniform vec3 uCameraPosition;
// LIGHTING_MODEL: 0 physically based, 1 constant, 2 Lambert, 3 Blinn, 4 Phong, 5 shadow only.
uniform float uOpacity;           // node opacity times material transparency
uniform int uTransparencyMode;    // 0 alpha of the transparent property, 1 inverted luminance
uniform float uShininess;
uniform vec4 uFlatColorValue;     // FLAT_COLOR: every fragment this colour
uniform int uDoubleSided;
uniform int uFlipFacing;

// Material properties: 0 diffuse, 1 metalness, 2 roughness, 3 emission, 4 normal,
// 5 ambient occlusion, 6 transparent, 7 multiply, 8 specular.
uniform int uPropMode[9];         // 0 absent, 1 uniform value, 2 texture
uniform vec4 uPropValue[9];       // the value, or the texture's tint (intensity in every channel)
uniform mat4 uPropTransform[9];
uniform int uPropChannel[9];
uniform sampler2D uTexDiffuse;
uniform sampler2D uTexMetalness;
uniform sampler2D uTexRoughness;
uniform sampler2D uTexEmission;
uniform sampler2D uTexNormal;
uniform sampler2D uTexOcclusion;
uniform sampler2D uTexTransparent;
uniform sampler2D uTexMultiply;
uniform sampler2D uTexSpecular;

uniform sampler2D uEnvironment;   // prefiltered equirectangular, one roughness step per mip level
uniform float uEnvironmentMaxLod;
uniform float uEnvironmentIntensity;
uniform vec3 uEnvironmentSH[9];
uniform mat3 uEnvironmentSpecularRotation;  // turns reflection directions (the reflection rotation)

// Which lights reach the draw, their kinds and shadow maps are fixed per program (see
// ShaderLight), so each light's code is written out for its kind alone.
#define MAX_LIGHTS 8
uniform vec3 uLightColor[MAX_LIGHTS];        // irradiance at normal incidence, linear
uniform vec3 uLightPosition[MAX_LIGHTS];
uniform vec3 uLightDirection[MAX_LIGHTS];    // the direction the light travels
uniform vec3 uLightAttenuation[MAX_LIGHTS];  // start, end (0: none), falloff exponent
uniform vec2 uLightSpot[MAX_LIGHTS];         // cosines of the inner and outer half angles
uniform vec4 uLightShadowColor[MAX_LIGHTS];
uniform mat4 uShadowMatrix[4];
uniform vec4 uShadowParams[5];               // kernel radius (uv or radians), samples, bias, texel size / far
uniform sampler2DShadow uShadowMap0;
uniform sampler2DShadow uShadowMap1;
uniform sampler2DShadow uShadowMap2;
uniform sampler2DShadow uShadowMap3;
uniform samplerCube uShadowCube;

struct PVSurface {
    vec3 view;        // towards the eye, world space
    vec3 position;    // world space
    vec3 normal;      // world space, facing the eye on double-sided surfaces
    vec4 diffuse;     // linear, straight alpha
    float metalness;
    float roughness;
    vec3 emission;
    float ambientOcclusion;
    vec3 specular;
    vec3 multiply;
    float transparent;
    vec2 diffuseTexcoord;
};
struct PVOutput { vec4 color; };  // premultiplied
struct PVLight { vec3 direction; vec3 intensity; float shadow; };
struct PVLightingContribution { vec3 diffuse; vec3 specular; };
)";
    s += hooks.fragmentVaryings;
    s += hooks.surfaceDeclarations;
    s += hooks.lightingDeclarations;
    s += hooks.fragmentDeclarations;
    s += R"(
vec2 propTexcoord(int i) {
    vec2 uv = uPropChannel[i] == 1 ? vTexcoord1 : vTexcoord0;
    return (uPropTransform[i] * vec4(uv, 0.0, 1.0)).xy;
}

// Which properties are textured is fixed per program (PROP_TEX_i), so untextured properties cost
// no texture fetch: software rasterisers run both sides of every branch.
#define PROP_TEXTURED(i, tex) (texture(tex, propTexcoord(i)) * uPropValue[i])
#define PROP_UNIFORM(i, fallback) (uPropMode[i] == 1 ? uPropValue[i] : (fallback))

float noise(vec2 p) { return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))); }

float shadowTap(int map, vec3 c) {
#if SHADOW_MAPS == 1
    return texture(uShadowMap0, c);
#else
    if (map == 0) return texture(uShadowMap0, c);
    if (map == 1) return texture(uShadowMap1, c);
#if SHADOW_MAPS > 2
    if (map == 2) return texture(uShadowMap2, c);
    return texture(uShadowMap3, c);
#else
    return 1.0;
#endif
#endif
}

vec2 diskPoint(int k, int n, float rotation) {
    float r = sqrt((float(k) + 0.5) / float(n));
    float a = float(k) * 2.39996323 + rotation;
    return r * vec2(cos(a), sin(a));
}

// 1: fully lit, 0: fully in shadow.
// `map`: -1 none, 0...3 a 2D map, 4 the cube map.
float shadowFactor(int li, int map, vec3 p, vec3 n) {
#if SHADOW_MAPS == 0 && !defined(SHADOW_CUBE)
    return 1.0;
#else
    if (map < 0) return 1.0;
    vec4 params = uShadowParams[map];
    int count = max(int(params.y), 1);
    float rotation = noise(gl_FragCoord.xy) * 6.2831853;
#if SHADOW_MAPS > 0
    if (map < 4) {
        // Offset along the normal by about a texel against acne on slopes.
        vec4 sc = uShadowMatrix[map] * vec4(p + n * params.w, 1.0);
        sc.xyz = sc.xyz / sc.w * 0.5 + 0.5;
        if (sc.x < 0.0 || sc.x > 1.0 || sc.y < 0.0 || sc.y > 1.0 || sc.z > 1.0) return 1.0;
        float sum = 0.0;
        for (int k = 0; k < count; ++k) {
            vec2 o = count == 1 ? vec2(0.0) : diskPoint(k, count, rotation) * params.x;
            sum += shadowTap(map, vec3(sc.xy + o, sc.z - params.z));
        }
        return sum / float(count);
    }
#endif
#ifdef SHADOW_CUBE
    vec3 d = p - uLightPosition[li];
    float dist = length(d);
    vec3 axis = d / max(dist, 1e-6);
    vec3 t = normalize(abs(axis.y) < 0.99 ? cross(axis, vec3(0, 1, 0)) : cross(axis, vec3(1, 0, 0)));
    vec3 b = cross(axis, t);
    float reference = dist / params.w - params.z;
    float sum = 0.0;
    for (int k = 0; k < count; ++k) {
        vec2 o = count == 1 ? vec2(0.0) : diskPoint(k, count, rotation) * params.x;
        float stored = texture(uShadowCube, axis + t * o.x + b * o.y).r;
        sum += reference <= stored ? 1.0 : 0.0;
    }
    return sum / float(count);
#else
    return 1.0;
#endif
#endif
}

vec3 irradianceSH(vec3 n) {
    // Ramamoorthi and Hanrahan's irradiance from nine coefficients.
    const float c1 = 0.429043, c2 = 0.511664, c3 = 0.743125, c4 = 0.886227, c5 = 0.247708;
    vec3 e = c1 * uEnvironmentSH[8] * (n.x * n.x - n.y * n.y) + c3 * uEnvironmentSH[6] * n.z * n.z +
             c4 * uEnvironmentSH[0] - c5 * uEnvironmentSH[6] +
             2.0 * c1 * (uEnvironmentSH[4] * n.x * n.y + uEnvironmentSH[7] * n.x * n.z + uEnvironmentSH[5] * n.y * n.z) +
             2.0 * c2 * (uEnvironmentSH[3] * n.x + uEnvironmentSH[1] * n.y + uEnvironmentSH[2] * n.z);
    return max(e, vec3(0.0));
}

vec2 equirect(vec3 d) {
    return vec2(0.5 + atan(d.x, -d.z) / (2.0 * PI), acos(clamp(d.y, -1.0, 1.0)) / PI);
}

vec3 environmentSpecular(vec3 r, float roughness) {
    return textureLod(uEnvironment, equirect(normalize(uEnvironmentSpecularRotation * r)), roughness * uEnvironmentMaxLod).rgb;
}

vec3 envBRDFApprox(vec3 f0, float roughness, float NoV) {
    // Analytic fit of the split-sum lookup table.
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * NoV)) * r.x + r.y;
    vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
    return f0 * ab.x + ab.y;
}

float D_GGX(float NoH, float a) {
    float a2 = a * a;
    float f = (NoH * a2 - NoH) * NoH + 1.0;
    return a2 / (PI * f * f);
}

float V_SmithGGX(float NoV, float NoL, float a) {
    float a2 = a * a;
    float gv = NoL * sqrt(NoV * NoV * (1.0 - a2) + a2);
    float gl = NoV * sqrt(NoL * NoL * (1.0 - a2) + a2);
    return 0.5 / max(gv + gl, 1e-5);
}

vec3 F_Schlick(vec3 f0, float VoH) {
    return f0 + (1.0 - f0) * pow(1.0 - VoH, 5.0);
}

void main() {
#ifdef FLAT_COLOR
    fragColor = uFlatColorValue;
#else
    PVSurface _surface;
    _surface.position = vWorldPosition;
    _surface.view = normalize(uCameraPosition - vWorldPosition);
    vec3 n = normalize(vWorldNormal);
    bool back = !gl_FrontFacing;
    if (uFlipFacing == 1) back = !back;
    if (back) n = -n;
#ifdef PROP_TEX_4
    if (dot(vWorldTangent.xyz, vWorldTangent.xyz) > 1e-8) {
        vec3 t = normalize(vWorldTangent.xyz - n * dot(n, vWorldTangent.xyz));
        vec3 b = cross(n, t) * (vWorldTangent.w < 0.0 ? -1.0 : 1.0);
        vec3 m = texture(uTexNormal, propTexcoord(4)).xyz * 2.0 - 1.0;
        m.xy *= uPropValue[4].x;
        n = normalize(t * m.x + b * m.y + n * m.z);
    }
#endif
    _surface.normal = n;
    _surface.diffuseTexcoord = propTexcoord(0);
    _surface.diffuse = PROP_0(uTexDiffuse, vec4(1.0)) * vColor;
    _surface.metalness = clamp(PROP_1(uTexMetalness, vec4(0.0)).r, 0.0, 1.0);
    _surface.roughness = clamp(PROP_2(uTexRoughness, vec4(0.5)).r, 0.0, 1.0);
    _surface.emission = PROP_3(uTexEmission, vec4(0.0)).rgb;
    _surface.ambientOcclusion = PROP_5(uTexOcclusion, vec4(1.0)).r;
    _surface.specular = PROP_8(uTexSpecular, vec4(1.0)).rgb;
    _surface.multiply = PROP_7(uTexMultiply, vec4(1.0)).rgb;
    vec4 transparent = PROP_6(uTexTransparent, vec4(1.0));
    _surface.transparent = uTransparencyMode == 1 ? 1.0 - dot(transparent.rgb, vec3(0.2126, 0.7152, 0.0722))
                                                  : transparent.a;
    {
)";
    s += hooks.surfaceBody;
    s += R"(
    }
    vec3 N = normalize(_surface.normal);
    vec3 V = _surface.view;
    float NoV = max(dot(N, V), 1e-4);
    float alpha = clamp(_surface.diffuse.a * _surface.transparent * uOpacity, 0.0, 1.0);
    vec3 albedo = _surface.diffuse.rgb;
    float roughness = max(_surface.roughness, 0.03);
    float a = roughness * roughness;
    vec3 f0 = mix(vec3(0.04), albedo, _surface.metalness);
    vec3 diffuseColor = albedo * (1.0 - _surface.metalness);

    vec3 color = vec3(0.0);
    float shadowAlpha = 0.0;
#if defined(UNLIT) || LIGHTING_MODEL == 1
    color = albedo;
#else
    {
)";
    for (const ShaderLight& light : lights) {
        // A loop of one pass, so that the light's code may leave it with `continue`.
        s += "        for (int _once = 0; _once < 1; ++_once) {\n            const int i = " + std::to_string(light.index) +
             ";\n            const int type = " + std::to_string(light.type) + ";\n            const int shadowMap = " +
             std::to_string(light.shadow) + ";\n";
        s += R"(
            if (type == 0) {
                if (LIGHTING_MODEL != 5) color += diffuseColor * uLightColor[i] * _surface.ambientOcclusion;
                continue;
            }
            vec3 L;
            float attenuation = 1.0;
            if (type == 1) {
                L = -uLightDirection[i];
            } else {
                vec3 d = uLightPosition[i] - _surface.position;
                float dist = length(d);
                L = d / max(dist, 1e-6);
                vec3 att = uLightAttenuation[i];
                if (att.y > 0.0) {
                    float t = clamp((dist - att.x) / max(att.y - att.x, 1e-6), 0.0, 1.0);
                    // Exponent 0 keeps the light constant, 1 fades linearly, 2 quadratically.
                    attenuation = pow(1.0 - t, max(att.z, 0.0));
                }
                if (type == 3) {
                    float c = dot(-L, uLightDirection[i]);
                    attenuation *= smoothstep(uLightSpot[i].y, max(uLightSpot[i].x, uLightSpot[i].y + 1e-4), c);
                }
            }
            float NoL = dot(N, L);
            float lit = shadowFactor(i, shadowMap, _surface.position, N);
            vec4 sc = uLightShadowColor[i];
            if (LIGHTING_MODEL == 5) {
                // Only the shadow shows: its colour, as opaque as the light's shadow colour says.
                float occlusion = (1.0 - lit) * attenuation * (NoL > 0.0 ? 1.0 : 0.0);
                shadowAlpha = max(shadowAlpha, occlusion * sc.a);
                continue;
            }
            vec3 shadowTint = mix(vec3(1.0), sc.rgb, (1.0 - lit) * sc.a);
            vec3 radiance = uLightColor[i] * attenuation * shadowTint;
            NoL = max(NoL, 0.0);
            if (NoL <= 0.0) continue;
            PVLight _light;
            _light.direction = L;
            _light.intensity = radiance;
            _light.shadow = lit;
            PVLightingContribution _lightingContribution;
            _lightingContribution.diffuse = vec3(0.0);
            _lightingContribution.specular = vec3(0.0);
#ifdef HOOK_LIGHTING
            {
)";
    s += hooks.lightingBody;
    s += R"(
            }
            color += _lightingContribution.diffuse * diffuseColor + _lightingContribution.specular;
#else
            vec3 H = normalize(L + V);
            float NoH = max(dot(N, H), 0.0);
            float VoH = max(dot(V, H), 0.0);
            if (LIGHTING_MODEL == 0) {
                vec3 F = F_Schlick(f0, VoH);
                vec3 spec = D_GGX(NoH, a) * V_SmithGGX(NoV, NoL, a) * F;
                vec3 kd = (1.0 - F) * diffuseColor / PI;
                color += (kd + spec) * radiance * NoL;
            } else {
                color += diffuseColor / PI * radiance * NoL;
                if (LIGHTING_MODEL == 3) {
                    color += _surface.specular * pow(NoH, max(uShininess * 128.0, 1.0)) * radiance * NoL / PI;
                } else if (LIGHTING_MODEL == 4) {
                    vec3 R = reflect(-L, N);
                    color += _surface.specular * pow(max(dot(R, V), 0.0), max(uShininess * 128.0, 1.0)) * radiance * NoL / PI;
                }
            }
#endif
        }
)";
    }
    s += R"(
    }
#if defined(HAS_ENVIRONMENT) && LIGHTING_MODEL != 5
    {
        vec3 irradiance = irradianceSH(N) * uEnvironmentIntensity;
        if (LIGHTING_MODEL == 0) {
            vec3 F = envBRDFApprox(f0, roughness, NoV);
            vec3 R = reflect(-V, N);
            vec3 spec = environmentSpecular(R, roughness) * uEnvironmentIntensity * F;
            color += (diffuseColor * irradiance / PI * (1.0 - F) + spec) * _surface.ambientOcclusion;
        } else {
            color += diffuseColor * irradiance / PI * _surface.ambientOcclusion;
        }
    }
#endif
#endif
    color *= _surface.multiply;
    color += _surface.emission;

    PVOutput _output;
#if LIGHTING_MODEL == 5 && !defined(UNLIT)
    // The shadow colour of the first shadow-casting light of the frame.
#if SHADOW_TINT_LIGHT >= 0
    vec3 tint = uLightShadowColor[SHADOW_TINT_LIGHT].rgb;
#else
    vec3 tint = vec3(0.0);
#endif
    float sa = shadowAlpha * uOpacity;
    _output.color = vec4(tint * sa, sa);
#else
    _output.color = vec4(color * alpha, alpha);
#endif
    {
)";
    s += hooks.fragmentBody;
    s += R"(
    }
    fragColor = _output.color;
#endif
}
)";
    if (hooks.hasLighting) s.insert(s.find('\n') + 1, "#define HOOK_LIGHTING 1\n");
    return s;
}

std::string shadowFragment(bool omni) {
    // Flat maps keep the rasterised depth: writing no depth lets the rasteriser skip the shader.
    if (!omni) return std::string(kVersion) + "void main() {}\n";
    return std::string(kVersion) + R"(
in vec3 vWorldPosition;
uniform vec3 uShadowLightPosition;
uniform float uShadowFar;
void main() {
    // Cube maps store distance over far, so every face compares alike.
    gl_FragDepth = length(vWorldPosition - uShadowLightPosition) / uShadowFar;
}
)";
}

std::string quadVertex() {
    return std::string(kVersion) + R"(
out vec2 vTexcoord;
void main() {
    // One triangle that covers the viewport.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vTexcoord = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
}

std::string backgroundFragment() {
    return std::string(kVersion) + R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform mat4 uInverseViewProjection;
uniform sampler2D uImage;
uniform float uIntensity;
uniform mat4 uContentsTransform;
const float PI = 3.14159265359;
void main() {
    vec4 far = uInverseViewProjection * vec4(vTexcoord * 2.0 - 1.0, 1.0, 1.0);
    vec4 near = uInverseViewProjection * vec4(vTexcoord * 2.0 - 1.0, -1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);
    vec2 uv = vec2(0.5 + atan(d.x, -d.z) / (2.0 * PI), acos(clamp(d.y, -1.0, 1.0)) / PI);
    uv = (uContentsTransform * vec4(uv, 0.0, 1.0)).xy;
    vec4 c = textureLod(uImage, uv, 0.0);
    fragColor = vec4(c.rgb * c.a * uIntensity, c.a);
}
)";
}

std::string prefilterFragment() {
    return std::string(kVersion) + R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uSource;
uniform float uRoughness;
uniform int uSampleCount;
uniform float uSourceTexelSolidAngle;
uniform float uBaseLod;
const float PI = 3.14159265359;

vec3 direction(vec2 uv) {
    float phi = (uv.x - 0.5) * 2.0 * PI;
    float theta = uv.y * PI;
    return vec3(sin(theta) * sin(phi), cos(theta), -sin(theta) * cos(phi));
}
vec2 equirect(vec3 d) {
    return vec2(0.5 + atan(d.x, -d.z) / (2.0 * PI), acos(clamp(d.y, -1.0, 1.0)) / PI);
}
vec2 hammersley(uint i, uint n) {
    uint b = i;
    b = (b << 16u) | (b >> 16u);
    b = ((b & 0x55555555u) << 1u) | ((b & 0xAAAAAAAAu) >> 1u);
    b = ((b & 0x33333333u) << 2u) | ((b & 0xCCCCCCCCu) >> 2u);
    b = ((b & 0x0F0F0F0Fu) << 4u) | ((b & 0xF0F0F0F0u) >> 4u);
    b = ((b & 0x00FF00FFu) << 8u) | ((b & 0xFF00FF00u) >> 8u);
    return vec2(float(i) / float(n), float(b) * 2.3283064365386963e-10);
}
void main() {
    // Texture row t holds the directions of image row t: row 0 is straight up, as in the source.
    vec3 N = direction(vTexcoord);
    if (uRoughness <= 0.0) {
        fragColor = vec4(textureLod(uSource, equirect(N), uBaseLod).rgb, 1.0);
        return;
    }
    vec3 up = abs(N.y) < 0.999 ? vec3(0, 1, 0) : vec3(1, 0, 0);
    vec3 T = normalize(cross(up, N));
    vec3 B = cross(N, T);
    float a = uRoughness * uRoughness;
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    uint n = uint(uSampleCount);
    for (uint i = 0u; i < n; ++i) {
        vec2 xi = hammersley(i, n);
        float phi = 2.0 * PI * xi.x;
        float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
        float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
        vec3 H = T * (sinTheta * cos(phi)) + B * (sinTheta * sin(phi)) + N * cosTheta;
        vec3 L = 2.0 * dot(N, H) * H - N;
        float NoL = dot(N, L);
        if (NoL <= 0.0) continue;
        // Sample a coarser level where a sample stands for a larger solid angle (less noise).
        float NoH = cosTheta;
        float d = (NoH * a * a - NoH) * NoH + 1.0;
        float D = a * a / (PI * d * d);
        float pdf = D / 4.0;
        float sampleAngle = 1.0 / (float(n) * pdf + 1e-4);
        float lod = max(0.5 * log2(sampleAngle / uSourceTexelSolidAngle) + 1.0, uBaseLod);
        sum += textureLod(uSource, equirect(L), lod).rgb * NoL;
        weight += NoL;
    }
    fragColor = vec4(sum / max(weight, 1e-4), 1.0);
}
)";
}

std::string depthOfFieldFragment() {
    return std::string(kVersion) + R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform float uNear;
uniform float uFar;
uniform int uOrthographic;
uniform float uFocusDistance;     // scene units
uniform float uCocScale;          // pixels of blur diameter per unit of |1/focus - 1/z| ... see below
uniform float uMaxRadius;         // pixels
uniform int uSampleCount;
uniform vec2 uTexelSize;

float viewDepth(float d) {
    float z = d * 2.0 - 1.0;
    if (uOrthographic == 1) return (z * (uFar - uNear) + uFar + uNear) * 0.5;
    return 2.0 * uNear * uFar / (uFar + uNear - z * (uFar - uNear));
}
// Radius of the circle of confusion in pixels for a view depth.
float coc(float z) {
    return min(uCocScale * abs(z - uFocusDistance) / max(z, 1e-4), uMaxRadius);
}
void main() {
    float centreDepth = viewDepth(texture(uDepth, vTexcoord).r);
    float centreCoc = coc(centreDepth);
    vec4 centre = texture(uColor, vTexcoord);
    if (centreCoc < 0.5 && uMaxRadius < 0.5) { fragColor = centre; return; }
    vec4 sum = centre;
    float weight = 1.0;
    int n = max(uSampleCount, 1);
    for (int k = 0; k < n; ++k) {
        float r = sqrt((float(k) + 0.5) / float(n));
        float a = float(k) * 2.39996323;
        vec2 offset = r * vec2(cos(a), sin(a)) * uMaxRadius;
        float dist = length(offset);
        vec2 uv = vTexcoord + offset * uTexelSize;
        float z = viewDepth(texture(uDepth, uv).r);
        float sampleCoc = coc(z);
        // A sharp sample in front must not be smeared by the blur of what lies behind it, and
        // a blurred foreground may spill over sharper background.
        float reach = z > centreDepth ? min(sampleCoc, centreCoc) : sampleCoc;
        float w = clamp(reach - dist + 1.0, 0.0, 1.0);
        sum += texture(uColor, uv) * w;
        weight += w;
    }
    fragColor = sum / weight;
}
)";
}

std::string brightPassFragment() {
    return std::string(kVersion) + R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uColor;
uniform float uThreshold;
uniform float uExposure;
void main() {
    vec3 c = texture(uColor, vTexcoord).rgb * uExposure;
    float l = max(c.r, max(c.g, c.b));
    float k = max(l - uThreshold, 0.0) / max(l, 1e-4);
    fragColor = vec4(c * k, 1.0);
}
)";
}

std::string blurFragment() {
    return std::string(kVersion) + R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uColor;
uniform vec2 uDirection;   // one texel along the blur axis
uniform float uRadius;     // pixels
void main() {
    float sigma = max(uRadius * 0.5, 0.5);
    int taps = int(min(ceil(uRadius), 24.0));
    vec4 sum = texture(uColor, vTexcoord);
    float weight = 1.0;
    for (int i = 1; i <= taps; ++i) {
        float w = exp(-float(i * i) / (2.0 * sigma * sigma));
        sum += (texture(uColor, vTexcoord + uDirection * float(i)) + texture(uColor, vTexcoord - uDirection * float(i))) * w;
        weight += 2.0 * w;
    }
    fragColor = sum / weight;
}
)";
}

std::string compositeFragment() {
    return std::string(kVersion) + R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uColor;
uniform sampler2D uBloom;
uniform int uHasBloom;
uniform float uBloomIntensity;
uniform float uExposure;
uniform int uToneMapping;
uniform float uWhitePoint;
uniform float uFringe;         // pixels of red/blue separation at the corners
uniform vec2 uTexelSize;
uniform float uVignetteIntensity;
uniform float uVignettePower;
uniform float uSaturation;
uniform float uContrast;

vec3 toneMap(vec3 c) {
    // Extended Reinhard on each channel: the white point maps to 1.
    float w2 = max(uWhitePoint * uWhitePoint, 1e-4);
    return c * (1.0 + c / w2) / (1.0 + c);
}
void main() {
    vec4 c = texture(uColor, vTexcoord);
    vec2 fromCentre = vTexcoord - 0.5;
    if (uFringe > 0.0) {
        vec2 shift = fromCentre * 2.0 * uFringe * uTexelSize * dot(fromCentre, fromCentre) * 2.0;
        c.r = texture(uColor, vTexcoord + shift).r;
        c.b = texture(uColor, vTexcoord - shift).b;
    }
    vec3 rgb = c.rgb * uExposure;
    float a = c.a;
    if (uHasBloom == 1) {
        vec3 bloom = texture(uBloom, vTexcoord).rgb * uBloomIntensity;
        rgb += bloom;
        a = max(a, min(max(bloom.r, max(bloom.g, bloom.b)), 1.0));
    }
    if (uToneMapping == 1) rgb = toneMap(rgb);
    if (uSaturation != 1.0) {
        float l = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
        rgb = max(mix(vec3(l), rgb, uSaturation), 0.0);
    }
    if (uContrast != 0.0) {
        // Around mid grey on the premultiplied values, so transparent pixels stay transparent.
        rgb = max((rgb - 0.18 * a) * (1.0 + uContrast) + 0.18 * a, 0.0);
    }
    if (uVignetteIntensity > 0.0) {
        float r = length(fromCentre) * 1.41421356;
        float v = 1.0 - uVignetteIntensity * pow(clamp(r, 0.0, 1.0), 2.0 / max(uVignettePower, 0.05));
        rgb *= clamp(v, 0.0, 1.0);
    }
    fragColor = vec4(rgb, a);
}
)";
}

std::string outputFragment(const OutputOptions& options) {
    std::string s = kVersion;
    if (options.downsamples) s += "#define DOWNSAMPLE 1\n";
    else if (options.smoothsEdges) s += "#define SMOOTH_EDGES 1\n";
    if (options.encodesSRGB) s += "#define ENCODE_SRGB 1\n";
    if (options.straightAlpha) s += "#define STRAIGHT_ALPHA 1\n";
    return s + R"(
in vec2 vTexcoord;
out vec4 fragColor;
uniform sampler2D uColor;
uniform int uFactor;        // the image is this many times larger on each side: box-filter it down
vec3 encode(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
#ifdef SMOOTH_EDGES
float edgeLuma(vec4 c) { return sqrt(dot(clamp(c.rgb, 0.0, 1.0), vec3(0.299, 0.587, 0.114))); }
// Blends along the edge through this pixel, found from the luma of its four diagonal neighbours;
// pixels away from edges keep their colour, and a pixel-thin line or dot is softened.
vec4 smoothedEdge(ivec2 p) {
    vec2 texel = 1.0 / vec2(textureSize(uColor, 0));
    vec2 uv = (vec2(p) + 0.5) * texel;
    vec4 m = texelFetch(uColor, p, 0);
    float lM = edgeLuma(m);
    // A crack or sliver thinner than a pixel shows as a full-strength pixel where multisampling
    // would show a fraction of it: soften a pixel that stands out from both neighbours on one axis.
    ivec2 top = textureSize(uColor, 0) - 1;
    vec4 n = texelFetch(uColor, min(p + ivec2(0, 1), top), 0);
    vec4 s = texelFetch(uColor, max(p - ivec2(0, 1), ivec2(0)), 0);
    vec4 e = texelFetch(uColor, min(p + ivec2(1, 0), top), 0);
    vec4 w = texelFetch(uColor, max(p - ivec2(1, 0), ivec2(0)), 0);
    float lN = edgeLuma(n), lS = edgeLuma(s), lE = edgeLuma(e), lW = edgeLuma(w);
    const float ridge = 0.2;
    bool across = lM - max(lE, lW) > ridge || min(lE, lW) - lM > ridge;
    bool along = lM - max(lN, lS) > ridge || min(lN, lS) - lM > ridge;
    if (across && along) return mix(m, 0.25 * (n + s + e + w), 0.7);
    if (across) return mix(m, 0.5 * (e + w), 0.7);
    if (along) return mix(m, 0.5 * (n + s), 0.7);
    // The diagonal neighbours sit on texel centres: fetched, not filtered (clamped at the border
    // as the filtered reads were).
    float lNW = edgeLuma(texelFetch(uColor, clamp(p + ivec2(-1, -1), ivec2(0), top), 0));
    float lNE = edgeLuma(texelFetch(uColor, clamp(p + ivec2(1, -1), ivec2(0), top), 0));
    float lSW = edgeLuma(texelFetch(uColor, clamp(p + ivec2(-1, 1), ivec2(0), top), 0));
    float lSE = edgeLuma(texelFetch(uColor, clamp(p + ivec2(1, 1), ivec2(0), top), 0));
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(0.0312, lMax * 0.125)) return m;
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * texel;
    vec4 a = 0.5 * (texture(uColor, uv + dir * (1.0 / 3.0 - 0.5)) + texture(uColor, uv + dir * (2.0 / 3.0 - 0.5)));
    vec4 b = a * 0.5 + 0.25 * (texture(uColor, uv - dir * 0.5) + texture(uColor, uv + dir * 0.5));
    float lB = edgeLuma(b);
    return (lB < lMin || lB > lMax) ? a : b;
}
#endif
void main() {
    ivec2 base = ivec2(gl_FragCoord.xy) * uFactor;
#if defined(DOWNSAMPLE)
    vec4 sum = vec4(0.0);
    for (int y = 0; y < uFactor; ++y)
        for (int x = 0; x < uFactor; ++x) sum += texelFetch(uColor, base + ivec2(x, y), 0);
    vec4 c = sum / float(uFactor * uFactor);
#elif defined(SMOOTH_EDGES)
    vec4 c = smoothedEdge(base);
#else
    vec4 c = texelFetch(uColor, base, 0);
#endif
    float a = clamp(c.a, 0.0, 1.0);
    vec3 rgb = a > 1e-5 ? c.rgb / a : vec3(0.0);
#ifdef ENCODE_SRGB
    rgb = encode(rgb);
#endif
#ifndef STRAIGHT_ALPHA
    rgb *= a;
#endif
    fragColor = vec4(rgb, a);
}
)";
}

}  // namespace pivora::gpu::shaders
