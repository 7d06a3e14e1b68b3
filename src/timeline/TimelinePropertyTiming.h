// The vocabulary of animatable timeline properties and `TimelinePropertyTiming`, the timing of one
// property inside a movement (a camera move, a transform unit, a focus blur unit, an overlay).
//
// A timing gives one property its own start, length and optional Bézier curve; its times are
// absolute seconds on the document timeline. Timings are reference objects held by shared_ptr and
// have no equality of their own: two timings are "equal" only when they are the same object, which
// is what overlay equality relies on. Owners copy their timing lists object by object, never share
// them. Property identifiers are canonical dotted names ("position.x"); the legacy camel-case names
// ("positionX") are accepted wherever timings are compared or normalised.
//
// Header-only for the same reason as Easing.h: model values below the timeline library hold timings.
#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/scenegraph/TimingFunction.h"
#include "timeline/Easing.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivora {

enum class TimelineAnimatableProperty {
    positionX,
    positionY,
    positionZ,
    rotationX,
    rotationY,
    rotationZ,
    scale,
    focusDistance,
    blurAmount,
    opacity,
    textBlur,
    visibleWords,
    lineHeight,
    letterSpacing
};

namespace detail {
struct AnimatablePropertyNames {
    TimelineAnimatableProperty property;
    const char* canonical;
    const char* legacy;
    const char* title;
};
inline constexpr std::array<AnimatablePropertyNames, 14> kAnimatablePropertyNames{{
    {TimelineAnimatableProperty::positionX, "position.x", "positionX", "Position X"},
    {TimelineAnimatableProperty::positionY, "position.y", "positionY", "Position Y"},
    {TimelineAnimatableProperty::positionZ, "position.z", "positionZ", "Position Z"},
    {TimelineAnimatableProperty::rotationX, "rotation.x", "rotationX", "Rotation X"},
    {TimelineAnimatableProperty::rotationY, "rotation.y", "rotationY", "Rotation Y"},
    {TimelineAnimatableProperty::rotationZ, "rotation.z", "rotationZ", "Rotation Z"},
    {TimelineAnimatableProperty::scale, "scale", "scale", "Scale"},
    {TimelineAnimatableProperty::focusDistance, "focus.distance", "focusDistance", "Distance"},
    {TimelineAnimatableProperty::blurAmount, "focus.blur", "blurAmount", "Blur"},
    {TimelineAnimatableProperty::opacity, "opacity", "opacity", "Opacity"},
    {TimelineAnimatableProperty::textBlur, "text.blur", "textBlur", "Blur"},
    {TimelineAnimatableProperty::visibleWords, "text.visibleWords", "visibleWords", "Words"},
    {TimelineAnimatableProperty::lineHeight, "text.lineHeight", "lineHeight", "Line Height"},
    {TimelineAnimatableProperty::letterSpacing, "text.letterSpacing", "letterSpacing", "Letter Spacing"},
}};
}  // namespace detail

// Every property in declaration order, the order of listing and of every scan.
inline constexpr std::array<TimelineAnimatableProperty, 14> allTimelineAnimatableProperties{
    TimelineAnimatableProperty::positionX,     TimelineAnimatableProperty::positionY,
    TimelineAnimatableProperty::positionZ,     TimelineAnimatableProperty::rotationX,
    TimelineAnimatableProperty::rotationY,     TimelineAnimatableProperty::rotationZ,
    TimelineAnimatableProperty::scale,         TimelineAnimatableProperty::focusDistance,
    TimelineAnimatableProperty::blurAmount,    TimelineAnimatableProperty::opacity,
    TimelineAnimatableProperty::textBlur,      TimelineAnimatableProperty::visibleWords,
    TimelineAnimatableProperty::lineHeight,    TimelineAnimatableProperty::letterSpacing};

// The canonical identifier ("position.x"), the property's raw value.
inline std::string propertyID(TimelineAnimatableProperty p) {
    return detail::kAnimatablePropertyNames[static_cast<size_t>(p)].canonical;
}
inline std::string legacyPropertyID(TimelineAnimatableProperty p) {
    return detail::kAnimatablePropertyNames[static_cast<size_t>(p)].legacy;
}
// The title of the property's track; `blurAmount` and `textBlur` share "Blur".
inline std::string propertyTitle(TimelineAnimatableProperty p) {
    return detail::kAnimatablePropertyNames[static_cast<size_t>(p)].title;
}
// Only a canonical identifier gives a property.
inline std::optional<TimelineAnimatableProperty> timelineAnimatablePropertyFromID(std::string_view id) {
    for (const auto& n : detail::kAnimatablePropertyNames)
        if (id == n.canonical) return n.property;
    return std::nullopt;
}

