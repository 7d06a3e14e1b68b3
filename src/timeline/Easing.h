// Easing: a named timing curve of the timeline. Camera keyframes and transform units hold an easing
// object; span units, overlays and coded transform units keep only the name and resolve it through
// the one table of 29 named easings (`Easing::all()`, also reachable as `catalogue()` and
// `namedEasings()`). A name that is not in the table, misspelled or empty, resolves to "Default".
//
// The table's entries are shared immutable objects made once on first use; copies of a keyframe or
// unit share the easing object, never copy the curve. Decoding an archive makes easing objects of its
// own. Easing owns the names and the control points; solving a curve exactly for an animation player
// is the scene graph's `TimingFunction::value`. `timingFunctionValue` is the timeline's own 12-step
// solver that span units, overlays and focus blur evaluate with, so their values match documents
// made elsewhere to the digit.
//
// Everything here is header-only on purpose: the span units, overlays and other model values that
// resolve easing names live below the timeline library and use these inline definitions.
#pragma once

#include "platform/scenegraph/TimingFunction.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivora {

// Family of an easing curve; the easing menus group their entries by it.
enum class EasingGroup : std::int64_t { standard = 0, sine = 1, quad = 2, cubic = 3, quart = 4, quint = 5, expo = 6, circ = 7, back = 8 };

inline constexpr std::array<EasingGroup, 9> allEasingGroups{
    EasingGroup::standard, EasingGroup::sine,  EasingGroup::quad, EasingGroup::cubic, EasingGroup::quart,
    EasingGroup::quint,    EasingGroup::expo, EasingGroup::circ, EasingGroup::back};

// 0...8 give a group; anything else gives none.
inline std::optional<EasingGroup> easingGroupFromRawValue(long long raw) {
    if (raw < 0 || raw > 8) return std::nullopt;
    return static_cast<EasingGroup>(raw);
}

class Easing;
using EasingRef = std::shared_ptr<const Easing>;

class Easing {
public:
    Easing(std::string name, TimingFunction function, EasingGroup group)
        : name(name), friendlyName(std::move(name)), function(function), group(group) {}

    std::string name;          // what units store as `easingName` and what lookups compare
    std::string friendlyName;  // display form; equal to `name` in every easing the system makes
    TimingFunction function;
    EasingGroup group = EasingGroup::standard;

    // Lists and pickers identify an easing by its name.
    const std::string& id() const { return name; }
    std::string description() const { return "Pivora.Easing: " + name; }

    // The ordered table of the 29 named easings; its first entry is "Default".
    static const std::vector<EasingRef>& all();
    static const std::vector<EasingRef>& catalogue() { return all(); }
    static const std::vector<EasingRef>& namedEasings() { return all(); }

    // The first table entry whose name equals `name` exactly (case-sensitive, no trimming), else the
    // first entry, "Default". Never null.
    static EasingRef named(std::string_view name);
    // The easing every new keyframe and unit starts with: the table's first entry.
    static EasingRef defaultEasing() { return all().front(); }
    // The name of the table's first entry, used where a coded value lacks an easing name.
    static const std::string& defaultName() { return all().front()->name; }
};

// The control points (x1, y1, x2, y2) of a timing curve as the platform's single-precision timing
// functions hold them, widened back to doubles.
inline std::array<double, 4> controlPoints(const TimingFunction& f) {
    return {static_cast<double>(static_cast<float>(f.c1x)), static_cast<double>(static_cast<float>(f.c1y)),
            static_cast<double>(static_cast<float>(f.c2x)), static_cast<double>(static_cast<float>(f.c2y))};
}

// A curve from stored control points: exactly four finite numbers give that curve (in single
// precision); anything else gives the default curve.
inline TimingFunction timingFunctionFromControlPoints(const std::vector<double>& points) {
    if (points.size() != 4) return TimingFunction::defaultCurve();
    for (double p : points)
        if (!std::isfinite(p)) return TimingFunction::defaultCurve();
    auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    return TimingFunction::fromControlPoints(f(points[0]), f(points[1]), f(points[2]), f(points[3]));
}

