#include "timeline/TimelineTiming.h"

#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pivora {

namespace {

constexpr double kEps = kTimelineTimeTolerance;
bool matches(double a, double b) { return std::abs(a - b) <= kEps; }
// Unlike std::clamp, tolerates lo > hi (the lower bound wins), which the retiming bounds can reach.
double clampTo(double x, double lo, double hi) { return std::max(lo, std::min(x, hi)); }

bool samePose(const Keyframe& a, const Keyframe& b) { return Keyframe::isSameCameraPose(a, b); }
bool samePose(const DeviceTransformAnimationUnit& a, const DeviceTransformAnimationUnit& b) {
    return a.hasSameTransform(b);
}
void copyPose(const Keyframe& from, Keyframe& to) { to.copyCameraPose(from); }
void copyPose(const DeviceTransformAnimationUnit& from, DeviceTransformAnimationUnit& to) {
    to.position = from.position;
    to.eulerAngles = from.eulerAngles;
    to.scale = from.scale;
}
std::optional<double> propertyValue(TimelineAnimatableProperty p, const Keyframe& k) { return cameraPropertyValue(p, k); }
std::optional<double> propertyValue(TimelineAnimatableProperty p, const DeviceTransformAnimationUnit& u) {
    return transformPropertyValue(p, u);
}

template <class T>
using Entries = std::vector<std::shared_ptr<T>>;

template <class T>
std::vector<double> positionsOf(const Entries<T>& list) {
    std::vector<double> out;
    out.reserve(list.size());
    double t = 0;
    for (const auto& e : list) {
        out.push_back(t);
        t += e->duration.get();
    }
    return out;
}

template <class T>
std::vector<bool> flagsOf(const Entries<T>& list) {
    // An entry marked as a movement's start opens a movement of exactly two entries: the pair after
    // it is a hold whatever its poses, and the next movement can begin only at the entry after it.
    // Moves split into pieces therefore meet at a zero-length boundary entry.
    std::vector<bool> out;
    if (list.size() < 2) return out;
    out.reserve(list.size() - 1);
    bool closesUnit = false;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        if (closesUnit) {
            out.push_back(false);
            closesUnit = false;
        } else if (!isAnimatedSegment(*list[i], *list[i + 1])) {
            out.push_back(false);
        } else {
            out.push_back(true);
            closesUnit = list[i]->startsTimelineAnimationUnit;
        }
    }
    return out;
}

template <class T>
std::vector<TimelineAnimation> animationsOf(const Entries<T>& list) {
    std::vector<TimelineAnimation> out;
    const auto pos = positionsOf(list);
    const auto flags = flagsOf(list);
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) out.push_back({pos[i], pos[i] + list[i]->duration.get()});
    return out;
}

// The last entry, from the end, at time `s`; -1 when none.
ptrdiff_t startEntryIndex(const std::vector<double>& pos, double s) {
    for (ptrdiff_t i = static_cast<ptrdiff_t>(pos.size()) - 1; i >= 0; --i)
        if (matches(pos[static_cast<size_t>(i)], s)) return i;
    return -1;
}
// The first entry, from the front, at time `e`; -1 when none.
ptrdiff_t endEntryIndex(const std::vector<double>& pos, double e) {
    for (size_t i = 0; i < pos.size(); ++i)
        if (matches(pos[i], e)) return static_cast<ptrdiff_t>(i);
    return -1;
}

std::set<std::string> idSet(const std::vector<TimelineAnimatableProperty>& properties) {
    std::set<std::string> out;
    for (auto p : properties) out.insert(propertyID(p));
    return out;
}