// The canonical identifier of the first property whose canonical or legacy identifier equals the
// input exactly; any other input comes back unchanged.
inline std::string canonicalTimelinePropertyID(std::string_view id) {
    for (const auto& n : detail::kAnimatablePropertyNames)
        if (id == n.canonical || id == n.legacy) return n.canonical;
    return std::string(id);
}

class TimelinePropertyTiming;
using TimelinePropertyTimingRef = std::shared_ptr<TimelinePropertyTiming>;
using TimelinePropertyTimings = std::vector<TimelinePropertyTimingRef>;

class TimelinePropertyTiming {
public:
    TimelinePropertyTiming(std::string id, std::string propertyID, double start, double duration,
                           std::optional<std::vector<double>> easingControlPoints = std::nullopt)
        : id(std::move(id)),
          propertyID(std::move(propertyID)),
          start(start),
          duration(duration),
          easingControlPoints(std::move(easingControlPoints)) {}

    static TimelinePropertyTimingRef make(std::string id, std::string propertyID, double start, double duration,
                                          std::optional<std::vector<double>> easingControlPoints = std::nullopt) {
        return std::make_shared<TimelinePropertyTiming>(std::move(id), std::move(propertyID), start, duration,
                                                        std::move(easingControlPoints));
    }

    std::string id;          // a UUID string
    std::string propertyID;  // canonical, or legacy as stored
    double start = 0;        // absolute seconds on the timeline
    double duration = 0;
    std::optional<std::vector<double>> easingControlPoints;  // x1, y1, x2, y2; absent: the owner's easing

    // A new object with the same values.
    TimelinePropertyTimingRef copy() const { return std::make_shared<TimelinePropertyTiming>(*this); }

    // This property's curve: its own control points when they are exactly four finite numbers, else
    // the fallback (normally the owner's easing curve).
    TimingFunction timingFunction(const TimingFunction& fallback) const {
        if (!easingControlPoints || easingControlPoints->size() != 4) return fallback;
        for (double v : *easingControlPoints)
            if (!std::isfinite(v)) return fallback;
        return timingFunctionFromControlPoints(*easingControlPoints);
    }

    // Fresh copies with canonical identifiers, one per identifier: the first occurrence fixes the
    // position and the last occurrence's values win.
    static TimelinePropertyTimings indexedCopies(const TimelinePropertyTimings& timings) {
        TimelinePropertyTimings out;
        for (const auto& t : timings) {
            if (!t) continue;
            auto c = t->copy();
            c->propertyID = canonicalTimelinePropertyID(c->propertyID);
            bool replaced = false;
            for (auto& existing : out) {
                if (existing->propertyID == c->propertyID) {
                    existing = c;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) out.push_back(std::move(c));
        }
        return out;
    }

    // Positional comparison: same count, and at each position the same id, the same canonical
    // identifier, starts and durations within 1e-4, and control points both absent or exactly equal.
    static bool timingsEqual(const TimelinePropertyTimings& a, const TimelinePropertyTimings& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const auto& x = a[i];
            const auto& y = b[i];
            if (!x || !y) {
                if (x != y) return false;
                continue;
            }
            if (x->id != y->id) return false;
            if (canonicalTimelinePropertyID(x->propertyID) != canonicalTimelinePropertyID(y->propertyID)) return false;
            if (!(std::abs(x->start - y->start) <= 1e-4)) return false;
            if (!(std::abs(x->duration - y->duration) <= 1e-4)) return false;
            if (x->easingControlPoints.has_value() != y->easingControlPoints.has_value()) return false;
            if (x->easingControlPoints && *x->easingControlPoints != *y->easingControlPoints) return false;
        }
        return true;
    }
};

// A new list of new timing objects with the same values, in order.
inline TimelinePropertyTimings copyPropertyTimings(const TimelinePropertyTimings& timings) {
    TimelinePropertyTimings out;
    out.reserve(timings.size());
    for (const auto& t : timings) out.push_back(t ? t->copy() : nullptr);
    return out;
}

}  // namespace pivora
