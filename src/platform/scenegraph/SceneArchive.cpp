#include "platform/scenegraph/SceneArchive.h"

#include "platform/archive/RecordingCoder.h"
#include "platform/scenegraph/SceneImageArchiveCache.h"

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/InputLimits.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Constraint.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "platform/scenegraph/Skinning.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <limits>
#include <mutex>

namespace pivora {

namespace {

[[noreturn]] void damaged(const std::string& what) {
    throw Error("The scene stored in this document is damaged (" + what + "). Replace the custom scene to go on.");
}

ArchiveValue vec(std::initializer_list<double> c) {
    return ArchiveValue(ArchivedVector{std::vector<double>(c)});
}

glm::vec3 readVec3(KeyedUnarchiver& c, const std::string& key, glm::vec3 fallback) {
    const ArchiveValue v = c.decodeObject(key);
    const ArchivedVector* av = v.asVector();
    if (!av || av->components.size() < 3) return fallback;
    return {float(av->components[0]), float(av->components[1]), float(av->components[2])};
}

ArchiveValue matrix(const glm::mat4& m) {
    return ArchiveValue::arrayOfReals(std::vector<double>(glm::value_ptr(m), glm::value_ptr(m) + 16));
}

std::optional<glm::mat4> readMatrix(const ArchiveValue& v) {
    const auto* a = v.asArray();
    if (!a || a->size() != 16) return std::nullopt;
    glm::mat4 m;
    for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = float((*a)[size_t(i)].asDouble().value_or(0));
    return m;
}

std::vector<double> readReals(const ArchiveValue& v) {
    std::vector<double> out;
    if (const auto* a = v.asArray())
        for (const auto& x : *a) out.push_back(x.asDouble().value_or(0));
    return out;
}

template <class T>
std::vector<std::shared_ptr<T>> readObjects(const ArchiveValue& v) {
    std::vector<std::shared_ptr<T>> out;
    if (const auto* a = v.asArray())
        for (const auto& x : *a) out.push_back(x.asObjectOf<T>());
    return out;
}

template <class T>
ArchiveValue objects(const std::vector<std::shared_ptr<T>>& list) {
    std::vector<ArchiveValue> items;
    for (const auto& o : list) items.push_back(o ? ArchiveValue(o) : ArchiveValue::null());
    return ArchiveValue::array(std::move(items));
}

std::vector<uint8_t> bytesOf(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// -- Animation values and shader arguments are tagged so each reads back as the kind it was.
ArchiveValue taggedValue(const AnimationValue& v) {
    return std::visit(
        [](const auto& x) -> ArchiveValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, double>) return ArchiveValue::stringDictionary({{"real", ArchiveValue::real(x)}});
            else if constexpr (std::is_same_v<T, glm::vec2>) return ArchiveValue::stringDictionary({{"vec2", vec({x.x, x.y})}});
            else if constexpr (std::is_same_v<T, glm::vec3>) return ArchiveValue::stringDictionary({{"vec3", vec({x.x, x.y, x.z})}});
            else if constexpr (std::is_same_v<T, glm::vec4>) return ArchiveValue::stringDictionary({{"vec4", vec({x.x, x.y, x.z, x.w})}});
            else if constexpr (std::is_same_v<T, glm::quat>) return ArchiveValue::stringDictionary({{"quat", vec({x.x, x.y, x.z, x.w})}});
            else return ArchiveValue::stringDictionary({{"mat4", matrix(x)}});
        },
        v);
}

std::optional<AnimationValue> readTaggedValue(const ArchiveValue& v) {
    const ArchiveDictionary* d = v.asDictionary();
    if (!d) return std::nullopt;
    auto comps = [&](const char* key) -> std::vector<double> {
        const ArchiveValue* x = d->valueForKey(key);
        const ArchivedVector* av = x ? x->asVector() : nullptr;
        return av ? av->components : std::vector<double>{};
    };
    if (const ArchiveValue* x = d->valueForKey("real")) return x->asDouble().value_or(0);
    if (auto c = comps("vec2"); c.size() == 2) return glm::vec2(c[0], c[1]);
    if (auto c = comps("vec3"); c.size() == 3) return glm::vec3(c[0], c[1], c[2]);
    if (auto c = comps("vec4"); c.size() == 4) return glm::vec4(c[0], c[1], c[2], c[3]);
    if (auto c = comps("quat"); c.size() == 4) return glm::quat(float(c[3]), float(c[0]), float(c[1]), float(c[2]));
    if (const ArchiveValue* x = d->valueForKey("mat4"))
        if (auto m = readMatrix(*x)) return *m;
    return std::nullopt;
}

}  // namespace

// -- Material contents (also used by the scene image cache)
ArchiveValue encodeContents(const MaterialPropertyContents& c) {
    if (auto d = std::get_if<double>(&c)) return ArchiveValue::real(*d);
    if (auto col = std::get_if<Color>(&c)) return ArchiveValue(*col);
    if (auto img = std::get_if<std::shared_ptr<const ImageData>>(&c); img && *img && (*img)->isValid()) {
        const ImageData& i = **img;
        if (i.format == ImageData::Format::RGBA8) {
            // An image stored (or read) before keeps its bytes; only new images are encoded.
            if (auto known = SceneImageArchiveCache::rememberedEncoding(*img)) return ArchiveValue(ArchivedImage{*known});
            std::vector<uint8_t> png;
            auto sink = [](void* ctx, void* data, int size) {
                auto* out = static_cast<std::vector<uint8_t>*>(ctx);
                out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            };
            if (!stbi_write_png_to_func(sink, &png, i.width, i.height, 4, i.bytes.data(), i.width * 4))
                throw Error("An image of the scene could not be stored. Replace the image and save again.");
            SceneImageArchiveCache::rememberEncoding(*img, std::make_shared<const std::vector<uint8_t>>(png));
            return ArchiveValue(ArchivedImage{std::move(png)});
        }
        return ArchiveValue::stringDictionary({{"width", ArchiveValue::integer(i.width)},
                                               {"height", ArchiveValue::integer(i.height)},
                                               {"floats", ArchiveValue(bytesOf(i.floats.data(), i.floats.size() * 4))}});
    }
    return ArchiveValue();  // nothing, a GPU texture or a live video source
}

