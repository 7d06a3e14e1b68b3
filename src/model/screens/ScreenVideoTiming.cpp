#include "model/screens/ScreenVideoTiming.h"

#include "platform/foundation/Codable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pivora {

bool ScreenVideoRetimeSection::satisfiesInvariant(double lower, double upper, double durationScale) {
    return std::isfinite(lower) && std::isfinite(upper) && std::isfinite(durationScale) && lower >= 0 &&
           upper <= 1 && lower < upper && durationScale > 0;
}

std::optional<ScreenVideoRetimeSection> ScreenVideoRetimeSection::make(double lower, double upper, double durationScale) {
    if (!satisfiesInvariant(lower, upper, durationScale)) return std::nullopt;
    return ScreenVideoRetimeSection{lower, upper, durationScale};
}

std::optional<ScreenVideoTiming> ScreenVideoTiming::make(double sourceStart, double sourceDuration,
                                                         std::vector<ScreenVideoRetimeSection> sections) {
    if (!isValid(sections, sourceStart, sourceDuration)) return std::nullopt;
    ScreenVideoTiming t;
    t.sourceStart = sourceStart;
    t.sourceDuration = sourceDuration;
    t.sections = std::move(sections);
    return t;
}

std::optional<double> ScreenVideoTiming::wholeIntervalScale() const {
    if (sections.size() == 1 && sections[0].lower == 0 && sections[0].upper == 1) return sections[0].durationScale;
    return std::nullopt;
}

std::vector<ScreenVideoTiming::Segment> ScreenVideoTiming::segments() const {
    const double S = sourceStart, D = sourceDuration;
    std::vector<Segment> list;
    double cursor = 0, previousUpper = 0;
    for (const auto& s : sections) {
        const double gap = (s.lower - previousUpper) * D;
        if (gap > 0) {
            list.push_back({previousUpper * D + S, gap, cursor, gap});
            cursor += gap;
        }
        const double body = (s.upper - s.lower) * D;
        if (body > 0) {
            const double out = s.durationScale * body;
            list.push_back({s.lower * D + S, body, cursor, out});
            cursor += out;
        }
        previousUpper = s.upper;
    }
    const double tail = (1 - previousUpper) * D;
    if (tail > 0) list.push_back({previousUpper * D + S, tail, cursor, tail});
    return list;
}

std::vector<ScreenVideoTiming::Segment> ScreenVideoTiming::segments(double lo, double hi) const {
    std::vector<Segment> list;
    for (const auto& p : segments()) {
        const double c0 = std::max(lo, p.sourceStart);
        const double c1 = std::min(p.sourceStart + p.sourceDuration, hi);
        if (!(c1 > c0)) continue;
        const double r = p.rate();
        list.push_back({c0, c1 - c0, p.outputStart + (c0 - p.sourceStart) / r, (c1 - c0) / r});
    }
    return list;
}

double ScreenVideoTiming::contentSourceTime(double output) const {
    const double O = outputDuration();
    const double end = sourceStart + sourceDuration;
    double e = std::isnan(output) ? 0 : output;
    e = std::min(O, std::max(e, 0.0));
    if (e == O) return end;
    for (const auto& p : segments()) {
        if (p.outputStart + p.outputDuration > e)
            return std::min(p.rate() * (e - p.outputStart) + p.sourceStart, end);
    }
    return end;
}

double ScreenVideoTiming::extendedSourceTime(double output) const {
    const double O = outputDuration();
    if (output < 0) return output + sourceStart;
    if (output > O) return (output + (sourceStart + sourceDuration)) - O;
    return contentSourceTime(output);
}

double ScreenVideoTiming::outputTime(double source) const {
    const double end = sourceStart + sourceDuration;
    const double x = std::min(std::max(source, sourceStart), end);
    if (x == end) return outputDuration();
    for (const auto& p : segments()) {
        if (p.sourceStart + p.sourceDuration > x) return p.outputStart + (x - p.sourceStart) / p.rate();
    }
    return outputDuration();
}