// The eased fraction of a progress under a curve, as the timeline's span units evaluate it: the
// progress is clamped into 0...1 (not a number gives 0), then 12 halving steps on the curve
// parameter find where x(u) meets it, and y at the last middle is returned clamped into 0...1.
// The solution is approximate by design: "Linear" gives about 1.8e-7 at 0 and 0.9999998 at 1.
inline double timingFunctionValue(double progress, const TimingFunction& function) {
    // A jump cut holds its start value over the whole interval.
    if (function.step) return progress >= 1 ? 1 : 0;
    const double x1 = static_cast<float>(function.c1x), y1 = static_cast<float>(function.c1y);
    const double x2 = static_cast<float>(function.c2x), y2 = static_cast<float>(function.c2y);
    double p = progress;
    if (!(p >= 0)) p = 0;
    if (p > 1) p = 1;
    double lower = 0, upper = 1, u = 0.5;
    for (int step = 0; step < 12; ++step) {
        u = (lower + upper) / 2;
        const double v = 1 - u;
        const double x = 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u;
        if (p > x)
            lower = u;
        else
            upper = u;
    }
    const double v = 1 - u;
    double y = 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u;
    if (!(y >= 0)) y = 0;
    if (y > 1) y = 1;
    return y;
}

inline const std::vector<EasingRef>& Easing::all() {
    static const std::vector<EasingRef> table = [] {
        struct Entry {
            const char* name;
            TimingFunction curve;
            EasingGroup group;
        };
        using G = EasingGroup;
        const Entry entries[] = {
            {"Default", TimingFunction::defaultCurve(), G::standard},
            {"Linear", TimingFunction::linear(), G::standard},
            {"In", TimingFunction::easeIn(), G::standard},
            {"Out", TimingFunction::easeOut(), G::standard},
            {"In Out", TimingFunction::easeInEaseOut(), G::standard},
            {"In Sine", {0.47, 0, 0.745, 0.715}, G::sine},
            {"Out Sine", {0.39, 0.575, 0.565, 1}, G::sine},
            {"In Out Sine", {0.445, 0.05, 0.55, 0.95}, G::sine},
            {"In Quad", {0.55, 0.085, 0.68, 0.53}, G::quad},
            {"Out Quad", {0.25, 0.46, 0.45, 0.94}, G::quad},
            {"In Out Quad", {0.455, 0.03, 0.515, 0.955}, G::quad},
            {"In Cubic", {0.55, 0.055, 0.675, 0.19}, G::cubic},
            // The cubic out curves carry these names in documents; they are kept as they are.
            {"Out Cuad", {0.215, 0.61, 0.355, 1}, G::cubic},
            {"In Out Cuad", {0.645, 0.045, 0.355, 1}, G::cubic},
            {"In Quart", {0.895, 0.03, 0.685, 0.22}, G::quart},
            {"Out Quart", {0.165, 0.84, 0.44, 1}, G::quart},
            {"In Out Quart", {0.77, 0, 0.175, 1}, G::quart},
            {"In Quint", {0.755, 0.05, 0.855, 0.06}, G::quint},
            {"Out Quint", {0.23, 1, 0.32, 1}, G::quint},
            {"In Out Quint", {0.86, 0, 0.07, 1}, G::quint},
            {"In Expo", {0.95, 0.05, 0.795, 0.035}, G::expo},
            {"Out Expo", {0.19, 1, 0.22, 1}, G::expo},
            {"In Out Expo", {1, 0, 0, 1}, G::expo},
            {"In Circ", {0.6, 0.04, 0.98, 0.335}, G::circ},
            {"Out Circ", {0.075, 0.82, 0.165, 1}, G::circ},
            {"In Out Circ", {0.785, 0.135, 0.15, 0.86}, G::circ},
            {"In Back", {0.6, -0.28, 0.735, 0.045}, G::back},
            {"Out Back", {0.175, 0.885, 0.32, 1.275}, G::back},
            {"In Out Back", {0.68, -0.55, 0.265, 1.55}, G::back},
        };
        std::vector<EasingRef> out;
        out.reserve(std::size(entries));
        for (const auto& e : entries) out.push_back(std::make_shared<const Easing>(e.name, e.curve, e.group));
        return out;
    }();
    return table;
}

inline EasingRef Easing::named(std::string_view name) {
    const auto& table = all();
    for (const auto& easing : table)
        if (easing->name == name) return easing;
    if (!table.empty()) return table.front();
    return std::make_shared<const Easing>("Default", TimingFunction::defaultCurve(), EasingGroup::standard);
}

}  // namespace pivora
