#include "platform/scenegraph/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace pivora {

namespace {

// One coordinate of the cubic Bézier with end points 0 and 1.
double bezier(double p1, double p2, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

double bezierDerivative(double p1, double p2, double s) {
    const double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

}  // namespace

bool TimingFunction::isLinear() const {
    return c1x == c1y && c2x == c2y;
}

TimingFunction TimingFunction::fromControlPoints(double c1x, double c1y, double c2x, double c2y) {
    const TimingFunction jump = jumpCut();
    if (c1x == jump.c1x && c1y == jump.c1y && c2x == jump.c2x && c2y == jump.c2y) return jump;
    return {c1x, c1y, c2x, c2y};
}

double TimingFunction::value(double t) const {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    if (step) return 0;
    const double x1 = std::clamp(c1x, 0.0, 1.0);
    const double x2 = std::clamp(c2x, 0.0, 1.0);
    if (x1 == c1y && x2 == c2y) return t;

    // x(s) is monotonic on [0, 1] once the x coordinates lie in [0, 1], so bisection always
    // converges; Newton steps speed it up where the slope allows.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 100; ++i) {
        const double x = bezier(x1, x2, s) - t;
        if (std::abs(x) < 1e-14) break;
        if (x < 0) lo = s; else hi = s;
        const double d = bezierDerivative(x1, x2, s);
        double next = d > 1e-12 ? s - x / d : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (hi - lo < 1e-15) break;
        s = next;
    }
    return bezier(c1y, c2y, s);
}

}  // namespace pivora