double ScreenVideoTiming::lastFrameTime(double end, double notBefore) {
    const double below = std::nextafter(end, -std::numeric_limits<double>::infinity());
    double candidate = below;
    const double ticks = end * kScreenVideoTimescale;
    // Seconds to ticks rounds to the nearest tick, as media times made from seconds do.
    if (std::isfinite(ticks) && std::fabs(ticks) < 9.2e18) {
        const auto value = static_cast<int64_t>(std::llround(ticks));
        if (value != std::numeric_limits<int64_t>::min())
            candidate = std::min(static_cast<double>(value - 1) / kScreenVideoTimescale, below);
    }
    if (std::isnan(candidate)) return notBefore;
    return std::max(notBefore, candidate);
}

ScreenVideoTiming::SourcePosition ScreenVideoTiming::sourceTime(double output, double lower, double upper) const {
    if (!std::isfinite(lower)) return {0, 0, true};
    if (!std::isfinite(upper) || upper <= lower) return {std::max(lower, 0.0), 0, true};
    const double g = contentSourceTime(output);
    const double last = lastFrameTime(std::min(upper, sourceStart + sourceDuration), lower);
    double source = std::max(lower, std::min(last, g));
    if (std::isnan(source)) source = lower;
    const double O = outputDuration();
    const bool outside = output < 0 || std::isnan(output) || output >= O || g < lower || g >= upper;
    double rate = 0;
    if (!outside) {
        rate = 1;
        for (const auto& p : segments()) {
            if (p.outputStart <= output && output < p.outputStart + p.outputDuration) {
                rate = p.rate();
                break;
            }
        }
    }
    return {source, rate, outside};
}

std::optional<ScreenVideoTiming> ScreenVideoTiming::trimmed(double a, double b) const {
    if (!std::isfinite(a) || !std::isfinite(b) || b <= a) return std::nullopt;
    if (auto k = wholeIntervalScale()) {
        const double inverse = 1 / *k;
        const double newStart = std::max(a * inverse + sourceStart, 0.0);
        if (!std::isfinite(newStart)) return std::nullopt;
        const double newEnd = sourceStart + b * inverse;
        if (!std::isfinite(newEnd) || newEnd <= newStart) return std::nullopt;
        return make(newStart, newEnd - newStart, {{0, 1, *k}});
    }
    const double sa = extendedSourceTime(a);
    const double newStart = std::isnan(sa) ? 0 : std::max(sa, 0.0);
    const double sb = extendedSourceTime(b);
    const double newDuration = sb - newStart;
    if (!std::isfinite(newStart) || !std::isfinite(sb) || !std::isfinite(newDuration) || sb <= newStart ||
        newDuration <= 0)
        return std::nullopt;
    std::vector<ScreenVideoRetimeSection> kept;
    for (const auto& s : sections) {
        const double lo = s.lower * sourceDuration + sourceStart, hi = s.upper * sourceDuration + sourceStart;
        const double c0 = std::max(lo, newStart), c1 = std::min(hi, sb);
        if (c1 <= c0) continue;
        const double r0 = std::max(0.0, (c0 - newStart) / newDuration);
        const double r1 = std::min(1.0, (c1 - newStart) / newDuration);
        if (r1 <= r0) continue;
        kept.push_back({r0, r1, s.durationScale});
    }
    return make(newStart, newDuration, std::move(kept));
}

std::optional<ScreenVideoTiming> ScreenVideoTiming::joined(const ScreenVideoTiming& right) const {
    const double leftEnd = sourceStart + sourceDuration;
    const double tolerance = std::max(1e-12 * std::max(std::fabs(leftEnd), std::fabs(right.sourceStart)), 1e-9);
    if (!(std::fabs(leftEnd - right.sourceStart) <= tolerance)) return std::nullopt;
    const double J = right.sourceDuration + sourceDuration;
    if (!std::isfinite(J) || !(J > 0)) return std::nullopt;
    std::vector<ScreenVideoRetimeSection> list;
    auto add = [&](double lower, double upper, double scale) {
        if (lower < 0 || upper > 1 || upper <= lower) return false;
        list.push_back({lower, upper, scale});
        return true;
    };
    for (const auto& s : sections)
        if (!add((s.lower * sourceDuration) / J, (s.upper * sourceDuration) / J, s.durationScale)) return std::nullopt;
    for (const auto& s : right.sections)
        if (!add((s.lower * right.sourceDuration + sourceDuration) / J, (s.upper * right.sourceDuration + sourceDuration) / J,
                 s.durationScale))
            return std::nullopt;
    if (!sections.empty() && !right.sections.empty() && sections.back().upper == 1 && right.sections.front().lower == 0 &&
        sections.back().durationScale == right.sections.front().durationScale) {
        const size_t seam = sections.size() - 1;
        list[seam].upper = list[seam + 1].upper;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(seam) + 1);
    }
    return make(sourceStart, J, std::move(list));
}