namespace {

MaterialPropertyContents decodeContents(const ArchiveValue& v) {
    if (v.isNumber()) return v.asDouble().value_or(0);
    if (const Color* c = v.asColor()) return *c;
    if (const ArchivedImage* img = v.asImage()) {
        int w = 0, h = 0, n = 0;
        if (img->encodedData.size() > size_t(std::numeric_limits<int>::max()) ||
            !stbi_info_from_memory(img->encodedData.data(), int(img->encodedData.size()), &w, &h, &n))
            damaged("an image cannot be decoded");
        // The declared size is checked before the decoder allocates for it.
        if (!imageSizeAllowed(w, h)) damaged("an image is larger than Pivora reads");
        unsigned char* px = stbi_load_from_memory(img->encodedData.data(), int(img->encodedData.size()), &w, &h, &n, 4);
        if (!px) damaged("an image cannot be decoded");
        std::vector<uint8_t> bytes(px, px + size_t(w) * size_t(h) * 4);
        stbi_image_free(px);
        auto image = ImageData::rgba8(w, h, std::move(bytes));
        // Saving the scene again writes the bytes it was read from.
        SceneImageArchiveCache::rememberEncoding(image, std::make_shared<const std::vector<uint8_t>>(img->encodedData));
        return image;
    }
    if (const ArchiveDictionary* d = v.asDictionary()) {
        const ArchiveValue* w = d->valueForKey("width");
        const ArchiveValue* h = d->valueForKey("height");
        const ArchiveValue* f = d->valueForKey("floats");
        if (w && h && f && f->asData()) {
            const int64_t width = w->asInteger().value_or(0), height = h->asInteger().value_or(0);
            const auto& data = *f->asData();
            if (!imageSizeAllowed(width, height) || data.size() != size_t(width) * size_t(height) * 16)
                damaged("a float image has the wrong size");
            std::vector<float> floats(data.size() / 4);
            std::memcpy(floats.data(), data.data(), data.size());
            return ImageData::rgba32f(int(width), int(height), std::move(floats));
        }
    }
    return std::monostate{};
}

GeometrySource decodeSource(const ArchiveValue& v) {
    const ArchiveDictionary* d = v.asDictionary();
    if (!d) damaged("a vertex source is not a dictionary");
    GeometrySource s;
    auto integer = [&](const char* k, int64_t fallback) {
        const ArchiveValue* x = d->valueForKey(k);
        return x ? x->asInteger().value_or(fallback) : fallback;
    };
    const int64_t semantic = integer("semantic", 0), comps = integer("components", 3), channel = integer("channel", 0);
    if (semantic < 0 || semantic > int64_t(GeometrySemantic::BoneWeights) || comps < 1 || comps > 16 || channel < 0 || channel > 7)
        damaged("a vertex source has an unknown layout");
    s.semantic = GeometrySemantic(semantic);
    s.componentCount = int(comps);
    s.channel = int(channel);
    const ArchiveValue* data = d->valueForKey("data");
    if (data && data->asData()) {
        const auto& b = *data->asData();
        if (b.size() % (4 * size_t(comps)) != 0) damaged("a vertex source has a partial vertex");
        s.data.resize(b.size() / 4);
        if (!b.empty()) std::memcpy(s.data.data(), b.data(), b.size());
    }
    return s;
}

ArchiveValue encodeSource(const GeometrySource& s) {
    return ArchiveValue::stringDictionary({{"semantic", ArchiveValue::integer(int(s.semantic))},
                                           {"components", ArchiveValue::integer(s.componentCount)},
                                           {"channel", ArchiveValue::integer(s.channel)},
                                           {"data", ArchiveValue(bytesOf(s.data.data(), s.data.size() * 4))}});
}

const char* entryName(ShaderEntryPoint e) {
    switch (e) {
    case ShaderEntryPoint::Geometry: return "geometry";
    case ShaderEntryPoint::Surface: return "surface";
    case ShaderEntryPoint::LightingModel: return "lightingModel";
    case ShaderEntryPoint::Fragment: return "fragment";
    }
    return "fragment";
}

}  // namespace

// ---- Animations -------------------------------------------------------------------------------

void Animation::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeDouble(duration, "duration");
    c.encodeDouble(beginTime, "beginTime");
    c.encodeDouble(repeatCount, "repeatCount");
    c.encodeBool(autoreverses, "autoreverses");
    c.encodeBool(fillsBackward, "fillsBackward");
    c.encodeBool(fillsForward, "fillsForward");
    c.encodeBool(removedOnCompletion, "removedOnCompletion");
    c.encodeBool(appliedOnCompletion, "appliedOnCompletion");
    c.encodeBool(usesSceneTimeBase, "usesSceneTimeBase");
}

void Animation::initWithCoder(KeyedUnarchiver& c) {
    duration = c.decodeDouble("duration");
    beginTime = c.decodeDouble("beginTime");
    repeatCount = c.decodeDouble("repeatCount");
    autoreverses = c.decodeBool("autoreverses");
    fillsBackward = c.decodeBool("fillsBackward");
    fillsForward = c.decodeBool("fillsForward");
    removedOnCompletion = c.decodeBool("removedOnCompletion");
    appliedOnCompletion = c.decodeBool("appliedOnCompletion");
    usesSceneTimeBase = c.decodeBool("usesSceneTimeBase");
}

void KeyframeAnimation::encodeWithCoder(KeyedArchiveEncoder& c) {
    Animation::encodeWithCoder(c);
    c.encodeObject(keyPath, "keyPath");
    std::vector<ArchiveValue> v;
    for (const auto& x : values) v.push_back(taggedValue(x));
    c.encodeObject(ArchiveValue::array(std::move(v)), "values");
    c.encodeObject(ArchiveValue::arrayOfReals(keyTimes), "keyTimes");
    std::vector<double> tf;
    for (const auto& f : timingFunctions) tf.insert(tf.end(), {f.c1x, f.c1y, f.c2x, f.c2y});
    c.encodeObject(ArchiveValue::arrayOfReals(tf), "timingFunctions");
    c.encodeInt(int(calculationMode), "calculationMode");
}

void KeyframeAnimation::initWithCoder(KeyedUnarchiver& c) {
    Animation::initWithCoder(c);
    keyPath = c.decodeString("keyPath").value_or("");
    values.clear();
    if (const ArchiveValue aValue = c.decodeObject("values"); const auto* a = aValue.asArray())
        for (const auto& x : *a)
            if (auto v = readTaggedValue(x)) values.push_back(*v);
    keyTimes = readReals(c.decodeObject("keyTimes"));
    if (!keyTimes.empty() && keyTimes.size() != values.size()) keyTimes.clear();
    timingFunctions.clear();
    const std::vector<double> tf = readReals(c.decodeObject("timingFunctions"));
    for (size_t i = 0; i + 3 < tf.size(); i += 4) timingFunctions.push_back(TimingFunction::fromControlPoints(tf[i], tf[i + 1], tf[i + 2], tf[i + 3]));
    calculationMode = c.decodeInt("calculationMode") == 1 ? CalculationMode::Discrete : CalculationMode::Linear;
}

