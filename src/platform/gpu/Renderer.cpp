#include "platform/gpu/Renderer.h"

#include "platform/foundation/Error.h"
#include "platform/gpu/GLTexture.h"
#include "platform/gpu/detail/EnvironmentSH.h"
#include "platform/gpu/detail/GLUtil.h"
#include "platform/gpu/detail/Shaders.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Skinning.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstring>
#include <map>
#include <unordered_map>

namespace pivora {

using namespace gpu;

namespace {

constexpr int kMaxLights = 8;
constexpr int kShadowMaps2D = 4;
constexpr int kPropCount = 9;
// Texture units: material properties 0...8, environment 9, 2D shadow maps 10...13, the cube shadow
// map 14, joint matrices 15, background 16, hook arguments from 17 on.
constexpr int kUnitEnvironment = 9;
constexpr int kUnitShadow2D = 10;
constexpr int kUnitShadowCube = 14;
constexpr int kUnitJoints = 15;
constexpr int kUnitBackground = 16;
constexpr int kUnitHooks = 17;

const char* kPropSamplers[kPropCount] = {"uTexDiffuse", "uTexMetalness", "uTexRoughness", "uTexEmission", "uTexNormal",
                                         "uTexOcclusion", "uTexTransparent", "uTexMultiply", "uTexSpecular"};

glm::vec4 linearColor(const Color& c) {
    auto lin = [&](double v) {
        // Colours are sRGB unless they carry a linear profile; extended-range values keep their sign.
        if (c.iccProfile.find("inear") != std::string::npos) return float(v);
        const float s = v < 0 ? -1.0f : 1.0f;
        return s * srgbToLinear(float(std::abs(v)));
    };
    return {lin(c.red), lin(c.green), lin(c.blue), float(c.alpha)};
}

struct MeshEntry {
    struct Element {
        GLenum mode = GL_TRIANGLES;
        GLsizei count = 0;
        size_t offset = 0;
    };
    std::weak_ptr<const void> geometry, skinner, morpher;
    uint64_t revision = 0;
    GLuint vao = 0;
    std::vector<GLuint> buffers;
    GLuint positionBuffer = 0;
    size_t vertexCount = 0;
    std::vector<Element> elements;
    BoundingBox bounds;  // of the geometry as uploaded, in its own space
    bool skinned = false;
    std::vector<double> morphWeights;
    uint64_t lastUsedFrame = 0;

    void release() {
        if (vao) glDeleteVertexArrays(1, &vao);
        if (!buffers.empty()) glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
        vao = 0;
        buffers.clear();
    }
};

struct TextureEntry {
    std::weak_ptr<const void> owner;
    GLuint texture = 0;
    int width = 0, height = 0;
    bool isFloat = false;
    const void* content = nullptr;
    uint64_t lastUsedFrame = 0;
};

struct EnvironmentEntry {
    std::weak_ptr<const void> owner;
    GLuint texture = 0;
    int levels = 0;
    std::array<glm::vec3, 9> sh{};
    uint64_t lastUsedFrame = 0;
};

struct Target {
    GLuint texture = 0, fbo = 0;
    int width = 0, height = 0;
    GLenum format = 0;

    void release() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (texture) glDeleteTextures(1, &texture);
        fbo = texture = 0;
        width = height = 0;
    }
};

struct DrawItem {
    const Node* node = nullptr;
    BoundingBox localBounds;  // of `geometry`
    bool depthOrdered = false;  // only the depth test decides whether it shows (see visibleItems)
    bool boundsHold = true;     // `localBounds` holds what it draws (no skinning, morphing or geometry hook)
    MeshEntry* mesh = nullptr;
    size_t element = 0;
    std::shared_ptr<Material> material;
    const Geometry* geometry = nullptr;
    glm::mat4 world{1.0f};
    float opacity = 1;
    int jointOffset = -1;
    float depth = 0;
    bool transparent = false;
    int renderingOrder = 0;
    unsigned category = 1;
    bool castsShadow = true;
};

// The probe node whose orientation turns the environment's reflections (the canvas places it).
constexpr const char* kReflectionRotationProbeName = "Pivora Environment Reflection Rotation";

struct LightItem {
    std::shared_ptr<Light> light;
    glm::mat4 world{1.0f};
    glm::vec3 position{0}, direction{0, 0, -1};
    int shadow = -1;  // 0...3 a 2D map, 4 the cube map
    glm::mat4 shadowMatrix{1.0f};
    glm::vec4 shadowParams{0};
};

// The kind of light as the surface shader knows it: 0 ambient, 1 directional, 2 omni, 3 spot. Area
// lights light as points; probes add nothing directly (bindFrameUniforms gives them no colour).
int shaderLightType(const Light& light) {
    switch (light.type) {
    case Light::Type::Ambient: return 0;
    case Light::Type::Directional: return 1;
    case Light::Type::Omni: return 2;
    case Light::Type::Spot: return 3;
    case Light::Type::Area: return 2;
    case Light::Type::Probe: return 0;
    }
    return 1;
}

// What a surface program is fixed to beyond its hooks: the draw's textured properties, lighting
// model, pass options and the frame's lights that reach it (see Shaders.h).
struct SurfaceVariant {
    unsigned texturedProps = 0;
    int lightingModel = 0;
    bool unlit = false;
    bool flatColor = false;
    unsigned lightMask = ~0u;
};

struct HookParts {
    std::string declarations, body, varyings;
    bool transparent = false;
};

// Splits a hook into declarations and body. "#pragma arguments" turns the following declarations
// into uniforms; "#pragma transparent" makes the material blend; "varying" declarations cross
// from the geometry hook to the later ones.
HookParts splitHook(const std::string& source) {
    HookParts parts;
    const size_t bodyAt = source.find("#pragma body");
    std::string head = bodyAt == std::string::npos ? std::string() : source.substr(0, bodyAt);
    parts.body = bodyAt == std::string::npos ? source : source.substr(bodyAt + 12);
    auto stripPragma = [&](std::string& text, const char* pragma) {
        size_t at;
        bool found = false;
        while ((at = text.find(pragma)) != std::string::npos) {
            text.erase(at, std::strlen(pragma));
            found = true;
        }
        return found;
    };
    if (stripPragma(head, "#pragma transparent")) parts.transparent = true;
    if (stripPragma(parts.body, "#pragma transparent")) parts.transparent = true;
    stripPragma(head, "#pragma opaque");
    bool arguments = false;
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        std::string trimmed = line.substr(first);
        if (trimmed.rfind("#pragma arguments", 0) == 0) {
            arguments = true;
            continue;
        }
        if (trimmed.rfind("#pragma", 0) == 0) {
            arguments = false;
            continue;
        }
        if (trimmed.rfind("varying ", 0) == 0) {
            parts.varyings += trimmed.substr(8) + "\n";
            continue;
        }
        if (arguments && trimmed.find(';') != std::string::npos && trimmed.rfind("//", 0) != 0 &&
            trimmed.rfind("uniform", 0) != 0)
            parts.declarations += "uniform " + trimmed + "\n";
        else
            parts.declarations += line + "\n";
    }
    return parts;
}

glm::mat4 cubeFaceView(int face, const glm::vec3& p) {
    static const glm::vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const glm::vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    return glm::lookAt(p, p + dirs[face], ups[face]);
}

BoundingBox transformBox(const BoundingBox& b, const glm::mat4& m) {
    BoundingBox out;
    if (b.isEmpty()) return out;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 c((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
        const glm::vec4 w = m * glm::vec4(c, 1);
        const glm::vec3 p = glm::vec3(w) / w.w;
        out.min = glm::min(out.min, p);
        out.max = glm::max(out.max, p);
    }
    return out;
}

}  // namespace

struct Renderer::Impl : PassContext {
    GLContext& context;
    RendererSettings settings;
    GpuCapabilities caps;
    std::vector<std::shared_ptr<RenderPass>> passes;
    uint64_t frame = 0;

    // Programs by variant key.
    std::map<std::string, std::unique_ptr<Program>> surfacePrograms;
    std::map<std::string, std::map<std::string, GLint>> uniformAliases;
    // The frame whose camera, lights and environment each surface program holds.
    std::unordered_map<const Program*, uint64_t> frameUniformsBound;
    std::unique_ptr<Program> backgroundProgram, prefilterProgram, dofProgram, brightProgram, blurProgram,
        compositeProgram;
    // Output programs by their options (see outputProgramFor).
    std::array<std::unique_ptr<Program>, 16> outputPrograms;
    std::map<std::string, std::unique_ptr<Program>> quadPrograms;
    GLuint emptyVao = 0;

    // Caches.
    std::map<std::tuple<const void*, const void*, const void*>, MeshEntry> meshByKey;
    std::map<std::pair<const void*, bool>, TextureEntry> textures;
    std::map<const void*, EnvironmentEntry> environments;
    GLuint whiteTexture = 0, dummyShadow2D = 0, dummyShadowCube = 0;
    GLuint jointBuffer = 0, jointTexture = 0;
    size_t jointCapacity = 0;  // floats

    // Shadow maps.
    struct ShadowMap {
        GLuint texture = 0, fbo = 0;
        int size = 0;
        bool cube = false;
        uint64_t lastUsedFrame = 0;
    };
    std::array<ShadowMap, kShadowMaps2D> shadow2D;
    ShadowMap shadowCube;

    // Frame targets at the internal size.
    int internalW = 0, internalH = 0, msaaSamples = 0;
    GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    Target color, scratch, display, bloomA, bloomB, output;
    GLuint depthTexture = 0;
    GLuint passDepth = 0;  // depth renderbuffer shared by pass targets
    std::map<std::string, Target> namedTargets;

    // The frame being drawn.
    const FrameRequest* request = nullptr;
    std::shared_ptr<Camera> camera;
    glm::mat4 view{1.0f}, projection{1.0f}, inverseView{1.0f};
    // This frame's near plane: the camera's, or nearer to the scene when everything drawn lies well in
    // front of it (see tightenNearPlane).
    float frameNear = 0;
    // While collecting: the smallest view depth of any drawn box, and whether a box reaches the camera.
    float nearestItemDepth = std::numeric_limits<float>::infinity();
    bool itemReachesCamera = false;
    glm::vec3 cameraPosition{0};
    std::vector<DrawItem> items;
    std::vector<LightItem> lights;
    std::vector<float> jointData;
    EnvironmentEntry* environment = nullptr;
    float environmentIntensity = 1;
    glm::mat3 environmentSpecularRotation{1.0f};
    int factor = 1;
    int frameShadowMaps = 0;
    bool frameShadowCube = false;

    Impl(GLContext& c, RendererSettings s) : context(c), settings(s) {}

    // ---- setup -------------------------------------------------------------------------------

    void init() {
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor < 41)
            throw Error("The graphics driver offers OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                        ", but rendering needs 4.1. Update the graphics driver.");
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
        GLint maxSamples = 1, rbSize = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rbSize);
        caps.maxSamples = maxSamples;
        caps.maxTextureSize = std::min(caps.maxTextureSize, rbSize);
        if (auto s = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) caps.rendererName = s;
        if (auto s = reinterpret_cast<const char*>(glGetString(GL_VERSION))) caps.versionString = s;
        emptyVao = genVertexArray();