std::optional<ScreenVideoTiming> ScreenVideoTiming::removingSection(std::ptrdiff_t index) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(sections.size())) return std::nullopt;
    auto list = sections;
    list.erase(list.begin() + index);
    return make(sourceStart, sourceDuration, std::move(list));
}

std::optional<ScreenVideoTiming> ScreenVideoTiming::replacingSection(std::ptrdiff_t index,
                                                                     const ScreenVideoRetimeSection& section) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(sections.size())) return std::nullopt;
    auto list = sections;
    list[static_cast<size_t>(index)] = section;
    return make(sourceStart, sourceDuration, std::move(list));
}

double ScreenVideoTiming::outputDuration(const std::vector<ScreenVideoRetimeSection>& sections, double sourceDuration) {
    double sum = 0, previousUpper = 0;
    for (const auto& s : sections) {
        sum = (sum + (s.lower - previousUpper)) + (s.upper - s.lower) * s.durationScale;
        previousUpper = s.upper;
    }
    return (sum + (1 - previousUpper)) * sourceDuration;
}

double ScreenVideoTiming::outputDuration() const { return outputDuration(sections, sourceDuration); }

bool ScreenVideoTiming::isValid(const std::vector<ScreenVideoRetimeSection>& sections, double sourceStart,
                                double sourceDuration) {
    double previousUpper = 0;
    for (const auto& s : sections) {
        if (!(s.lower >= previousUpper)) return false;
        previousUpper = s.upper;
    }
    if (!std::isfinite(sourceStart) || !(sourceStart >= 0)) return false;
    if (!std::isfinite(sourceDuration) || !(sourceDuration > 0)) return false;
    const double end = sourceStart + sourceDuration;
    if (!std::isfinite(end) || !(end > sourceStart)) return false;
    const double out = outputDuration(sections, sourceDuration);
    return std::isfinite(out) && out > 0;
}

void encodeValue(Encoder& encoder, const ScreenVideoRetimeSection& v) {
    auto c = encoder.keyed();
    c.encode("lower", v.lower);
    c.encode("upper", v.upper);
    c.encode("durationScale", v.durationScale);
}

ScreenVideoRetimeSection decodeValue(const Decoder& decoder, CodingTag<ScreenVideoRetimeSection>) {
    auto c = decoder.keyed();
    const double lower = c.decode<double>("lower");
    const double upper = c.decode<double>("upper");
    const double scale = c.decode<double>("durationScale");
    if (!ScreenVideoRetimeSection::satisfiesInvariant(lower, upper, scale))
        throw c.dataCorruptedError("durationScale", "Invalid screen-video retime section");
    return {lower, upper, scale};
}

void encodeValue(Encoder& encoder, const ScreenVideoTiming& v) {
    auto c = encoder.keyed();
    c.encode("sourceStart", v.sourceStart);
    c.encode("sourceDuration", v.sourceDuration);
    c.encode("sections", v.sections);
}

ScreenVideoTiming decodeValue(const Decoder& decoder, CodingTag<ScreenVideoTiming>) {
    auto c = decoder.keyed();
    ScreenVideoTiming v;
    v.sourceStart = c.decodeOr<double>("sourceStart", 0);
    v.sourceDuration = c.decode<double>("sourceDuration");
    if (auto sections = c.decodeIfPresent<std::vector<ScreenVideoRetimeSection>>("sections"))
        v.sections = std::move(*sections);
    else if (auto section = c.decodeIfPresent<ScreenVideoRetimeSection>("section"))
        v.sections = {*section};
    if (!ScreenVideoTiming::isValid(v.sections, v.sourceStart, v.sourceDuration))
        throw c.dataCorruptedError("sections", "Invalid screen-video source interval or overlapping retime sections");
    return v;
}

}  // namespace pivora