void AnimationGroup::encodeWithCoder(KeyedArchiveEncoder& c) {
    Animation::encodeWithCoder(c);
    c.encodeObject(objects(animations), "animations");
}

void AnimationGroup::initWithCoder(KeyedUnarchiver& c) {
    Animation::initWithCoder(c);
    animations.clear();
    for (auto& a : readObjects<Animation>(c.decodeObjectOfClasses<Animation>("animations")))
        if (a && a.get() != this) animations.push_back(a);
}

void Animatable::encodeAnimations(KeyedArchiveEncoder& c) const {
    std::vector<ArchiveValue> list;
    for (const auto& key : animationKeys()) {
        auto p = animationPlayer(key);
        if (!p || !p->animation()) continue;
        list.push_back(ArchiveValue::stringDictionary({{"key", ArchiveValue(key)},
                                                       {"animation", ArchiveValue(p->animation())},
                                                       {"playing", ArchiveValue::boolean(p->isPlaying())},
                                                       {"paused", ArchiveValue::boolean(p->isPaused())},
                                                       {"speed", ArchiveValue::real(p->speed())}}));
    }
    if (!list.empty()) c.encodeObject(ArchiveValue::array(std::move(list)), "animations");
}

void Animatable::decodeAnimations(KeyedUnarchiver& c) {
    const ArchiveValue listValue = c.decodeObjectOfClasses<Animation>("animations");
    const auto* list = listValue.asArray();
    if (!list) return;
    for (const auto& item : *list) {
        const ArchiveDictionary* d = item.asDictionary();
        if (!d) continue;
        const ArchiveValue* key = d->valueForKey("key");
        const ArchiveValue* anim = d->valueForKey("animation");
        if (!key || !key->asString() || !anim || !anim->asObjectOf<Animation>()) continue;
        auto player = AnimationPlayer::make(anim->asObjectOf<Animation>());
        if (const ArchiveValue* s = d->valueForKey("speed")) player->setSpeed(s->asDouble().value_or(1));
        if (const ArchiveValue* p = d->valueForKey("playing"); p && p->asBool().value_or(false)) player->play();
        if (const ArchiveValue* p = d->valueForKey("paused")) player->setPaused(p->asBool().value_or(false));
        addAnimationPlayer(player, *key->asString());
    }
}

// ---- Materials --------------------------------------------------------------------------------

void ShaderHooks::encodeShaderHooks(KeyedArchiveEncoder& c) const {
    std::vector<std::pair<std::string, ArchiveValue>> hooks;
    for (const auto& [entry, source] : shaderHooks()) hooks.emplace_back(entryName(entry), ArchiveValue(source));
    if (!hooks.empty()) c.encodeObject(ArchiveValue::stringDictionary(std::move(hooks)), "shaderHooks");
    std::vector<std::pair<std::string, ArchiveValue>> args;
    for (const auto& [name, value] : shaderArguments()) {
        ArchiveValue v = std::visit(
            [](const auto& x) -> ArchiveValue {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, int>) return ArchiveValue::stringDictionary({{"int", ArchiveValue::integer(x)}});
                else if constexpr (std::is_same_v<T, float>) return taggedValue(double(x));
                else if constexpr (std::is_same_v<T, std::vector<float>>)
                    return ArchiveValue::stringDictionary({{"floats", ArchiveValue::arrayOfReals(std::vector<double>(x.begin(), x.end()))}});
                else if constexpr (std::is_same_v<T, std::vector<glm::vec4>>) {
                    std::vector<double> flat;
                    for (const auto& q : x) flat.insert(flat.end(), {q.x, q.y, q.z, q.w});
                    return ArchiveValue::stringDictionary({{"vec4s", ArchiveValue::arrayOfReals(flat)}});
                } else if constexpr (std::is_same_v<T, MaterialPropertyContents>)
                    return ArchiveValue::stringDictionary({{"contents", encodeContents(x)}});
                else return taggedValue(x);
            },
            value);
        args.emplace_back(name, std::move(v));
    }
    if (!args.empty()) c.encodeObject(ArchiveValue::stringDictionary(std::move(args)), "shaderArguments");
}

void ShaderHooks::decodeShaderHooks(KeyedUnarchiver& c) {
    std::map<ShaderEntryPoint, std::string> hooks;
    if (const ArchiveValue dValue = c.decodeObject("shaderHooks"); const ArchiveDictionary* d = dValue.asDictionary()) {
        for (ShaderEntryPoint e : {ShaderEntryPoint::Geometry, ShaderEntryPoint::Surface, ShaderEntryPoint::LightingModel,
                                   ShaderEntryPoint::Fragment})
            if (const ArchiveValue* v = d->valueForKey(entryName(e)); v && v->asString()) hooks[e] = *v->asString();
    }
    setShaderHooks(std::move(hooks));
    if (const ArchiveValue dValue = c.decodeObject("shaderArguments"); const ArchiveDictionary* d = dValue.asDictionary()) {
        for (const auto& [k, v] : d->entries) {
            const std::string* name = k.asString();
            const ArchiveDictionary* tagged = v.asDictionary();
            if (!name || !tagged) continue;
            if (const ArchiveValue* x = tagged->valueForKey("int")) setShaderArgument(*name, int(x->asInteger().value_or(0)));
            else if (const ArchiveValue* x = tagged->valueForKey("floats")) {
                const auto r = readReals(*x);
                setShaderArgument(*name, std::vector<float>(r.begin(), r.end()));
            } else if (const ArchiveValue* x = tagged->valueForKey("vec4s")) {
                const auto r = readReals(*x);
                std::vector<glm::vec4> q;
                for (size_t i = 0; i + 3 < r.size(); i += 4) q.emplace_back(r[i], r[i + 1], r[i + 2], r[i + 3]);
                setShaderArgument(*name, std::move(q));
            } else if (const ArchiveValue* x = tagged->valueForKey("contents")) {
                setShaderArgument(*name, decodeContents(*x));
            } else if (auto a = readTaggedValue(v)) {
                std::visit(
                    [&](const auto& y) {
                        using T = std::decay_t<decltype(y)>;
                        if constexpr (std::is_same_v<T, double>) setShaderArgument(*name, float(y));
                        else if constexpr (std::is_same_v<T, glm::quat>) setShaderArgument(*name, glm::vec4(y.x, y.y, y.z, y.w));
                        else setShaderArgument(*name, y);
                    },
                    *a);
            }
        }
    }
}

