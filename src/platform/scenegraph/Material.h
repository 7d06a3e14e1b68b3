// Materials: how a surface reacts to light. A `Material` has a lighting model, a set of material
// properties (diffuse, metalness, roughness, ...) whose contents are a colour, a number, an image, a
// GPU texture or a video source, and the blending and depth state the renderer uses. It may carry
// shader hooks: GLSL snippets for named entry points with named arguments, which the renderer splices
// into its programs.
//
// Materials and material properties are reference types (std::make_shared) shared by every geometry
// that lists them. Every setter and getter is safe to call from any thread: the renderer reads on its
// thread while screen and desktop code writes from theirs. `revision()` grows with every change so a
// renderer can tell when to refresh what it uploaded.
//
// Colours are `pivora::Color` as given (sRGB components unless the colour says otherwise); the
// renderer linearises them.
#pragma once

#include "platform/foundation/Color.h"
#include "platform/archive/KeyedCodable.h"
#include "platform/scenegraph/Animation.h"
#include "platform/scenegraph/ImageData.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pivora {

// What a material property holds. monostate: nothing (the property has no effect); double: a
// uniform scalar (metalness 0, roughness 1); Color: a uniform colour.
using MaterialPropertyContents = std::variant<std::monostate, double, Color, std::shared_ptr<const ImageData>,
                                              std::shared_ptr<Texture>, std::shared_ptr<VideoFrameSource>>;

bool contentsIsEmpty(const MaterialPropertyContents& c);
// Same contents: equal numbers and colours, the very same image, texture or source object.
bool sameContents(const MaterialPropertyContents& a, const MaterialPropertyContents& b);

enum class WrapMode { Clamp, Repeat, ClampToBorder, Mirror };
enum class FilterMode { None, Nearest, Linear };

// One channel of a material. Animatable key paths: "contentsTransform" (glm::mat4), "intensity".
class MaterialProperty : public Animatable, public KeyedCodable {
public:
    MaterialProperty() = default;
    explicit MaterialProperty(MaterialPropertyContents contents) : m_contents(std::move(contents)) {}
    MaterialProperty(const MaterialProperty& other);  // copies values and players
    MaterialProperty& operator=(const MaterialProperty&) = delete;

    MaterialPropertyContents contents() const;
    void setContents(MaterialPropertyContents contents);
    double intensity() const;  // default 1
    void setIntensity(double intensity);
    // Transform of the texture coordinates (applied to (u, v, 0, 1)).
    glm::mat4 contentsTransform() const;
    void setContentsTransform(const glm::mat4& m);
    WrapMode wrapS() const;
    WrapMode wrapT() const;
    void setWrapS(WrapMode m);
    void setWrapT(WrapMode m);
    FilterMode minificationFilter() const;  // default Linear
    FilterMode magnificationFilter() const; // default Linear
    FilterMode mipFilter() const;           // default None
    void setMinificationFilter(FilterMode f);
    void setMagnificationFilter(FilterMode f);
    void setMipFilter(FilterMode f);
    int mappingChannel() const;  // which texture-coordinate set, default 0
    void setMappingChannel(int channel);
    Color borderColor() const;
    void setBorderColor(const Color& c);

    // The contents transform with animations applied at a scene time.
    glm::mat4 presentationContentsTransform(double sceneTime) const;
    double presentationIntensity(double sceneTime) const;

    uint64_t revision() const { return m_revision.load(); }
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    void touched() { ++m_revision; }

    mutable std::mutex m_mutex;
    MaterialPropertyContents m_contents;
    double m_intensity = 1;
    glm::mat4 m_contentsTransform{1.0f};
    WrapMode m_wrapS = WrapMode::Clamp;
    WrapMode m_wrapT = WrapMode::Clamp;
    FilterMode m_minFilter = FilterMode::Linear;
    FilterMode m_magFilter = FilterMode::Linear;
    FilterMode m_mipFilter = FilterMode::None;
    int m_mappingChannel = 0;
    Color m_borderColor = Color::white(0, 0);
    std::atomic<uint64_t> m_revision{0};
};

enum class LightingModel { PhysicallyBased, Constant, Lambert, Blinn, Phong, ShadowOnly };
// AOne: opacity from the transparent property's alpha; RGBZero: from its luminance (inverted);
// SingleLayer / DualLayer: sorting strategies for transparent surfaces.
enum class TransparencyMode { Default, AOne, RGBZero, SingleLayer, DualLayer };
enum class BlendMode { Alpha, Add, Subtract, Multiply, Screen, Replace, Max };
enum class CullMode { Back, Front };

// Colour channels a material writes; combine with |.
enum ColorMask : unsigned { ColorMaskNone = 0, ColorMaskRed = 1u << 3, ColorMaskGreen = 1u << 2,
                            ColorMaskBlue = 1u << 1, ColorMaskAlpha = 1u, ColorMaskAll = 0xFu };

// Entry points where a shader hook is spliced in (GLSL).
enum class ShaderEntryPoint { Geometry, Surface, LightingModel, Fragment };

// An argument of a shader hook, bound by name to a uniform of the hook's source.
using ShaderArgument = std::variant<int, float, glm::vec2, glm::vec3, glm::vec4, glm::mat4, std::vector<float>,
                                    std::vector<glm::vec4>, MaterialPropertyContents>;