        const uint8_t white[4] = {255, 255, 255, 255};
        whiteTexture = genTexture();
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        setSampling(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

        const float one = 1.0f;
        dummyShadow2D = genTexture();
        glBindTexture(GL_TEXTURE_2D, dummyShadow2D);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &one);
        setSampling(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);

        dummyShadowCube = genTexture();
        glBindTexture(GL_TEXTURE_CUBE_MAP, dummyShadowCube);
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), 0, GL_DEPTH_COMPONENT32F, 1, 1, 0,
                         GL_DEPTH_COMPONENT, GL_FLOAT, &one);
        setSampling(GL_TEXTURE_CUBE_MAP, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);

        jointBuffer = genBuffer();
        jointTexture = genTexture();

        const std::string quad = shaders::quadVertex();
        backgroundProgram = std::make_unique<Program>(quad, shaders::backgroundFragment(), "the background");
        prefilterProgram = std::make_unique<Program>(quad, shaders::prefilterFragment(), "environment prefiltering");
        dofProgram = std::make_unique<Program>(quad, shaders::depthOfFieldFragment(), "depth of field");
        brightProgram = std::make_unique<Program>(quad, shaders::brightPassFragment(), "bloom");
        blurProgram = std::make_unique<Program>(quad, shaders::blurFragment(), "blur");
        compositeProgram = std::make_unique<Program>(quad, shaders::compositeFragment(), "camera effects");
        // The plain surface program is always needed; making it now also proves the driver takes it.
        surfaceProgram(shaders::HookSources{}, false);
        checkGL("setting up the renderer");
    }

    ~Impl() override {
        for (auto& [k, m] : meshByKey) m.release();
        for (auto& [k, t] : textures) glDeleteTextures(1, &t.texture);
        for (auto& [k, e] : environments) glDeleteTextures(1, &e.texture);
        for (auto& s : shadow2D) releaseShadow(s);
        releaseShadow(shadowCube);
        releaseTargets();
        GLuint tex[] = {whiteTexture, dummyShadow2D, dummyShadowCube, jointTexture};
        glDeleteTextures(4, tex);
        glDeleteBuffers(1, &jointBuffer);
        glDeleteVertexArrays(1, &emptyVao);
    }

    static void setSampling(GLenum target, GLint minF, GLint magF, GLint wrapS, GLint wrapT) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minF);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magF);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapS);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapT);
        if (target == GL_TEXTURE_CUBE_MAP) glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapS);
    }

    void releaseShadow(ShadowMap& s) {
        if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
        if (s.texture) glDeleteTextures(1, &s.texture);
        s = ShadowMap{};
    }

    void releaseTargets() {
        if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
        GLuint rbs[] = {msaaColor, msaaDepth, passDepth};
        glDeleteRenderbuffers(3, rbs);
        msaaFbo = msaaColor = msaaDepth = passDepth = 0;
        if (depthTexture) glDeleteTextures(1, &depthTexture);
        depthTexture = 0;
        for (Target* t : {&color, &scratch, &display, &bloomA, &bloomB}) t->release();
        for (auto& [n, t] : namedTargets) t.release();
        namedTargets.clear();
        internalW = internalH = msaaSamples = 0;
    }

    // ---- programs ----------------------------------------------------------------------------

    std::vector<shaders::ShaderLight> shaderLights(unsigned lightMask) const {
        std::vector<shaders::ShaderLight> out;
        for (size_t i = 0; i < lights.size(); ++i)
            if (lightMask & (1u << i)) out.push_back({int(i), shaderLightType(*lights[i].light), lights[i].shadow});
        return out;
    }

    std::string features(const SurfaceVariant& variant, const std::vector<shaders::ShaderLight>& reaching) const {
        std::string f;
        for (int i = 0; i < kPropCount; ++i) {
            const std::string n = std::to_string(i);
            if (variant.texturedProps & (1u << i))
                f += "#define PROP_TEX_" + n + " 1\n#define PROP_" + n + "(tex, fallback) PROP_TEXTURED(" + n + ", tex)\n";
            else
                f += "#define PROP_" + n + "(tex, fallback) PROP_UNIFORM(" + n + ", fallback)\n";
        }
        f += "#define LIGHTING_MODEL " + std::to_string(variant.lightingModel) + "\n";
        if (variant.unlit) f += "#define UNLIT 1\n";
        if (variant.flatColor) f += "#define FLAT_COLOR 1\n";
        f += "#define SHADOW_MAPS " + std::to_string(frameShadowMaps) + "\n";
        if (frameShadowCube) f += "#define SHADOW_CUBE 1\n";
        int tintLight = -1;
        for (size_t i = 0; i < lights.size() && tintLight < 0; ++i)
            if (lights[i].shadow >= 0) tintLight = int(i);
        f += "#define SHADOW_TINT_LIGHT " + std::to_string(tintLight) + "\n";
        if (environment) f += "#define HAS_ENVIRONMENT 1\n";
        // The lights are part of the program's identity.
        f += "// lights:";
        for (const auto& l : reaching)
            f += " " + std::to_string(l.index) + "/" + std::to_string(l.type) + "/" + std::to_string(l.shadow);
        f += "\n";
        return f;
    }

    Program& surfaceProgram(const shaders::HookSources& hooks, bool skinned, std::string* keyOut = nullptr,
                            const SurfaceVariant& variant = {}) {
        const auto reaching = shaderLights(variant.lightMask);
        const std::string feature = features(variant, reaching);
        std::string key = std::string(skinned ? "S" : "s") + feature + hooks.geometryDeclarations + '\x1' + hooks.geometryBody +
                          '\x1' + hooks.surfaceDeclarations + '\x1' + hooks.surfaceBody + '\x1' +
                          hooks.lightingDeclarations + '\x1' + hooks.lightingBody + '\x1' +
                          hooks.fragmentDeclarations + '\x1' + hooks.fragmentBody + '\x1' + hooks.vertexVaryings;
        if (keyOut) *keyOut = key;
        auto it = surfacePrograms.find(key);
        if (it != surfacePrograms.end()) return *it->second;
        auto program = std::make_unique<Program>(shaders::surfaceVertex(hooks, skinned), shaders::surfaceFragment(hooks, feature, reaching),
                                                 "a material");
        // Struct and array arguments are reached by their plain name as well.
        std::map<std::string, GLint> aliases;
        GLint count = 0;
        glGetProgramiv(program->id(), GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program->id(), GLuint(i), sizeof name, &length, &size, &type, name);
            std::string n(name, size_t(length));
            const GLint loc = glGetUniformLocation(program->id(), n.c_str());
            if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
            aliases.emplace(n, loc);
            const size_t dot = n.find('.');
            if (dot != std::string::npos) aliases.emplace(n.substr(0, dot), loc);
        }
        program->use();
        for (int i = 0; i < kPropCount; ++i) program->set(kPropSamplers[i], i);
        program->set("uEnvironment", kUnitEnvironment);
        program->set("uShadowMap0", kUnitShadow2D + 0);
        program->set("uShadowMap1", kUnitShadow2D + 1);
        program->set("uShadowMap2", kUnitShadow2D + 2);
        program->set("uShadowMap3", kUnitShadow2D + 3);
        program->set("uShadowCube", kUnitShadowCube);
        program->set("uJointMatrices", kUnitJoints);
        uniformAliases[key] = std::move(aliases);
        auto& ref = *program;
        surfacePrograms.emplace(key, std::move(program));
        return ref;
    }

    shaders::HookSources hooksFor(const Geometry* geometry, const Material* material, bool& transparent) {
        shaders::HookSources h;
        auto add = [&](const ShaderHooks* owner) {
            if (!owner) return;
            for (const auto& [entry, source] : owner->shaderHooks()) {
                HookParts p = splitHook(source);
                transparent = transparent || p.transparent;
                const std::string body = "{\n" + p.body + "\n}\n";
                switch (entry) {
                case ShaderEntryPoint::Geometry:
                    h.geometryDeclarations += p.declarations;
                    h.geometryBody += body;
                    h.hasGeometry = true;
                    break;
                case ShaderEntryPoint::Surface:
                    h.surfaceDeclarations += p.declarations;
                    h.surfaceBody += body;
                    h.hasSurface = true;
                    break;
                case ShaderEntryPoint::LightingModel:
                    h.lightingDeclarations += p.declarations;
                    h.lightingBody += body;
                    h.hasLighting = true;
                    break;
                case ShaderEntryPoint::Fragment:
                    h.fragmentDeclarations += p.declarations;
                    h.fragmentBody += body;
                    h.hasFragment = true;
                    break;
                }
                size_t start = 0;
                while (start < p.varyings.size()) {
                    size_t end = p.varyings.find('\n', start);
                    const std::string decl = p.varyings.substr(start, end - start);
                    start = end + 1;
                    if (h.vertexVaryings.find(decl) != std::string::npos) continue;
                    h.vertexVaryings += "out " + decl + "\n";
                    h.fragmentVaryings += "in " + decl + "\n";
                }
            }
        };
        add(geometry);
        add(material);
        // A varying named only by a later hook must still be written by the vertex stage.
        return h;
    }

    Program& quadProgram(const std::string& fragment) {
        auto it = quadPrograms.find(fragment);
        if (it != quadPrograms.end()) return *it->second;
        auto p = std::make_unique<Program>(shaders::quadVertex(), "#version 410 core\n" + fragment, "a render pass");
        auto& ref = *p;
        quadPrograms.emplace(fragment, std::move(p));
        return ref;
    }

    // ---- meshes ------------------------------------------------------------------------------

    MeshEntry* meshFor(const std::shared_ptr<Geometry>& g, const std::shared_ptr<Skinner>& skinner,
                       const std::shared_ptr<Morpher>& morpher) {
        const auto key = std::make_tuple((const void*)g.get(), (const void*)skinner.get(), (const void*)morpher.get());
        auto& e = meshByKey[key];
        const bool stale = e.vao == 0 || e.geometry.expired() || e.revision != g->revision() ||
                           (skinner && e.skinner.expired()) || (morpher && e.morpher.expired());
        if (stale) {
            e.release();
            e = MeshEntry{};
            upload(e, *g, skinner.get(), morpher != nullptr);
            e.bounds = g->boundingBox();
            e.geometry = std::shared_ptr<const void>(g);
            e.skinner = skinner ? std::shared_ptr<const void>(skinner) : std::weak_ptr<const void>();
            e.morpher = morpher ? std::shared_ptr<const void>(morpher) : std::weak_ptr<const void>();
            e.revision = g->revision();
        }
        e.lastUsedFrame = frame;
        return e.vao ? &e : nullptr;
    }

    void upload(MeshEntry& e, const Geometry& g, const Skinner* skinner, bool dynamicPositions) {
        const GeometrySource* pos = g.source(GeometrySemantic::Vertex);
        if (!pos || pos->vertexCount() == 0) return;
        e.vertexCount = pos->vertexCount();
        e.vao = genVertexArray();
        glBindVertexArray(e.vao);
        auto attribute = [&](GLuint location, const GeometrySource* src, int components, bool dynamic = false) {
            if (!src || src->vertexCount() < e.vertexCount) return GLuint(0);
            GLuint b = genBuffer();
            e.buffers.push_back(b);
            glBindBuffer(GL_ARRAY_BUFFER, b);
            // Repack to the component count the shader reads, padding missing components.
            std::vector<float> data(e.vertexCount * size_t(components), 0.0f);
            const int have = src->componentCount;
            for (size_t v = 0; v < e.vertexCount; ++v)
                for (int c = 0; c < std::min(have, components); ++c)
                    data[v * size_t(components) + size_t(c)] = src->data[v * size_t(have) + size_t(c)];
            if (components == 4 && have == 3 && location == 5)
                for (size_t v = 0; v < e.vertexCount; ++v) data[v * 4 + 3] = 1.0f;
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                         dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
            return b;
        };
        e.positionBuffer = attribute(0, pos, 3, dynamicPositions);
        if (!attribute(1, g.source(GeometrySemantic::Normal), 3)) glVertexAttrib3f(1, 0, 0, 1);
        if (!attribute(2, g.source(GeometrySemantic::Texcoord, 0), 2)) glVertexAttrib2f(2, 0, 0);
        if (!attribute(3, g.source(GeometrySemantic::Texcoord, 1), 2)) {
            // A second set falls back to the first, as materials mapped to channel 1 expect.
            if (!attribute(3, g.source(GeometrySemantic::Texcoord, 0), 2)) glVertexAttrib2f(3, 0, 0);
        }
        if (!attribute(4, g.source(GeometrySemantic::Tangent), 4)) glVertexAttrib4f(4, 0, 0, 0, 1);
        if (!attribute(5, g.source(GeometrySemantic::Color), 4)) glVertexAttrib4f(5, 1, 1, 1, 1);
        const GeometrySource* joints = skinner ? &skinner->boneIndices : g.source(GeometrySemantic::BoneIndices);
        const GeometrySource* weights = skinner ? &skinner->boneWeights : g.source(GeometrySemantic::BoneWeights);
        if (skinner && attribute(6, joints, 4) && attribute(7, weights, 4)) {
            e.skinned = true;
        } else {
            glDisableVertexAttribArray(6);
            glDisableVertexAttribArray(7);
            glVertexAttrib4f(6, 0, 0, 0, 0);
            glVertexAttrib4f(7, 0, 0, 0, 0);
        }
        std::vector<uint32_t> indices;
        for (const auto& el : g.elements()) {
            MeshEntry::Element out;
            out.offset = indices.size() * sizeof(uint32_t);
            std::vector<uint32_t> list;
            if (el.primitiveType == PrimitiveType::Triangles || el.primitiveType == PrimitiveType::TriangleStrip) {
                list = el.triangleIndices();
                out.mode = GL_TRIANGLES;
            } else {
                list = el.indices;
                out.mode = el.primitiveType == PrimitiveType::Lines ? GL_LINES : GL_POINTS;
            }
            // Indices past the vertex data would read outside the buffers: leave such triangles out.
            std::vector<uint32_t> kept;
            const size_t per = out.mode == GL_TRIANGLES ? 3 : out.mode == GL_LINES ? 2 : 1;
            for (size_t i = 0; i + per <= list.size(); i += per) {
                bool ok = true;
                for (size_t k = 0; k < per; ++k) ok = ok && list[i + k] < e.vertexCount;
                if (ok) kept.insert(kept.end(), list.begin() + long(i), list.begin() + long(i + per));
            }
            out.count = GLsizei(kept.size());
            indices.insert(indices.end(), kept.begin(), kept.end());
            e.elements.push_back(out);
        }
        GLuint ib = genBuffer();
        e.buffers.push_back(ib);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
    }

    void updateMorph(MeshEntry& e, const Geometry& base, const Morpher& morpher, double t) {
        const std::vector<double> w = morpher.presentationWeights(t);
        if (w == e.morphWeights) return;
        e.morphWeights = w;
        const std::vector<glm::vec3> p = morpher.morphedPositions(base, t);
        if (p.size() < e.vertexCount) return;
        glBindBuffer(GL_ARRAY_BUFFER, e.positionBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(e.vertexCount * sizeof(glm::vec3)), p.data());
    }

    // ---- textures ----------------------------------------------------------------------------

    void uploadImage(TextureEntry& e, const ImageData& img, bool srgb, bool mipmaps) {
        const bool isFloat = img.format == ImageData::Format::RGBA32F;
        const bool sameShape = e.texture && e.width == img.width && e.height == img.height && e.isFloat == isFloat;
        if (!e.texture) e.texture = genTexture();
        glBindTexture(GL_TEXTURE_2D, e.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const void* data = isFloat ? (const void*)img.floats.data() : (const void*)img.bytes.data();
        const GLenum type = isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE;
        if (sameShape) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.width, img.height, GL_RGBA, type, data);
        } else {
            const GLint internal = isFloat ? GL_RGBA16F : (srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, img.width, img.height, 0, GL_RGBA, type, data);
        }
        if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        e.width = img.width;
        e.height = img.height;
        e.isFloat = isFloat;
    }

    // The GL texture of a property's contents at the frame's time, or 0 when it has none.
    GLuint textureFor(const MaterialPropertyContents& contents, bool srgb) {
        if (auto img = std::get_if<std::shared_ptr<const ImageData>>(&contents)) {
            if (!*img || !(*img)->isValid()) return 0;
            auto& e = textures[{img->get(), srgb}];
            if (e.owner.expired() || !e.texture) {
                e.owner = std::shared_ptr<const void>(*img);
                uploadImage(e, **img, srgb, true);
            }
            e.lastUsedFrame = frame;
            return e.texture;
        }
        if (auto src = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents)) {
            if (!*src) return 0;
            auto& e = textures[{src->get(), srgb}];
            e.owner = std::shared_ptr<const void>(*src);
            e.lastUsedFrame = frame;
            if (auto image = (*src)->frameAt(request->sceneTime); image && image->isValid() && image.get() != e.content) {
                // A new frame: written into the texture in place while its size holds.
                uploadImage(e, *image, srgb, true);
                e.content = image.get();
            }
            return e.texture;
        }
        if (auto tex = std::get_if<std::shared_ptr<Texture>>(&contents)) {
            if (auto gl = std::dynamic_pointer_cast<GLTexture>(*tex)) return gl->textureName();
        }
        return 0;
    }

    static GLint glWrap(WrapMode m) {
        switch (m) {
        case WrapMode::Clamp: return GL_CLAMP_TO_EDGE;
        case WrapMode::Repeat: return GL_REPEAT;
        case WrapMode::ClampToBorder: return GL_CLAMP_TO_BORDER;
        case WrapMode::Mirror: return GL_MIRRORED_REPEAT;
        }
        return GL_CLAMP_TO_EDGE;
    }

    void applySampler(GLuint texture, const MaterialProperty& p, bool ownTexture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        if (!ownTexture) return;
        const bool nearest = p.magnificationFilter() == FilterMode::Nearest;
        // Images get mipmaps when uploaded; using them keeps minified textures from shimmering.
        const GLint minF =
            p.minificationFilter() == FilterMode::Nearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        setSampling(GL_TEXTURE_2D, minF, nearest ? GL_NEAREST : GL_LINEAR, glWrap(p.wrapS()), glWrap(p.wrapT()));
        const glm::vec4 border = linearColor(p.borderColor());
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, &border[0]);
    }

    // ---- environment -------------------------------------------------------------------------

    EnvironmentEntry* environmentFor(const std::shared_ptr<const ImageData>& img) {
        if (!img || !img->isValid()) return nullptr;
        auto& e = environments[img.get()];
        e.lastUsedFrame = frame;
        if (e.texture && !e.owner.expired()) return &e;
        if (e.texture) glDeleteTextures(1, &e.texture);
        e.owner = std::shared_ptr<const void>(img);
        e.sh = environmentSH(*img);

        // Source with mipmaps, sampled by the GGX prefilter.
        TextureEntry source;
        uploadImage(source, *img, true, true);
        setSampling(GL_TEXTURE_2D, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE);

        const int width = std::max(8, settings.environmentWidth);
        const int height = width / 2;
        e.levels = std::max(1, std::min(6, int(std::log2(double(height))) - 1));
        e.texture = genTexture();
        glBindTexture(GL_TEXTURE_2D, e.texture);
        for (int l = 0; l < e.levels; ++l)
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA16F, std::max(1, width >> l), std::max(1, height >> l), 0, GL_RGBA,
                         GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, e.levels - 1);
        setSampling(GL_TEXTURE_2D, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE);

        GLuint fbo = genFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        prefilterProgram->use();
        prefilterProgram->set("uSource", 0);
        prefilterProgram->set("uSampleCount", std::max(1, settings.environmentSampleCount));
        prefilterProgram->set("uSourceTexelSolidAngle", float(4 * M_PI / (double(img->width) * img->height)));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source.texture);
        glBindVertexArray(emptyVao);
        for (int l = 0; l < e.levels; ++l) {
            const int w = std::max(1, width >> l), h = std::max(1, height >> l);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, e.texture, l);
            glViewport(0, 0, w, h);
            prefilterProgram->set("uRoughness", e.levels > 1 ? float(l) / float(e.levels - 1) : 0.0f);
            prefilterProgram->set("uBaseLod", float(std::max(0.0, std::log2(double(img->width) / w))));
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &source.texture);
        checkGL("prefiltering the lighting environment");
        return &e;
    }

    // ---- frame collection --------------------------------------------------------------------

    // A 24-bit depth buffer spreads its precision by the ratio of far to near. Document cameras keep a
    // near plane of a hundredth of a unit, so a device sixty units away resolves depth only to about
    // two hundredths, and a screen and the glass just over it fight in speckles. When every drawn
    // box lies in front of the camera, the near plane moves out to half the nearest box's depth (it
    // never moves past anything drawn); the rest of the projection stays the camera's.
    void tightenNearPlane() {
        frameNear = float(camera->zNear);
        if (camera->usesOrthographicProjection || itemReachesCamera || !std::isfinite(nearestItemDepth)) return;
        const float n = float(camera->zNear), f = float(camera->zFar);
        const float tightened = std::min(nearestItemDepth * 0.5f, f * 0.5f);
        if (!(n > 0) || !(f > n) || tightened <= n) return;
        frameNear = tightened;
        projection[2][2] = -(f + frameNear) / (f - frameNear);
        projection[3][2] = -(2 * f * frameNear) / (f - frameNear);
    }

    void collect(const std::shared_ptr<Node>& root) {
        items.clear();
        nearestItemDepth = std::numeric_limits<float>::infinity();
        itemReachesCamera = false;
        lights.clear();
        jointData.clear();
        environmentSpecularRotation = glm::mat3(1.0f);
        const double t = request->sceneTime;
        std::vector<const Node*> stack;
        root->enumerateHierarchy([&](const std::shared_ptr<Node>& node) {
            if (node->cachedPresentationHidden()) return true;
            const glm::mat4& world = node->cachedPresentationWorldTransform();
            if (node->light()) {
                // The reflection-rotation probe turns what reflections see of the environment.
                if (node->light()->type == Light::Type::Probe && node->name() == kReflectionRotationProbeName)
                    environmentSpecularRotation = glm::mat3(glm::inverse(world));
                LightItem li;
                li.light = node->presentationLight(t);
                li.world = world;
                li.position = glm::vec3(world[3]);
                li.direction = glm::normalize(-glm::vec3(world[2]));
                lights.push_back(std::move(li));
            }
            const auto& geometry = node->geometry();
            if (!geometry) return true;
            const auto skinner = node->skinner();
            const auto morpher = node->morpher();
            const std::shared_ptr<Geometry> base = skinner && skinner->baseGeometry ? skinner->baseGeometry : geometry;
            MeshEntry* mesh = meshFor(base, skinner, morpher);
            if (!mesh) return true;
            if (morpher) updateMorph(*mesh, *base, *morpher, t);
            int jointOffset = -1;
            if (mesh->skinned) {
                const auto bones = skinner->bones();
                bool complete = !bones.empty();
                for (const auto& b : bones) complete = complete && b != nullptr;
                if (complete) {
                    jointOffset = int(jointData.size() / 16);
                    // Joint matrices in the node's own space, as the scene graph defines skinning.
                    const glm::mat4 toNode = glm::inverse(world);
                    for (size_t k = 0; k < bones.size(); ++k) {
                        const glm::mat4 inverseBind = k < skinner->boneInverseBindTransforms.size()
                                                          ? skinner->boneInverseBindTransforms[k]
                                                          : glm::mat4(1.0f);
                        const glm::mat4 m = toNode * bones[k]->cachedPresentationWorldTransform() * inverseBind *
                                            skinner->baseGeometryBindTransform;
                        jointData.insert(jointData.end(), &m[0][0], &m[0][0] + 16);
                    }
                }
            }
            const float opacity = float(node->cachedPresentationWorldOpacity());
            if (opacity <= 0.0f) return true;
            // The geometry's box, kept with its mesh: working it out walks every vertex.
            const BoundingBox localBox = geometry == base ? mesh->bounds : geometry->boundingBox();
            const BoundingBox wb = transformBox(mesh->bounds, world);
            const glm::vec3 centre = wb.isEmpty() ? glm::vec3(world[3]) : wb.center();
            const float depth = -(view * glm::vec4(centre, 1)).z;
            if (!wb.isEmpty()) {
                float nearest = std::numeric_limits<float>::infinity();
                for (int c = 0; c < 8; ++c) {
                    const glm::vec3 corner((c & 1) ? wb.max.x : wb.min.x, (c & 2) ? wb.max.y : wb.min.y,
                                           (c & 4) ? wb.max.z : wb.min.z);
                    nearest = std::min(nearest, -(view * glm::vec4(corner, 1)).z);
                }
                if (nearest > 0) nearestItemDepth = std::min(nearestItemDepth, nearest);
                else itemReachesCamera = true;
            }
            for (size_t el = 0; el < mesh->elements.size(); ++el) {
                DrawItem d;
                d.node = node.get();
                d.mesh = mesh;
                d.element = el;
                d.material = geometry->materialForElement(el);
                if (!d.material) {
                    static const auto fallback = Material::make();
                    d.material = fallback;
                }
                d.geometry = geometry.get();
                d.world = world;
                d.opacity = opacity;
                d.jointOffset = jointOffset;
                d.depth = depth;
                d.renderingOrder = node->renderingOrder();
                d.category = node->categoryBitMask();
                d.castsShadow = node->castsShadow();
                d.localBounds = localBox;
                d.depthOrdered = d.material->readsFromDepthBuffer() && d.material->writesToDepthBuffer() &&
                                 (d.material->colorBufferWriteMask() & ColorMaskAll) == ColorMaskAll;
                bool hookTransparent = false;
                bool movesVertices = mesh->skinned || morpher;
                for (const auto* owner : {static_cast<const ShaderHooks*>(geometry.get()),
                                          static_cast<const ShaderHooks*>(d.material.get())})
                    for (const auto& [entry, source] : owner->shaderHooks()) {
                        hookTransparent = hookTransparent || source.find("#pragma transparent") != std::string::npos;
                        movesVertices = movesVertices || entry == ShaderEntryPoint::Geometry;
                    }
                d.boundsHold = !movesVertices;
                d.transparent = isTransparent(*d.material, opacity) || hookTransparent;
                items.push_back(std::move(d));
            }
            return true;
        });
        if (lights.empty() && request->autoenablesDefaultLighting) {
            LightItem li;
            li.light = Light::make(Light::Type::Directional);
            li.direction = glm::normalize(-glm::vec3(inverseView[2]));
            li.position = cameraPosition;
            lights.push_back(std::move(li));
        }
        if (lights.size() > size_t(kMaxLights)) lights.resize(size_t(kMaxLights));
    }

    // Whether an image has any alpha below one. Images do not change once made, so each is looked
    // at once (a screen's picture is millions of pixels, every frame, on the main thread).
    bool hasTranslucentPixels(const std::shared_ptr<const ImageData>& image) {
        if (!image || image->format != ImageData::Format::RGBA8) return false;
        auto [it, added] = imageTranslucency.try_emplace(image.get());
        if (!added && it->second.owner.expired()) added = true;  // another image at a freed one's address
        if (added) {
            const auto& b = image->bytes;
            bool translucent = false;
            for (size_t i = 3; i < b.size() && !translucent; i += 4) translucent = b[i] < 255;
            it->second = {image, translucent};
        }
        return it->second.translucent;
    }
    struct ImageTranslucency {
        std::weak_ptr<const ImageData> owner;
        bool translucent = false;
    };
    std::unordered_map<const ImageData*, ImageTranslucency> imageTranslucency;

    bool isTransparent(const Material& m, float opacity) {
        if (opacity < 0.999f || m.transparency() < 0.999 || m.blendMode() != BlendMode::Alpha) return true;
        if (m.lightingModel() == LightingModel::ShadowOnly) return true;
        auto seeThrough = [&](const MaterialPropertyContents& c, bool luminance) {
            if (auto col = std::get_if<Color>(&c))
                return luminance ? (col->red + col->green + col->blue) > 0.001 : col->alpha < 0.999;
            // Images with any alpha below one blend; opaque images do not need sorting.
            if (auto img = std::get_if<std::shared_ptr<const ImageData>>(&c)) return hasTranslucentPixels(*img);
            return !std::holds_alternative<std::monostate>(c) && !std::holds_alternative<double>(c);
        };
        const bool rgbZero = m.transparencyMode() == TransparencyMode::RGBZero;
        if (seeThrough(m.transparent()->contents(), rgbZero)) return true;
        if (seeThrough(m.diffuse()->contents(), false)) return true;
        return false;
    }

    // ---- shadows -----------------------------------------------------------------------------

    bool lightReaches(const LightItem& l, const DrawItem& d) const {
        return (l.light->categoryBitMask & d.category) != 0;
    }

    void ensureShadowMap(ShadowMap& s, int size, bool cube) {
        if (s.texture && s.size == size && s.cube == cube) return;
        releaseShadow(s);
        s.size = size;
        s.cube = cube;
        s.texture = genTexture();
        const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        glBindTexture(target, s.texture);
        if (cube) {
            for (int f = 0; f < 6; ++f)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), 0, GL_DEPTH_COMPONENT32F, size, size, 0,
                             GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
            setSampling(target, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
            setSampling(target, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        s.fbo = genFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (!cube) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.texture, 0);
    }

    // The shadow maps leave the texture units before they are drawn into: a map still bound for
    // sampling from the last frame's lighting while it is the depth target makes the driver guard
    // every draw of the shadow pass against reading what it writes.
    void unbindShadowMaps() {
        for (int i = 0; i < kShadowMaps2D; ++i) {
            glActiveTexture(GL_TEXTURE0 + GLenum(kUnitShadow2D + i));
            glBindTexture(GL_TEXTURE_2D, dummyShadow2D);
        }
        glActiveTexture(GL_TEXTURE0 + kUnitShadowCube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, dummyShadowCube);
        glActiveTexture(GL_TEXTURE0);
    }

    void renderShadows() {
        int next2D = 0;
        bool cubeUsed = false;
        frameShadowMaps = 0;
        frameShadowCube = false;
        unbindShadowMaps();
        // The shadow projection is fitted to what casts; receivers (a large shadow-catching floor)
        // only widen its depth range, so that they do not spread the map's texels thin.
        BoundingBox sceneBox, casterBox;
        for (const auto& d : items) {
            const BoundingBox box = transformBox(d.localBounds, d.world);
            sceneBox.min = glm::min(sceneBox.min, box.min);
            sceneBox.max = glm::max(sceneBox.max, box.max);
            if (d.castsShadow && d.material->lightingModel() != LightingModel::ShadowOnly) {
                casterBox.min = glm::min(casterBox.min, box.min);
                casterBox.max = glm::max(casterBox.max, box.max);
            }
        }
        if (sceneBox.isEmpty()) return;
        if (casterBox.isEmpty()) casterBox = sceneBox;
        const glm::vec3 centre = sceneBox.center();
        const float radius = std::max(glm::length(sceneBox.max - sceneBox.min) * 0.5f, 1e-3f);

        for (auto& l : lights) {
            const Light& light = *l.light;
            if (!light.castsShadow) continue;
            if (light.type != Light::Type::Directional && light.type != Light::Type::Spot &&
                light.type != Light::Type::Omni)
                continue;
            const bool omni = light.type == Light::Type::Omni;
            if (omni ? cubeUsed : next2D >= kShadowMaps2D) continue;
            int size = light.shadowMapSize > 0 ? light.shadowMapSize : settings.defaultShadowMapSize;
            size = std::clamp(size, 16, std::min(settings.maxShadowMapSize, caps.maxTextureSize));
            if (omni) size = std::max(16, size / 2);  // six faces
            const int samples = std::clamp(light.shadowSampleCount > 0 ? light.shadowSampleCount
                                                                        : settings.defaultShadowSampleCount,
                                           1, std::max(1, settings.maxShadowSampleCount));
            const float bias = float(std::max(light.shadowBias, 0.0));
            // The radius is in shadow-map texels of a 1024 map, so softness looks alike at any map size.
            const float radiusTexels = float(std::max(light.shadowRadius, 0.0)) * float(size) / 1024.0f;

            glm::mat4 lightView(1.0f), lightProj(1.0f);
            float texelWorld = 0;
            float far = 1;
            if (light.type == Light::Type::Directional) {
                if (light.automaticallyAdjustsShadowProjection) {
                    const glm::vec3 eye = centre - l.direction * radius * 2.0f;
                    const glm::vec3 up = std::abs(l.direction.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
                    lightView = glm::lookAt(eye, centre, up);
                    BoundingBox lb = transformBox(casterBox, lightView);
                    // Room around the casters for their soft shadow's edge.
                    const glm::vec3 margin = (lb.max - lb.min) * 0.25f + glm::vec3(0.01f * radius);
                    lb.min -= margin;
                    lb.max += margin;
                    const BoundingBox depth = transformBox(sceneBox, lightView);
                    lightProj = glm::ortho(lb.min.x, lb.max.x, lb.min.y, lb.max.y, -depth.max.z - 0.01f * radius,
                                           -depth.min.z + 0.01f * radius);
                    texelWorld = std::max(lb.max.x - lb.min.x, lb.max.y - lb.min.y) / float(size);
                } else {
                    lightView = glm::inverse(l.world);
                    const float s = float(light.orthographicScale);
                    lightProj = glm::ortho(-s, s, -s, s, float(light.zNear), float(light.zFar));
                    texelWorld = 2 * s / float(size);
                }
            } else if (light.type == Light::Type::Spot) {
                lightView = glm::inverse(l.world);
                float zn = float(light.zNear), zf = float(light.zFar);
                if (light.automaticallyAdjustsShadowProjection) {
                    const float dist = glm::length(centre - l.position);
                    zf = dist + radius;
                    zn = std::max(zf * 0.002f, dist - radius);
                }
                const float fov = glm::radians(float(std::clamp(light.spotOuterAngle, 1.0, 170.0)));
                lightProj = glm::perspective(fov, 1.0f, zn, zf);
                texelWorld = 0;
            } else {
                far = light.automaticallyAdjustsShadowProjection
                          ? glm::length(centre - l.position) + radius
                          : float(light.zFar);
                far = std::max(far, 1e-3f);
            }

            ShadowMap& map = omni ? shadowCube : shadow2D[size_t(next2D)];
            ensureShadowMap(map, size, omni);
            map.lastUsedFrame = frame;
            glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
            glViewport(0, 0, size, size);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_BLEND);
            glDisable(GL_CULL_FACE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f * bias, 4.0f * bias);
            const int faces = omni ? 6 : 1;
            for (int f = 0; f < faces; ++f) {
                glm::mat4 v = lightView, p = lightProj;
                if (omni) {
                    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f),
                                           map.texture, 0);
                    v = cubeFaceView(f, l.position);
                    p = glm::perspective(glm::radians(90.0f), 1.0f, std::max(far * 0.001f, 0.005f), far);
                }
                glClear(GL_DEPTH_BUFFER_BIT);
                for (const auto& d : items) {
                    if (!d.castsShadow || !lightReaches(l, d) || d.material->lightingModel() == LightingModel::ShadowOnly)
                        continue;
                    if (d.transparent && d.opacity * d.material->transparency() < 0.5) continue;
                    drawDepth(d, v, p, omni, l.position, far);
                }
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

            if (omni) {
                l.shadow = 4;
                cubeUsed = true;
                l.shadowParams = {std::max(radiusTexels, 0.0f) * 2.0f / float(size), float(samples), 0.002f * bias + 0.002f, far};
            } else {
                l.shadow = next2D++;
                l.shadowMatrix = lightProj * lightView;
                l.shadowParams = {radiusTexels / float(size), float(samples), 0.0005f * bias, texelWorld * 1.5f};
            }
        }
        frameShadowMaps = next2D;
        frameShadowCube = cubeUsed;
        checkGL("drawing shadow maps");
    }

    void drawDepth(const DrawItem& d, const glm::mat4& v, const glm::mat4& p, bool omni, const glm::vec3& lightPos,
                   float far) {
        bool unused = false;
        shaders::HookSources hooks = hooksFor(d.geometry, d.material.get(), unused);
        // Only the geometry hook changes where a caster is.
        shaders::HookSources depthHooks;
        depthHooks.geometryDeclarations = hooks.geometryDeclarations;
        depthHooks.geometryBody = hooks.geometryBody;
        depthHooks.vertexVaryings = hooks.vertexVaryings;
        const std::string key = std::string(omni ? "omni" : "shadow") +
                                std::string(d.mesh->skinned && d.jointOffset >= 0 ? "S" : "s") +
                                depthHooks.geometryDeclarations + depthHooks.geometryBody + depthHooks.vertexVaryings;
        auto it = surfacePrograms.find(key);
        if (it == surfacePrograms.end()) {
            auto prog = std::make_unique<Program>(shaders::surfaceVertex(depthHooks, d.mesh->skinned && d.jointOffset >= 0),
                                                  shaders::shadowFragment(omni), "a shadow caster");
            prog->use();
            prog->set("uJointMatrices", kUnitJoints);
            it = surfacePrograms.emplace(key, std::move(prog)).first;
        }
        Program& prog = *it->second;
        prog.use();
        setTransforms(prog, d, v, p);
        bindHookArguments(prog, key, d);
        prog.set("uShadowLightPosition", lightPos);
        prog.set("uShadowFar", far);
        drawMesh(d);
    }

    void setTransforms(Program& prog, const DrawItem& d, const glm::mat4& v, const glm::mat4& p) {
        prog.set("uModel", d.world);
        prog.set("uView", v);
        prog.set("uInverseView", glm::inverse(v));
        prog.set("uProjection", p);
        prog.set("uNormalMatrix", glm::mat3(glm::inverseTranspose(d.world)));
        prog.set("uTime", float(request->sceneTime));
        prog.set("uExtrudePixels", 0.0f);
        prog.set("uViewportSize", glm::vec2(internalW, internalH));
        if (d.jointOffset >= 0) prog.set("uJointOffset", d.jointOffset);
    }

    void drawMesh(const DrawItem& d) {
        const auto& el = d.mesh->elements[d.element];
        if (el.count == 0) return;
        glBindVertexArray(d.mesh->vao);
        glDrawElements(el.mode, el.count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(el.offset));
    }

    void bindHookArguments(Program& prog, const std::string& programKey, const DrawItem& d) {
        int unit = kUnitHooks;
        const auto& aliases = uniformAliases[programKey];
        for (const ShaderHooks* owner : {static_cast<const ShaderHooks*>(d.geometry),
                                         static_cast<const ShaderHooks*>(d.material.get())}) {
            if (owner->shaderHooks().empty()) continue;
            for (const auto& [name, value] : owner->shaderArguments()) {
                GLint loc = prog.location(name.c_str());
                if (loc < 0) {
                    auto a = aliases.find(name);
                    if (a != aliases.end()) loc = a->second;
                }
                if (loc < 0) continue;
                std::visit(
                    [&](const auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, int>) glUniform1i(loc, v);
                        else if constexpr (std::is_same_v<T, float>) glUniform1f(loc, v);
                        else if constexpr (std::is_same_v<T, glm::vec2>) glUniform2fv(loc, 1, &v[0]);
                        else if constexpr (std::is_same_v<T, glm::vec3>) glUniform3fv(loc, 1, &v[0]);
                        else if constexpr (std::is_same_v<T, glm::vec4>) glUniform4fv(loc, 1, &v[0]);
                        else if constexpr (std::is_same_v<T, glm::mat4>) glUniformMatrix4fv(loc, 1, GL_FALSE, &v[0][0]);
                        else if constexpr (std::is_same_v<T, std::vector<float>>) {
                            if (!v.empty()) glUniform1fv(loc, GLsizei(v.size()), v.data());
                        } else if constexpr (std::is_same_v<T, std::vector<glm::vec4>>) {
                            if (!v.empty()) glUniform4fv(loc, GLsizei(v.size()), &v[0][0]);
                        } else if constexpr (std::is_same_v<T, MaterialPropertyContents>) {
                            // A first upload binds on the active unit: select this argument's unit
                            // first, so that it cannot replace the texture an earlier argument bound.
                            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
                            GLuint tex = textureFor(v, true);
                            if (auto c = std::get_if<Color>(&v)) {
                                const glm::vec4 lc = linearColor(*c);
                                glUniform4fv(loc, 1, &lc[0]);
                                return;
                            }
                            if (auto s = std::get_if<double>(&v)) {
                                glUniform1f(loc, float(*s));
                                return;
                            }
                            glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTexture);
                            glUniform1i(loc, unit++);
                        }
                    },
                    value);
            }
        }
    }

    // ---- drawing surfaces --------------------------------------------------------------------

    // Names of the i-th element of a uniform array, made once.
    struct ArrayUniformNames {
        explicit ArrayUniformNames(const char* base) {
            for (size_t i = 0; i < names.size(); ++i) names[i] = std::string(base) + "[" + std::to_string(i) + "]";
        }
        const char* operator[](size_t i) const { return names[i].c_str(); }
        std::array<std::string, 9> names;
    };

    // The frame's camera, lights and environment: the same for every draw of a frame, so each
    // program takes them once a frame.
    void bindFrameUniforms(Program& prog) {
        auto& boundFrame = frameUniformsBound[&prog];
        if (boundFrame == frame) return;
        boundFrame = frame;
        static const ArrayUniformNames lightColor("uLightColor"), lightPosition("uLightPosition"),
            lightDirection("uLightDirection"), lightAttenuation("uLightAttenuation"), lightSpot("uLightSpot"),
            lightShadowColor("uLightShadowColor"), shadowParams("uShadowParams"), shadowMatrix("uShadowMatrix");
        prog.set("uCameraPosition", cameraPosition);
        const int count = int(lights.size());
        for (int i = 0; i < count; ++i) {
            const LightItem& l = lights[size_t(i)];
            const Light& light = *l.light;
            const size_t idx = size_t(i);
            const int type = shaderLightType(light);
            const glm::vec3 c = glm::vec3(linearColor(light.color)) * colorOfTemperature(light.temperature) *
                                float(light.intensity / 1000.0);
            // Direct lights carry π so that a white surface facing a neutral light reads white.
            const glm::vec3 e = type == 0 ? (light.type == Light::Type::Probe ? glm::vec3(0) : c) : c * float(M_PI);
            glUniform3fv(prog.location(lightColor[idx]), 1, &e[0]);
            glUniform3fv(prog.location(lightPosition[idx]), 1, &l.position[0]);
            glUniform3fv(prog.location(lightDirection[idx]), 1, &l.direction[0]);
            const glm::vec3 att(light.attenuationStartDistance, light.attenuationEndDistance,
                                light.attenuationFalloffExponent);
            glUniform3fv(prog.location(lightAttenuation[idx]), 1, &att[0]);
            const glm::vec2 spot(std::cos(glm::radians(light.spotInnerAngle * 0.5)),
                                 std::cos(glm::radians(light.spotOuterAngle * 0.5)));
            glUniform2fv(prog.location(lightSpot[idx]), 1, &spot[0]);
            const glm::vec4 sc = linearColor(light.shadowColor);
            glUniform4fv(prog.location(lightShadowColor[idx]), 1, &sc[0]);
            if (l.shadow >= 0) {
                const size_t map = size_t(l.shadow);
                glUniform4fv(prog.location(shadowParams[map]), 1, &l.shadowParams[0]);
                if (l.shadow < 4) glUniformMatrix4fv(prog.location(shadowMatrix[map]), 1, GL_FALSE, &l.shadowMatrix[0][0]);
            }
        }
        if (environment) {
            prog.set("uEnvironmentMaxLod", float(environment->levels - 1));
            prog.set("uEnvironmentIntensity", environmentIntensity);
            glUniform3fv(prog.location("uEnvironmentSH"), 9, &environment->sh[0][0]);
            glUniformMatrix3fv(prog.location("uEnvironmentSpecularRotation"), 1, GL_FALSE,
                               &environmentSpecularRotation[0][0]);
        }
    }

    void bindFrameTextures() {
        glActiveTexture(GL_TEXTURE0 + kUnitEnvironment);
        glBindTexture(GL_TEXTURE_2D, environment ? environment->texture : whiteTexture);
        // Only the maps drawn this frame: a map kept from an earlier scene stays out of the shaders' reach.
        for (int i = 0; i < kShadowMaps2D; ++i) {
            glActiveTexture(GL_TEXTURE0 + GLenum(kUnitShadow2D + i));
            glBindTexture(GL_TEXTURE_2D, i < frameShadowMaps ? shadow2D[size_t(i)].texture : dummyShadow2D);
        }
        glActiveTexture(GL_TEXTURE0 + kUnitShadowCube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, frameShadowCube ? shadowCube.texture : dummyShadowCube);
        glActiveTexture(GL_TEXTURE0 + kUnitJoints);
        glBindTexture(GL_TEXTURE_BUFFER, jointTexture);
    }

    void uploadJoints() {
        if (jointData.empty()) return;
        glBindBuffer(GL_TEXTURE_BUFFER, jointBuffer);
        if (jointData.size() > jointCapacity) {
            // Grows only; later frames with as many joints reuse it.
            jointCapacity = jointData.size() * 2;
            glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(jointCapacity * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
            glBindTexture(GL_TEXTURE_BUFFER, jointTexture);
            glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, jointBuffer);
        }
        glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(jointData.size() * sizeof(float)), jointData.data());
    }

    Program& programFor(const DrawItem& d, std::string& keyOut, const SurfaceVariant& variant) {
        bool unused = false;
        shaders::HookSources hooks = hooksFor(d.geometry, d.material.get(), unused);
        const bool skinned = d.mesh->skinned && d.jointOffset >= 0;
        return surfaceProgram(hooks, skinned, &keyOut, variant);
    }

    static int shaderLightingModel(LightingModel model) {
        switch (model) {
        case LightingModel::PhysicallyBased: return 0;
        case LightingModel::Constant: return 1;
        case LightingModel::Lambert: return 2;
        case LightingModel::Blinn: return 3;
        case LightingModel::Phong: return 4;
        case LightingModel::ShadowOnly: return 5;
        }
        return 0;
    }

    void setBlend(BlendMode mode) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        switch (mode) {
        case BlendMode::Alpha: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
        case BlendMode::Add: glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE); break;
        case BlendMode::Subtract:
            glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Multiply: glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE); break;
        case BlendMode::Screen: glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE); break;
        case BlendMode::Replace: glDisable(GL_BLEND); break;
        case BlendMode::Max:
            glBlendEquation(GL_MAX);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        }
    }

    void drawSurface(const DrawItem& d, const DrawSceneOptions* options) {
        const Material& m = *d.material;
        const double t = request->sceneTime;
        const std::shared_ptr<MaterialProperty> props[kPropCount] = {
            m.diffuse(), m.metalness(), m.roughness(),
            contentsIsEmpty(m.emission()->contents()) ? m.selfIllumination() : m.emission(),
            m.normal(), m.ambientOcclusion(), m.transparent(), m.multiply(), m.specular()};
        const bool srgbProp[kPropCount] = {true, false, false, true, false, false, false, true, true};
        int modes[kPropCount];
        glm::vec4 values[kPropCount];
        GLuint textureNames[kPropCount];
        unsigned textured = 0;
        for (int i = 0; i < kPropCount; ++i) {
            const MaterialProperty& p = *props[i];
            const MaterialPropertyContents c = p.contents();
            const float intensity = float(p.presentationIntensity(t));
            int mode = 0;
            glm::vec4 value(1.0f);
            GLuint tex = 0;
            if (auto col = std::get_if<Color>(&c)) {
                mode = 1;
                value = linearColor(*col);
                if (i == 1 || i == 2 || i == 5) value = glm::vec4(float(col->red));
                if (i == 0 || i == 6) value = glm::vec4(glm::vec3(value) * intensity, value.a);
                else value *= intensity;
            } else if (auto s = std::get_if<double>(&c)) {
                mode = 1;
                value = glm::vec4(float(*s) * intensity);
                if (i == 0 || i == 6) value.a = 1;
            } else if ((tex = textureFor(c, srgbProp[i])) != 0) {
                mode = 2;
                value = glm::vec4(intensity);
                if (i == 0 || i == 6) value.a = 1;
                textured |= 1u << i;
                glActiveTexture(GL_TEXTURE0 + GLenum(i));
                applySampler(tex, p, !std::holds_alternative<std::shared_ptr<Texture>>(c));
            }
            modes[i] = mode;
            values[i] = value;
            textureNames[i] = tex;
        }
        SurfaceVariant variant;
        variant.texturedProps = textured;
        variant.lightingModel = shaderLightingModel(m.lightingModel());
        variant.unlit = options && !options->lit;
        variant.flatColor = options && options->flatColor;
        variant.lightMask = 0;
        for (size_t i = 0; i < lights.size(); ++i)
            if (lightReaches(lights[i], d)) variant.lightMask |= 1u << i;
        std::string key;
        Program& prog = programFor(d, key, variant);
        prog.use();
        setTransforms(prog, d, view, projection);
        bindFrameUniforms(prog);
        if (options) {
            prog.set("uFlatColorValue", options->flatColorValue);
            prog.set("uExtrudePixels", options->normalExtrusionPixels);
        }
        prog.set("uOpacity", float(d.opacity * m.transparency()));
        prog.set("uTransparencyMode", m.transparencyMode() == TransparencyMode::RGBZero ? 1 : 0);
        prog.set("uShininess", float(m.shininess()));

        static const ArrayUniformNames propMode("uPropMode"), propValue("uPropValue"), propTransform("uPropTransform"),
            propChannel("uPropChannel");
        for (int i = 0; i < kPropCount; ++i) {
            const MaterialProperty& p = *props[i];
            const size_t idx = size_t(i);
            const int mode = modes[i];
            const glm::vec4 value = values[i];
            if (mode != 2 || !textureNames[i]) {
                glActiveTexture(GL_TEXTURE0 + GLenum(i));
                glBindTexture(GL_TEXTURE_2D, whiteTexture);
            }
            glUniform1i(prog.location(propMode[idx]), mode);
            glUniform4fv(prog.location(propValue[idx]), 1, &value[0]);
            const glm::mat4 tr = p.presentationContentsTransform(t);
            glUniformMatrix4fv(prog.location(propTransform[idx]), 1, GL_FALSE, &tr[0][0]);
            glUniform1i(prog.location(propChannel[idx]), p.mappingChannel());
        }
        bindHookArguments(prog, key, d);

        // Faces: double-sided draws both and turns normals to the eye; front culling shows the
        // inside, whose normals face away and are flipped too.
        const bool doubleSided = m.isDoubleSided();
        PassCullMode cull = options ? options->cullMode : PassCullMode::AsMaterial;
        if (cull == PassCullMode::AsMaterial)
            cull = doubleSided ? PassCullMode::None : (m.cullMode() == CullMode::Front ? PassCullMode::Front : PassCullMode::Back);
        if (cull == PassCullMode::None) glDisable(GL_CULL_FACE);
        else {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == PassCullMode::Front ? GL_FRONT : GL_BACK);
        }
        // The view may be mirrored (a negative scale): keep front faces as the mesh winds them.
        glFrontFace(glm::determinant(glm::mat3(view * d.world)) < 0 ? GL_CW : GL_CCW);
        prog.set("uDoubleSided", doubleSided ? 1 : 0);
        prog.set("uFlipFacing", 0);

        if (m.readsFromDepthBuffer()) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(m.writesToDepthBuffer() ? GL_TRUE : GL_FALSE);
        const unsigned mask = m.colorBufferWriteMask();
        glColorMask((mask & ColorMaskRed) != 0, (mask & ColorMaskGreen) != 0, (mask & ColorMaskBlue) != 0,
                    (mask & ColorMaskAlpha) != 0);
        if (d.transparent || (options && options->flatColor)) setBlend(options && options->flatColor ? BlendMode::Replace : m.blendMode());
        else glDisable(GL_BLEND);
        drawMesh(d);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
    }

    void drawItems(const std::vector<const DrawItem*>& list, const DrawSceneOptions* options) {
        bindFrameTextures();
        for (const DrawItem* d : list) drawSurface(*d, options);
        glBindVertexArray(0);
    }

    std::vector<const DrawItem*> visibleItems(unsigned categoryMask, const Node* subtree) const {
        std::vector<const DrawItem*> opaque, transparent;
        for (const auto& d : items) {
            if ((d.category & categoryMask) == 0) continue;
            if (subtree && d.node != subtree && !d.node->isDescendant(*subtree)) continue;
            (d.transparent ? transparent : opaque).push_back(&d);
        }
        std::stable_sort(opaque.begin(), opaque.end(),
                         [](const DrawItem* a, const DrawItem* b) { return a->renderingOrder < b->renderingOrder; });
        // Near to far where only the depth test decides what shows (surfaces that test and write
        // depth and all colour channels), so that what lies behind is rejected before it is shaded.
        // Any other surface stays where it is, between the runs sorted on either side of it.
        for (auto run = opaque.begin(); run != opaque.end();) {
            auto end = run;
            while (end != opaque.end() && (*end)->depthOrdered && (*end)->renderingOrder == (*run)->renderingOrder) ++end;
            std::stable_sort(run, end, [](const DrawItem* a, const DrawItem* b) { return a->depth < b->depth; });
            run = end == run ? end + 1 : end;
        }
        // Back to front, after the opaque surfaces, so each blends over what is behind it.
        std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem* a, const DrawItem* b) {
            if (a->renderingOrder != b->renderingOrder) return a->renderingOrder < b->renderingOrder;
            return a->depth > b->depth;
        });
        opaque.insert(opaque.end(), transparent.begin(), transparent.end());
        return opaque;
    }

    // ---- targets -----------------------------------------------------------------------------

    void ensureTarget(Target& t, int w, int h, GLenum format, GLuint depthTex = 0, GLuint depthRb = 0) {
        if (t.texture && t.width == w && t.height == h && t.format == format) return;
        t.release();
        t.width = w;
        t.height = h;
        t.format = format;
        t.texture = genTexture();
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, GL_RGBA, format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT,
                     nullptr);
        setSampling(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        t.fbo = genFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        if (depthTex) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
        if (depthRb) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw Error("A render target of " + std::to_string(w) + " by " + std::to_string(h) +
                        " pixels could not be made. Try a smaller size.");
    }

    void ensureFrameTargets(int w, int h, int samples) {
        if (w == internalW && h == internalH && samples == msaaSamples) return;
        releaseTargets();
        internalW = w;
        internalH = h;
        msaaSamples = samples;
        depthTexture = genTexture();
        glBindTexture(GL_TEXTURE_2D, depthTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        setSampling(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        ensureTarget(color, w, h, GL_RGBA16F, depthTexture);
        if (samples > 1) {
            msaaColor = genRenderbuffer();
            glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, w, h);
            msaaDepth = genRenderbuffer();
            glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
            msaaFbo = genFramebuffer();
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                throw Error("The graphics driver cannot render with " + std::to_string(samples) +
                            " samples per pixel. Choose fewer samples.");
        }
        checkGL("making render targets");
    }

    Target& namedTarget(const std::string& name) {
        if (name == "COLOR") return color;
        auto& t = namedTargets[name];
        if (!passDepth) {
            passDepth = genRenderbuffer();
            glBindRenderbuffer(GL_RENDERBUFFER, passDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, internalW, internalH);
        }
        ensureTarget(t, internalW, internalH, GL_RGBA16F, 0, passDepth);
        return t;
    }

    GLuint inputTexture(const std::string& name) {
        if (name == "DEPTH") return depthTexture;
        return namedTarget(name).texture;
    }

    // ---- PassContext -------------------------------------------------------------------------

    int width() const override { return internalW; }
    int height() const override { return internalH; }
    double sceneTime() const override { return request->sceneTime; }
    const glm::mat4& viewTransform() const override { return view; }
    const glm::mat4& projectionTransform() const override { return projection; }

    void drawInto(const std::string& colorTarget, const DrawSceneOptions& o, const Node* subtree, unsigned mask) {
        Target& t = namedTarget(colorTarget);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glViewport(0, 0, internalW, internalH);
        GLbitfield clear = 0;
        if (o.clearColor) {
            glClearColor(o.clearColorValue.r, o.clearColorValue.g, o.clearColorValue.b, o.clearColorValue.a);
            clear |= GL_COLOR_BUFFER_BIT;
        }
        if (o.clearDepth) clear |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        if (clear) glClear(clear);
        drawItems(visibleItems(mask, subtree), &o);
    }

    void drawScene(const std::string& colorTarget, const DrawSceneOptions& o) override {
        drawInto(colorTarget, o, nullptr, o.includeCategoryMask);
    }

    void drawBackground(const std::string& colorTarget) override {
        drawSceneBackground(namedTarget(colorTarget).fbo, false);
    }

    void drawNode(const std::shared_ptr<Node>& node, const std::string& colorTarget, const DrawSceneOptions& o) override {
        if (!node) return;
        drawInto(colorTarget, o, node.get(), o.includeCategoryMask);
    }

    void drawQuad(const std::string& fragmentSource, const std::map<std::string, std::string>& inputs,
                  const std::map<std::string, PassUniform>& uniforms, const std::string& colorTarget) override {
        Program& prog = quadProgram(fragmentSource);
        // Reading and writing one texture at once is undefined: draw into a scratch target and swap.
        const bool feedback = std::any_of(inputs.begin(), inputs.end(), [&](const auto& i) { return i.second == colorTarget; });
        Target& out = feedback ? scratchFor(colorTarget) : namedTarget(colorTarget);
        std::vector<GLuint> inputTextures;
        for (const auto& [uniform, target] : inputs) inputTextures.push_back(inputTexture(target));
        prog.use();
        int unit = 0;
        for (const auto& [uniform, target] : inputs) {
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_2D, inputTextures[size_t(unit)]);
            prog.set(uniform.c_str(), unit++);
        }
        for (const auto& [name, value] : uniforms) std::visit([&](const auto& v) { prog.set(name.c_str(), v); }, value);
        fullscreen(out.fbo, internalW, internalH);
        if (feedback) std::swap(out, namedTarget(colorTarget));
    }

    Target& scratchFor(const std::string& name) {
        Target& like = namedTarget(name);
        auto& t = namedTargets["\x01scratch" + name];
        ensureTarget(t, like.width, like.height, like.format, name == "COLOR" ? depthTexture : 0,
                     name == "COLOR" ? 0 : passDepth);
        return t;
    }

    void fullscreen(GLuint fbo, int w, int h) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
    }

    // ---- the frame ---------------------------------------------------------------------------

    void renderFrame(const FrameRequest& req, GLuint targetFbo) {
        if (!req.scene) throw Error("There is no scene to render.");
        if (!req.pointOfView || !req.pointOfView->camera())
            throw Error("The point of view has no camera. Choose a camera node to render from.");
        if (req.width <= 0 || req.height <= 0)
            throw Error("The render size " + std::to_string(req.width) + " by " + std::to_string(req.height) +
                        " is empty. Choose a size of at least one pixel.");
        if (req.width > caps.maxTextureSize || req.height > caps.maxTextureSize)
            throw Error("The render size " + std::to_string(req.width) + " by " + std::to_string(req.height) +
                        " is larger than this graphics device allows (" + std::to_string(caps.maxTextureSize) +
                        " pixels per side). Choose a smaller size.");
        const int s = req.sampleCount;
        if (s != 1 && s != 2 && s != 4 && s != 8 && s != 16)
            throw Error("Multisampling with " + std::to_string(s) +
                        " samples is not supported. Choose 1, 2, 4, 8 or 16 samples.");
        // Where the device has fewer samples than asked, render larger and filter down: two times
        // per side gives four samples for each one the hardware lacks.
        int samples = s;
        factor = 1;
        while (samples > std::max(caps.maxSamples, 1)) {
            samples = std::max(1, samples / 4);
            factor *= 2;
        }
        const int w = req.width * factor, h = req.height * factor;
        if (w > caps.maxTextureSize || h > caps.maxTextureSize)
            throw Error("The render size with " + std::to_string(s) +
                        " samples is larger than this graphics device allows. Choose fewer samples or a smaller size.");

        request = &req;
        ++frame;
        while (glGetError() != GL_NO_ERROR) {}
        if (req.updatesScene) req.scene->updateAtTime(req.sceneTime);

        camera = req.pointOfView->presentationCamera(req.sceneTime);
        const glm::mat4 povWorld = req.pointOfView->cachedPresentationWorldTransform();
        // The camera's node may carry a scale; only its position and orientation make the view.
        glm::mat4 rigid(1.0f);
        rigid[0] = glm::vec4(glm::normalize(glm::vec3(povWorld[0])), 0);
        rigid[1] = glm::vec4(glm::normalize(glm::vec3(povWorld[1])), 0);
        rigid[2] = glm::vec4(glm::normalize(glm::vec3(povWorld[2])), 0);
        rigid[3] = povWorld[3];
        inverseView = rigid;
        view = glm::inverse(rigid);
        cameraPosition = glm::vec3(povWorld[3]);
        projection = camera->projectionTransform(double(req.width) / double(req.height));

        ensureFrameTargets(w, h, samples);
        collect(req.scene->rootNode());
        // The camera sees only the categories it names.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const DrawItem& d) { return (d.category & camera->categoryBitMask) == 0; }),
                    items.end());
        uploadJoints();
        tightenNearPlane();

        // Lighting environment.
        environment = nullptr;
        const auto& envProp = req.scene->lightingEnvironment();
        environmentIntensity = float(envProp->presentationIntensity(req.sceneTime));
        const MaterialPropertyContents envContents = envProp->contents();
        if (auto img = std::get_if<std::shared_ptr<const ImageData>>(&envContents)) environment = environmentFor(*img);
        if (auto col = std::get_if<Color>(&envContents); col && !environment) {
            // A plain colour lights evenly from every side: an ambient light of that colour.
            LightItem li;
            li.light = Light::make(Light::Type::Ambient);
            li.light->color = *col;
            li.light->intensity = 1000.0 * environmentIntensity;
            if (lights.size() < size_t(kMaxLights) && (col->red + col->green + col->blue) > 0) lights.push_back(std::move(li));
        }

        renderShadows();
        renderScene();
        runPasses(PassStage::AfterScene);
        renderEffects();
        runPasses(PassStage::AfterEffects);
        renderOutput(targetFbo, req);
        collectGarbage();
        checkGL("rendering a frame");
        request = nullptr;
    }

    // Clears the bound framebuffer to the scene background (its colour, or its picture seen through
    // the camera's rotation), depth too when asked.
    void drawSceneBackground(GLuint fbo, bool clearDepth) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, internalW, internalH);
        glm::vec4 clear(0.0f);
        const auto& bg = request->scene->background();
        const MaterialPropertyContents bgc = bg->contents();
        GLuint bgTexture = 0;
        if (!request->drawsBackground) {
            // Left clear.
        } else if (auto c = std::get_if<Color>(&bgc)) {
            const glm::vec4 lc = linearColor(*c);
            clear = glm::vec4(glm::vec3(lc) * lc.a * float(bg->presentationIntensity(request->sceneTime)), lc.a);
        } else {
            bgTexture = textureFor(bgc, true);
        }
        glClearColor(clear.r, clear.g, clear.b, clear.a);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | (clearDepth ? GL_DEPTH_BUFFER_BIT : 0));
        if (bgTexture) {
            backgroundProgram->use();
            glm::mat4 rotationOnly = view;
            rotationOnly[3] = glm::vec4(0, 0, 0, 1);
            backgroundProgram->set("uInverseViewProjection", glm::inverse(projection * rotationOnly));
            backgroundProgram->set("uImage", 0);
            backgroundProgram->set("uIntensity", float(bg->presentationIntensity(request->sceneTime)));
            backgroundProgram->set("uContentsTransform", bg->presentationContentsTransform(request->sceneTime));
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, bgTexture);
            setSampling(GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE);
            fullscreen(fbo, internalW, internalH);
        }
    }

    void renderScene() {
        const GLuint fbo = msaaSamples > 1 ? msaaFbo : color.fbo;
        drawSceneBackground(fbo, true);
        drawItems(visibleItems(0xFFFFFFFFu, nullptr), nullptr);
        if (msaaSamples > 1) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, color.fbo);
            glBlitFramebuffer(0, 0, internalW, internalH, 0, 0, internalW, internalH,
                              GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        }
        checkGL("drawing the scene");
    }

    void runPasses(PassStage stage) {
        for (const auto& p : passes)
            if (p->stage() == stage) p->execute(*this);
    }

    // Whether the camera changes the picture at all after the scene is drawn.
    bool cameraHasEffects(const Camera& cam) const {
        const bool dof = cam.wantsDepthOfField && cam.fStop > 0;
        const bool fringe = cam.colorFringeStrength * cam.colorFringeIntensity > 0;
        return dof || cam.wantsHDR || cam.bloomIntensity > 0 || fringe || cam.saturation != 1 ||
               cam.contrast != 0 || cam.vignettingIntensity > 0;
    }

    void renderEffects() {
        const Camera& cam = *camera;
        // Without effects the scene colour already is the display image: no full-frame pass.
        effectsApplied = cameraHasEffects(cam);
        if (!effectsApplied) return;
        GLuint source = color.texture;
        // Depth of field.
        if (cam.wantsDepthOfField && cam.fStop > 0) {
            ensureTarget(scratch, internalW, internalH, GL_RGBA16F);
            const double f = cam.focalLength();
            const double s = std::max(cam.focusDistance, 1e-3) * 1000.0;  // millimetres
            const double pixelsPerMm = internalH / std::max(cam.sensorHeight, 1e-3);
            const double cocScale = std::max(0.0, f * f / (cam.fStop * std::max(s - f, 1e-3)) * pixelsPerMm * 0.5);
            dofProgram->use();
            dofProgram->set("uColor", 0);
            dofProgram->set("uDepth", 1);
            dofProgram->set("uNear", frameNear);
            dofProgram->set("uFar", float(cam.zFar));
            dofProgram->set("uOrthographic", cam.usesOrthographicProjection ? 1 : 0);
            dofProgram->set("uFocusDistance", float(cam.focusDistance));
            dofProgram->set("uCocScale", float(cocScale));
            dofProgram->set("uMaxRadius", float(std::min(internalH / 30.0, 24.0 * factor)));
            dofProgram->set("uSampleCount", std::clamp(cam.focalBlurSampleCount, 4, std::max(4, settings.maxDepthOfFieldSamples)));
            dofProgram->set("uTexelSize", glm::vec2(1.0f / internalW, 1.0f / internalH));
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, source);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, depthTexture);
            fullscreen(scratch.fbo, internalW, internalH);
            source = scratch.texture;
        }
        const float exposure = cam.wantsHDR ? float(std::exp2(cam.exposureOffset)) : 1.0f;
        // Bloom at half size.
        const bool bloom = cam.bloomIntensity > 0;
        if (bloom) {
            const int bw = std::max(1, internalW / 2), bh = std::max(1, internalH / 2);
            ensureTarget(bloomA, bw, bh, GL_RGBA16F);
            ensureTarget(bloomB, bw, bh, GL_RGBA16F);
            brightProgram->use();
            brightProgram->set("uColor", 0);
            brightProgram->set("uThreshold", float(cam.bloomThreshold));
            brightProgram->set("uExposure", exposure);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, source);
            fullscreen(bloomA.fbo, bw, bh);
            blurProgram->use();
            blurProgram->set("uColor", 0);
            blurProgram->set("uRadius", float(std::max(cam.bloomBlurRadius, 0.5) * factor * 0.5));
            blurProgram->set("uDirection", glm::vec2(1.0f / bw, 0));
            glBindTexture(GL_TEXTURE_2D, bloomA.texture);
            fullscreen(bloomB.fbo, bw, bh);
            blurProgram->set("uDirection", glm::vec2(0, 1.0f / bh));
            glBindTexture(GL_TEXTURE_2D, bloomB.texture);
            fullscreen(bloomA.fbo, bw, bh);
        }
        ensureTarget(display, internalW, internalH, GL_RGBA16F);
        compositeProgram->use();
        compositeProgram->set("uColor", 0);
        compositeProgram->set("uBloom", 1);
        compositeProgram->set("uHasBloom", bloom ? 1 : 0);
        compositeProgram->set("uBloomIntensity", float(cam.bloomIntensity));
        compositeProgram->set("uExposure", exposure);
        compositeProgram->set("uToneMapping", cam.wantsHDR ? 1 : 0);
        compositeProgram->set("uWhitePoint", float(cam.whitePoint));
        compositeProgram->set("uFringe", float(std::max(0.0, cam.colorFringeStrength * cam.colorFringeIntensity) * 8.0 * factor));
        compositeProgram->set("uTexelSize", glm::vec2(1.0f / internalW, 1.0f / internalH));
        compositeProgram->set("uVignetteIntensity", float(std::max(0.0, cam.vignettingIntensity)));
        compositeProgram->set("uVignettePower", float(cam.vignettingPower));
        compositeProgram->set("uSaturation", float(cam.saturation));
        compositeProgram->set("uContrast", float(cam.contrast));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, bloom ? bloomA.texture : whiteTexture);
        fullscreen(display.fbo, internalW, internalH);
        // From here "COLOR" is the display image.
        std::swap(color, display);
        glBindFramebuffer(GL_FRAMEBUFFER, color.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, display.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        checkGL("applying camera effects");
    }

    Program& outputProgramFor(const shaders::OutputOptions& options) {
        const size_t key = (options.downsamples ? 1u : 0u) | (options.smoothsEdges ? 2u : 0u) |
                           (options.encodesSRGB ? 4u : 0u) | (options.straightAlpha ? 8u : 0u);
        auto& program = outputPrograms[key];
        if (!program) program = std::make_unique<Program>(shaders::quadVertex(), shaders::outputFragment(options), "the output");
        return *program;
    }

    // The pixels the scene's surfaces can cover, with a margin for what passes draw around them
    // (outlines): x, y, width, height at the internal size. The whole frame when some surface may
    // reach outside its box or lies partly behind the eye.
    std::array<int, 4> surfaceRect() const {
        const std::array<int, 4> whole{0, 0, internalW, internalH};
        glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
        const glm::mat4 viewProjection = projection * view;
        for (const auto& d : items) {
            if (!d.boundsHold) return whole;
            if (d.localBounds.isEmpty()) continue;
            const glm::mat4 m = viewProjection * d.world;
            for (int c = 0; c < 8; ++c) {
                const glm::vec3 corner((c & 1) ? d.localBounds.max.x : d.localBounds.min.x,
                                       (c & 2) ? d.localBounds.max.y : d.localBounds.min.y,
                                       (c & 4) ? d.localBounds.max.z : d.localBounds.min.z);
                const glm::vec4 clip = m * glm::vec4(corner, 1.0f);
                if (clip.w <= 1e-6f) return whole;
                const glm::vec2 ndc = glm::vec2(clip) / clip.w;
                lo = glm::min(lo, ndc);
                hi = glm::max(hi, ndc);
            }
        }
        if (lo.x > hi.x) return {0, 0, 0, 0};
        constexpr int margin = 16;
        const int x0 = std::clamp(int(std::floor((lo.x * 0.5f + 0.5f) * float(internalW))) - margin, 0, internalW);
        const int y0 = std::clamp(int(std::floor((lo.y * 0.5f + 0.5f) * float(internalH))) - margin, 0, internalH);
        const int x1 = std::clamp(int(std::ceil((hi.x * 0.5f + 0.5f) * float(internalW))) + margin, 0, internalW);
        const int y1 = std::clamp(int(std::ceil((hi.y * 0.5f + 0.5f) * float(internalH))) + margin, 0, internalH);
        return {x0, y0, x1 - x0, y1 - y0};
    }

    void renderOutput(GLuint fbo, const FrameRequest& req) {
        shaders::OutputOptions options;
        options.downsamples = factor > 1;
        options.encodesSRGB = req.format == PixelFormat::RGBA8;
        options.straightAlpha = straightOutput;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, color.texture);
        auto pass = [&](bool smooth) {
            options.smoothsEdges = smooth;
            Program& program = outputProgramFor(options);
            program.use();
            program.set("uColor", 0);
            program.set("uFactor", factor);
            fullscreen(fbo, req.width, req.height);
        };
        if (req.smoothsEdges && factor == 1 && msaaSamples <= 1) {
            // Edges are smoothed where surfaces are; the rest of the frame is background, which
            // the smoothing leaves as it is (a flat colour) or should not touch (a picture: a
            // multisampled frame does not soften what a texture shows either).
            const auto [x, y, w, h] = surfaceRect();
            glEnable(GL_SCISSOR_TEST);
            const std::array<std::array<int, 4>, 4> around{{{0, 0, req.width, y},
                                                            {0, y + h, req.width, req.height - y - h},
                                                            {0, y, x, h},
                                                            {x + w, y, req.width - x - w, h}}};
            for (const auto& r : around) {
                if (r[2] <= 0 || r[3] <= 0) continue;
                glScissor(r[0], r[1], r[2], r[3]);
                pass(false);
            }
            if (w > 0 && h > 0) {
                glScissor(x, y, w, h);
                pass(true);
            }
            glDisable(GL_SCISSOR_TEST);
        } else {
            pass(false);
        }
        if (!effectsApplied) return;
        // Put the scene colour back where the next frame expects it.
        std::swap(color, display);
        glBindFramebuffer(GL_FRAMEBUFFER, color.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, display.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    }
    bool straightOutput = true;
    bool effectsApplied = false;

    void collectGarbage() {
        // Free what the scene no longer holds, and what it has not drawn for a while.
        const uint64_t keep = 120;
        for (auto it = meshByKey.begin(); it != meshByKey.end();) {
            if (it->second.geometry.expired() || frame - it->second.lastUsedFrame > keep) {
                it->second.release();
                it = meshByKey.erase(it);
            } else {
                ++it;
            }
        }
        auto collectTextures = [&](auto& entries) {
            for (auto it = entries.begin(); it != entries.end();) {
                if (it->second.owner.expired() || frame - it->second.lastUsedFrame > keep) {
                    glDeleteTextures(1, &it->second.texture);
                    it = entries.erase(it);
                } else {
                    ++it;
                }
            }
        };
        collectTextures(textures);
        collectTextures(environments);
        std::erase_if(imageTranslucency, [](const auto& entry) { return entry.second.owner.expired(); });
        // Shadow maps of lights that are gone (a scene with more shadowed lights drawn before).
        for (auto& map : shadow2D)
            if (map.texture && frame - map.lastUsedFrame > keep) releaseShadow(map);
        if (shadowCube.texture && frame - shadowCube.lastUsedFrame > keep) releaseShadow(shadowCube);
    }
};