void MaterialProperty::encodeWithCoder(KeyedArchiveEncoder& c) {
    const auto current = contents();
    const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&current);
    if (auto* recording = dynamic_cast<RecordingCoder*>(&c); recording && image && *image) {
        // A recorded save encodes the picture on the save thread, through the save's image cache.
        recording->recordDeferredObject("contents", [image = *image, cache = recording->context().sceneImages()] {
            return cache ? cache->archived(image) : encodeContents(image);
        });
    } else {
        c.encodeObject(encodeContents(current), "contents");
    }
    c.encodeDouble(intensity(), "intensity");
    const glm::mat4 t = contentsTransform();
    if (t != glm::mat4(1.0f)) c.encodeObject(matrix(t), "contentsTransform");
    c.encodeInt(int(wrapS()), "wrapS");
    c.encodeInt(int(wrapT()), "wrapT");
    c.encodeInt(int(minificationFilter()), "minificationFilter");
    c.encodeInt(int(magnificationFilter()), "magnificationFilter");
    c.encodeInt(int(mipFilter()), "mipFilter");
    c.encodeInt(mappingChannel(), "mappingChannel");
    c.encodeObject(borderColor(), "borderColor");
    encodeAnimations(c);
}

void MaterialProperty::initWithCoder(KeyedUnarchiver& c) {
    auto clampEnum = [&](const char* key, int max, int fallback) {
        if (!c.containsValueForKey(key)) return fallback;
        const int v = c.decodeInt(key);
        return v >= 0 && v <= max ? v : fallback;
    };
    setContents(decodeContents(c.decodeObject("contents")));
    setIntensity(c.containsValueForKey("intensity") ? c.decodeDouble("intensity") : 1);
    if (auto m = readMatrix(c.decodeObject("contentsTransform"))) setContentsTransform(*m);
    setWrapS(WrapMode(clampEnum("wrapS", 3, 0)));
    setWrapT(WrapMode(clampEnum("wrapT", 3, 0)));
    setMinificationFilter(FilterMode(clampEnum("minificationFilter", 2, 2)));
    setMagnificationFilter(FilterMode(clampEnum("magnificationFilter", 2, 2)));
    setMipFilter(FilterMode(clampEnum("mipFilter", 2, 0)));
    setMappingChannel(std::clamp(c.decodeInt("mappingChannel"), 0, 7));
    if (const ArchiveValue colValue = c.decodeObject("borderColor"); const Color* col = colValue.asColor()) setBorderColor(*col);
    decodeAnimations(c);
}

void Material::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(name(), "name");
    c.encodeInt(int(lightingModel()), "lightingModel");
    for (const auto& [key, property] : properties()) c.encodeObject(property, key);
    c.encodeDouble(transparency(), "transparency");
    c.encodeInt(int(transparencyMode()), "transparencyMode");
    c.encodeInt(int(blendMode()), "blendMode");
    c.encodeBool(isDoubleSided(), "doubleSided");
    c.encodeInt(int(cullMode()), "cullMode");
    c.encodeBool(readsFromDepthBuffer(), "readsFromDepthBuffer");
    c.encodeBool(writesToDepthBuffer(), "writesToDepthBuffer");
    c.encodeInt(int(colorBufferWriteMask()), "colorBufferWriteMask");
    c.encodeDouble(shininess(), "shininess");
    c.encodeDouble(fresnelExponent(), "fresnelExponent");
    c.encodeBool(isLitPerPixel(), "litPerPixel");
    encodeShaderHooks(c);
}

void Material::initWithCoder(KeyedUnarchiver& c) {
    auto enumValue = [&](const char* key, int max, int fallback) {
        if (!c.containsValueForKey(key)) return fallback;
        const int v = c.decodeInt(key);
        return v >= 0 && v <= max ? v : fallback;
    };
    setName(c.decodeString("name").value_or(""));
    setLightingModel(LightingModel(enumValue("lightingModel", 5, int(LightingModel::Blinn))));
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<MaterialProperty>* slots[] = {&m_diffuse, &m_ambient, &m_specular, &m_normal, &m_reflective,
                                                      &m_emission, &m_selfIllumination, &m_transparent, &m_multiply,
                                                      &m_ambientOcclusion, &m_metalness, &m_roughness, &m_displacement};
        const char* names[] = {"diffuse", "ambient", "specular", "normal", "reflective", "emission", "selfIllumination",
                               "transparent", "multiply", "ambientOcclusion", "metalness", "roughness", "displacement"};
        for (size_t i = 0; i < std::size(slots); ++i)
            if (auto p = c.decodeObjectOfClass<MaterialProperty>(names[i])) *slots[i] = p;
    }
    setTransparency(c.containsValueForKey("transparency") ? c.decodeDouble("transparency") : 1);
    setTransparencyMode(TransparencyMode(enumValue("transparencyMode", 4, 0)));
    setBlendMode(BlendMode(enumValue("blendMode", 6, 0)));
    setDoubleSided(c.decodeBool("doubleSided"));
    setCullMode(CullMode(enumValue("cullMode", 1, 0)));
    setReadsFromDepthBuffer(!c.containsValueForKey("readsFromDepthBuffer") || c.decodeBool("readsFromDepthBuffer"));
    setWritesToDepthBuffer(!c.containsValueForKey("writesToDepthBuffer") || c.decodeBool("writesToDepthBuffer"));
    setColorBufferWriteMask(unsigned(enumValue("colorBufferWriteMask", 15, 15)));
    setShininess(c.containsValueForKey("shininess") ? c.decodeDouble("shininess") : 1);
    setFresnelExponent(c.decodeDouble("fresnelExponent"));
    setLitPerPixel(!c.containsValueForKey("litPerPixel") || c.decodeBool("litPerPixel"));
    decodeShaderHooks(c);
}

// ---- Geometry ---------------------------------------------------------------------------------

