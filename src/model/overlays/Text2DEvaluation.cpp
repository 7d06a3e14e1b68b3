#include "model/overlays/Text2DEvaluation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace pivora {

namespace {

// Clamp into lo...hi where a NaN counts as lo and +inf as hi (a 0/0 quotient gives 0).
double clampTo(double v, double lo, double hi) {
    if (std::isnan(v)) return lo;
    return std::min(std::max(v, lo), hi);
}

struct ValueField {
    double Text2DUnit::*start;
    double Text2DUnit::*end;
    double Text2DUnitKeyframe::*keyframe;
};
constexpr ValueField kValues[] = {
    {&Text2DUnit::opacity, &Text2DUnit::opacityEnd, &Text2DUnitKeyframe::opacity},
    {&Text2DUnit::textBlur, &Text2DUnit::textBlurEnd, &Text2DUnitKeyframe::textBlur},
    {&Text2DUnit::x, &Text2DUnit::xEnd, &Text2DUnitKeyframe::x},
    {&Text2DUnit::y, &Text2DUnit::yEnd, &Text2DUnitKeyframe::y},
    {&Text2DUnit::scale, &Text2DUnit::scaleEnd, &Text2DUnitKeyframe::scale},
    {&Text2DUnit::lineHeight, &Text2DUnit::lineHeightEnd, &Text2DUnitKeyframe::lineHeight},
    {&Text2DUnit::letterSpacing, &Text2DUnit::letterSpacingEnd, &Text2DUnitKeyframe::letterSpacing},
};

// The evaluation of step 1 of animatedPropertyValues (also what a property timing samples).
Text2DUnit baseValues(const Text2DUnit& unit, double t) {
    if (!unit.keyframes.empty()) return interpolatedKeyframe(unit, t);
    if (unit.duration > 0) {
        const double p = easedByName(unit.easingName, clampTo((t - unit.start) / unit.duration, 0, 1));
        Text2DUnit v = valuesAtProgress(unit, p);
        applyPresetEffect(v, unit, t);
        return v;
    }
    return valuesAtProgress(unit, 1);
}

}  // namespace

double easedByName(const std::string& name, double progress) {
    if (name == "Linear") return progress;
    for (const auto& easing : Easing::all())
        if (easing->name == name) return timingFunctionValue(progress, easing->function);
    return progress;
}

std::vector<Text2DUnitKeyframe> sortedKeyframes(const Text2DUnit& unit) {
    std::vector<Text2DUnitKeyframe> out = unit.keyframes;
    const double bound = std::max(unit.duration, 0.0);
    for (auto& k : out) k.time = clampTo(k.time, 0, bound);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.id.uuidString() < b.id.uuidString();
    });
    return out;
}

Text2DUnit valuesAtProgress(const Text2DUnit& unit, double progress) {
    Text2DUnit v = unit;
    for (const auto& f : kValues) v.*f.start = unit.*f.start + (unit.*f.end - unit.*f.start) * progress;
    return v;
}

Text2DUnit interpolatedKeyframe(const Text2DUnit& unit, double t) {
    if (unit.keyframes.empty()) {
        if (unit.duration <= 0) return valuesAtProgress(unit, 1);
        Text2DUnit v = valuesAtProgress(unit, easedByName(unit.easingName, clampTo((t - unit.start) / unit.duration, 0, 1)));
        applyPresetEffect(v, unit, t);
        return v;
    }
    const auto keys = sortedKeyframes(unit);
    const double local = clampTo(t - unit.start, 0, std::max(unit.duration, 0.0));
    Text2DUnit v = unit;
    auto setFrom = [&](const Text2DUnitKeyframe& k) {
        for (const auto& f : kValues) v.*f.start = k.*f.keyframe;
    };
    if (local <= keys.front().time) {
        setFrom(keys.front());
    } else if (local >= keys.back().time) {
        setFrom(keys.back());
    } else {
        std::size_t i = 1;
        while (i < keys.size() && keys[i].time < local) ++i;
        const auto& a = keys[i - 1];
        const auto& b = keys[i];
        const double p = easedByName(unit.easingName,
                                     clampTo((local - a.time) / std::max(b.time - a.time, 0.0001), 0, 1));
        for (const auto& f : kValues) v.*f.start = a.*f.keyframe + (b.*f.keyframe - a.*f.keyframe) * p;
    }
    return v;
}