template <class T>
std::vector<TimelineAnimation> effectiveSpansOf(const Entries<T>& list, const std::vector<TimelineAnimation>& animations,
                                                const std::vector<TimelineAnimatableProperty>& properties) {
    const auto pos = positionsOf(list);
    const auto ids = idSet(properties);
    std::vector<TimelineAnimation> out;
    for (const auto& a : animations) {
        const auto si = startEntryIndex(pos, a.start), ei = endEntryIndex(pos, a.end);
        if (si < 0 || ei < 0) {
            out.push_back(a);
            continue;
        }
        TimelinePropertyTimings filtered;
        for (auto& t : TimelinePropertyTiming::indexedCopies(list[static_cast<size_t>(si)]->propertyTimings))
            if (ids.count(t->propertyID)) filtered.push_back(t);
        const auto extent = filtered.empty() ? std::nullopt : propertyTimingExtent(filtered);
        out.push_back(extent ? TimelineAnimation{extent->first, extent->second} : a);
    }
    return out;
}

template <class T>
bool needsMigration(const std::vector<TimelineAnimation>& spans, const std::vector<TimelineAnimatableProperty>& properties,
                    const Entries<T>& list) {
    const auto pos = positionsOf(list);
    for (const auto& e : list)
        if (!TimelinePropertyTiming::timingsEqual(e->propertyTimings, TimelinePropertyTiming::indexedCopies(e->propertyTimings)))
            return true;
    for (const auto& span : spans) {
        const auto si = startEntryIndex(pos, span.start), ei = endEntryIndex(pos, span.end);
        if (si < 0 || ei < 0) continue;
        const auto& s = *list[static_cast<size_t>(si)];
        const auto& e = *list[static_cast<size_t>(ei)];
        std::set<std::string> timed;
        for (const auto& t : TimelinePropertyTiming::indexedCopies(s.propertyTimings)) timed.insert(t->propertyID);
        for (auto p : properties) {
            if (timed.count(propertyID(p))) continue;
            const auto a = propertyValue(p, s), b = propertyValue(p, e);
            if (!a || !b) continue;
            if (std::abs(*a - *b) > kEps) return true;
        }
    }
    return false;
}

template <class T>
Entries<T> rebuild(const std::vector<TimelineAnimation>& animations, const std::vector<TimelineAnimatableProperty>& properties,
                   const Entries<T>& list) {
    const auto pos = positionsOf(list);
    const auto ids = idSet(properties);
    for (const auto& e : list) e->propertyTimings = TimelinePropertyTiming::indexedCopies(e->propertyTimings);
    for (const auto& span : animations) {
        const auto si = startEntryIndex(pos, span.start), ei = endEntryIndex(pos, span.end);
        if (si < 0 || ei < 0) continue;
        auto& s = *list[static_cast<size_t>(si)];
        const auto& e = *list[static_cast<size_t>(ei)];
        TimelinePropertyTimings kept;
        std::set<std::string> timed;
        for (const auto& t : s.propertyTimings)
            if (ids.count(t->propertyID)) {
                kept.push_back(t);
                timed.insert(t->propertyID);
            }
        double s0 = span.start, e0 = span.end;
        if (!kept.empty()) {
            double lo = kept.front()->start, hi = kept.front()->start + kept.front()->duration;
            for (const auto& t : kept) {
                lo = std::min(lo, t->start);
                hi = std::max(hi, t->start + t->duration);
            }
            if (lo <= hi) {
                s0 = lo;
                e0 = hi;
            }
        }
        TimelinePropertyTimings made;
        for (auto p : properties) {
            if (timed.count(propertyID(p))) continue;
            const auto a = propertyValue(p, s), b = propertyValue(p, e);
            if (!a || !b) continue;
            if (std::abs(*a - *b) > kEps)
                made.push_back(TimelinePropertyTiming::make(Uuid::random().uuidString(), propertyID(p), s0, e0 - s0));
        }
        if (!made.empty()) {
            kept.insert(kept.end(), made.begin(), made.end());
            s.propertyTimings = std::move(kept);
        }
    }
    return list;
}

template <class T>
void pad(const Entries<T>& list, std::optional<double> total) {
    if (list.empty() || !total) return;
    const auto pos = positionsOf(list);
    const double end = pos.back() + list.back()->duration.get();
    if (*total - end > kEps) list.back()->duration = list.back()->duration.get() + (*total - end);
}