// Named GLSL hooks with named arguments, shared by materials and geometries. Thread-safe.
class ShaderHooks {
public:
    ShaderHooks() = default;
    ShaderHooks(const ShaderHooks& other);
    ShaderHooks& operator=(const ShaderHooks& other);

    std::map<ShaderEntryPoint, std::string> shaderHooks() const;
    void setShaderHooks(std::map<ShaderEntryPoint, std::string> hooks);  // replaces all
    std::optional<std::string> shaderHook(ShaderEntryPoint entry) const;
    void setShaderHook(ShaderEntryPoint entry, std::optional<std::string> source);  // nullopt removes

    void setShaderArgument(const std::string& name, ShaderArgument value);
    std::optional<ShaderArgument> shaderArgument(const std::string& name) const;
    std::map<std::string, ShaderArgument> shaderArguments() const;
    void removeShaderArgument(const std::string& name);
    void clearShaderHooks();  // hooks and arguments

    uint64_t shaderRevision() const { return m_shaderRevision.load(); }

protected:
    void encodeShaderHooks(KeyedArchiveEncoder& coder) const;
    void decodeShaderHooks(KeyedUnarchiver& coder);

private:
    mutable std::mutex m_shaderMutex;
    std::map<ShaderEntryPoint, std::string> m_hooks;
    std::map<std::string, ShaderArgument> m_arguments;
    std::atomic<uint64_t> m_shaderRevision{0};
};

class Material : public ShaderHooks, public KeyedCodable {
public:
    Material();
    static std::shared_ptr<Material> make() { return std::make_shared<Material>(); }

    // A copy with its own material properties (same contents objects) and the same players.
    std::shared_ptr<Material> copy() const;

    std::string name() const;
    void setName(std::string name);

    LightingModel lightingModel() const;  // default Blinn; model files set PhysicallyBased
    void setLightingModel(LightingModel m);

    // The properties; each pointer stays the same for the material's life.
    const std::shared_ptr<MaterialProperty>& diffuse() const { return m_diffuse; }
    const std::shared_ptr<MaterialProperty>& ambient() const { return m_ambient; }
    const std::shared_ptr<MaterialProperty>& specular() const { return m_specular; }
    const std::shared_ptr<MaterialProperty>& normal() const { return m_normal; }
    const std::shared_ptr<MaterialProperty>& reflective() const { return m_reflective; }
    const std::shared_ptr<MaterialProperty>& emission() const { return m_emission; }
    const std::shared_ptr<MaterialProperty>& selfIllumination() const { return m_selfIllumination; }
    const std::shared_ptr<MaterialProperty>& transparent() const { return m_transparent; }
    const std::shared_ptr<MaterialProperty>& multiply() const { return m_multiply; }
    const std::shared_ptr<MaterialProperty>& ambientOcclusion() const { return m_ambientOcclusion; }
    const std::shared_ptr<MaterialProperty>& metalness() const { return m_metalness; }
    const std::shared_ptr<MaterialProperty>& roughness() const { return m_roughness; }
    const std::shared_ptr<MaterialProperty>& displacement() const { return m_displacement; }
    // Every property with its name ("diffuse", "metalness", ...), in a fixed order.
    std::vector<std::pair<const char*, std::shared_ptr<MaterialProperty>>> properties() const;

    double transparency() const;  // 1: opaque as the transparent property says; 0: invisible
    void setTransparency(double t);
    TransparencyMode transparencyMode() const;
    void setTransparencyMode(TransparencyMode m);
    BlendMode blendMode() const;
    void setBlendMode(BlendMode m);
    bool isDoubleSided() const;
    void setDoubleSided(bool v);
    CullMode cullMode() const;
    void setCullMode(CullMode m);
    bool readsFromDepthBuffer() const;
    void setReadsFromDepthBuffer(bool v);
    bool writesToDepthBuffer() const;
    void setWritesToDepthBuffer(bool v);
    unsigned colorBufferWriteMask() const;
    void setColorBufferWriteMask(unsigned mask);
    double shininess() const;  // Blinn/Phong exponent scale, default 1
    void setShininess(double s);
    double fresnelExponent() const;
    void setFresnelExponent(double e);
    bool isLitPerPixel() const;
    void setLitPerPixel(bool v);

    uint64_t revision() const;  // grows with every change of the material or its properties
    // Keyed-archive form (SceneArchive.cpp); classes registered by registerSceneArchiveClasses().
    void encodeWithCoder(KeyedArchiveEncoder& coder) override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    void touched() { ++m_revision; }

    mutable std::mutex m_mutex;
    std::string m_name;
    LightingModel m_lightingModel = LightingModel::Blinn;
    std::shared_ptr<MaterialProperty> m_diffuse, m_ambient, m_specular, m_normal, m_reflective, m_emission,
        m_selfIllumination, m_transparent, m_multiply, m_ambientOcclusion, m_metalness, m_roughness, m_displacement;
    double m_transparency = 1;
    TransparencyMode m_transparencyMode = TransparencyMode::Default;
    BlendMode m_blendMode = BlendMode::Alpha;
    bool m_doubleSided = false;
    CullMode m_cullMode = CullMode::Back;
    bool m_readsDepth = true;
    bool m_writesDepth = true;
    unsigned m_colorMask = ColorMaskAll;
    double m_shininess = 1;
    double m_fresnelExponent = 0;
    bool m_litPerPixel = true;
    std::atomic<uint64_t> m_revision{0};
};

}  // namespace pivora