Renderer::Renderer(GLContext& context, RendererSettings settings) : m_impl(std::make_unique<Impl>(context, settings)) {
    m_impl->init();
}

Renderer::~Renderer() = default;

void Renderer::render(const FrameRequest& request, unsigned framebuffer) {
    m_impl->straightOutput = false;
    m_impl->renderFrame(request, framebuffer);
}

std::shared_ptr<const ImageData> Renderer::renderImage(const FrameRequest& request) {
    Impl& d = *m_impl;
    const GLenum format = request.format == PixelFormat::RGBA8 ? GL_RGBA8 : GL_RGBA16F;
    if (request.width > 0 && request.height > 0 && request.width <= d.caps.maxTextureSize &&
        request.height <= d.caps.maxTextureSize)
        d.ensureTarget(d.output, request.width, request.height, format);
    d.straightOutput = true;
    d.renderFrame(request, d.output.fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.output.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const int w = request.width, h = request.height;
    const size_t row = size_t(w) * 4;
    // GL rows run bottom to top; images run top to bottom.
    if (request.format == PixelFormat::RGBA8) {
        std::vector<uint8_t> pixels(row * size_t(h)), flipped(row * size_t(h));
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int y = 0; y < h; ++y)
            std::memcpy(&flipped[size_t(y) * row], &pixels[size_t(h - 1 - y) * row], row);
        checkGL("reading the rendered image");
        return ImageData::rgba8(w, h, std::move(flipped), "render");
    }
    std::vector<float> pixels(row * size_t(h)), flipped(row * size_t(h));
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    for (int y = 0; y < h; ++y)
        std::memcpy(&flipped[size_t(y) * row], &pixels[size_t(h - 1 - y) * row], row * sizeof(float));
    checkGL("reading the rendered image");
    return ImageData::rgba32f(w, h, std::move(flipped), "render");
}

void Renderer::addPass(std::shared_ptr<RenderPass> pass) {
    if (pass) m_impl->passes.push_back(std::move(pass));
}

void Renderer::removePass(const std::string& name) {
    auto& p = m_impl->passes;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const auto& x) { return x->name() == name; }), p.end());
}

const std::vector<std::shared_ptr<RenderPass>>& Renderer::passes() const { return m_impl->passes; }
const GpuCapabilities& Renderer::capabilities() const { return m_impl->caps; }
const RendererSettings& Renderer::settings() const { return m_impl->settings; }
size_t Renderer::gpuAllocationCount() const { return allocationCounter(); }

}  // namespace pivora
