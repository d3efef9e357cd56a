// Centripetal Catmull-Rom spline (see CatmullRom.h).
#include "CatmullRom.h"

#include <algorithm>
#include <cmath>

namespace spline {

namespace {

constexpr double tinyInterval = 1e-10;

Point mix(const Point& a, const Point& b, double wa, double wb) {
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

// Linear interpolation over the knot interval [ta, tb]. The reciprocal of its length is taken once per
// segment: a division per weight was most of the spline's cost. A degenerate interval (shorter than 1e-10)
// yields the point whose knot is nearer.
struct Interval {
    double ta = 0, tb = 0, inverse = 0;
    bool degenerate = false;

    Interval(double a, double b) : ta(a), tb(b), inverse(1.0 / (b - a)), degenerate(b - a < tinyInterval) {}

    Point blend(const Point& a, const Point& b, double t) const {
        if (degenerate) return std::abs(t - ta) <= std::abs(tb - t) ? a : b;
        return mix(a, b, (tb - t) * inverse, (t - ta) * inverse);
    }
};

double distance(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double knotInterval(const Point& a, const Point& b, double exponent) {
    const double d = distance(a, b);
    return exponent == 0.5 ? std::sqrt(d) : std::pow(d, exponent);
}

// Angle in radians between the vectors a and b; 0 when either is shorter than 1e-10.
double angleBetween(const Point& a, const Point& b) {
    const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (!(la >= tinyInterval) || !(lb >= tinyInterval)) return 0;
    const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

Point minus(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The knot values of one segment from its points' distances.
struct Knots {
    double t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    Knots(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double exponent) {
        t1 = t0 + knotInterval(p0, p1, exponent);
        t2 = t1 + knotInterval(p1, p2, exponent);
        t3 = t2 + knotInterval(p2, p3, exponent);
    }
};

// One segment with its knots and intervals computed once; at() evaluates the Barry-Goldman pyramid.
struct Segment {
    const Point &p0, &p1, &p2, &p3;
    Knots k;
    Interval i01, i12, i23, i02, i13;

    Segment(const Point& a, const Point& b, const Point& c, const Point& d, double exponent)
        : p0(a), p1(b), p2(c), p3(d), k(a, b, c, d, exponent), i01(k.t0, k.t1), i12(k.t1, k.t2),
          i23(k.t2, k.t3), i02(k.t0, k.t2), i13(k.t1, k.t3) {}

    Point at(double t) const {
        const double u = k.t1 + t * (k.t2 - k.t1);
        const Point a1 = i01.blend(p0, p1, u);
        const Point a2 = i12.blend(p1, p2, u);
        const Point a3 = i23.blend(p2, p3, u);
        const Point b1 = i02.blend(a1, a2, u);
        const Point b2 = i13.blend(a2, a3, u);
        return i12.blend(b1, b2, u);
    }

    double turningRate() const {
        constexpr double h = 0.01;
        double largest = 0;
        // At t = 0 and t = 1 the clamp makes one chord a single point (length 0), so their rate is 0 by
        // definition: only the inner two samples can raise the largest rate.
        for (double t : {1.0 / 3.0, 2.0 / 3.0}) {
            const Point before = at(std::clamp(t - h, 0.0, 1.0));
            const Point here = at(t);
            const Point after = at(std::clamp(t + h, 0.0, 1.0));
            const double rate = angleBetween(minus(here, before), minus(after, here)) / h;
            largest = std::max(largest, rate); // a NaN rate (non-finite points) is ignored here
        }
        return largest;
    }

    int pointCount(const Settings& s) const {
        if (!s.adaptive) return std::max(s.pointsPerSegment, 2);
        // Clamped as a double first: a huge or undefined quotient must not reach the integer conversion.
        const double count = (turningRate() / s.curvatureThreshold + 1) * s.pointsPerSegment;
        if (!(count >= Settings::minPoints)) return Settings::minPoints;
        return static_cast<int>(std::min(count, static_cast<double>(Settings::maxPoints)));
    }
};

} // namespace

Point evaluate(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t,
               double knotExponent) {
    return Segment(p0, p1, p2, p3, knotExponent).at(t);
}

double turningRate(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double knotExponent) {
    return Segment(p0, p1, p2, p3, knotExponent).turningRate();
}

int segmentPointCount(const Point& p0, const Point& p1, const Point& p2, const Point& p3, const Settings& s) {
    return Segment(p0, p1, p2, p3, s.knotExponent).pointCount(s);
}

void build(std::span<const Point> c, const Settings& settings, std::vector<Point>& out) {
    out.clear();
    const std::size_t m = c.size();
    if (m < 2) return;
    for (std::size_t s = 0; s + 1 < m; ++s) {
        const Point& p1 = c[s];
        const Point& p2 = c[s + 1];
        const Point p0 = s > 0 ? c[s - 1] : mix(c[0], c[1], 2, -1);
        const Point p3 = s + 2 < m ? c[s + 2] : mix(p2, p1, 2, -1);
        const Segment segment(p0, p1, p2, p3, settings.knotExponent);
        const int count = segment.pointCount(settings);
        for (int k = s == 0 ? 0 : 1; k < count; ++k)
            out.push_back(segment.at(static_cast<double>(k) / (count - 1)));
    }
}

} // namespace spline
