#include "timeline/TimelineArchiving.h"

#include "platform/archive/ArchiveClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedCodable.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageIO.h"

#include <QImage>

#include <cmath>
#include <mutex>

namespace pivora {

namespace {

// The platform's timing curve object in our own key set: the four control points.
class ArchivedTimingFunction : public KeyedCodable {
public:
    TimingFunction function = TimingFunction::defaultCurve();
    bool read = false;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        const auto p = controlPoints(function);
        coder.encodeObject(ArchiveValue::arrayOfReals({p[0], p[1], p[2], p[3]}), "controlPoints");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        const ArchiveValue v = coder.decodeObject("controlPoints");
        const auto* items = v.asArray();
        if (!items || items->size() != 4) return;
        std::vector<double> points;
        for (const auto& item : *items) {
            auto d = item.asDouble();
            if (!d) return;
            points.push_back(*d);
        }
        function = timingFunctionFromControlPoints(points);
        read = true;
    }
};

class ArchivedEasing : public KeyedCodable {
public:
    EasingRef easing;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        const Easing& e = easing ? *easing : *Easing::defaultEasing();
        coder.encodeObject(ArchiveValue(e.name), "name");
        coder.encodeObject(ArchiveValue(e.friendlyName), "friendlyName");
        auto f = std::make_shared<ArchivedTimingFunction>();
        f->function = e.function;
        coder.encodeObject(ArchiveValue(f), "function");
        coder.encodeInteger(static_cast<int64_t>(e.group), "group");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        // "name" is written for older readers but never read: the friendly name is the identity.
        auto made = std::make_shared<Easing>("Default", TimingFunction::defaultCurve(), EasingGroup::standard);
        if (auto friendly = coder.decodeString("friendlyName")) {
            made->name = *friendly;
            made->friendlyName = *friendly;
        }
        if (auto f = coder.decodeObjectOfClass<ArchivedTimingFunction>("function")) made->function = f->function;
        if (auto group = easingGroupFromRawValue(coder.decodeInteger("group"))) made->group = *group;
        easing = made;
    }
};

class ArchivedPropertyTiming : public KeyedCodable {
public:
    TimelinePropertyTimingRef timing;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        coder.encodeObject(ArchiveValue(timing->id), "id");
        coder.encodeObject(ArchiveValue(timing->propertyID), "propertyID");
        coder.encodeDouble(timing->start, "start");
        coder.encodeDouble(timing->duration, "duration");
        if (timing->easingControlPoints)
            coder.encodeObject(ArchiveValue::arrayOfReals(*timing->easingControlPoints), "easingControlPoints");
        else
            coder.encodeObject(ArchiveValue(), "easingControlPoints");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        auto id = coder.decodeString("id");
        auto property = coder.decodeString("propertyID");
        const double start = coder.containsValueForKey("start") ? coder.decodeDouble("start") : 0;
        const double duration = coder.containsValueForKey("duration") ? coder.decodeDouble("duration") : 0;
        std::optional<std::vector<double>> points;
        const ArchiveValue p = coder.decodeObject("easingControlPoints");
        if (const auto* items = p.asArray()) {
            std::vector<double> values;
            bool numbers = true;
            for (const auto& item : *items) {
                auto d = item.asDouble();
                if (!d) {
                    numbers = false;
                    break;
                }
                values.push_back(*d);
            }
            if (numbers) points = std::move(values);
        }
        timing = TimelinePropertyTiming::make(id ? *id : Uuid::random().uuidString(), property.value_or(""), start,
                                              duration, std::move(points));
    }
};

[[noreturn]] void failCorrupt() { throw Error(kTimelineArchiveCorruptMessage); }

ArchiveValue vectorValue(const double* components, int count) {
    std::vector<double> c(components, components + count);
    for (double v : c)
        if (!std::isfinite(v)) {
            std::fill(c.begin(), c.end(), 0.0);
            break;
        }
    return ArchiveValue(ArchivedVector{std::move(c)});
}
ArchiveValue vectorValue(const glm::dvec3& v) { return vectorValue(&v.x, 3); }
ArchiveValue vectorValue(const glm::dvec4& v) { return vectorValue(&v.x, 4); }

// A required boxed vector of `count` components; non-finite components give the zero vector.
std::vector<double> requiredVector(KeyedUnarchiver& coder, const std::string& key, size_t count) {
    const ArchiveValue v = coder.decodeObject(key);
    const auto* vec = v.asVector();
    if (!vec || vec->components.size() != count) failCorrupt();
    std::vector<double> c = vec->components;
    for (double x : c)
        if (!std::isfinite(x)) return std::vector<double>(count, 0.0);
    return c;
}
glm::dvec3 requiredVector3(KeyedUnarchiver& coder, const std::string& key) {
    auto c = requiredVector(coder, key, 3);
    return {c[0], c[1], c[2]};
}
glm::dvec4 requiredVector4Raw(KeyedUnarchiver& coder, const std::string& key) {
    // Rotation and orientation are stored as they are read.
    const ArchiveValue v = coder.decodeObject(key);
    const auto* vec = v.asVector();
    if (!vec || vec->components.size() != 4) failCorrupt();
    return {vec->components[0], vec->components[1], vec->components[2], vec->components[3]};
}

