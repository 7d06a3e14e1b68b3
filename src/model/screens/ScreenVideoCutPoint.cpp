#include "model/screens/ScreenVideoCutPoint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pivora {

namespace {

constexpr double kMinimumPiece = 0.05;

double wholeScaleOrOne(const ScreenVideoTiming& t) { return t.wholeIntervalScale().value_or(1); }

}  // namespace

std::optional<ScreenVideoCutPoint> ScreenVideoCutPoint::make(const DeviceScreenContentUnit& left,
                                                             const DeviceScreenContentUnit& right) {
    if (left.deviceID != right.deviceID || left.screenID != right.screenID) return std::nullopt;
    if (!left.videoTiming || !right.videoTiming) return std::nullopt;
    const auto* a = left.content.asVideo();
    const auto* b = right.content.asVideo();
    if (!a || !b || a->videoURL != b->videoURL) return std::nullopt;
    if (!(std::fabs(left.start + left.duration - right.start) <= 1e-7)) return std::nullopt;
    const ScreenVideoTiming L = left.resolvedVideoTiming(), R = right.resolvedVideoTiming();
    ScreenVideoCutPoint cut{left, right, std::nullopt};
    if (L.isUniform() && R.isUniform()) return cut;
    auto J = L.joined(R);
    if (!J || !(std::fabs(J->outputDuration() - (left.duration + right.duration)) <= 1e-7)) return std::nullopt;
    cut.joinedTiming = std::move(J);
    return cut;
}

ClosedRange ScreenVideoCutPoint::bounds() const {
    double a = left.start;
    if (!joinedTiming) {
        const ScreenVideoTiming R = right.resolvedVideoTiming();
        a = right.start - R.sourceStart * wholeScaleOrOne(R);
    }
    return {std::max(a, left.start + std::min(left.duration, kMinimumPiece)),
            right.start + right.duration - std::min(right.duration, kMinimumPiece)};
}

std::optional<std::pair<DeviceScreenContentUnit, DeviceScreenContentUnit>> ScreenVideoCutPoint::moved(double time) const {
    if (!std::isfinite(time)) return std::nullopt;
    const ClosedRange range = bounds();
    const double c = std::min(std::max(time, range.lower), range.upper);
    std::optional<ScreenVideoTiming> leftTiming, rightTiming;
    if (joinedTiming) {
        const double d = c - left.start;
        leftTiming = joinedTiming->trimmed(0, d);
        rightTiming = joinedTiming->trimmed(d, joinedTiming->outputDuration());
    } else {
        leftTiming = left.resolvedVideoTiming().trimmed(0, c - left.start);
        rightTiming = right.resolvedVideoTiming().trimmed(c - right.start, right.duration);
    }
    if (!leftTiming || !rightTiming) return std::nullopt;
    DeviceScreenContentUnit newLeft = left, newRight = right;
    newLeft.duration = leftTiming->outputDuration();
    newLeft.videoTiming = std::move(leftTiming);
    newLeft.followsMovieEnd = false;
    newRight.duration = rightTiming->outputDuration();
    newRight.videoTiming = std::move(rightTiming);
    newRight.start = joinedTiming ? left.start + newLeft.duration : c;
    return std::pair{std::move(newLeft), std::move(newRight)};
}

std::pair<double, double> ScreenVideoRetimeGesture::normalizedSourceBounds(double sourceStart, double sourceDuration) const {
    if (!sourceBounds) return {0, 1};
    auto normalise = [&](double e) {
        double v = (e - sourceStart) / sourceDuration;
        v = std::isnan(v) ? 0 : std::max(v, 0.0);
        return std::min(v, 1.0);
    };
    return {normalise(sourceBounds->lower), normalise(sourceBounds->upper)};
}

std::optional<ScreenVideoTiming> ScreenVideoRetimeGesture::editableTiming() const {
    if (!std::isfinite(unit.duration) || !(unit.duration > 0)) return std::nullopt;
    ScreenVideoTiming T = unit.resolvedVideoTiming();
    if (!T.sections.empty()) return T;
    const auto [a, b] = normalizedSourceBounds(T.sourceStart, T.sourceDuration);
    const double width = b - a;
    if (!(width > 0) || sectionIndex != 0) return std::nullopt;
    auto section = ScreenVideoRetimeSection::make(a + 0.25 * width, a + 0.75 * width, 1);
    if (!section) return std::nullopt;
    return ScreenVideoTiming::make(T.sourceStart, T.sourceDuration, {*section});
}