std::vector<std::string> text2DWords(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(char(c));
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

void applyPresetEffect(Text2DUnit& v, const Text2DUnit& s, double t) {
    using P = Text2DAnimationPreset;
    switch (s.animationPreset) {
    case P::none: case P::fadeUp: case P::reveal: case P::slide: case P::typewriter:
    case P::cascade: case P::blurIn: case P::scaleIn:
        return;
    default: break;
    }
    const double D = s.duration;
    const double tau = clampTo(t - s.start, 0, D);
    const double A = clampTo(s.animationInDuration, 0, D);
    const double B = clampTo(s.animationOutDuration, 0, D);
    const double F = std::max(D - B, 0.0);
    const double pIn = clampTo(tau / A, 0, 1);
    const double pOut = clampTo((tau - F) / B, 0, 1);
    const double stepOut = tau >= F ? 1 : 0;
    const double halfA = std::min(D / 2, A), halfB = std::min(D / 2, B);
    const double eIn = clampTo(tau / halfA, 0, 1);
    const double eOut = clampTo((tau - (D - halfB)) / halfB, 0, 1);
    auto ramp = [&](const char* name, double from, double length) {
        if (length > 0) return easedByName(name, clampTo((tau - from) / length, 0, 1));
        return tau >= from ? 1.0 : 0.0;
    };
    const double s0 = s.animationStartScale, s1 = s.animationEndScale;
    const double blur = s.animationBlurAmount, dist = s.animationDistance, delay = s.animationDelay;
    const double n = double(text2DWords(s.text).size());
    const double k = std::fmod(n, 2) == 0 ? n : n + 1;
    switch (s.animationPreset) {
    case P::fade: {
        double c;
        if (halfA > 0 && halfB > 0) c = std::min(eIn, 1 - eOut);
        else if (halfA > 0) c = tau >= D ? 0 : eIn;
        else if (halfB > 0) c = 1 - eOut;
        else c = tau >= D ? 0 : 1;
        v.opacity *= c;
        break;
    }
    case P::growIn: {
        const double g = A == 0 ? 1 : pIn;
        v.opacity *= 0.5 + 0.5 * g;
        v.scale *= s0 + (1 - s0) * g;
        break;
    }
    case P::growOut: {
        const double q = B > 0 ? easedByName("In Quad", pOut) : stepOut;
        v.scale *= 1 + (s1 - 1) * q;
        break;
    }
    case P::softIn: {
        const double r = A > 0 ? easedByName("Out Expo", clampTo((tau - delay) / A, 0, 1)) : (tau >= delay ? 1 : 0);
        v.opacity *= r;
        v.letterSpacing = 3 * v.letterSpacing - 2 * v.letterSpacing * r;
        v.scale *= s0 + (1 - s0) * r;
        break;
    }
    case P::blur: {
        const double e = halfA > 0 ? easedByName("Out Sine", eIn) : 1;
        const double x = halfB > 0 ? easedByName("In Sine", eOut) : (tau >= D ? 1 : 0);
        v.textBlur += std::max(x, 1 - e) * blur;
        break;
    }
    case P::blurOut: {
        const double q = B > 0 ? easedByName("Out Sine", pOut) : stepOut;
        v.textBlur += blur * q;
        v.scale *= 1 - 0.1 * q;
        break;
    }
    case P::drop: {
        const double f = ramp("Out Expo", 0, A);
        v.opacity *= f;
        v.y += dist * (1 - f);
        break;
    }
    case P::scaleInOut:
        if (tau < A) v.scale *= s0 + (1 - s0) * ramp("Out Quad", 0, A);
        else if (tau >= F) v.scale *= 1 + (s1 - 1) * ramp("In Expo", F, B);
        break;
    case P::firstWordSlide: {
        const double h = std::max(A / 2, 0.001);
        const double i1 = ramp("Out Sine", 0, h), i2 = ramp("Out Sine", h, h);
        v.x += dist * (1 - i1);
        v.visibleWordCount = i2 > 0 ? n : 1;
        break;
    }
    case P::wordToWord: v.visibleWordCount = std::ceil(k * ramp("Linear", 0, D) + 1); break;
    case P::firstWordAlone: v.visibleWordCount = delay >= 0 && tau < std::min(D, delay) ? 1 : n; break;
    case P::delayLastWord:
        v.visibleWordCount = tau >= D - s.animationLastWordDelay * D ? k + 1 : std::max(n - 1, 1.0);
        break;
    case P::wordSlide: {
        const double p = ramp("Out Sine", 0, A);
        v.x += dist * (1 - p);
        v.visibleWordCount = std::ceil(k * p + 1);
        break;
    }
    case P::slideIn: {
        const double f = ramp("Linear", 0, A);
        v.opacity *= 0.8 + 0.2 * f;
        v.x += dist * (1 - f);
        break;
    }
    case P::slideLeft: v.x -= dist * ramp("In Quint", F, B); break;
    default: break;
    }
}

double timingMappedTime(const TimelinePropertyTiming& timing, double t, const Text2DUnit& unit) {
    if (timing.duration > 0.0001 && unit.duration > 0.0001)
        return unit.start + unit.duration * clampTo((t - timing.start) / timing.duration, 0, 1);
    return t < timing.start ? unit.start : unit.start + unit.duration;
}

Text2DUnit animatedPropertyValues(const Text2DUnit& unit, double t) {
    Text2DUnit result = baseValues(unit, t);
    if (unit.propertyTimings.empty()) return result;
    struct Mapped {
        const char* id;
        double Text2DUnit::*field;
    };
    static const Mapped kMapped[] = {
        {"position.x", &Text2DUnit::x},       {"position.y", &Text2DUnit::y},
        {"scale", &Text2DUnit::scale},        {"opacity", &Text2DUnit::opacity},
        {"text.blur", &Text2DUnit::textBlur}, {"text.lineHeight", &Text2DUnit::lineHeight},
        {"text.letterSpacing", &Text2DUnit::letterSpacing}};
    for (const auto& timing : TimelinePropertyTiming::indexedCopies(unit.propertyTimings)) {
        for (const auto& m : kMapped) {
            if (timing->propertyID != m.id) continue;
            const Text2DUnit sampled = baseValues(unit, timingMappedTime(*timing, t, unit));
            result.*m.field = sampled.*m.field;
        }
    }
    return result;
}

Text2DOpacityPhase opacityPhase(const Text2DUnit& unit, double t) {
    for (const auto& timing : TimelinePropertyTiming::indexedCopies(unit.propertyTimings)) {
        if (timing->propertyID != "opacity") continue;
        if (timing->start <= t && t < timing->start + timing->duration)
            t = timingMappedTime(*timing, t, unit);
        else
            return Text2DOpacityPhase::steady;
    }
    const double local = t - unit.start;
    const double D = unit.duration;
    if (local < 0 || local >= D) return Text2DOpacityPhase::steady;
    if (!unit.keyframes.empty()) {
        const auto keys = sortedKeyframes(unit);
        std::size_t i = 0;
        while (i < keys.size() && !(keys[i].time > local)) ++i;
        if (i == keys.size() || i == 0) return Text2DOpacityPhase::steady;
        const double o1 = keys[i - 1].opacity, o2 = keys[i].opacity;
        if (o1 < o2) return Text2DOpacityPhase::entering;
        if (o2 < o1) return Text2DOpacityPhase::exiting;
        return Text2DOpacityPhase::steady;
    }
    const double o0 = unit.opacity, o1 = unit.opacityEnd, m = std::max(o0, o1);
    if (o1 < o0) return Text2DOpacityPhase::exiting;
    const auto r = o0 < o1 ? Text2DOpacityPhase::entering : Text2DOpacityPhase::steady;
    const double inLength = std::max(unit.animationInDuration, 0.0);
    using P = Text2DAnimationPreset;
    switch (unit.animationPreset) {
    case P::fade: {
        const double b = std::min(D / 2, std::max(unit.animationOutDuration, 0.0));
        if (b > 0 && local >= D - b) return Text2DOpacityPhase::exiting;
        if (local < std::min(D / 2, inLength) && m > 0) return Text2DOpacityPhase::entering;
        return r;
    }
    case P::growIn: case P::drop: case P::slideIn:
        if (local < std::min(D, inLength) && m > 0) return Text2DOpacityPhase::entering;
        return r;
    case P::softIn:
        if (unit.animationDelay <= local && local < unit.animationDelay + std::min(D, inLength) && m > 0)
            return Text2DOpacityPhase::entering;
        return r;
    default: return r;
    }
}

std::optional<double> glassRevealProgress(const Text2DUnit& unit, double t) {
    if (unit.contentKind != Text2DContentKind::image || !unit.imageGlassRevealEnabled) return std::nullopt;
    if (!std::isfinite(t) || !std::isfinite(unit.start) || !std::isfinite(unit.duration) || !(unit.duration > 0))
        return std::nullopt;
    const double available = unit.duration - std::min(1.0 / 24, unit.duration / 2);
    const double length = std::isfinite(unit.imageGlassRevealDuration)
                                  ? std::min(available, std::clamp(unit.imageGlassRevealDuration, 0.1, 5.0))
                                  : std::min(available, 1.4);
    if (t >= unit.start + length) return std::nullopt;
    const double p = (t - unit.start) / length;
    if (!std::isfinite(p) || p >= 1) return std::nullopt;
    return std::max(p, 0.0);
}

std::string displayedText(const Text2DUnit& unit) {
    if (!unit.visibleWordCount) return unit.text;
    const auto words = text2DWords(unit.text);
    if (words.empty()) return unit.text;
    double wanted = std::floor(*unit.visibleWordCount);
    if (!(wanted >= 1)) wanted = 1;
    const std::size_t m = std::min(words.size(), std::size_t(std::min(wanted, double(words.size()))));
    std::string out;
    for (std::size_t i = 0; i < m; ++i) {
        if (i) out.push_back(' ');
        out += words[i];
    }
    return out;
}

std::vector<double> measuredLetterSpacings(const Text2DUnit& unit) {
    std::vector<double> values;
    if (!unit.keyframes.empty())
        for (const auto& k : sortedKeyframes(unit)) values.push_back(k.letterSpacing);
    else
        values = {unit.letterSpacing, unit.letterSpacingEnd};
    if (unit.animationPreset == Text2DAnimationPreset::softIn) {
        const std::size_t n = values.size();
        for (std::size_t i = 0; i < n; ++i) values.push_back(values[i] * 3);
    }
    return values;
}

bool isRenderedIn3D(const Text2DUnit& unit) {
    return unit.rendersIn3D && (unit.contentKind == Text2DContentKind::text || !unit.overlayVideo);
}

bool hasRenderableContent(const Text2DUnit& unit) {
    if (unit.contentKind == Text2DContentKind::image) return unit.imageData.has_value();
    return !unit.text.empty();
}

bool isShownAt(const Text2DUnit& unit, double t, double totalDuration) {
    if (unit.start <= t && t < unit.start + unit.duration) return true;
    return std::abs(t - totalDuration) <= 1e-4 && std::abs(unit.start + unit.duration - totalDuration) <= 1e-4;
}

bool text2DStackingOrder(const Text2DUnit& a, const Text2DUnit& b) {
    const std::string ka = a.trackID ? a.trackID->uuidString() : std::string();
    const std::string kb = b.trackID ? b.trackID->uuidString() : std::string();
    if (ka != kb) return ka < kb;
    if (a.start != b.start) return a.start < b.start;
    return a.id.uuidString() < b.id.uuidString();
}

void sortInStackingOrder(std::vector<Text2DUnit>& units) {
    std::stable_sort(units.begin(), units.end(), text2DStackingOrder);
}

std::vector<Text2DUnit> text2DItemsShownAt(const std::vector<Text2DUnit>& units, double t, double totalDuration) {
    std::vector<Text2DUnit> shown;
    for (const auto& u : units)
        if (hasRenderableContent(u) && isShownAt(u, t, totalDuration)) shown.push_back(u);
    sortInStackingOrder(shown);
    return shown;
}

}  // namespace pivora