ArchiveValue transformValue(const glm::dmat4& t) {
    const auto values = matrixValuesFromTransform(t);
    return ArchiveValue::arrayOfReals(std::vector<double>(values.begin(), values.end()));
}
glm::dmat4 requiredTransform(KeyedUnarchiver& coder, const std::string& key) {
    const ArchiveValue v = coder.decodeObject(key);
    const auto* items = v.asArray();
    if (!items || items->size() < 16) failCorrupt();
    std::vector<double> values;
    for (size_t i = 0; i < 16; ++i) {
        auto d = (*items)[i].asDouble();
        if (!d) failCorrupt();
        values.push_back(*d);
    }
    return transformFromMatrixValues(values);
}

ArchiveValue timingsValue(const TimelinePropertyTimings& timings) {
    std::vector<ArchiveValue> items;
    for (const auto& t : timings)
        if (t) items.push_back(archiveValue(t));
    return ArchiveValue::array(std::move(items));
}
TimelinePropertyTimings timingsFrom(const ArchiveValue& value) {
    TimelinePropertyTimings out;
    const auto* items = value.asArray();
    if (!items) return out;
    for (const auto& item : *items) {
        auto t = propertyTimingFromArchiveValue(item);
        if (!t) return {};  // a list holding anything else is not a list of timings
        out.push_back(std::move(t));
    }
    return out;
}

ArchiveValue dataOrNothing(const std::optional<std::vector<uint8_t>>& data) {
    if (!data) return ArchiveValue();
    return ArchiveValue(*data);
}

