// Centripetal Catmull-Rom spline through a list of control points, evaluated with the Barry-Goldman
// pyramid, with a point count per segment that grows with the curve's turning rate. Pure functions: the
// caller owns the output list and keeps its capacity between rebuilds.
#pragma once

#include <span>
#include <vector>

namespace spline {

struct Point {
    double x = 0, y = 0, z = 0;
};

struct Settings {
    double knotExponent = 0.5;       // 0.5: centripetal knots (interval = distance^0.5)
    int pointsPerSegment = 8;        // base count of an unbent segment
    bool adaptive = true;            // scale the count with the turning rate
    double curvatureThreshold = 0.1; // turning rate (radians per unit of t) that adds one base count
    static constexpr int minPoints = 4, maxPoints = 32;
};

// Point at t in [0, 1] of the segment from p1 to p2 with outer points p0 and p3. Knot intervals shorter than
// 1e-10 fall back to the nearer of their two points.
Point evaluate(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t,
               double knotExponent = 0.5);

// Largest turning rate of the segment at t = 0, 1/3, 2/3 and 1: the angle between the chords over t - 0.01..t
// and t..t + 0.01 (clamped to 0..1), divided by 0.01; 0 where a chord is shorter than 1e-10.
double turningRate(const Point& p0, const Point& p1, const Point& p2, const Point& p3,
                   double knotExponent = 0.5);

// Points of the segment: (int)((rate / threshold + 1) x base) clamped to 4..32 when adaptive, else the base.
int segmentPointCount(const Point& p0, const Point& p1, const Point& p2, const Point& p3, const Settings& s);

// Replaces `out` with the spline through `controls` (at least two points; fewer leave `out` empty). Each
// segment s runs from c_s to c_(s+1); missing outer points are mirrored (2 c_0 - c_1, 2 c_last - c_prev).
// Points sit at t = k / (count - 1); k = 0 is skipped on every segment but the first.
void build(std::span<const Point> controls, const Settings& settings, std::vector<Point>& out);

} // namespace spline
