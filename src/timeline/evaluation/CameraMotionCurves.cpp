#include "timeline/evaluation/CameraMotionCurves.h"

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Transaction.h"
#include "timeline/Easing.h"

#include <algorithm>
#include <cmath>

namespace pivora {

// ---- retime maps -------------------------------------------------------------------------------

double CameraRetimeMap::sourceProgress(double t) const {
    const double s0 = span.start, D = span.end - span.start;
    const double lower = section.lower, upper = section.upper, scale = section.durationScale;
    const double w = upper - lower;
    const double T = lower + (1 - upper) + w * scale;
    double c = t - s0;
    if (std::isnan(c)) c = 0;
    c = std::clamp(c, 0.0, D);
    const double u = c * T / D;
    if (u <= lower) return u;
    if (u < lower + w * scale) return lower + (u - lower) / scale;
    return u - w * scale + w;
}

namespace {
template <class Entry>
std::vector<std::pair<TimelineAnimation, std::shared_ptr<Entry>>> zipMoves(const std::vector<std::shared_ptr<Entry>>& list,
                                                                           const std::vector<TimelineAnimation>& spans) {
    std::vector<std::pair<TimelineAnimation, std::shared_ptr<Entry>>> moves;
    const auto flags = segmentFlags(list);
    size_t next = 0;
    for (size_t i = 0; i < flags.size() && next < spans.size(); ++i)
        if (flags[i]) moves.emplace_back(spans[next++], list[i]);
    return moves;
}
}  // namespace

std::vector<std::pair<TimelineAnimation, KeyframeRef>> cameraMoveEntries(const KeyframeList& keyframes) {
    return zipMoves(keyframes, cameraAnimationEntries(keyframes));
}

std::vector<std::pair<TimelineAnimation, DeviceTransformAnimationUnitRef>> transformMoveEntries(const TransformUnitList& units) {
    return zipMoves(units, transformAnimationSpans(units, timelineAnimations(units), transformAnimatableProperties()));
}

std::vector<CameraRetimeMap> cameraRetimeMaps(const KeyframeList& keyframes) {
    std::vector<CameraRetimeMap> maps;
    for (const auto& [span, keyframe] : cameraMoveEntries(keyframes))
        if (keyframe->retimeSection && span.end > span.start) maps.push_back({span, *keyframe->retimeSection});
    return maps;
}

// ---- one component's curve ---------------------------------------------------------------------

namespace {

constexpr double instant = 0.000001;
constexpr double unchanged = 0.0001;

TimingFunction easingFunction(const Keyframe& k) {
    return k.easing ? k.easing->function : Easing::defaultEasing()->function;
}

// Solves x(u) = t on a cubic whose x runs from x0 to x3 (not necessarily monotonic in between):
// the ends within tolerance, then the turning points of x, then bisection.
double solveBezierParameter(double x0, double x1, double x2, double x3, double t) {
    const double eps = std::max(std::abs(x3 - x0), 1.0) * 1e-12;
    if (t <= x0 + eps) return 0;
    if (t >= x3 - eps) return 1;
    auto x = [&](double u) {
        const double v = 1 - u;
        return v * v * v * x0 + 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u * x3;
    };
    const double a = -x0 + 3 * x1 - 3 * x2 + x3;
    const double b = 2 * (x0 - 2 * x1 + x2);
    const double c = x1 - x0;
    std::vector<double> roots;
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) >= 1e-12) roots.push_back(-c / b);
    } else {
        double disc = b * b - 4 * a * c;
        if (!(disc < -1e-14 * std::max(1.0, std::abs(4 * a * c) + b * b))) {
            const double root = disc < 0 ? 0 : std::sqrt(disc);
            roots.push_back((-b + root) / (2 * a));
            roots.push_back((-b - root) / (2 * a));
        }
    }
    for (double u : roots)
        if (u > 1e-10 && u < 0.9999999999 && std::abs(x(u) - t) <= eps) return u;
    double lo = 0, hi = 1;
    for (int i = 0; i < 48; ++i) {
        const double mid = (lo + hi) * 0.5;
        if (t > x(mid))
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) * 0.5;
}

double deCasteljau(double p0, double p1, double p2, double p3, double u) {
    auto lerp = [u](double a, double b) { return a + (b - a) * u; };
    const double a = lerp(p0, p1), b = lerp(p1, p2), c = lerp(p2, p3);
    const double d = lerp(a, b), e = lerp(b, c);
    return lerp(d, e);
}

}  // namespace

