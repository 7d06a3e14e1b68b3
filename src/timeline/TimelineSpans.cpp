#include "timeline/TimelineSpans.h"

#include <algorithm>

namespace pivora {

namespace {
// Negative zero hashes like zero so that equal spans share an identity.
size_t hashTime(double v) { return std::hash<double>()(v == 0 ? 0.0 : v); }
}  // namespace

size_t TimelineAnimation::id() const {
    size_t h = hashTime(start);
    return h ^ (hashTime(end) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

std::vector<Text2DUnitKeyframeEdge> Text2DUnitEdgeSelection::keyframeEdges() const {
    std::vector<Text2DUnitKeyframeEdge> out;
    if (start) out.push_back(Text2DUnitKeyframeEdge::start());
    if (end) out.push_back(Text2DUnitKeyframeEdge::end());
    if (customKeyframeID) out.push_back(Text2DUnitKeyframeEdge::custom(*customKeyframeID));
    return out;
}

Text2DUnitEdgeSelection Text2DUnitEdgeSelection::fromKeyframeEdge(const Uuid& unitID, const Text2DUnitKeyframeEdge& edge) {
    Text2DUnitEdgeSelection s{unitID, edge.kind == Text2DUnitKeyframeEdge::Kind::start,
                              edge.kind == Text2DUnitKeyframeEdge::Kind::end, std::nullopt};
    if (edge.kind == Text2DUnitKeyframeEdge::Kind::custom) s.customKeyframeID = edge.keyframeID;
    return s;
}

std::vector<Text2DUnitKeyframe> sortedText2DKeyframes(const Text2DUnit& unit) {
    const double upper = std::max(unit.duration, 0.0);
    std::vector<Text2DUnitKeyframe> out = unit.keyframes;
    for (auto& k : out) k.time = std::clamp(k.time, 0.0, upper);
    std::stable_sort(out.begin(), out.end(), [](const Text2DUnitKeyframe& a, const Text2DUnitKeyframe& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.id.uuidString() < b.id.uuidString();
    });
    return out;
}

std::vector<Text2DUnitEdgeSelection> allEdgeSelections(const Text2DUnit& unit) {
    const auto keys = sortedText2DKeyframes(unit);
    const size_t n = keys.size();
    std::vector<Text2DUnitEdgeSelection> out;
    if (n == 0) return {Text2DUnitEdgeSelection{unit.id, true, true, std::nullopt}};
    out.push_back({unit.id, true, n == 1, std::nullopt});
    for (size_t i = 1; i < n; ++i) {
        if (i == n - 1)
            out.push_back({unit.id, false, true, std::nullopt});
        else
            out.push_back({unit.id, false, false, keys[i].id});
    }
    return out;
}

std::optional<Text2DUnitEdgeSelection> text2DEdgeSelection(const Text2DUnit& unit, double t, double tolerance) {
    const double s = unit.start, d = unit.duration;
    if (std::abs(t - s) <= tolerance) return Text2DUnitEdgeSelection{unit.id, true, false, std::nullopt};
    if (std::abs(t - (s + d)) <= tolerance) return Text2DUnitEdgeSelection{unit.id, false, true, std::nullopt};
    for (const auto& k : sortedText2DKeyframes(unit))
        if (tolerance < k.time && k.time < d - tolerance && std::abs(t - (s + k.time)) <= tolerance)
            return Text2DUnitEdgeSelection{unit.id, false, false, k.id};
    return std::nullopt;
}

std::vector<Text2DUnitEdgeSelection> text2DPlayheadEdgeSelections(const std::vector<Text2DUnit>& units,
                                                                  const std::set<Uuid>& selectedIDs, double time,
                                                                  double tolerance) {
    std::vector<Text2DUnitEdgeSelection> out;
    for (const auto& u : units) {
        if (!selectedIDs.count(u.id)) continue;
        if (auto e = text2DEdgeSelection(u, time, tolerance)) out.push_back(*e);
    }
    return out;
}

std::vector<Text2DUnitEdgeSelection> text2DWholeUnitEdgeSelections(const std::vector<Text2DUnit>& units,
                                                                   const std::set<Uuid>& unitIDs, double t,
                                                                   double tolerance) {
    std::vector<Text2DUnitEdgeSelection> out;
    for (const auto& u : units) {
        if (!unitIDs.count(u.id)) continue;
        if (!(u.start + tolerance < t && t < u.start + u.duration - tolerance)) continue;
        if (auto e = text2DEdgeSelection(u, t, tolerance); e && e->customKeyframeID) continue;
        for (auto& e : allEdgeSelections(u)) out.push_back(std::move(e));
    }
    return out;
}

std::vector<TimelineAnimationEdgeSelection> remapAnimationEdgeSelections(
    const std::vector<TimelineAnimationEdgeSelection>& selections, const std::vector<TimelineAnimation>& oldSpans,
    const std::vector<TimelineAnimation>& newSpans) {
    std::vector<TimelineAnimationEdgeSelection> out;
    for (const auto& s : selections) {
        auto it = std::find(oldSpans.begin(), oldSpans.end(), s.animation);
        if (it == oldSpans.end()) continue;
        const size_t i = static_cast<size_t>(it - oldSpans.begin());
        if (i >= newSpans.size()) continue;
        out.push_back({newSpans[i], s.start, s.end});
    }
    return out;
}

std::vector<TimelineAnimationEdgeSelection> nearestAnimationEdgeSelection(const std::vector<TimelineAnimation>& animations,
                                                                          double t) {
    if (animations.empty()) return {};
    for (const auto& a : animations)
        if (a.start < t && t < a.end) return {{a, true, true}};
    auto distance = [t](const TimelineAnimation& a) { return std::min(std::abs(a.start - t), std::abs(a.end - t)); };
    const TimelineAnimation* best = &animations.front();
    for (const auto& a : animations)
        if (distance(a) < distance(*best)) best = &a;
    const double mid = best->start + (best->end - best->start) * 0.5;
    const bool endEdge = t > mid;
    return animationEdgeSelectionWithNeighbour(!endEdge, endEdge, animations, *best);
}

std::vector<TimelineAnimationEdgeSelection> animationEdgeSelectionWithNeighbour(
    bool startFlag, bool endFlag, const std::vector<TimelineAnimation>& animations, const TimelineAnimation& a) {
    if (endFlag) {
        for (const auto& b : animations)
            if (b.start >= a.end) return {{a, startFlag, true}, {b, true, false}};
    }
    if (startFlag) {
        for (auto it = animations.rbegin(); it != animations.rend(); ++it)
            if (it->end <= a.start) return {{*it, false, true}, {a, true, endFlag}};
    }
    return {{a, startFlag, endFlag}};
}

}  // namespace pivora