class ArchivedKeyframe : public KeyedCodable {
public:
    KeyframeRef keyframe;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        const Keyframe& k = *keyframe;
        coder.encodeObject(vectorValue(k.position), "position");
        coder.encodeObject(vectorValue(k.eulerAngles), "eulerAngles");
        coder.encodeObject(ArchiveValue::real(k.focusDistance), "focusDistance");
        coder.encodeObject(ArchiveValue::real(k.fStop), "fStop");
        coder.encodeObject(vectorValue(k.rotation), "rotation");
        coder.encodeObject(vectorValue(k.orientation), "orientation");
        ArchiveValue thumbnail;
        if (k.thumbnail)
            if (auto png = pngData(*k.thumbnail)) thumbnail = ArchiveValue(ArchivedImage{std::move(*png)});
        coder.encodeObject(thumbnail, "thumbnail");
        coder.encodeObject(ArchiveValue::real(k.duration.get()), "duration");
        coder.encodeObject(k.artboardItemLevitation ? ArchiveValue::real(*k.artboardItemLevitation) : ArchiveValue(),
                           "artboardItemLevitation");
        coder.encodeObject(vectorValue(k.rigEulerAngles), "rigEulerAngles");
        coder.encodeObject(vectorValue(k.labelsPosition), "labelsPosition");
        coder.encodeObject(transformValue(k.povTransform), "povTransform");
        coder.encodeObject(transformValue(k.rigTransform), "rigTransform");
        coder.encodeObject(transformValue(k.devicesTransform), "devicesTransform");
        coder.encodeObject(archiveValue(k.easing ? k.easing : Easing::defaultEasing()), "easingV2");
        if (k.splitOrigin) coder.encodeObject(dataOrNothing(jsonData(*k.splitOrigin)), "splitOrigin");
        if (auto split = k.resolvedSplitEasing()) coder.encodeObject(dataOrNothing(jsonData(*split)), "splitEasing");
        coder.encodeBool(k.isJumpcut.get(), "isJumpcut");
        coder.encodeBool(k.startsTimelineAnimationUnit, "startsTimelineAnimationUnit");
        coder.encodeBool(k.usesStoredCameraSpan, "usesStoredCameraSpan");
        coder.encodeObject(timingsValue(k.propertyTimings), "propertyTimings");
        if (k.retimeSection)
            coder.encodeObject(dataOrNothing(jsonData(*k.retimeSection)), "prototypeRetimeSection");
    }

    void initWithCoder(KeyedUnarchiver& coder) override {
        auto k = std::make_shared<Keyframe>();
        k->rotation = requiredVector4Raw(coder, "rotation");
        k->orientation = requiredVector4Raw(coder, "orientation");
        k->rigEulerAngles = requiredVector3(coder, "rigEulerAngles");
        k->labelsPosition = requiredVector3(coder, "labelsPosition");
        k->position = requiredVector3(coder, "position");
        k->eulerAngles = requiredVector3(coder, "eulerAngles");
        k->povTransform = requiredTransform(coder, "povTransform");
        k->rigTransform = requiredTransform(coder, "rigTransform");
        k->devicesTransform = requiredTransform(coder, "devicesTransform");
        auto focus = coder.decodeNumber("focusDistance");
        if (!focus) failCorrupt();
        k->focusDistance = *focus;
        k->fStop = coder.decodeNumber("fStop").value_or(0.056);

        auto legacy = std::make_shared<LegacyKeyframeMigrationValues>();
        legacy->lidOpenness = coder.decodeNumber("lidOpenness");
        legacy->screenshotScroll = coder.decodeNumber("screenshotScroll");
        if (legacy->lidOpenness || legacy->screenshotScroll) k->legacyMigrationValues = legacy;

        const ArchiveValue thumb = coder.decodeObject("thumbnail");
        if (const auto* image = thumb.asImage()) {
            try {
                k->thumbnail = makeImageRef(decodeImage(image->encodedData));
            } catch (const Error&) {
                k->thumbnail = nullptr;
            }
        }

        // The duration must be a finite number that a double holds exactly.
        const ArchiveValue d = coder.decodeObject("duration");
        if (!d.isNumber() || d.kind() == ArchiveValue::Kind::Boolean) failCorrupt();
        double duration = 0;
        if (d.kind() == ArchiveValue::Kind::Integer) {
            const int64_t i = *d.asInteger();
            duration = static_cast<double>(i);
            if (static_cast<long double>(duration) != static_cast<long double>(i)) failCorrupt();
        } else {
            duration = *d.asDouble();
        }
        if (!std::isfinite(duration)) failCorrupt();
        k->duration = duration;

        k->artboardItemLevitation = coder.decodeNumber("artboardItemLevitation");
        k->isJumpcut = coder.decodeBool("isJumpcut");
        k->startsTimelineAnimationUnit = coder.decodeBool("startsTimelineAnimationUnit");
        k->propertyTimings = timingsFrom(decodeTimelineValue(coder, "propertyTimings"));
        const ArchiveValue retimeSectionData = coder.decodeObject("prototypeRetimeSection");
        if (const auto* data = retimeSectionData.asData()) k->retimeSection = cameraRetimeSectionFromJSONData(*data);
        k->usesStoredCameraSpan = coder.decodeBool("usesStoredCameraSpan");
        const ArchiveValue splitOriginData = coder.decodeObject("splitOrigin");
        if (const auto* data = splitOriginData.asData()) k->splitOrigin = cameraSplitOriginFromJSONData(*data);
        const ArchiveValue splitEasingData = coder.decodeObject("splitEasing");
        if (const auto* data = splitEasingData.asData()) k->splitEasing = cameraSplitEasingFromJSONData(*data);
        if (auto easing = easingFromArchiveValue(decodeTimelineValue(coder, "easingV2"))) {
            logDebug("kf: Found easing v2");
            k->easing = easing;
        }
        // The first easing form was a bare timing curve; it is recognised and dropped.
        if (coder.decodeObjectOfClass<ArchivedTimingFunction>("easing")) logDebug("kf: found legacy easing");
        keyframe = k;
    }
};

class ArchivedTransformUnit : public KeyedCodable {
public:
    DeviceTransformAnimationUnitRef unit;

    void encodeWithCoder(KeyedArchiveEncoder& coder) override {
        const auto& u = *unit;
        coder.encodeObject(ArchiveValue(u.id), "id");
        coder.encodeObject(ArchiveValue(ArchivedVector{{u.position.x, u.position.y, u.position.z}}), "position");
        coder.encodeObject(ArchiveValue(ArchivedVector{{u.eulerAngles.x, u.eulerAngles.y, u.eulerAngles.z}}),
                           "eulerAngles");
        coder.encodeObject(ArchiveValue::real(u.scale), "scale");
        coder.encodeDouble(u.duration.get(), "duration");
        coder.encodeObject(archiveValue(u.easing ? u.easing : Easing::defaultEasing()), "easing");
        coder.encodeBool(u.isJumpcut.get(), "isJumpcut");
        coder.encodeBool(u.startsTimelineAnimationUnit, "startsTimelineAnimationUnit");
        coder.encodeObject(timingsValue(u.propertyTimings), "propertyTimings");
    }