std::optional<CameraScalarCurve> CameraScalarCurve::make(const KeyframeList& keyframes, const std::string& propertyID,
                                                         double duration,
                                                         const std::function<double(const Keyframe&)>& read,
                                                         const std::function<bool(const Keyframe&)>& isJumpCut) {
    KeyframeList list;
    for (const auto& k : keyframes)
        if (k) list.push_back(k);
    if (list.empty()) return std::nullopt;
    std::vector<double> times;
    double running = 0;
    for (const auto& k : list) {
        times.push_back(running);
        running += k->duration.get();
    }
    double h = std::max(duration, times.back() + list.back()->duration.get());
    h = std::max(h, 0.0001);

    const TimingFunction linear = TimingFunction::linear();
    CameraScalarCurve curve;
    auto& points = curve.points;
    points.push_back({0, read(*list.front()), std::nullopt, std::nullopt, Interpolation::eased});
    auto append = [&](double t, double v, std::optional<TimingFunction> timing, std::optional<std::vector<double>> cps,
                      Interpolation interpolation) {
        points.push_back({t, v, std::move(timing), std::move(cps), interpolation});
    };

    for (size_t i = 0; i + 1 < list.size(); ++i) {
        const Keyframe& A = *list[i];
        const Keyframe& B = *list[i + 1];
        const double tA = times[i];
        const double H = read(A), J = read(B);
        TimelinePropertyTimingRef timing;
        for (const auto& t : TimelinePropertyTiming::indexedCopies(A.propertyTimings))
            if (t->propertyID == propertyID) {
                timing = t;
                break;
            }
        double c, e;
        TimingFunction segmentTiming;
        std::optional<std::vector<double>> segmentPoints;
        if (!timing) {
            if (std::abs(J - H) <= unchanged) continue;
            c = std::clamp(tA, 0.0, h);
            e = tA + A.duration.get();
            segmentTiming = easingFunction(A);
        } else {
            if (std::abs(J - H) <= unchanged && !timing->easingControlPoints) continue;
            c = std::clamp(timing->start, 0.0, h);
            e = timing->start + timing->duration;
            segmentTiming = timing->timingFunction(easingFunction(A));
            segmentPoints = timing->easingControlPoints;
        }
        const double o = std::clamp(e, c, h);
        auto settleStart = [&] {
            const double L = points.back().time;
            if (std::abs(L - c) <= instant)
                points.back().value = H;
            else if (c > L)
                append(c, H, linear, std::nullopt, Interpolation::eased);
        };
        if (o == c) {
            settleStart();
            append(c, J, std::nullopt, std::nullopt, Interpolation::eased);
            continue;
        }
        if (isJumpCut(A)) {
            settleStart();
            append(o, J, std::nullopt, std::nullopt, Interpolation::hold);
            continue;
        }
        if (!(o > c + instant)) continue;
        // Hold the previous value until just before a segment that starts after a gap.
        double L = points.back().time;
        if (c > L + instant) {
            const double g = (c - L) * 0.5;
            const double d = g < instant ? instant : (g < unchanged ? g : unchanged);
            const double s = std::clamp(c - d, 0.0, h);
            if (std::abs(L - s) > instant && s > L) append(s, points.back().value, linear, std::nullopt, Interpolation::eased);
        }
        settleStart();
        L = points.back().time;
        if (std::abs(L - o) <= instant)
            points.back().value = J;
        else if (o > L)
            append(o, J, segmentTiming, segmentPoints, Interpolation::eased);
    }
    if (h > points.back().time + instant) append(h, points.back().value, linear, std::nullopt, Interpolation::eased);
    if (points.size() < 2) return std::nullopt;
    return curve;
}

double CameraScalarCurve::value(double t) const {
    if (points.empty()) return 0;
    if (!(t > points.front().time)) return points.front().value;
    size_t k = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (!(points[i].time < t)) {
            k = i;
            break;
        }
    if (k == 0) return points.back().value;
    const Point& p = points[k - 1];
    const Point& q = points[k];
    if (!(q.time > p.time)) return q.value;
    if (q.interpolationFromPrevious == Interpolation::hold) return t < q.time ? p.value : q.value;
    double x1, y1, x2, y2;
    if (q.controlPointsFromPrevious && q.controlPointsFromPrevious->size() == 4) {
        const auto& cp = *q.controlPointsFromPrevious;
        x1 = cp[0], y1 = cp[1], x2 = cp[2], y2 = cp[3];
    } else {
        const TimingFunction f = q.timingFromPrevious.value_or(TimingFunction::linear());
        if (f.step) return t < q.time ? p.value : q.value;
        x1 = f.c1x, y1 = f.c1y, x2 = f.c2x, y2 = f.c2y;
    }
    const double dt = q.time - p.time, dv = q.value - p.value;
    const double px1 = p.time + x1 * dt, px2 = p.time + x2 * dt;
    const double py1 = p.value + y1 * dv, py2 = p.value + y2 * dv;
    const double u = solveBezierParameter(p.time, px1, px2, q.time, t);
    return deCasteljau(p.value, py1, py2, q.value, u);
}