template <class T>
void syncHolds(const Entries<T>& list, double s, double e) {
    auto pos = positionsOf(list);
    const auto si = startEntryIndex(pos, s);
    if (si >= 0) {
        for (ptrdiff_t i = static_cast<ptrdiff_t>(list.size()) - 1; i >= 0; --i) {
            const auto k = static_cast<size_t>(i);
            if (i != si && matches(pos[k] + list[k]->duration.get(), s)) {
                copyPose(*list[static_cast<size_t>(si)], *list[k]);
                break;
            }
        }
    }
    const auto fi = endEntryIndex(pos, e);
    if (fi < 0) return;
    const auto& f = *list[static_cast<size_t>(fi)];
    for (size_t k = 0; k < list.size(); ++k)
        if (static_cast<ptrdiff_t>(k) != fi && matches(pos[k], e)) {
            copyPose(f, *list[k]);
            return;
        }
    const double after = pos[static_cast<size_t>(fi)] + f.duration.get();
    for (size_t k = 0; k < list.size(); ++k)
        if (static_cast<ptrdiff_t>(k) != fi && pos[k] > e && matches(pos[k], after)) {
            copyPose(f, *list[k]);
            return;
        }
}

template <class T>
std::optional<Entries<T>> retime(std::optional<double> ts, std::optional<double> te, Entries<T> list,
                                 std::optional<double> total, double S, double E) {
    pad(list, total);
    const auto pos = positionsOf(list);
    const auto si = startEntryIndex(pos, S), ei = endEntryIndex(pos, E);
    if (si < 0 || ei < 0) return std::nullopt;
    // The hold that ends where the animation starts; only an entry before the start entry can be it.
    ptrdiff_t bi = -1;
    for (ptrdiff_t i = si - 1; i >= 0; --i) {
        const auto k = static_cast<size_t>(i);
        if (matches(pos[k] + list[k]->duration.get(), S)) {
            bi = i;
            break;
        }
    }
    auto startEntry = list[static_cast<size_t>(si)];
    auto endEntry = list[static_cast<size_t>(ei)];
    std::shared_ptr<T> before = bi >= 0 ? list[static_cast<size_t>(bi)] : nullptr;
    startEntry->startsTimelineAnimationUnit = true;
    const double b = before ? before->duration.get() : 0, s = startEntry->duration.get(), e = endEntry->duration.get();
    double ts1 = 0, te1 = 0;
    if (!ts && !te) return std::nullopt;
    if (ts && !te) {
        ts1 = clampTo(*ts, -b, s);
    } else if (!ts && te) {
        te1 = clampTo(*te, -s, e);
    } else if (std::abs(*ts - *te) < kEps) {
        ts1 = te1 = clampTo(*ts, -b, e);
    } else {
        te1 = clampTo(*te, -s, e);
        if (te1 > 0) {
            ts1 = clampTo(*ts, -b, s + te1);
        } else {
            ts1 = clampTo(*ts, -b, s);
            if (ts1 < 0) te1 = clampTo(*te, -s + ts1, e);
        }
    }
    if (te1 != 0) {
        startEntry->duration = startEntry->duration.get() + te1;
        endEntry->duration = endEntry->duration.get() - te1;
    }
    if (ts1 != 0) {
        if (!before && ts1 > 0) {
            before = std::make_shared<T>();
            copyPose(*startEntry, *before);
            before->duration = 0.0;
            before->startsTimelineAnimationUnit = false;
            list.insert(list.begin(), before);
        }
        if (before) before->duration = before->duration.get() + ts1;
        startEntry->duration = startEntry->duration.get() - ts1;
    }
    if (before) copyPose(*startEntry, *before);
    syncHolds(list, S + ts1, E + te1);
    if (ts1 == 0 && te1 == 0) return std::nullopt;
    return list;
}