    void initWithCoder(KeyedUnarchiver& coder) override {
        auto id = coder.decodeString("id");
        auto u = id ? std::make_shared<DeviceTransformAnimationUnit>(*id) : std::make_shared<DeviceTransformAnimationUnit>();
        u->position = requiredVector3(coder, "position");
        u->eulerAngles = requiredVector3(coder, "eulerAngles");
        if (coder.containsValueForKey("scale"))
            if (auto s = coder.decodeNumber("scale")) u->scale = static_cast<double>(static_cast<float>(*s));
        if (coder.containsValueForKey("duration")) u->duration = coder.decodeDouble("duration");
        if (auto easing = easingFromArchiveValue(decodeTimelineValue(coder, "easing"))) u->easing = easing;
        u->isJumpcut = coder.decodeBool("isJumpcut");
        u->startsTimelineAnimationUnit = coder.decodeBool("startsTimelineAnimationUnit");
        u->propertyTimings = timingsFrom(decodeTimelineValue(coder, "propertyTimings"));
        unit = u;
    }
};

}  // namespace

void registerTimelineArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = ArchiveClassRegistry::shared();
        r.registerClass<ArchivedTimingFunction>("Pivora.TimingFunction", {"CAMediaTimingFunction"});
        r.registerClass<ArchivedEasing>("Pivora.Easing");
        r.registerClass<ArchivedPropertyTiming>("TimelinePropertyTiming", {"Pivora.TimelinePropertyTiming"});
        r.registerClass<ArchivedKeyframe>("Pivora.Keyframe");
        r.registerClass<ArchivedTransformUnit>("Pivora.DeviceTransformAnimationUnit", {"Pivora.DeviceKeyframe"});
    });
}

ArchiveValue decodeTimelineValue(KeyedUnarchiver& coder, const std::string& key) {
    return coder.decodeObjectOfClasses<ArchivedTimingFunction, ArchivedEasing, ArchivedPropertyTiming, ArchivedKeyframe,
                                       ArchivedTransformUnit>(key);
}

ArchiveValue archiveValue(const EasingRef& easing) {
    registerTimelineArchiveClasses();
    auto a = std::make_shared<ArchivedEasing>();
    a->easing = easing;
    return ArchiveValue(a);
}
EasingRef easingFromArchiveValue(const ArchiveValue& value) {
    auto a = value.asObjectOf<ArchivedEasing>();
    return a ? a->easing : nullptr;
}

ArchiveValue archiveValue(const TimelinePropertyTimingRef& timing) {
    registerTimelineArchiveClasses();
    auto a = std::make_shared<ArchivedPropertyTiming>();
    a->timing = timing;
    return ArchiveValue(a);
}
TimelinePropertyTimingRef propertyTimingFromArchiveValue(const ArchiveValue& value) {
    auto a = value.asObjectOf<ArchivedPropertyTiming>();
    return a ? a->timing : nullptr;
}

ArchiveValue archiveValue(const KeyframeRef& keyframe) {
    registerTimelineArchiveClasses();
    auto a = std::make_shared<ArchivedKeyframe>();
    a->keyframe = keyframe;
    return ArchiveValue(a);
}
KeyframeRef keyframeFromArchiveValue(const ArchiveValue& value) {
    auto a = value.asObjectOf<ArchivedKeyframe>();
    return a ? a->keyframe : nullptr;
}
ArchiveValue archiveValue(const std::vector<KeyframeRef>& keyframes) {
    std::vector<ArchiveValue> items;
    for (const auto& k : keyframes) items.push_back(archiveValue(k));
    return ArchiveValue::array(std::move(items));
}
std::vector<KeyframeRef> keyframesFromArchiveValue(const ArchiveValue& value) {
    std::vector<KeyframeRef> out;
    if (const auto* items = value.asArray())
        for (const auto& item : *items)
            if (auto k = keyframeFromArchiveValue(item)) out.push_back(std::move(k));
    return out;
}

ArchiveValue archiveValue(const DeviceTransformAnimationUnitRef& unit) {
    registerTimelineArchiveClasses();
    auto a = std::make_shared<ArchivedTransformUnit>();
    a->unit = unit;
    return ArchiveValue(a);
}
DeviceTransformAnimationUnitRef transformUnitFromArchiveValue(const ArchiveValue& value) {
    auto a = value.asObjectOf<ArchivedTransformUnit>();
    return a ? a->unit : nullptr;
}
ArchiveValue archiveValue(const std::vector<DeviceTransformAnimationUnitRef>& units) {
    std::vector<ArchiveValue> items;
    for (const auto& u : units) items.push_back(archiveValue(u));
    return ArchiveValue::array(std::move(items));
}
std::vector<DeviceTransformAnimationUnitRef> transformUnitsFromArchiveValue(const ArchiveValue& value) {
    std::vector<DeviceTransformAnimationUnitRef> out;
    if (const auto* items = value.asArray())
        for (const auto& item : *items)
            if (auto u = transformUnitFromArchiveValue(item)) out.push_back(std::move(u));
    return out;
}

}  // namespace pivora
