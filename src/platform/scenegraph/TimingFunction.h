// A timing curve: the cubic Bézier through (0,0), (c1x,c1y), (c2x,c2y) and (1,1) that maps the
// linear progress of an animation interval to eased progress. The x coordinates of the control
// points are clamped to [0, 1] so the curve is a function of time; the y coordinates are free, which
// allows overshoot.
//
// The jump cut is no curve but a step: the interval's start value holds exactly until its end, where
// the end value arrives. It keeps the control points (10, 0, 1, 0) so that stored animations name it
// (no real curve has an x beyond 1 before clamping), and `step` makes every solver hold.
#pragma once

namespace pivora {

struct TimingFunction {
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;
    bool step = false;

    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }
    static TimingFunction jumpCut() { return {10, 0, 1, 0, true}; }
    // The function of four stored control points: the jump cut for (10, 0, 1, 0), else the curve.
    static TimingFunction fromControlPoints(double c1x, double c1y, double c2x, double c2y);

    // Eased progress for linear progress t in [0, 1] (t outside is clamped). The curve's x(s) = t is
    // solved to full double precision (Newton steps guarded by bisection), then y(s) returned. A step
    // gives 0 before the end and 1 at it.
    double value(double t) const;
    bool isLinear() const;

    friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

}  // namespace pivora