std::optional<DeviceScreenContentUnit> ScreenVideoRetimeGesture::dragging(RetimeControl control, double delta) const {
    if (!unit.isVideo() || !std::isfinite(delta)) return std::nullopt;
    if (!std::isfinite(unit.duration) || !(unit.duration > 0)) return std::nullopt;
    const auto timing = editableTiming();
    if (!timing) return std::nullopt;
    const auto& sections = timing->sections;
    if (sectionIndex < 0 || sectionIndex >= static_cast<std::ptrdiff_t>(sections.size())) return std::nullopt;
    if (!std::isfinite(bounds.lower) || std::isnan(bounds.upper)) return std::nullopt;
    const size_t i = static_cast<size_t>(sectionIndex);
    const double w = timing->sourceStart, v = timing->sourceDuration;
    double E = sections[i].lower, F = sections[i].upper, G = sections[i].durationScale;
    const double g = bounds.lower, f = bounds.upper;
    double D = unit.start;
    const double end = D + unit.duration;
    const auto ulp = [](double x) {
        return std::nextafter(std::fabs(x), std::numeric_limits<double>::infinity()) - std::fabs(x);
    };
    const double l = std::max(16 * std::max(ulp(D), ulp(end)), kScreenVideoTick);
    const auto [sourceLower, sourceUpper] = normalizedSourceBounds(w, v);
    const double M = std::max(sourceLower, i > 0 ? sections[i - 1].upper : 0.0);
    const double K = std::min(sourceUpper, i + 1 < sections.size() ? sections[i + 1].lower : 1.0);
    const double m = std::min(F - E, 0.001);
    const double O = (F - E) * v;
    const double Q = std::min(l / O, G);
    double otherOutput = 0;
    for (const auto& p : timing->segments())
        if (p.sourceStart != w + E * v) otherOutput += p.outputDuration;
    const double slack = G != 1 ? (f - end) / ((G - 1) * v) : 0;

    switch (control) {
    case RetimeControl::leftWall: {
        double low = M, high = std::min(F - m, sourceUpper);
        if (G > 1) low = std::max(low, E - slack);
        if (G < 1) high = std::min(high, E - slack);
        if (high < low) return std::nullopt;
        E = std::min(std::max(E + delta / v, low), high);
        break;
    }
    case RetimeControl::rightWall: {
        double low = std::max(sourceLower, E + m), high = K;
        if (G > 1) high = std::min(high, F + slack);
        if (G < 1) low = std::max(low, F + slack);
        if (high < low) return std::nullopt;
        F = std::min(std::max(F + delta / (G * v), low), high);
        break;
    }
    case RetimeControl::leftSpeedHandle: {
        const double c = (f - g - otherOutput) / O;
        if (!(c > 0)) return std::nullopt;
        G = std::min(c, std::max(G - delta / O, Q));
        D = std::max(g, end - (otherOutput + O * G));
        break;
    }
    case RetimeControl::rightSpeedHandle: {
        const double c = (f - D - otherOutput) / O;
        if (!(c > 0)) return std::nullopt;
        G = std::min(c, std::max(G + delta / O, Q));
        break;
    }
    case RetimeControl::sectionBody: {
        const double lowShift = M - E, highShift = K - F;
        if (highShift < lowShift) return std::nullopt;
        const double shift = std::min(highShift, std::max(delta / v, lowShift));
        E += shift;
        F += shift;
        break;
    }
    }
    if (!(F > E) || !std::isfinite(G) || !(G > 0) || !std::isfinite(D)) return std::nullopt;
    auto section = ScreenVideoRetimeSection::make(E, F, G);
    if (!section) return std::nullopt;
    auto retimed = timing->replacingSection(sectionIndex, *section);
    if (!retimed) return std::nullopt;
    DeviceScreenContentUnit result = unit;
    result.duration = retimed->outputDuration();
    result.videoTiming = std::move(retimed);
    result.start = D;
    const double e = std::max(1e-12 * std::max(std::fabs(D), std::fabs(D + result.duration)), 1e-9);
    if (!(D >= g - e && D + result.duration <= f + e)) return std::nullopt;
    return result;
}