template <class T>
std::optional<Entries<T>> retimeProperty(const TimelinePropertyUnitTarget& unit, std::optional<double> ts,
                                         std::optional<double> te, Entries<T> list, std::optional<double> total) {
    pad(list, total);
    const auto pos = positionsOf(list);
    const std::string pid = canonicalTimelinePropertyID(unit.propertyID);
    auto findTiming = [&](const TimelinePropertyTimings& norm, bool byProperty) -> ptrdiff_t {
        for (size_t k = 0; k < norm.size(); ++k)
            if (norm[k]->id == unit.id) return static_cast<ptrdiff_t>(k);
        if (byProperty)
            for (size_t k = 0; k < norm.size(); ++k)
                if (norm[k]->propertyID == pid) return static_cast<ptrdiff_t>(k);
        return -1;
    };
    ptrdiff_t h = -1;
    for (size_t i = 0; i < list.size() && h < 0; ++i) {
        const auto norm = TimelinePropertyTiming::indexedCopies(list[i]->propertyTimings);
        if (findTiming(norm, matches(pos[i], unit.parentAnimation.start)) >= 0) h = static_cast<ptrdiff_t>(i);
    }
    if (h < 0) return std::nullopt;
    const auto hk = static_cast<size_t>(h);
    auto holder = list[hk];
    const double p = pos[hk], q = p + holder->duration.get();
    double lower = 0;
    for (ptrdiff_t i = static_cast<ptrdiff_t>(list.size()) - 1; i >= 0; --i) {
        const auto k = static_cast<size_t>(i);
        if (i != h && pos[k] + list[k]->duration.get() <= p + kEps) {
            lower = pos[k];
            break;
        }
    }
    std::optional<double> upper;
    for (size_t k = 0; k < list.size(); ++k)
        if (static_cast<ptrdiff_t>(k) != h && pos[k] >= q - kEps) {
            upper = pos[k] + list[k]->duration.get();
            break;
        }
    if (!upper) upper = total ? *total : pos.back() + list.back()->duration.get();
    auto norm = TimelinePropertyTiming::indexedCopies(holder->propertyTimings);
    const auto ti = findTiming(norm, true);
    if (ti < 0) return std::nullopt;
    const auto old = norm[static_cast<size_t>(ti)];
    const double s0 = old->start, e0 = old->start + old->duration;
    double s1, e1;
    if (ts && te && std::abs(*ts - *te) < kEps) {
        const double d = clampTo(*ts, lower - s0, *upper - e0);
        s1 = s0 + d;
        e1 = e0 + d;
    } else {
        // A timing that cannot keep its minimum length between the bounds is left alone.
        if (lower > e0 - kEps) return std::nullopt;
        s1 = clampTo(s0 + ts.value_or(0), lower, e0 - kEps);
        if (*upper < s1 + kEps) return std::nullopt;
        e1 = clampTo(e0 + te.value_or(0), s1 + kEps, *upper);
    }
    if (!(std::abs(s1 - s0) > kEps) && !(std::abs(e1 - e0) > kEps)) return std::nullopt;
    TimelinePropertyTimings next;
    for (const auto& t : norm)
        if (t->id != unit.id && t->propertyID != pid) next.push_back(t);
    const size_t at = std::min(static_cast<size_t>(ti), next.size());
    next.insert(next.begin() + static_cast<ptrdiff_t>(at),
                TimelinePropertyTiming::make(old->id, pid, s1, e1 - s1, old->easingControlPoints));
    holder->propertyTimings = next;
    const auto extent = propertyTimingExtent(next);
    if (!extent) return std::nullopt;
    if (matches(extent->first, p) && matches(extent->second, q)) return list;
    return retime<T>(extent->first - p, extent->second - q, std::move(list), total, p, q);
}