void Geometry::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(m_name, "name");
    c.encodeObject(objects(m_materials), "materials");
    encodeShaderHooks(c);
    encodeAnimations(c);
    switch (kind()) {
    case Kind::Plane: {
        auto& p = static_cast<PlaneGeometry&>(*this);
        c.encodeObject(ArchiveValue::arrayOfReals({p.width(), p.height(), p.cornerRadius(), double(p.widthSegmentCount()),
                                                   double(p.heightSegmentCount()), double(p.cornerSegmentCount()),
                                                   p.textureStartU(), p.textureEndU()}),
                       "shape");
        return;
    }
    case Kind::Box: {
        auto& b = static_cast<BoxGeometry&>(*this);
        c.encodeObject(ArchiveValue::arrayOfReals({b.width(), b.height(), b.length(), b.chamferRadius(),
                                                   double(b.chamferSegmentCount())}),
                       "shape");
        return;
    }
    case Kind::Sphere: {
        auto& s = static_cast<SphereGeometry&>(*this);
        c.encodeObject(ArchiveValue::arrayOfReals({s.radius(), double(s.segmentCount()), s.isGeodesic() ? 1.0 : 0.0}), "shape");
        return;
    }
    case Kind::Cylinder: {
        auto& s = static_cast<CylinderGeometry&>(*this);
        c.encodeObject(ArchiveValue::arrayOfReals({s.radius(), s.height(), double(s.radialSegmentCount())}), "shape");
        return;
    }
    case Kind::Capsule: {
        auto& s = static_cast<CapsuleGeometry&>(*this);
        c.encodeObject(ArchiveValue::arrayOfReals({s.capRadius(), s.height()}), "shape");
        return;
    }
    case Kind::Floor: {
        auto& f = static_cast<FloorGeometry&>(*this);
        c.encodeObject(ArchiveValue::arrayOfReals({f.width(), f.length(), f.reflectivity(), f.reflectionFalloffStart(),
                                                   f.reflectionFalloffEnd(), double(f.reflectionCategoryBitMask()),
                                                   f.reflectionResolutionScaleFactor()}),
                       "shape");
        return;
    }
    case Kind::Text: {
        auto& t = static_cast<TextGeometry&>(*this);
        c.encodeObject(t.string(), "text");
        c.encodeObject(t.font().family, "fontFamily");
        c.encodeDouble(t.font().pointSize, "fontSize");
        c.encodeBool(t.font().bold, "fontBold");
        c.encodeBool(t.font().italic, "fontItalic");
        c.encodeDouble(t.flatness(), "flatness");
        c.encodeDouble(t.extrusionDepth(), "extrusionDepth");
        return;
    }
    case Kind::Shape: {
        auto& s = static_cast<ShapeGeometry&>(*this);
        std::vector<ArchiveValue> loops;
        for (const auto& contour : s.contours()) {
            std::vector<double> flat;
            for (const auto& p : contour.points) flat.insert(flat.end(), {p.x, p.y});
            loops.push_back(ArchiveValue::arrayOfReals(flat));
        }
        c.encodeObject(ArchiveValue::array(std::move(loops)), "contours");
        c.encodeDouble(s.extrusionDepth(), "extrusionDepth");
        return;
    }
    case Kind::Mesh: break;
    }
    std::vector<ArchiveValue> sources;
    for (const auto& s : m_sources) sources.push_back(encodeSource(s));
    c.encodeObject(ArchiveValue::array(std::move(sources)), "sources");
    std::vector<ArchiveValue> elements;
    for (const auto& e : m_elements)
        elements.push_back(ArchiveValue::stringDictionary(
            {{"type", ArchiveValue::integer(int(e.primitiveType))},
             {"indices", ArchiveValue(bytesOf(e.indices.data(), e.indices.size() * 4))}}));
    c.encodeObject(ArchiveValue::array(std::move(elements)), "elements");
}

void Geometry::initWithCoder(KeyedUnarchiver& c) {
    m_name = c.decodeString("name").value_or("");
    const std::vector<double> s = readReals(c.decodeObject("shape"));
    auto at = [&](size_t i, double fallback) { return i < s.size() && std::isfinite(s[i]) ? s[i] : fallback; };
    auto count = [&](size_t i, int fallback) { return int(std::clamp(at(i, fallback), 1.0, 512.0)); };
    switch (kind()) {
    case Kind::Plane: {
        auto& p = static_cast<PlaneGeometry&>(*this);
        p.setWidth(at(0, 1));
        p.setHeight(at(1, 1));
        p.setCornerRadius(at(2, 0));
        p.setWidthSegmentCount(count(3, 1));
        p.setHeightSegmentCount(count(4, 1));
        p.setCornerSegmentCount(count(5, 10));
        p.setTextureSpanU(at(6, 0), at(7, 1));
        break;
    }
    case Kind::Box: {
        auto& b = static_cast<BoxGeometry&>(*this);
        b.setWidth(at(0, 1));
        b.setHeight(at(1, 1));
        b.setLength(at(2, 1));
        b.setChamferSegmentCount(count(4, 5));
        b.setChamferRadius(at(3, 0));
        break;
    }
    case Kind::Sphere: {
        auto& g = static_cast<SphereGeometry&>(*this);
        g.setSegmentCount(count(1, 48));
        g.setGeodesic(at(2, 0) != 0);
        g.setRadius(at(0, 0.5));
        break;
    }
    case Kind::Cylinder: {
        auto& g = static_cast<CylinderGeometry&>(*this);
        g.setRadialSegmentCount(count(2, 48));
        g.setRadius(at(0, 0.5));
        g.setHeight(at(1, 1));
        break;
    }
    case Kind::Capsule: {
        auto& g = static_cast<CapsuleGeometry&>(*this);
        g.setCapRadius(at(0, 0.5));
        g.setHeight(at(1, 2));
        break;
    }
    case Kind::Floor: {
        auto& f = static_cast<FloorGeometry&>(*this);
        f.setWidth(at(0, 0));
        f.setLength(at(1, 0));
        f.setReflectivity(at(2, 0.25));
        f.setReflectionFalloffStart(at(3, 0));
        f.setReflectionFalloffEnd(at(4, 0));
        f.setReflectionCategoryBitMask(unsigned(std::clamp(at(5, 4294967295.0), 0.0, 4294967295.0)));
        f.setReflectionResolutionScaleFactor(at(6, 0.5));
        break;
    }
    case Kind::Text: {
        auto& t = static_cast<TextGeometry&>(*this);
        TextFont font;
        font.family = c.decodeString("fontFamily").value_or(font.family);
        if (c.containsValueForKey("fontSize")) font.pointSize = c.decodeDouble("fontSize");
        font.bold = c.decodeBool("fontBold");
        font.italic = c.decodeBool("fontItalic");
        t.setFont(font);
        if (c.containsValueForKey("flatness")) t.setFlatness(c.decodeDouble("flatness"));
        t.setExtrusionDepth(c.decodeDouble("extrusionDepth"));
        t.setString(c.decodeString("text").value_or(""));
        break;
    }
    case Kind::Shape: {
        auto& g = static_cast<ShapeGeometry&>(*this);
        std::vector<ShapeContour> contours;
        if (const ArchiveValue loopsValue = c.decodeObject("contours"); const auto* loops = loopsValue.asArray())
            for (const auto& l : *loops) {
                const auto flat = readReals(l);
                ShapeContour contour;
                for (size_t i = 0; i + 1 < flat.size(); i += 2) contour.points.emplace_back(flat[i], flat[i + 1]);
                contours.push_back(std::move(contour));
            }
        g.setExtrusionDepth(c.decodeDouble("extrusionDepth"));
        g.setContours(std::move(contours));
        break;
    }
    case Kind::Mesh: {
        std::vector<GeometrySource> sources;
        if (const ArchiveValue aValue = c.decodeObject("sources"); const auto* a = aValue.asArray())
            for (const auto& x : *a) sources.push_back(decodeSource(x));
        size_t vertices = 0;
        for (const auto& src : sources)
            if (src.semantic == GeometrySemantic::Vertex) vertices = src.vertexCount();
        std::vector<GeometryElement> elements;
        if (const ArchiveValue aValue = c.decodeObject("elements"); const auto* a = aValue.asArray())
            for (const auto& x : *a) {
                const ArchiveDictionary* d = x.asDictionary();
                if (!d) damaged("a geometry element is not a dictionary");
                GeometryElement e;
                const ArchiveValue* type = d->valueForKey("type");
                const int64_t t = type ? type->asInteger().value_or(0) : 0;
                if (t < 0 || t > int64_t(PrimitiveType::Points)) damaged("a geometry element has an unknown kind");
                e.primitiveType = PrimitiveType(t);
                const ArchiveValue* idx = d->valueForKey("indices");
                if (idx && idx->asData()) {
                    const auto& b = *idx->asData();
                    if (b.size() % 4) damaged("a geometry element has a partial index");
                    e.indices.resize(b.size() / 4);
                    if (!b.empty()) std::memcpy(e.indices.data(), b.data(), b.size());
                }
                for (uint32_t i : e.indices)
                    if (i >= vertices) damaged("a triangle refers to a vertex that does not exist");
                elements.push_back(std::move(e));
            }
        m_sources = std::move(sources);
        m_elements = std::move(elements);
        break;
    }
    }
    std::vector<std::shared_ptr<Material>> materials;
    for (auto& m : readObjects<Material>(c.decodeObjectOfClasses<Material>("materials")))
        if (m) materials.push_back(m);
    m_materials = std::move(materials);
    decodeShaderHooks(c);
    decodeAnimations(c);
    touched();
}