// ---- the nine channels -------------------------------------------------------------------------

namespace {

struct ChannelRow {
    CameraMotionCurves::Target target;
    KeyframeAnimKeypath keyPath;
    const char* playerName;
    const char* propertyID;
    double (*read)(const Keyframe&);
};

const ChannelRow channelTable[] = {
    {CameraMotionCurves::Target::camera, KeyframeAnimKeypath::positionX, "campovplayer-x", "position.x",
     [](const Keyframe& k) { return k.position.x; }},
    {CameraMotionCurves::Target::camera, KeyframeAnimKeypath::positionY, "campovplayer-y", "position.y",
     [](const Keyframe& k) { return k.position.y; }},
    {CameraMotionCurves::Target::camera, KeyframeAnimKeypath::positionZ, "campovplayer-z", "position.z",
     [](const Keyframe& k) { return k.position.z; }},
    {CameraMotionCurves::Target::rig, KeyframeAnimKeypath::eulerAnglesX, "rignodeeulers-x", "rotation.x",
     [](const Keyframe& k) { return k.rigEulerAngles.x; }},
    {CameraMotionCurves::Target::rig, KeyframeAnimKeypath::eulerAnglesY, "rignodeeulers-y", "rotation.y",
     [](const Keyframe& k) { return k.rigEulerAngles.y; }},
    {CameraMotionCurves::Target::rig, KeyframeAnimKeypath::eulerAnglesZ, "rignodeeulers-z", "rotation.z",
     [](const Keyframe& k) { return k.rigEulerAngles.z; }},
    {CameraMotionCurves::Target::camera, KeyframeAnimKeypath::eulerAnglesX, "campoveulerplayer-x", "camera.euler.x",
     [](const Keyframe& k) { return k.eulerAngles.x; }},
    {CameraMotionCurves::Target::camera, KeyframeAnimKeypath::eulerAnglesY, "campoveulerplayer-y", "camera.euler.y",
     [](const Keyframe& k) { return k.eulerAngles.y; }},
    {CameraMotionCurves::Target::camera, KeyframeAnimKeypath::eulerAnglesZ, "campoveulerplayer-z", "camera.euler.z",
     [](const Keyframe& k) { return k.eulerAngles.z; }},
};

}  // namespace

CameraMotionCurves CameraMotionCurves::make(const KeyframeList& keyframes, double duration) {
    CameraMotionCurves curves;
    for (const auto& row : channelTable) {
        auto curve = CameraScalarCurve::make(keyframes, row.propertyID, duration, row.read,
                                             [](const Keyframe& k) { return k.isJumpcut.get(); });
        if (curve) curves.channels.push_back({row.target, row.keyPath, row.playerName, std::move(*curve)});
    }
    return curves;
}

void CameraMotionCurves::apply(double t, Node& camera, Node& rig) const {
    ScopedTransaction transaction(0);
    glm::vec3 position = camera.position();
    glm::vec3 cameraEuler = camera.eulerAngles();
    glm::vec3 rigEuler = rig.eulerAngles();
    for (const auto& channel : channels) {
        const auto value = static_cast<float>(channel.curve.value(t));
        using K = KeyframeAnimKeypath;
        if (channel.target == Target::camera) {
            switch (channel.keyPath) {
                case K::positionX: position.x = value; break;
                case K::positionY: position.y = value; break;
                case K::positionZ: position.z = value; break;
                case K::eulerAnglesX: cameraEuler.x = value; break;
                case K::eulerAnglesY: cameraEuler.y = value; break;
                case K::eulerAnglesZ: cameraEuler.z = value; break;
                default: break;
            }
        } else {
            switch (channel.keyPath) {
                case K::eulerAnglesX: rigEuler.x = value; break;
                case K::eulerAnglesY: rigEuler.y = value; break;
                case K::eulerAnglesZ: rigEuler.z = value; break;
                default: break;
            }
        }
    }
    camera.setPosition(position);
    camera.setEulerAngles(cameraEuler);
    rig.setEulerAngles(rigEuler);
}

double CameraMoviePlan::sourceTime(double t) const {
    for (const auto& map : maps)
        if (map.span.start <= t && t <= map.span.end)
            return map.span.start + map.sourceProgress(t) * (map.span.end - map.span.start);
    return t;
}

void CameraMoviePlan::apply(double t, Node& camera, Node& rig) const { curves.apply(sourceTime(t), camera, rig); }

}  // namespace pivora