template <class T>
TimelineInsertion<T> insertEntries(const Entries<T>& input, double t, double d, const TimelineInsertionContent<T>& content,
                                   const std::function<std::shared_ptr<T>()>& emptyFallback) {
    // Tidy: one start mark per animation and a zero-length boundary between back-to-back ones.
    const auto flags = flagsOf(input);
    Entries<T> list;
    for (size_t i = 0; i < input.size(); ++i) {
        const auto& k = input[i];
        if (i < flags.size()) {
            if (flags[i] && i > 0 && flags[i - 1]) {
                auto boundary = std::make_shared<T>();
                copyPose(*k, *boundary);
                boundary->duration = 0.0;
                list.push_back(boundary);
            }
            k->startsTimelineAnimationUnit = flags[i];
        } else {
            k->startsTimelineAnimationUnit = false;
        }
        list.push_back(k);
    }
    if (list.empty()) list.push_back(emptyFallback());
    const double at = timeOutsideAnimations(animationsOf(list), t);
    const auto oldPos = positionsOf(list);
    const Entries<T> oldList = list;
    size_t di = list.size() - 1;
    for (size_t i = 0; i < list.size(); ++i) {
        const double dur = list[i]->duration.get();
        if (oldPos[i] <= at && (at < oldPos[i] + dur || (dur == 0 && at == oldPos[i]))) {
            di = i;
            break;
        }
    }
    std::shared_ptr<T> before, endEntry;
    size_t endIndex;
    if (at != 0) {
        auto D = list[di];
        auto E = std::make_shared<T>();
        copyPose(*D, *E);
        const double F = D->duration.get(), u = oldPos[di];
        D->duration = at - u;
        E->duration = std::max(0.0, F - (at - u) - d);
        list.insert(list.begin() + static_cast<ptrdiff_t>(di) + 1, E);
        before = D;
        endEntry = E;
        endIndex = di + 1;
    } else {
        endEntry = list.front();
        endEntry->duration = std::max(0.0, endEntry->duration.get() - d);
        endIndex = 0;
    }
    std::shared_ptr<T> following = endIndex + 1 < list.size() ? list[endIndex + 1] : nullptr;
    if (following) copyPose(*endEntry, *following);
    auto inserted = content(before, endEntry, following);
    list.insert(list.begin() + static_cast<ptrdiff_t>(endIndex), inserted.begin(), inserted.end());
    const auto newPos = positionsOf(list);
    for (size_t i = 0; i < oldList.size(); ++i) {
        const auto it = std::find(list.begin(), list.end(), oldList[i]);
        if (it == list.end()) continue;
        const double delta = newPos[static_cast<size_t>(it - list.begin())] - oldPos[i];
        if (delta == 0) continue;
        TimelinePropertyTimings moved;
        for (const auto& tm : oldList[i]->propertyTimings) {
            auto c = tm->copy();
            c->start += delta;
            moved.push_back(c);
        }
        oldList[i]->propertyTimings = std::move(moved);
    }
    return {std::move(list), endIndex, static_cast<ptrdiff_t>(endIndex + inserted.size()) - 1};
}

template <class T>
TimelineInsertionContent<T> newAnimationContent() {
    return [](const std::shared_ptr<T>& before, const std::shared_ptr<T>& end, const std::shared_ptr<T>&) {
        auto entry = std::make_shared<T>();
        copyPose(before ? *before : *end, *entry);
        entry->startsTimelineAnimationUnit = true;
        entry->duration = 0.3;
        return Entries<T>{entry};
    };
}

}  // namespace

std::vector<PositionedTimelineKeyframe<Keyframe>> positionedKeyframes(const KeyframeList& keyframes) {
    std::vector<PositionedTimelineKeyframe<Keyframe>> out;
    const auto pos = positionsOf(keyframes);
    for (size_t i = 0; i < keyframes.size(); ++i) out.push_back({pos[i], keyframes[i]});
    return out;
}
std::vector<PositionedTimelineKeyframe<DeviceTransformAnimationUnit>> positionedTransformUnits(const TransformUnitList& units) {
    std::vector<PositionedTimelineKeyframe<DeviceTransformAnimationUnit>> out;
    const auto pos = positionsOf(units);
    for (size_t i = 0; i < units.size(); ++i) out.push_back({pos[i], units[i]});
    return out;
}