// ---- Cameras, lights, skinning ----------------------------------------------------------------

void Camera::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(name, "name");
    for (const char* k : {"fieldOfView", "zNear", "zFar", "orthographicScale", "focusDistance", "fStop", "sensorHeight",
                          "motionBlurIntensity", "exposureOffset", "averageGray", "whitePoint", "bloomIntensity",
                          "bloomThreshold", "bloomBlurRadius", "vignettingIntensity", "vignettingPower",
                          "colorFringeStrength", "colorFringeIntensity", "saturation", "contrast"})
        c.encodeDouble(*scalarField(k), k);
    c.encodeInt(apertureBladeCount, "apertureBladeCount");
    c.encodeInt(focalBlurSampleCount, "focalBlurSampleCount");
    c.encodeInt(int(projectionDirection), "projectionDirection");
    c.encodeBool(usesOrthographicProjection, "usesOrthographicProjection");
    c.encodeBool(wantsDepthOfField, "wantsDepthOfField");
    c.encodeBool(wantsHDR, "wantsHDR");
    c.encodeBool(wantsExposureAdaptation, "wantsExposureAdaptation");
    c.encodeDouble(minimumExposure, "minimumExposure");
    c.encodeDouble(maximumExposure, "maximumExposure");
    c.encodeInt64(categoryBitMask, "categoryBitMask");
    encodeAnimations(c);
}

void Camera::initWithCoder(KeyedUnarchiver& c) {
    name = c.decodeString("name").value_or("");
    for (const char* k : {"fieldOfView", "zNear", "zFar", "orthographicScale", "focusDistance", "fStop", "sensorHeight",
                          "motionBlurIntensity", "exposureOffset", "averageGray", "whitePoint", "bloomIntensity",
                          "bloomThreshold", "bloomBlurRadius", "vignettingIntensity", "vignettingPower",
                          "colorFringeStrength", "colorFringeIntensity", "saturation", "contrast"})
        if (c.containsValueForKey(k)) applyAnimatedValue(k, c.decodeDouble(k));
    if (c.containsValueForKey("apertureBladeCount")) apertureBladeCount = std::clamp(c.decodeInt("apertureBladeCount"), 0, 64);
    if (c.containsValueForKey("focalBlurSampleCount"))
        focalBlurSampleCount = std::clamp(c.decodeInt("focalBlurSampleCount"), 0, 1024);
    projectionDirection = c.decodeInt("projectionDirection") == 1 ? ProjectionDirection::Horizontal : ProjectionDirection::Vertical;
    usesOrthographicProjection = c.decodeBool("usesOrthographicProjection");
    wantsDepthOfField = c.decodeBool("wantsDepthOfField");
    wantsHDR = c.decodeBool("wantsHDR");
    wantsExposureAdaptation = c.decodeBool("wantsExposureAdaptation");
    if (c.containsValueForKey("minimumExposure")) minimumExposure = c.decodeDouble("minimumExposure");
    if (c.containsValueForKey("maximumExposure")) maximumExposure = c.decodeDouble("maximumExposure");
    if (c.containsValueForKey("categoryBitMask")) categoryBitMask = unsigned(c.decodeInt64("categoryBitMask"));
    decodeAnimations(c);
}

void Light::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(name, "name");
    c.encodeInt(int(type), "type");
    c.encodeObject(color, "color");
    c.encodeObject(shadowColor, "shadowColor");
    for (const char* k : {"intensity", "temperature", "shadowRadius", "orthographicScale", "zNear", "zFar",
                          "attenuationStartDistance", "attenuationEndDistance", "attenuationFalloffExponent",
                          "spotInnerAngle", "spotOuterAngle"})
        c.encodeDouble(*scalarField(k), k);
    c.encodeBool(castsShadow, "castsShadow");
    c.encodeInt(int(shadowMode), "shadowMode");
    c.encodeInt(shadowSampleCount, "shadowSampleCount");
    c.encodeInt(shadowMapSize, "shadowMapSize");
    c.encodeDouble(shadowBias, "shadowBias");
    c.encodeBool(forcesBackFaceCasters, "forcesBackFaceCasters");
    c.encodeBool(automaticallyAdjustsShadowProjection, "automaticallyAdjustsShadowProjection");
    c.encodeDouble(maximumShadowDistance, "maximumShadowDistance");
    c.encodeInt(shadowCascadeCount, "shadowCascadeCount");
    c.encodeInt(int(areaType), "areaType");
    c.encodeObject(vec({areaExtents.x, areaExtents.y, areaExtents.z}), "areaExtents");
    c.encodeBool(doubleSided, "doubleSided");
    if (gobo) c.encodeObject(gobo, "gobo");
    c.encodeInt64(categoryBitMask, "categoryBitMask");
    encodeAnimations(c);
}

