#include "platform/scenegraph/Material.h"

namespace pivora {

bool contentsIsEmpty(const MaterialPropertyContents& c) {
    if (std::holds_alternative<std::monostate>(c)) return true;
    if (auto p = std::get_if<std::shared_ptr<const ImageData>>(&c)) return !*p;
    if (auto p = std::get_if<std::shared_ptr<Texture>>(&c)) return !*p;
    if (auto p = std::get_if<std::shared_ptr<VideoFrameSource>>(&c)) return !*p;
    return false;
}

bool sameContents(const MaterialPropertyContents& a, const MaterialPropertyContents& b) {
    return a == b;  // variant equality: values for numbers and colours, identity for shared objects
}

MaterialProperty::MaterialProperty(const MaterialProperty& other) : Animatable(other) {
    std::lock_guard lock(other.m_mutex);
    m_contents = other.m_contents;
    m_intensity = other.m_intensity;
    m_contentsTransform = other.m_contentsTransform;
    m_wrapS = other.m_wrapS;
    m_wrapT = other.m_wrapT;
    m_minFilter = other.m_minFilter;
    m_magFilter = other.m_magFilter;
    m_mipFilter = other.m_mipFilter;
    m_mappingChannel = other.m_mappingChannel;
    m_borderColor = other.m_borderColor;
}

#define PIVORA_GUARDED_GET(Type, Getter, member) \
    Type MaterialProperty::Getter() const {      \
        std::lock_guard lock(m_mutex);           \
        return member;                           \
    }
#define PIVORA_GUARDED_SET(Type, Setter, member) \
    void MaterialProperty::Setter(Type v) {      \
        {                                        \
            std::lock_guard lock(m_mutex);       \
            member = std::move(v);               \
        }                                        \
        touched();                               \
    }

PIVORA_GUARDED_GET(MaterialPropertyContents, contents, m_contents)
PIVORA_GUARDED_SET(MaterialPropertyContents, setContents, m_contents)
PIVORA_GUARDED_GET(double, intensity, m_intensity)
PIVORA_GUARDED_SET(double, setIntensity, m_intensity)
PIVORA_GUARDED_GET(glm::mat4, contentsTransform, m_contentsTransform)
PIVORA_GUARDED_SET(const glm::mat4&, setContentsTransform, m_contentsTransform)
PIVORA_GUARDED_GET(WrapMode, wrapS, m_wrapS)
PIVORA_GUARDED_GET(WrapMode, wrapT, m_wrapT)
PIVORA_GUARDED_SET(WrapMode, setWrapS, m_wrapS)
PIVORA_GUARDED_SET(WrapMode, setWrapT, m_wrapT)
PIVORA_GUARDED_GET(FilterMode, minificationFilter, m_minFilter)
PIVORA_GUARDED_GET(FilterMode, magnificationFilter, m_magFilter)
PIVORA_GUARDED_GET(FilterMode, mipFilter, m_mipFilter)
PIVORA_GUARDED_SET(FilterMode, setMinificationFilter, m_minFilter)
PIVORA_GUARDED_SET(FilterMode, setMagnificationFilter, m_magFilter)
PIVORA_GUARDED_SET(FilterMode, setMipFilter, m_mipFilter)
PIVORA_GUARDED_GET(int, mappingChannel, m_mappingChannel)
PIVORA_GUARDED_SET(int, setMappingChannel, m_mappingChannel)
PIVORA_GUARDED_GET(Color, borderColor, m_borderColor)
PIVORA_GUARDED_SET(const Color&, setBorderColor, m_borderColor)

#undef PIVORA_GUARDED_GET
#undef PIVORA_GUARDED_SET

glm::mat4 MaterialProperty::presentationContentsTransform(double sceneTime) const {
    glm::mat4 m = contentsTransform();
    for (const auto& v : animatedValues(sceneTime)) {
        if (*v.keyPath == "contentsTransform") {
            if (auto p = std::get_if<glm::mat4>(&v.value)) m = *p;
        }
    }
    return m;
}

double MaterialProperty::presentationIntensity(double sceneTime) const {
    double i = intensity();
    for (const auto& v : animatedValues(sceneTime)) applyAnimatedScalar(i, "intensity", *v.keyPath, v.value);
    return i;
}

ShaderHooks::ShaderHooks(const ShaderHooks& other) {
    std::lock_guard lock(other.m_shaderMutex);
    m_hooks = other.m_hooks;
    m_arguments = other.m_arguments;
}

ShaderHooks& ShaderHooks::operator=(const ShaderHooks& other) {
    if (this == &other) return *this;
    std::scoped_lock lock(m_shaderMutex, other.m_shaderMutex);
    m_hooks = other.m_hooks;
    m_arguments = other.m_arguments;
    ++m_shaderRevision;
    return *this;
}

std::map<ShaderEntryPoint, std::string> ShaderHooks::shaderHooks() const {
    std::lock_guard lock(m_shaderMutex);
    return m_hooks;
}

void ShaderHooks::setShaderHooks(std::map<ShaderEntryPoint, std::string> hooks) {
    std::lock_guard lock(m_shaderMutex);
    m_hooks = std::move(hooks);
    ++m_shaderRevision;
}

std::optional<std::string> ShaderHooks::shaderHook(ShaderEntryPoint entry) const {
    std::lock_guard lock(m_shaderMutex);
    auto it = m_hooks.find(entry);
    if (it == m_hooks.end()) return std::nullopt;
    return it->second;
}

void ShaderHooks::setShaderHook(ShaderEntryPoint entry, std::optional<std::string> source) {
    std::lock_guard lock(m_shaderMutex);
    if (source) m_hooks[entry] = std::move(*source);
    else m_hooks.erase(entry);
    ++m_shaderRevision;
}

void ShaderHooks::setShaderArgument(const std::string& name, ShaderArgument value) {
    std::lock_guard lock(m_shaderMutex);
    m_arguments[name] = std::move(value);
    ++m_shaderRevision;
}

std::optional<ShaderArgument> ShaderHooks::shaderArgument(const std::string& name) const {
    std::lock_guard lock(m_shaderMutex);
    auto it = m_arguments.find(name);
    if (it == m_arguments.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, ShaderArgument> ShaderHooks::shaderArguments() const {
    std::lock_guard lock(m_shaderMutex);
    return m_arguments;
}

void ShaderHooks::removeShaderArgument(const std::string& name) {
    std::lock_guard lock(m_shaderMutex);
    m_arguments.erase(name);
    ++m_shaderRevision;
}

void ShaderHooks::clearShaderHooks() {
    std::lock_guard lock(m_shaderMutex);
    m_hooks.clear();
    m_arguments.clear();
    ++m_shaderRevision;
}

Material::Material() {
    auto make = [](MaterialPropertyContents c) { return std::make_shared<MaterialProperty>(std::move(c)); };
    // Defaults of a new material: white diffuse and transparent, black emission, metalness 0 and
    // roughness 0 for physically based lighting.
    m_diffuse = make(Color::white(1));
    m_ambient = make(Color::white(0));
    m_specular = make(Color::white(1));
    m_normal = make(std::monostate{});
    m_reflective = make(std::monostate{});
    m_emission = make(Color::white(0));
    m_selfIllumination = make(std::monostate{});
    m_transparent = make(Color::white(1));
    m_multiply = make(Color::white(1));
    m_ambientOcclusion = make(std::monostate{});
    m_metalness = make(0.0);
    m_roughness = make(0.0);
    m_displacement = make(std::monostate{});
}

std::shared_ptr<Material> Material::copy() const {
    auto m = std::make_shared<Material>();
    static_cast<ShaderHooks&>(*m) = *this;
    std::lock_guard lock(m_mutex);
    m->m_name = m_name;
    m->m_lightingModel = m_lightingModel;
    auto dup = [](const std::shared_ptr<MaterialProperty>& p) { return std::make_shared<MaterialProperty>(*p); };
    m->m_diffuse = dup(m_diffuse);
    m->m_ambient = dup(m_ambient);
    m->m_specular = dup(m_specular);
    m->m_normal = dup(m_normal);
    m->m_reflective = dup(m_reflective);
    m->m_emission = dup(m_emission);
    m->m_selfIllumination = dup(m_selfIllumination);
    m->m_transparent = dup(m_transparent);
    m->m_multiply = dup(m_multiply);
    m->m_ambientOcclusion = dup(m_ambientOcclusion);
    m->m_metalness = dup(m_metalness);
    m->m_roughness = dup(m_roughness);
    m->m_displacement = dup(m_displacement);
    m->m_transparency = m_transparency;
    m->m_transparencyMode = m_transparencyMode;
    m->m_blendMode = m_blendMode;
    m->m_doubleSided = m_doubleSided;
    m->m_cullMode = m_cullMode;
    m->m_readsDepth = m_readsDepth;
    m->m_writesDepth = m_writesDepth;
    m->m_colorMask = m_colorMask;
    m->m_shininess = m_shininess;
    m->m_fresnelExponent = m_fresnelExponent;
    m->m_litPerPixel = m_litPerPixel;
    return m;
}

std::vector<std::pair<const char*, std::shared_ptr<MaterialProperty>>> Material::properties() const {
    return {{"diffuse", m_diffuse},
            {"ambient", m_ambient},
            {"specular", m_specular},
            {"normal", m_normal},
            {"reflective", m_reflective},
            {"emission", m_emission},
            {"selfIllumination", m_selfIllumination},
            {"transparent", m_transparent},
            {"multiply", m_multiply},
            {"ambientOcclusion", m_ambientOcclusion},
            {"metalness", m_metalness},
            {"roughness", m_roughness},
            {"displacement", m_displacement}};
}

#define PIVORA_MATERIAL_FIELD(Type, Getter, Setter, member) \
    Type Material::Getter() const {                          \
        std::lock_guard lock(m_mutex);                       \
        return member;                                       \
    }                                                        \
    void Material::Setter(Type v) {                          \
        {                                                    \
            std::lock_guard lock(m_mutex);                   \
            member = std::move(v);                           \
        }                                                    \
        touched();                                           \
    }

PIVORA_MATERIAL_FIELD(std::string, name, setName, m_name)
PIVORA_MATERIAL_FIELD(LightingModel, lightingModel, setLightingModel, m_lightingModel)
PIVORA_MATERIAL_FIELD(double, transparency, setTransparency, m_transparency)
PIVORA_MATERIAL_FIELD(TransparencyMode, transparencyMode, setTransparencyMode, m_transparencyMode)
PIVORA_MATERIAL_FIELD(BlendMode, blendMode, setBlendMode, m_blendMode)
PIVORA_MATERIAL_FIELD(bool, isDoubleSided, setDoubleSided, m_doubleSided)
PIVORA_MATERIAL_FIELD(CullMode, cullMode, setCullMode, m_cullMode)
PIVORA_MATERIAL_FIELD(bool, readsFromDepthBuffer, setReadsFromDepthBuffer, m_readsDepth)
PIVORA_MATERIAL_FIELD(bool, writesToDepthBuffer, setWritesToDepthBuffer, m_writesDepth)
PIVORA_MATERIAL_FIELD(unsigned, colorBufferWriteMask, setColorBufferWriteMask, m_colorMask)
PIVORA_MATERIAL_FIELD(double, shininess, setShininess, m_shininess)
PIVORA_MATERIAL_FIELD(double, fresnelExponent, setFresnelExponent, m_fresnelExponent)
PIVORA_MATERIAL_FIELD(bool, isLitPerPixel, setLitPerPixel, m_litPerPixel)

#undef PIVORA_MATERIAL_FIELD

uint64_t Material::revision() const {
    uint64_t r = m_revision.load() + shaderRevision();
    for (const auto& p : properties()) r += p.second->revision();
    return r;
}

}  // namespace pivora