bool isAnimatedSegment(const Keyframe& from, const Keyframe& to) {
    if (from.startsTimelineAnimationUnit) return true;
    if (to.startsTimelineAnimationUnit) return false;
    return !samePose(from, to);
}
bool isAnimatedSegment(const DeviceTransformAnimationUnit& from, const DeviceTransformAnimationUnit& to) {
    if (from.startsTimelineAnimationUnit) return true;
    if (to.startsTimelineAnimationUnit) return false;
    return !samePose(from, to);
}
std::vector<bool> segmentFlags(const KeyframeList& keyframes) { return flagsOf(keyframes); }
std::vector<bool> segmentFlags(const TransformUnitList& units) { return flagsOf(units); }
std::vector<TimelineAnimation> timelineAnimations(const KeyframeList& keyframes) { return animationsOf(keyframes); }
std::vector<TimelineAnimation> timelineAnimations(const TransformUnitList& units) { return animationsOf(units); }

const std::vector<TimelineAnimatableProperty>& cameraAnimatableProperties() { return Keyframe::animatableProperties(); }
const std::vector<TimelineAnimatableProperty>& transformAnimatableProperties() {
    return DeviceTransformAnimationUnit::animatableProperties();
}

std::optional<double> cameraPropertyValue(TimelineAnimatableProperty p, const Keyframe& k) {
    using P = TimelineAnimatableProperty;
    switch (p) {
        case P::positionX: return k.position.x;
        case P::positionY: return k.position.y;
        case P::positionZ: return k.position.z;
        case P::rotationX: return k.rigEulerAngles.x;
        case P::rotationY: return k.rigEulerAngles.y;
        case P::rotationZ: return k.rigEulerAngles.z;
        default: return std::nullopt;
    }
}
std::optional<double> transformPropertyValue(TimelineAnimatableProperty p, const DeviceTransformAnimationUnit& u) {
    using P = TimelineAnimatableProperty;
    switch (p) {
        case P::positionX: return u.position.x;
        case P::positionY: return u.position.y;
        case P::positionZ: return u.position.z;
        case P::rotationX: return u.eulerAngles.x;
        case P::rotationY: return u.eulerAngles.y;
        case P::rotationZ: return u.eulerAngles.z;
        case P::scale: return u.scale;
        default: return std::nullopt;
    }
}

std::optional<std::pair<double, double>> propertyTimingExtent(const TimelinePropertyTimings& timings) {
    const auto copies = TimelinePropertyTiming::indexedCopies(timings);
    if (copies.empty()) return std::nullopt;
    double lo = copies.front()->start, hi = copies.front()->start + copies.front()->duration;
    for (const auto& t : copies) {
        lo = std::min(lo, t->start);
        hi = std::max(hi, t->start + t->duration);
    }
    if (lo > hi) return std::nullopt;
    return std::make_pair(lo, hi);
}

std::vector<TimelineAnimation> cameraAnimationEntries(const KeyframeList& keyframes) {
    const auto spans = animationsOf(keyframes);
    const auto effective = effectiveSpansOf(keyframes, spans, cameraAnimatableProperties());
    const auto flags = flagsOf(keyframes);
    KeyframeList sources;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) sources.push_back(keyframes[i]);
    std::vector<TimelineAnimation> out;
    const size_t n = std::min({spans.size(), effective.size(), sources.size()});
    for (size_t i = 0; i < n; ++i) out.push_back(sources[i]->usesStoredCameraSpan ? spans[i] : effective[i]);
    return out;
}

std::vector<TimelineAnimation> transformAnimationSpans(const TransformUnitList& units,
                                                       const std::vector<TimelineAnimation>& animations,
                                                       const std::vector<TimelineAnimatableProperty>& properties) {
    return effectiveSpansOf(units, animations, properties);
}

double timeOutsideAnimations(const std::vector<TimelineAnimation>& spans, double time) {
    auto sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimelineAnimation& a, const TimelineAnimation& b) { return a.start < b.start; });
    double t = time;
    for (const auto& s : sorted)
        if (s.start <= t && t < s.end) t = s.end;
    return t;
}