namespace pivora {

namespace {

struct BaseTiming {
    double entrance = 0, stagger = 0;
};

BaseTiming baseTiming(Text2DAnimationPreset preset, Text2DAnimationSplit split) {
    using P = Text2DAnimationPreset;
    using S = Text2DAnimationSplit;
    switch (preset) {
    case P::fadeUp: return split == S::line ? BaseTiming{0.7, 0.12} : split == S::word ? BaseTiming{0.6, 0.06} : BaseTiming{0.45, 0.018};
    case P::reveal: return {0.85, 0.11};
    case P::slide: return split == S::line ? BaseTiming{0.75, 0.12} : BaseTiming{0.6, 0.07};
    case P::typewriter: return {0.001, 0.045};
    case P::cascade: return split == S::word ? BaseTiming{0.55, 0.07} : BaseTiming{0.5, 0.03};
    case P::blurIn: return split == S::line ? BaseTiming{1.1, 0.14} : BaseTiming{0.9, 0.05};
    case P::scaleIn: return split == S::word ? BaseTiming{0.55, 0.06} : BaseTiming{0.45, 0.025};
    default: return {};
    }
}

double intensity(const Text2DUnit& u) {
    const double cap = u.animationPreset == Text2DAnimationPreset::blurIn ? 5 : 1;
    return std::max(0.0, std::min(cap, u.animationIntensity));
}

// (t - from - offset) / length clamped, or a step when the length is not positive.
double sliceProgress(double t, double from, double offset, double length) {
    if (length <= 0) return t - from >= offset ? 1 : 0;
    return clampTo((t - from - offset) / length, 0, 1);
}

}  // namespace

const Text2DAnimationVisual& Text2DAnimationVisual::identity() {
    static const Text2DAnimationVisual value;
    return value;
}

bool Text2DAnimationVisual::sameMotion(const Text2DAnimationVisual& o) const {
    return opacity == o.opacity && x == o.x && y == o.y && scale == o.scale && rotation == o.rotation && blur == o.blur;
}

Text2DAnimationTiming Text2DAnimationTiming::fitted(double available) const {
    const double total = entranceSpan + exitSpan;
    if (!(available < total) || !(total > 0)) return *this;
    const double f = std::max(available, 0.0) / total;
    Text2DAnimationTiming out = *this;
    out.entranceDuration *= f;
    out.exitDuration *= f;
    for (auto& o : out.entranceOffsets) o *= f;
    for (auto& o : out.exitOffsets) o *= f;
    out.entranceSpan *= f;
    out.exitSpan *= f;
    return out;
}

bool isSliceAnimationPreset(Text2DAnimationPreset p) {
    using P = Text2DAnimationPreset;
    return p == P::fadeUp || p == P::reveal || p == P::slide || p == P::typewriter || p == P::cascade ||
           p == P::blurIn || p == P::scaleIn;
}

Text2DAnimationTiming animationTiming(const Text2DUnit& u, int n, std::optional<int> lastWord) {
    using P = Text2DAnimationPreset;
    Text2DAnimationTiming plan;
    if (!isSliceAnimationPreset(u.animationPreset)) {
        plan.entranceOffsets.assign(std::size_t(std::max(n, 0)), 0);
        plan.exitOffsets = plan.entranceOffsets;
        return plan;
    }
    const BaseTiming base = baseTiming(u.animationPreset, u.effectiveAnimationSplit());
    const bool typewriter = u.animationPreset == P::typewriter;
    const double exitDuration = typewriter ? 0.001 : base.entrance * 0.85;
    const double exitStagger = typewriter ? 0.02 : base.stagger * 0.85;
    const double s = u.animationSpeed;
    double speed;
    if (s > 1) speed = 2.5;
    else if (s < 0 || std::isnan(s)) speed = 0.3;
    else if (s < 0.5) speed = 0.3 + 1.4 * s;
    else speed = 1 + 3 * (s - 0.5);
    const double m = typewriter || u.animationPreset == P::blurIn ? 1 : clampTo(2 * u.animationStagger, 0, 1);
    const double v = base.stagger * m / speed;
    const double w = (n - 1) * v;
    std::optional<int> k;
    if (lastWord) k = std::clamp(*lastWord, 0, std::max(n - 1, 0));
    const double L = clampTo(u.animationLastWordDelay, 0, 2);
    double largestIn = 0, largestOut = 0;
    for (int i = 0; i < n; ++i) {
        double offset = i * v;
        if (typewriter && u.animationRandomTypingSpeed) {
            const double x = std::sin((i + 1) * 12.9898) * 43758.5453;
            const double r = x - std::floor(x);
            offset = std::max(0.0, std::min(w, i * v + (r - 0.5) * 0.6 * v));
        }
        if (k && i >= *k) offset += L;
        plan.entranceOffsets.push_back(offset);
        const double out = (typewriter ? (n - 1 - i) : i) * exitStagger * m / speed;
        plan.exitOffsets.push_back(out);
        largestIn = std::max(largestIn, offset);
        largestOut = std::max(largestOut, out);
    }
    plan.entranceDuration = base.entrance / speed;
    plan.exitDuration = exitDuration / speed;
    plan.entranceSpan = n > 0 ? plan.entranceDuration + largestIn : 0;
    plan.exitSpan = n > 0 ? plan.exitDuration + largestOut : 0;
    return plan;
}

Text2DAnimationVisual entranceVisual(const Text2DUnit& u, double progress) {
    using P = Text2DAnimationPreset;
    const double p = clampTo(progress, 0, 1), a = 1 - p, q = p - 1;
    const double fs = u.fontSize, lh = u.lineHeight, c = intensity(u);
    Text2DAnimationVisual v;
    switch (u.animationPreset) {
    case P::fadeUp: v.opacity = 1 - std::pow(a, 4); v.y = 0.4 * fs * std::pow(a, 4); break;
    case P::reveal: {
        const double e = p < 1 ? 1 - std::pow(2, -10 * p) : 1;
        v.y = 1.1 * fs * lh * (1 - e);
        break;
    }
    case P::slide: {
        v.opacity = 1 - std::pow(a, 4);
        const double D = (0.6 * c + 0.4) * fs * std::pow(a, 4);
        switch (u.animationDirection) {
        case Text2DAnimationDirection::up: v.y = D; break;
        case Text2DAnimationDirection::down: v.y = -D; break;
        case Text2DAnimationDirection::left: v.x = D; break;
        case Text2DAnimationDirection::right: v.x = -D; break;
        }
        break;
    }
    case P::typewriter: v.opacity = p; break;
    case P::cascade: {
        const double o = 1 + 2.4 * q * q * q + 1.4 * q * q;
        v.opacity = clampTo(o, 0, 1);
        v.y = -(0.25 * c + 0.25) * fs * (1 - o);
        v.scale = 0.92 + 0.08 * o;
        v.rotation = (o - 1) * (4 + 8 * c);
        break;
    }
    case P::blurIn: {
        const double e = p < 0.5 ? 4 * p * p * p : 1 - std::pow(2 - 2 * p, 3) / 2;
        v.opacity = e;
        v.blur = (1 - e) * (14 * c + 6);
        break;
    }
    case P::scaleIn: {
        const double k = 1.6 * c + 0.6;
        const double o = 1 + (k + 1) * q * q * q + k * q * q;
        const double g = 0.92 - 0.12 * c;
        v.opacity = clampTo(o, 0, 1);
        v.scale = g + (1 - g) * o;
        break;
    }
    default: break;
    }
    return v;
}

Text2DAnimationVisual exitVisual(const Text2DUnit& u, double progress) {
    using P = Text2DAnimationPreset;
    const double b = clampTo(progress, 0, 1), b3 = b * b * b;
    const double fs = u.fontSize, lh = u.lineHeight, c = intensity(u);
    Text2DAnimationVisual v;
    switch (u.animationPreset) {
    case P::fadeUp: v.opacity = 1 - b3; v.y = -0.24 * fs * b3; break;
    case P::reveal: v.y = -1.1 * lh * fs * b3 * b; break;
    case P::slide: {
        v.opacity = 1 - b3;
        const double D = (0.6 * c + 0.4) * fs * 0.7 * b3;
        switch (u.animationDirection) {
        case Text2DAnimationDirection::up: v.y = -D; break;
        case Text2DAnimationDirection::down: v.y = D; break;
        case Text2DAnimationDirection::left: v.x = -D; break;
        case Text2DAnimationDirection::right: v.x = D; break;
        }
        break;
    }
    case P::typewriter: v.opacity = 1 - progress; break;
    case P::cascade:
        v.opacity = 1 - b3;
        v.y = (0.25 * c + 0.25) * fs * 0.5 * b3;
        v.scale = 1 - 0.05 * b3;
        v.rotation = (8 * c + 4) * 0.5 * b3;
        break;
    case P::blurIn: v.opacity = 1 - b3; v.blur = (14 * c + 6) * 0.7 * b3; break;
    case P::scaleIn: {
        const double g = 0.92 - 0.12 * c;
        v.opacity = 1 - b3;
        v.scale = 1 + (g - 1) * b3;
        break;
    }
    default: break;
    }
    return v;
}

Text2DAnimationVisual animationVisual(const Text2DUnit& u, int sliceIndex, int sliceCount,
                                      std::optional<int> lastWordSliceIndex, double t) {
    using P = Text2DAnimationPreset;
    if (u.contentKind != Text2DContentKind::text || !isSliceAnimationPreset(u.animationPreset))
        return Text2DAnimationVisual::identity();
    const int n = std::max(sliceCount, 1);
    const int i = std::clamp(sliceIndex, 0, n - 1);
    Text2DAnimationTiming plan = animationTiming(u, n, lastWordSliceIndex);
    const double h = u.start + std::max(u.animationDelay, 0.0);
    const bool exitOn = u.animationExit == Text2DAnimationExit::automatic && plan.exitSpan > 0;
    if (exitOn) plan = plan.fitted(std::max(u.start + u.duration - h, 0.0));
    const double E = u.start + u.duration - plan.exitSpan;
    if (exitOn && t >= E) {
        auto v = exitVisual(u, sliceProgress(t, E, plan.exitOffsets[std::size_t(i)], plan.exitDuration));
        v.opacityPhase = u.animationPreset == P::reveal ? Text2DOpacityPhase::steady : Text2DOpacityPhase::exiting;
        return v;
    }
    if (t < h + plan.entranceSpan) {
        const double p = sliceProgress(t, h, plan.entranceOffsets[std::size_t(i)], plan.entranceDuration);
        auto v = entranceVisual(u, p);
        v.opacityPhase = p < 1 && u.animationPreset != P::reveal ? Text2DOpacityPhase::entering : Text2DOpacityPhase::steady;
        return v;
    }
    return Text2DAnimationVisual::identity();
}

double animationBlurMargin(const Text2DUnit& u) {
    if (u.animationPreset != Text2DAnimationPreset::blurIn) return 0;
    return clampTo(u.animationIntensity, 0, 5) * 14 + 6;
}

}  // namespace pivora
