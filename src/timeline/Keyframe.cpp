#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"

#include "platform/foundation/Error.h"

#include <array>

namespace pivora {

Keyframe::Keyframe() : Keyframe(Uuid::random().uuidString()) {}
Keyframe::Keyframe(std::string id) : id(std::move(id)) {}

const std::vector<TimelineAnimatableProperty>& Keyframe::animatableProperties() {
    using P = TimelineAnimatableProperty;
    static const std::vector<P> list{P::positionX, P::positionY, P::positionZ, P::rotationX, P::rotationY, P::rotationZ};
    return list;
}

std::optional<CameraSplitEasing> Keyframe::resolvedSplitEasing() const {
    if (splitEasing) return splitEasing;
    if (!easing || (easing->name != "Split Left" && easing->name != "Split Right")) return std::nullopt;
    CameraSplitEasing out;
    out.name = easing->friendlyName;
    out.group = static_cast<std::int64_t>(easing->group);
    const auto points = controlPoints(easing->function);
    out.controlPoints.assign(points.begin(), points.end());
    for (const auto& timing : TimelinePropertyTiming::indexedCopies(propertyTimings))
        if (timing->easingControlPoints) out.propertyCurves[timing->propertyID] = *timing->easingControlPoints;
    return out;
}

namespace {
template <class V>
bool allFinite(const V& v) {
    for (int i = 0; i < V::length(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
}  // namespace

void Keyframe::copyCameraPose(const Keyframe& other) {
    if (allFinite(other.eulerAngles)) eulerAngles = other.eulerAngles;
    focusDistance = other.focusDistance;
    fStop = other.fStop;
    if (allFinite(other.rotation)) rotation = other.rotation;
    if (allFinite(other.orientation)) orientation = other.orientation;
    if (allFinite(other.position)) position = other.position;
    artboardItemLevitation = other.artboardItemLevitation;
    if (allFinite(other.rigEulerAngles)) rigEulerAngles = other.rigEulerAngles;
    if (allFinite(other.labelsPosition)) labelsPosition = other.labelsPosition;
    povTransform = other.povTransform;
    rigTransform = other.rigTransform;
    devicesTransform = other.devicesTransform;
}

bool Keyframe::isSameCameraPose(const Keyframe& a, const Keyframe& b) {
    return a.position == b.position && a.eulerAngles == b.eulerAngles && a.rotation == b.rotation &&
           a.orientation == b.orientation && a.artboardItemLevitation == b.artboardItemLevitation &&
           a.rigEulerAngles == b.rigEulerAngles && a.labelsPosition == b.labelsPosition &&
           a.povTransform == b.povTransform && a.rigTransform == b.rigTransform &&
           a.devicesTransform == b.devicesTransform;
}

KeyframeRef Keyframe::duplicate(const Keyframe& source) {
    auto k = std::make_shared<Keyframe>();
    k->copyCameraPose(source);
    k->duration = source.duration.get();
    k->easing = source.easing;
    k->splitEasing = source.resolvedSplitEasing();
    k->splitOrigin = source.splitOrigin;
    k->isJumpcut = source.isJumpcut.get();
    k->startsTimelineAnimationUnit = source.startsTimelineAnimationUnit;
    k->propertyTimings = copyPropertyTimings(source.propertyTimings);
    k->retimeSection = source.retimeSection;
    k->usesStoredCameraSpan = source.usesStoredCameraSpan;
    return k;
}

std::vector<KeyframeRef> duplicateKeyframes(const std::vector<KeyframeRef>& keyframes) {
    std::vector<KeyframeRef> out;
    out.reserve(keyframes.size());
    for (const auto& k : keyframes) out.push_back(Keyframe::duplicate(*k));
    return out;
}

std::vector<KeyframeRef> convertLegacyCameraKeyframes(const std::vector<KeyframeRef>& keyframes) {
    return convertLegacyKeyframes(keyframes);
}

glm::dmat4 transformFromMatrixValues(const std::vector<double>& values) {
    if (values.size() < 16)
        throw Error("The transform holds fewer than 16 numbers. The document may be damaged.");
    glm::dmat4 m(1.0);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m[row][col] = values[row * 4 + col];
    return m;
}

std::array<double, 16> matrixValuesFromTransform(const glm::dmat4& t) {
    std::array<double, 16> out{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) out[row * 4 + col] = t[row][col];
    return out;
}

namespace {
constexpr std::pair<KeyframeAnimKeypath, const char*> kKeypaths[] = {
    {KeyframeAnimKeypath::position, "position"},
    {KeyframeAnimKeypath::positionX, "position.x"},
    {KeyframeAnimKeypath::positionY, "position.y"},
    {KeyframeAnimKeypath::eulerAngles, "eulerAngles"},
    {KeyframeAnimKeypath::eulerAnglesY, "eulerAngles.y"},
    {KeyframeAnimKeypath::eulerAnglesZ, "eulerAngles.z"},
    {KeyframeAnimKeypath::scale, "scale"},
    {KeyframeAnimKeypath::scaleX, "scale.x"},
    {KeyframeAnimKeypath::scaleY, "scale.y"},
    {KeyframeAnimKeypath::scaleZ, "scale.z"},
    {KeyframeAnimKeypath::cameraFocusDistance, "camera.focusDistance"},
    {KeyframeAnimKeypath::positionZ, "position.z"},
    {KeyframeAnimKeypath::eulerAnglesX, "eulerAngles.x"},
    {KeyframeAnimKeypath::focusDistanceDirect, "focusDistance"},
    {KeyframeAnimKeypath::fStopDirect, "fStop"},
    {KeyframeAnimKeypath::contentsTransform, "contentsTransform"},
};
}  // namespace

std::string rawValue(KeyframeAnimKeypath keypath) {
    for (const auto& [k, text] : kKeypaths)
        if (k == keypath) return text;
    return {};
}

std::optional<KeyframeAnimKeypath> keyframeAnimKeypathFromRawValue(std::string_view raw) {
    for (const auto& [k, text] : kKeypaths)
        if (raw == text) return k;
    return std::nullopt;
}

}  // namespace pivora