void Light::initWithCoder(KeyedUnarchiver& c) {
    name = c.decodeString("name").value_or("");
    const int t = c.decodeInt("type");
    type = t >= 0 && t <= int(Type::Probe) ? Type(t) : Type::Omni;
    if (const ArchiveValue colValue = c.decodeObject("color"); const Color* col = colValue.asColor()) color = *col;
    if (const ArchiveValue colValue = c.decodeObject("shadowColor"); const Color* col = colValue.asColor()) shadowColor = *col;
    for (const char* k : {"intensity", "temperature", "shadowRadius", "orthographicScale", "zNear", "zFar",
                          "attenuationStartDistance", "attenuationEndDistance", "attenuationFalloffExponent",
                          "spotInnerAngle", "spotOuterAngle"})
        if (c.containsValueForKey(k)) applyAnimatedValue(k, c.decodeDouble(k));
    castsShadow = c.decodeBool("castsShadow");
    const int m = c.decodeInt("shadowMode");
    shadowMode = m >= 0 && m <= 2 ? ShadowMode(m) : ShadowMode::Forward;
    shadowSampleCount = std::clamp(c.decodeInt("shadowSampleCount"), 0, 1024);
    shadowMapSize = std::clamp(c.decodeInt("shadowMapSize"), 0, 16384);
    if (c.containsValueForKey("shadowBias")) shadowBias = c.decodeDouble("shadowBias");
    forcesBackFaceCasters = c.decodeBool("forcesBackFaceCasters");
    automaticallyAdjustsShadowProjection =
        !c.containsValueForKey("automaticallyAdjustsShadowProjection") || c.decodeBool("automaticallyAdjustsShadowProjection");
    if (c.containsValueForKey("maximumShadowDistance")) maximumShadowDistance = c.decodeDouble("maximumShadowDistance");
    shadowCascadeCount = std::clamp(c.decodeInt("shadowCascadeCount"), 1, 4);
    areaType = c.decodeInt("areaType") == 1 ? AreaType::Polygon : AreaType::Rectangle;
    areaExtents = readVec3(c, "areaExtents", areaExtents);
    doubleSided = c.decodeBool("doubleSided");
    gobo = c.decodeObjectOfClass<MaterialProperty>("gobo");
    if (c.containsValueForKey("categoryBitMask")) categoryBitMask = unsigned(c.decodeInt64("categoryBitMask"));
    decodeAnimations(c);
}

void Skinner::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(objects(bones()), "bones");
    c.encodeObject(skeleton(), "skeleton");
    c.encodeObject(baseGeometry, "baseGeometry");
    c.encodeObject(matrix(baseGeometryBindTransform), "baseGeometryBindTransform");
    std::vector<ArchiveValue> ibm;
    for (const auto& m : boneInverseBindTransforms) ibm.push_back(matrix(m));
    c.encodeObject(ArchiveValue::array(std::move(ibm)), "boneInverseBindTransforms");
    c.encodeObject(encodeSource(boneWeights), "boneWeights");
    c.encodeObject(encodeSource(boneIndices), "boneIndices");
}

void Skinner::initWithCoder(KeyedUnarchiver& c) {
    setBones(readObjects<Node>(c.decodeObjectOfClasses<Node>("bones")));
    setSkeleton(c.decodeObjectOfClass<Node>("skeleton"));
    baseGeometry = c.decodeObjectOfClass<Geometry>("baseGeometry");
    if (auto m = readMatrix(c.decodeObject("baseGeometryBindTransform"))) baseGeometryBindTransform = *m;
    boneInverseBindTransforms.clear();
    if (const ArchiveValue aValue = c.decodeObject("boneInverseBindTransforms"); const auto* a = aValue.asArray())
        for (const auto& x : *a) boneInverseBindTransforms.push_back(readMatrix(x).value_or(glm::mat4(1.0f)));
    if (c.containsValueForKey("boneWeights")) boneWeights = decodeSource(c.decodeObject("boneWeights"));
    if (c.containsValueForKey("boneIndices")) boneIndices = decodeSource(c.decodeObject("boneIndices"));
}

void Morpher::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(objects(targets), "targets");
    c.encodeObject(ArchiveValue::arrayOfReals(weights), "weights");
    c.encodeInt(int(calculationMode), "calculationMode");
    c.encodeBool(unifiesNormals, "unifiesNormals");
    encodeAnimations(c);
}

void Morpher::initWithCoder(KeyedUnarchiver& c) {
    targets = readObjects<Geometry>(c.decodeObjectOfClasses<Geometry>("targets"));
    weights = readReals(c.decodeObject("weights"));
    calculationMode = c.decodeInt("calculationMode") == 1 ? CalculationMode::Additive : CalculationMode::Normalized;
    unifiesNormals = c.decodeBool("unifiesNormals");
    decodeAnimations(c);
}

// ---- Nodes and scenes -------------------------------------------------------------------------

void Node::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(m_name, "name");
    c.encodeObject(vec({m_position.x, m_position.y, m_position.z}), "position");
    c.encodeObject(vec({m_orientation.x, m_orientation.y, m_orientation.z, m_orientation.w}), "orientation");
    c.encodeObject(vec({m_eulerAngles.x, m_eulerAngles.y, m_eulerAngles.z}), "eulerAngles");
    c.encodeObject(vec({m_scale.x, m_scale.y, m_scale.z}), "scale");
    if (m_hasPivot) c.encodeObject(matrix(m_pivot), "pivot");
    c.encodeBool(m_hidden, "hidden");
    c.encodeDouble(m_opacity, "opacity");
    c.encodeInt64(m_categoryBitMask, "categoryBitMask");
    c.encodeInteger(m_renderingOrder, "renderingOrder");
    c.encodeBool(m_castsShadow, "castsShadow");
    if (m_geometry) c.encodeObject(m_geometry, "geometry");
    if (m_camera) c.encodeObject(m_camera, "camera");
    if (m_light) c.encodeObject(m_light, "light");
    if (m_skinner) c.encodeObject(m_skinner, "skinner");
    if (m_morpher) c.encodeObject(m_morpher, "morpher");
    c.encodeObject(objects(m_children), "children");
    std::vector<std::shared_ptr<Constraint>> storable;
    for (const auto& k : m_constraints)
        if (k && !dynamic_cast<const TransformConstraint*>(k.get())) storable.push_back(k);
    if (!storable.empty()) c.encodeObject(objects(storable), "constraints");
    encodeAnimations(c);
}