std::vector<PositionedTimelineKeyframe<Keyframe>> positionedEntries(const KeyframeList& keyframes, const KeyframeList& wanted) {
    const auto pos = positionsOf(keyframes);
    std::vector<PositionedTimelineKeyframe<Keyframe>> out;
    for (const auto& w : wanted)
        for (size_t i = 0; i < keyframes.size(); ++i)
            if (keyframes[i]->id == w->id) {
                out.push_back({pos[i], w});
                break;
            }
    return out;
}

bool keyframesNeedPropertyTimingMigration(const std::vector<TimelineAnimation>& spans,
                                          const std::vector<TimelineAnimatableProperty>& properties,
                                          const KeyframeList& keyframes) {
    return needsMigration(spans, properties, keyframes);
}
bool transformUnitsNeedPropertyTimingMigration(const std::vector<TimelineAnimation>& spans,
                                               const std::vector<TimelineAnimatableProperty>& properties,
                                               const TransformUnitList& units) {
    return needsMigration(spans, properties, units);
}
KeyframeList rebuildCameraPropertyTimings(const std::vector<TimelineAnimation>& animations,
                                          const std::vector<TimelineAnimatableProperty>& properties,
                                          const KeyframeList& keyframes) {
    return rebuild(animations, properties, keyframes);
}
TransformUnitList rebuildTransformPropertyTimings(const std::vector<TimelineAnimation>& animations,
                                                  const std::vector<TimelineAnimatableProperty>& properties,
                                                  const TransformUnitList& units) {
    return rebuild(animations, properties, units);
}

KeyframeList convertLegacyKeyframes(const KeyframeList& keyframes) {
    auto boundaryWithPose = [](const Keyframe& source) {
        auto k = std::make_shared<Keyframe>();
        k->copyCameraPose(source);
        k->duration = 0.0;
        return k;
    };
    if (keyframes.empty()) return {};
    if (keyframes.size() == 1) return {keyframes.front(), boundaryWithPose(*keyframes.front())};
    KeyframeList out;
    for (size_t i = 0; i < keyframes.size(); ++i) {
        out.push_back(keyframes[i]);
        if (i + 2 < keyframes.size() && !samePose(*keyframes[i], *keyframes[i + 1]) &&
            !samePose(*keyframes[i + 1], *keyframes[i + 2]))
            out.push_back(boundaryWithPose(*keyframes[i + 1]));
    }
    return out;
}

void padToTotalDuration(const KeyframeList& keyframes, std::optional<double> total) { pad(keyframes, total); }
void padToTotalDuration(const TransformUnitList& units, std::optional<double> total) { pad(units, total); }
void syncHoldPoses(const KeyframeList& keyframes, double start, double end) { syncHolds(keyframes, start, end); }
void syncHoldPoses(const TransformUnitList& units, double start, double end) { syncHolds(units, start, end); }

std::optional<KeyframeList> retimeCameraAnimation(std::optional<double> ts, std::optional<double> te, KeyframeList keyframes,
                                                  std::optional<double> total, double start, double end) {
    return retime(ts, te, std::move(keyframes), total, start, end);
}
std::optional<TransformUnitList> retimeTransformAnimation(std::optional<double> ts, std::optional<double> te,
                                                          TransformUnitList units, std::optional<double> total,
                                                          double start, double end) {
    return retime(ts, te, std::move(units), total, start, end);
}

std::optional<KeyframeList> retimeCameraPropertyUnit(const TimelinePropertyUnitTarget& unit, std::optional<double> ts,
                                                     std::optional<double> te, KeyframeList keyframes,
                                                     std::optional<double> total) {
    return retimeProperty(unit, ts, te, std::move(keyframes), total);
}
std::optional<TransformUnitList> retimeTransformPropertyUnit(const TimelinePropertyUnitTarget& unit,
                                                             std::optional<double> ts, std::optional<double> te,
                                                             TransformUnitList units, std::optional<double> total) {
    return retimeProperty(unit, ts, te, std::move(units), total);
}

