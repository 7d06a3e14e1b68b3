// A timing curve: the cubic Bézier through (0,0), (c1x,c1y), (c2x,c2y) and (1,1) that maps the
// linear progress of an animation interval to eased progress. The x coordinates of the control
// points are clamped to [0, 1] so the curve is a function of time; the y coordinates are free, which
// allows overshoot and the hold-then-jump curve (10, 0, 1, 0) once clamped.
#pragma once

namespace pivora {

struct TimingFunction {
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;

    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }

    // Eased progress for linear progress t in [0, 1] (t outside is clamped). The curve's x(s) = t is
    // solved to full double precision (Newton steps guarded by bisection), then y(s) returned.
    double value(double t) const;
    bool isLinear() const;

    friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

}  // namespace pivora