void Node::initWithCoder(KeyedUnarchiver& c) {
    m_name = c.decodeString("name").value_or("");
    m_position = readVec3(c, "position", glm::vec3(0));
    const ArchiveValue o = c.decodeObject("orientation");
    if (const ArchivedVector* q = o.asVector(); q && q->components.size() == 4) {
        const glm::quat quat(float(q->components[3]), float(q->components[0]), float(q->components[1]), float(q->components[2]));
        m_orientation = glm::length(quat) > 0 ? glm::normalize(quat) : glm::quat(1, 0, 0, 0);
    }
    m_eulerAngles = readVec3(c, "eulerAngles", eulerAnglesFromQuat(m_orientation));
    m_scale = readVec3(c, "scale", glm::vec3(1));
    if (auto p = readMatrix(c.decodeObject("pivot"))) setPivot(*p);
    m_hidden = c.decodeBool("hidden");
    m_opacity = c.containsValueForKey("opacity") ? c.decodeDouble("opacity") : 1;
    m_categoryBitMask = c.containsValueForKey("categoryBitMask") ? unsigned(c.decodeInt64("categoryBitMask")) : 1;
    m_renderingOrder = int(std::clamp<int64_t>(c.decodeInteger("renderingOrder"), INT32_MIN, INT32_MAX));
    m_castsShadow = !c.containsValueForKey("castsShadow") || c.decodeBool("castsShadow");
    m_geometry = c.decodeObjectOfClass<Geometry>("geometry");
    m_camera = c.decodeObjectOfClass<Camera>("camera");
    m_light = c.decodeObjectOfClass<Light>("light");
    m_skinner = c.decodeObjectOfClass<Skinner>("skinner");
    m_morpher = c.decodeObjectOfClass<Morpher>("morpher");
    for (const auto& child : readObjects<Node>(c.decodeObjectOfClasses<Node>("children"))) {
        if (!child) continue;
        // A node listed twice, or an ancestor listed as a child, cannot come from a real tree.
        if (child->parent() || child.get() == this || isDescendant(*child)) damaged("a node appears twice in the tree");
        addChildNode(child);
    }
    m_constraints.clear();
    for (auto& k : readObjects<Constraint>(c.decodeObjectOfClasses<Constraint>("constraints")))
        if (k) m_constraints.push_back(k);
    decodeAnimations(c);
    markWorldDirty();
}

void Scene::encodeWithCoder(KeyedArchiveEncoder& c) {
    c.encodeObject(m_root, "rootNode");
    c.encodeObject(m_background, "background");
    c.encodeObject(m_lightingEnvironment, "lightingEnvironment");
    c.encodeObject(fogColor, "fogColor");
    c.encodeDouble(fogStartDistance, "fogStartDistance");
    c.encodeDouble(fogEndDistance, "fogEndDistance");
    c.encodeDouble(fogDensityExponent, "fogDensityExponent");
    c.encodeBool(m_paused, "paused");
}

void Scene::initWithCoder(KeyedUnarchiver& c) {
    auto root = c.decodeObjectOfClass<Node>("rootNode");
    if (!root) damaged("it has no root node");
    m_root = root;
    if (auto b = c.decodeObjectOfClass<MaterialProperty>("background")) m_background = b;
    if (auto l = c.decodeObjectOfClass<MaterialProperty>("lightingEnvironment")) m_lightingEnvironment = l;
    if (const ArchiveValue colValue = c.decodeObject("fogColor"); const Color* col = colValue.asColor()) fogColor = *col;
    fogStartDistance = c.decodeDouble("fogStartDistance");
    fogEndDistance = c.decodeDouble("fogEndDistance");
    if (c.containsValueForKey("fogDensityExponent")) fogDensityExponent = c.decodeDouble("fogDensityExponent");
    m_paused = c.decodeBool("paused");
}

void registerSceneArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = ArchiveClassRegistry::shared();
        r.registerClass<Scene>("PivoraScene");
        r.registerClass<Node>("PivoraNode");
        r.registerClass<Geometry>("PivoraGeometry");
        r.registerClass<PlaneGeometry>("PivoraPlaneGeometry", {}, {"PivoraGeometry", "NSObject"});
        r.registerClass<BoxGeometry>("PivoraBoxGeometry", {}, {"PivoraGeometry", "NSObject"});
        r.registerClass<SphereGeometry>("PivoraSphereGeometry", {}, {"PivoraGeometry", "NSObject"});
        r.registerClass<CylinderGeometry>("PivoraCylinderGeometry", {}, {"PivoraGeometry", "NSObject"});
        r.registerClass<CapsuleGeometry>("PivoraCapsuleGeometry", {}, {"PivoraGeometry", "NSObject"});
        r.registerClass<FloorGeometry>("PivoraFloorGeometry", {}, {"PivoraGeometry", "NSObject"});
        r.registerClass<ShapeGeometry>("PivoraShapeGeometry", {}, {"PivoraGeometry", "NSObject"});
        r.registerClass<TextGeometry>("PivoraTextGeometry", {}, {"PivoraShapeGeometry", "PivoraGeometry", "NSObject"});
        r.registerClass<Material>("PivoraMaterial");
        r.registerClass<MaterialProperty>("PivoraMaterialProperty");
        r.registerClass<Camera>("PivoraCamera");
        r.registerClass<Light>("PivoraLight");
        r.registerClass<Skinner>("PivoraSkinner");
        r.registerClass<Morpher>("PivoraMorpher");
        r.registerClass<KeyframeAnimation>("PivoraKeyframeAnimation");
        r.registerClass<AnimationGroup>("PivoraAnimationGroup");
        r.registerClass<BillboardConstraint>("PivoraBillboardConstraint");
        r.registerClass<LookAtConstraint>("PivoraLookAtConstraint");
        r.registerClass<DistanceConstraint>("PivoraDistanceConstraint");
    });
}

std::vector<uint8_t> archiveScene(const std::shared_ptr<Scene>& scene) {
    registerSceneArchiveClasses();
    return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(scene));
}

std::shared_ptr<Scene> unarchiveScene(const std::vector<uint8_t>& bytes) {
    registerSceneArchiveClasses();
    auto scene = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Scene>(bytes);
    if (!scene) throw Error("The document holds no scene that this version can read. Replace the custom scene to go on.");
    return scene;
}

std::vector<uint8_t> archiveNode(const std::shared_ptr<Node>& node) {
    registerSceneArchiveClasses();
    return KeyedArchiver::archivedDataWithRootObject(ArchiveValue(node));
}

std::shared_ptr<Node> unarchiveNode(const std::vector<uint8_t>& bytes) {
    registerSceneArchiveClasses();
    auto node = KeyedUnarchiver::unarchiveTopLevelObjectOfClass<Node>(bytes);
    if (!node) throw Error("The document holds no scene node that this version can read. Replace the custom scene to go on.");
    return node;
}

}  // namespace pivora