namespace {

enum class SnapBoundary { leftWall, rightWall, clipEnd };

// Movie time of a snap boundary of the gesture's section on a unit, or none.
std::optional<double> snapPosition(const ScreenVideoRetimeGesture& gesture, const DeviceScreenContentUnit& unit,
                                   SnapBoundary boundary) {
    if (boundary == SnapBoundary::clipEnd) return unit.start + unit.duration;
    ScreenVideoRetimeGesture probe = gesture;
    probe.unit = unit;
    const auto timing = probe.editableTiming();
    if (!timing || gesture.sectionIndex < 0 || gesture.sectionIndex >= static_cast<std::ptrdiff_t>(timing->sections.size()))
        return std::nullopt;
    const auto& s = timing->sections[static_cast<size_t>(gesture.sectionIndex)];
    const double p = boundary == SnapBoundary::leftWall ? s.lower : s.upper;
    return unit.start + timing->outputTime(timing->sourceStart + p * timing->sourceDuration);
}

}  // namespace

std::optional<DeviceScreenContentUnit> ScreenVideoRetimeGesture::dragging(RetimeControl control, double delta,
                                                                          double wallSnapTime, double clipEndSnapTime,
                                                                          double tolerance) const {
    if (!std::isfinite(delta) || !(tolerance == 0 || (std::isfinite(tolerance) && tolerance > 0)))
        return dragging(control, delta);
    std::vector<std::pair<double, SnapBoundary>> targets;
    switch (control) {
    case RetimeControl::leftWall:
    case RetimeControl::leftSpeedHandle: targets = {{wallSnapTime, SnapBoundary::leftWall}}; break;
    case RetimeControl::rightWall: targets = {{wallSnapTime, SnapBoundary::rightWall}}; break;
    case RetimeControl::rightSpeedHandle:
        targets = {{wallSnapTime, SnapBoundary::rightWall}, {clipEndSnapTime, SnapBoundary::clipEnd}};
        break;
    case RetimeControl::sectionBody: break;
    }
    struct Candidate {
        double distance, target, position;
        SnapBoundary boundary;
    };
    std::vector<Candidate> candidates;
    for (const auto& [target, boundary] : targets) {
        if (!std::isfinite(target)) continue;
        const auto p = snapPosition(*this, unit, boundary);
        if (!p) continue;
        const double distance = std::fabs(delta + *p - target);
        if (distance <= tolerance) candidates.push_back({distance, target, *p, boundary});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (const auto& c : candidates) {
        auto result = dragging(control, c.target - c.position);
        if (!result) continue;
        const auto snapped = snapPosition(*this, *result, c.boundary);
        if (snapped && std::fabs(*snapped - c.target) <= 1e-9) return result;
    }
    return dragging(control, delta);
}

std::optional<DeviceScreenContentUnit> ScreenVideoRetimeGesture::settingSpeedPercent(double percent) const {
    if (!std::isfinite(percent) || !(percent > 0)) return std::nullopt;
    const auto timing = editableTiming();
    if (!timing || sectionIndex < 0 || sectionIndex >= static_cast<std::ptrdiff_t>(timing->sections.size()))
        return std::nullopt;
    const double wanted = 100 / percent;
    if (!std::isfinite(wanted) || !(wanted > 0)) return std::nullopt;
    const auto& s = timing->sections[static_cast<size_t>(sectionIndex)];
    auto result = dragging(RetimeControl::rightSpeedHandle, (s.upper - s.lower) * (wanted - s.durationScale) * timing->sourceDuration);
    if (!result || !result->videoTiming) return std::nullopt;
    const auto& sections = result->videoTiming->sections;
    if (sectionIndex >= static_cast<std::ptrdiff_t>(sections.size())) return std::nullopt;
    if (!(std::fabs(sections[static_cast<size_t>(sectionIndex)].durationScale - wanted) <= wanted * 1e-10)) return std::nullopt;
    return result;
}

}  // namespace pivora