TimelineInsertion<Keyframe> insertCameraEntries(const KeyframeList& keyframes, double time, double length,
                                                const TimelineInsertionContent<Keyframe>& content,
                                                const std::function<KeyframeRef()>& emptyFallback) {
    return insertEntries(keyframes, time, length, content, emptyFallback);
}
TimelineInsertion<DeviceTransformAnimationUnit> insertTransformEntries(
    const TransformUnitList& units, double time, double length,
    const TimelineInsertionContent<DeviceTransformAnimationUnit>& content,
    const std::function<DeviceTransformAnimationUnitRef()>& emptyFallback) {
    return insertEntries(units, time, length, content, emptyFallback);
}

TimelineInsertion<Keyframe> insertCameraAnimation(const KeyframeList& keyframes, double time,
                                                  const std::function<KeyframeRef()>& emptyFallback) {
    return insertEntries(keyframes, time, 0.3, newAnimationContent<Keyframe>(), emptyFallback);
}
TimelineInsertion<DeviceTransformAnimationUnit> insertTransformAnimation(
    const TransformUnitList& units, double time, const std::function<DeviceTransformAnimationUnitRef()>& emptyFallback) {
    return insertEntries(units, time, 0.3, newAnimationContent<DeviceTransformAnimationUnit>(), emptyFallback);
}

TimelineInsertion<Keyframe> insertCameraPreset(const KeyframeList& keyframes, const KeyframeList& preset, double time,
                                               const std::function<KeyframeRef()>& emptyFallback) {
    auto content = [preset](const KeyframeRef& before, const KeyframeRef& end, const KeyframeRef& following) {
        if (preset.empty()) return KeyframeList{};
        if (before) before->copyCameraPose(*preset.front());
        end->copyCameraPose(*preset.back());
        if (following) following->copyCameraPose(*preset.back());
        return KeyframeList(preset.begin(), preset.end() - 1);
    };
    return insertEntries<Keyframe>(keyframes, time, 0, content, emptyFallback);
}

TimelineInsertion<DeviceTransformAnimationUnit> insertTransformMove(const TransformUnitList& units,
                                                                    const DeviceTransformAnimationUnit& current,
                                                                    const DeviceTransformAnimationUnit& target,
                                                                    double duration, const EasingRef& easing,
                                                                    double holdDuration, double time) {
    auto content = [&](const DeviceTransformAnimationUnitRef&, const DeviceTransformAnimationUnitRef& end,
                       const DeviceTransformAnimationUnitRef& following) {
        auto move = current.copy(Uuid::random().uuidString());
        move->propertyTimings.clear();
        move->duration = duration;
        move->easing = easing ? easing : Easing::defaultEasing();
        move->startsTimelineAnimationUnit = true;
        auto hold = target.copy(Uuid::random().uuidString());
        hold->propertyTimings.clear();
        hold->startsTimelineAnimationUnit = false;
        hold->duration = holdDuration;
        copyPose(target, *end);
        if (following) copyPose(target, *following);
        return TransformUnitList{move, hold};
    };
    auto fallback = [&] { return current.copy(Uuid::random().uuidString()); };
    return insertEntries<DeviceTransformAnimationUnit>(units, time, duration + holdDuration, content, fallback);
}

TimelineInsertion<DeviceTransformAnimationUnit> pasteTransformAnimation(const TransformUnitList& units,
                                                                        const DeviceTransformAnimationUnit& copiedStart,
                                                                        const DeviceTransformAnimationUnit& copiedEnd,
                                                                        double time, double length) {
    auto content = [&](const DeviceTransformAnimationUnitRef& before, const DeviceTransformAnimationUnitRef& end,
                       const DeviceTransformAnimationUnitRef& following) {
        auto start = copiedStart.copy(Uuid::random().uuidString());
        if (before) copyPose(copiedStart, *before);
        copyPose(copiedEnd, *end);
        end->easing = copiedEnd.easing;
        end->isJumpcut = copiedEnd.isJumpcut.get();
        if (following) copyPose(copiedEnd, *following);
        return TransformUnitList{start};
    };
    auto fallback = [&] { return copiedStart.copy(Uuid::random().uuidString()); };
    return insertEntries<DeviceTransformAnimationUnit>(units, time, length, content, fallback);
}

}  // namespace pivora
