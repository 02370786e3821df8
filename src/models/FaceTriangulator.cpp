#include "models/FaceTriangulator.h"

#include <algorithm>
#include <cmath>

namespace
{

// Twice the signed area of the triangle a, b, c: positive when it turns left.
// Differences of float coordinates are exact in double, so for corners read
// as floats the sign is all but exact.
inline double orient(double au, double av, double bu, double bv, double cu, double cv)
{
    return (bu - au) * (cv - av) - (bv - av) * (cu - au);
}

template <class P>
inline double orient(const P& a, const P& b, const P& c)
{
    return orient(a.u, a.v, b.u, b.v, c.u, c.v);
}

// p lies on the segment a, b, given that it lies on its line.
template <class P>
inline bool withinSegment(const P& a, const P& b, const P& p)
{
    return std::min(a.u, b.u) <= p.u && p.u <= std::max(a.u, b.u) && std::min(a.v, b.v) <= p.v &&
           p.v <= std::max(a.v, b.v);
}

template <class P>
inline bool samePoint(const P& a, const P& b)
{
    return a.u == b.u && a.v == b.v;
}

// Two edges of an outline that share no corner of it may meet only where
// the outline visits one point twice: at a corner of both, or along their
// whole length when one runs back over the other. That is how a single face
// draws a ring, a bridge cut to its hole walked in and out. Any other
// meeting (crossing, a corner on the other's side, a partial overlap)
// makes the outline cross itself.
template <class P>
bool edgesMeetBadly(const P& a, const P& b, const P& c, const P& d)
{
    const double d1 = orient(c, d, a);
    const double d2 = orient(c, d, b);
    const double d3 = orient(a, b, c);
    const double d4 = orient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0)
    {
        // On one line: compare their stretches along it.
        const double du = b.u - a.u, dv = b.v - a.v;
        const double length = du * du + dv * dv;
        const double tc = (c.u - a.u) * du + (c.v - a.v) * dv;
        const double td = (d.u - a.u) * du + (d.v - a.v) * dv;
        const double overlap = std::min(length, std::max(tc, td)) - std::max(0.0, std::min(tc, td));
        if (overlap > 0)
            return !(samePoint(a, d) && samePoint(b, c));
        if (overlap < 0)
            return false;
        return !(samePoint(a, c) || samePoint(a, d) || samePoint(b, c) || samePoint(b, d));
    }
    // A corner that lies on the other edge must be one of its corners.
    if ((d1 == 0 && withinSegment(c, d, a) && !samePoint(a, c) && !samePoint(a, d)) ||
        (d2 == 0 && withinSegment(c, d, b) && !samePoint(b, c) && !samePoint(b, d)) ||
        (d3 == 0 && withinSegment(a, b, c) && !samePoint(c, a) && !samePoint(c, b)) ||
        (d4 == 0 && withinSegment(a, b, d) && !samePoint(d, a) && !samePoint(d, b)))
        return true;
    return false;
}

// Work allowed for clipping one face, counted in points tested against ears:
// ordinary concave faces need a small fraction of it; a face that would need
// more is drawn whole rather than stall the compilation.
const std::size_t kClipBudget = std::size_t(1) << 23;

// The sine of the largest inward turn that still counts as straight.
const double kStraight = 1e-3;

} // namespace

FaceTriangulator::Result FaceTriangulator::split(const std::vector<const float*>& corners,
                                                 std::vector<std::size_t>& triangles)
{
    triangles.clear();
    const std::size_t n = corners.size();
    if (n < 4)
        return Convex;

    // Newell normal, taken relative to the first corner so that a face far
    // from the origin keeps its precision.
    const float* origin = corners[0];
    double normal[3] = {0, 0, 0};
    double extent = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float* p = corners[i];
        const float* q = corners[i + 1 < n ? i + 1 : 0];
        double a[3], b[3];
        for (int k = 0; k < 3; ++k)
        {
            if (!std::isfinite(p[k]))
                return Unsplittable;
            a[k] = static_cast<double>(p[k]) - origin[k];
            b[k] = static_cast<double>(q[k]) - origin[k];
            extent = std::max(extent, std::fabs(a[k]));
        }
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(normal[k]) > std::fabs(normal[axis]))
            axis = k;
    // A normal that is nothing but rounding: the corners lie on one line (or
    // a self-crossing outline cancels its own area).
    if (!(std::fabs(normal[axis]) > extent * extent * 1e-10))
        return Unsplittable;

    // The outline in the plane, counter-clockwise: a face that turns the
    // other way there is walked backwards, and its triangles turned back.
    const int uAxis = (axis + 1) % 3;
    const int vAxis = (axis + 2) % 3;
    const bool reversed = normal[axis] < 0;
    m_points.clear();
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t i = reversed ? n - 1 - k : k;
        Point p = {static_cast<double>(corners[i][uAxis]) - origin[uAxis],
                   static_cast<double>(corners[i][vAxis]) - origin[vAxis], i};
        if (!m_points.empty() && p.u == m_points.back().u && p.v == m_points.back().v)
            continue;
        m_points.push_back(p);
    }
    while (m_points.size() > 1 && m_points.back().u == m_points.front().u && m_points.back().v == m_points.front().v)
        m_points.pop_back();
    const std::size_t m = m_points.size();
    if (m < 3)
        return Unsplittable;

    // A corner counts as turning in only beyond a slight angle: corners
    // meant to lie on a straight side wobble by the rounding of the file's
    // decimals, and a dent that small cannot show when GL fills the face.
    bool concave = false;
    for (std::size_t i = 0; i < m && !concave; ++i)
    {
        const Point& a = m_points[(i + m - 1) % m];
        const Point& b = m_points[i];
        const Point& c = m_points[(i + 1) % m];
        const double lengths = std::hypot(b.u - a.u, b.v - a.v) * std::hypot(c.u - b.u, c.v - b.v);
        concave = orient(a, b, c) < -kStraight * lengths;
    }
    if (!concave)
        return Convex;

    if (m > kMaxCorners || crossesItself() || !clip(reversed, triangles))
    {
        triangles.clear();
        return Unsplittable;
    }
    return Triangulated;
}

bool FaceTriangulator::crossesItself()
{
    // Edge i runs from point i to point i + 1. Sweep the edges in order of
    // their smallest u, so that only edges whose u ranges overlap are paired.
    const std::size_t m = m_points.size();
    m_edgeOrder.resize(m);
    for (std::size_t i = 0; i < m; ++i)
        m_edgeOrder[i] = i;
    auto minU = [&](std::size_t e) { return std::min(m_points[e].u, m_points[(e + 1) % m].u); };
    auto maxU = [&](std::size_t e) { return std::max(m_points[e].u, m_points[(e + 1) % m].u); };
    std::sort(m_edgeOrder.begin(), m_edgeOrder.end(),
              [&](std::size_t x, std::size_t y) { return minU(x) < minU(y) || (minU(x) == minU(y) && x < y); });

    for (std::size_t s = 0; s < m; ++s)
    {
        const std::size_t e = m_edgeOrder[s];
        const Point& a = m_points[e];
        const Point& b = m_points[(e + 1) % m];
        const double end = maxU(e);
        for (std::size_t t = s + 1; t < m && minU(m_edgeOrder[t]) <= end; ++t)
        {
            const std::size_t f = m_edgeOrder[t];
            const Point& c = m_points[f];
            const Point& d = m_points[(f + 1) % m];
            if (std::max(c.v, d.v) < std::min(a.v, b.v) || std::max(a.v, b.v) < std::min(c.v, d.v))
                continue;
            if ((e + 1) % m == f || (f + 1) % m == e)
            {
                // Neighbours share a corner; they must not fold back onto
                // each other there.
                const Point& p = (e + 1) % m == f ? a : c;
                const Point& q = (e + 1) % m == f ? b : d;
                const Point& r = (e + 1) % m == f ? d : b;
                if (orient(p, q, r) == 0 && (q.u - p.u) * (r.u - q.u) + (q.v - p.v) * (r.v - q.v) < 0)
                    return true;
                continue;
            }
            if (edgesMeetBadly(a, b, c, d))
                return true;
        }
    }
    return false;
}

double FaceTriangulator::turn(std::size_t p) const
{
    return orient(m_points[m_prev[p]], m_points[p], m_points[m_next[p]]);
}

bool FaceTriangulator::insideAngle(std::size_t p, double u, double v) const
{
    // The direction from p to (u, v) lies strictly within the remaining
    // outline's angle at p, on its inner side.
    const Point& q = m_points[p];
    const Point& before = m_points[m_prev[p]];
    const Point& after = m_points[m_next[p]];
    if (orient(q, after, before) >= 0)
        return orient(q.u, q.v, u, v, before.u, before.v) > 0 && orient(u, v, q.u, q.v, after.u, after.v) > 0;
    return !(orient(q.u, q.v, u, v, after.u, after.v) >= 0 && orient(u, v, q.u, q.v, before.u, before.v) >= 0);
}

bool FaceTriangulator::isEar(std::size_t a, std::size_t b, std::size_t c, std::size_t& budget) const
{
    if (!m_convex[b])
        return false;
    const Point& pa = m_points[a];
    const Point& pb = m_points[b];
    const Point& pc = m_points[c];
    // In an outline that does not cross itself, a triangle that holds any
    // other point holds one that does not turn left; points on the
    // triangle's sides count, since the cut from a to c must not pass
    // through them.
    for (std::size_t p : m_candidates)
    {
        if (budget == 0)
            return false;
        --budget;
        if (m_clipped[p] || m_convex[p] || p == a || p == b || p == c)
            continue;
        const Point& q = m_points[p];
        if (samePoint(q, pa) || samePoint(q, pb) || samePoint(q, pc))
            continue;
        if (orient(pa, pb, q) >= 0 && orient(pb, pc, q) >= 0 && orient(pc, pa, q) >= 0)
            return false;
    }
    // Where the outline comes back to a corner of the triangle, the angle of
    // that other visit must lie outside the triangle.
    const double cu = (pa.u + pb.u + pc.u) / 3, cv = (pa.v + pb.v + pc.v) / 3;
    for (std::size_t corner : {a, b, c})
    {
        for (std::size_t p = m_sameNext[corner]; p != corner; p = m_sameNext[p])
        {
            if (budget == 0)
                return false;
            --budget;
            if (!m_clipped[p] && p != a && p != b && p != c && insideAngle(p, cu, cv))
                return false;
        }
    }
    return true;
}

bool FaceTriangulator::clip(bool reversed, std::vector<std::size_t>& triangles)
{
    const std::size_t m = m_points.size();
    m_prev.resize(m);
    m_next.resize(m);
    m_convex.assign(m, false);
    m_clipped.assign(m, false);
    m_candidates.clear();
    for (std::size_t i = 0; i < m; ++i)
    {
        m_prev[i] = (i + m - 1) % m;
        m_next[i] = (i + 1) % m;
    }
    for (std::size_t i = 0; i < m; ++i)
    {
        m_convex[i] = turn(i) > 0;
        if (!m_convex[i])
            m_candidates.push_back(i);
    }
    // The visits of each point the outline passes more than once, as rings.
    m_sameNext.resize(m);
    m_edgeOrder.resize(m);
    for (std::size_t i = 0; i < m; ++i)
        m_edgeOrder[i] = i;
    std::sort(m_edgeOrder.begin(), m_edgeOrder.end(), [&](std::size_t x, std::size_t y) {
        const Point& p = m_points[x];
        const Point& q = m_points[y];
        return p.u < q.u || (p.u == q.u && (p.v < q.v || (p.v == q.v && x < y)));
    });
    for (std::size_t s = 0; s < m;)
    {
        std::size_t e = s + 1;
        while (e < m && samePoint(m_points[m_edgeOrder[e]], m_points[m_edgeOrder[s]]))
            ++e;
        for (std::size_t k = s; k < e; ++k)
            m_sameNext[m_edgeOrder[k]] = m_edgeOrder[k + 1 < e ? k + 1 : s];
        s = e;
    }

    double covered = 0;
    m_ears.clear();
    auto emit = [&](std::size_t a, std::size_t b, std::size_t c) {
        covered += orient(m_points[a], m_points[b], m_points[c]);
        m_ears.push_back(a);
        m_ears.push_back(b);
        m_ears.push_back(c);
    };
    // Re-examines a point whose neighbour was clipped. Candidates that came
    // to turn left are dropped from the list once they make up half of it.
    std::size_t settled = 0;
    auto update = [&](std::size_t p) {
        const bool convex = turn(p) > 0;
        if (!convex && m_convex[p])
            m_candidates.push_back(p);
        else if (convex && !m_convex[p])
            ++settled;
        m_convex[p] = convex;
        if (settled > 16 && settled * 2 > m_candidates.size())
        {
            m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                              [&](std::size_t q) { return m_convex[q]; }),
                               m_candidates.end());
            settled = 0;
        }
    };

    double area = 0, extent = 0;
    for (std::size_t i = 0; i < m; ++i)
    {
        const Point& q = m_points[i];
        const Point& r = m_points[(i + 1) % m];
        area += q.u * r.v - r.u * q.v;
        extent = std::max(extent, q.u * q.u + q.v * q.v);
    }
    const double tolerance = 1e-9 * area + 1e-13 * static_cast<double>(m) * extent;

    std::size_t budget = kClipBudget;
    std::size_t remaining = m;
    std::size_t cursor = 0;
    std::size_t misses = 0;
    while (remaining > 3)
    {
        const std::size_t a = m_prev[cursor];
        const std::size_t c = m_next[cursor];
        if (isEar(a, cursor, c, budget))
        {
            emit(a, cursor, c);
            m_clipped[cursor] = true;
            m_next[a] = c;
            m_prev[c] = a;
            --remaining;
            update(a);
            update(c);
            cursor = c;
            misses = 0;
            continue;
        }
        if (budget == 0)
            return false;
        cursor = c;
        if (++misses < remaining)
            continue;
        // A whole round without an ear: what is left must be cuts walked
        // both ways and straight stretches, covering no area, or the outline
        // defeats the clipping.
        double left = 0;
        std::size_t p = cursor;
        do
        {
            const Point& q = m_points[p];
            const Point& r = m_points[m_next[p]];
            left += q.u * r.v - r.u * q.v;
            p = m_next[p];
        } while (p != cursor);
        if (std::fabs(left) > tolerance)
            return false;
        break;
    }
    if (remaining == 3 && turn(cursor) > 0)
        emit(m_prev[cursor], cursor, m_next[cursor]);

    // The triangles must cover the outline's area, no more and no less, and
    // each must lie within it: the outline winds once round its middle.
    if (std::fabs(covered - area) > tolerance)
        return false;
    for (std::size_t t = 0; t < m_ears.size(); t += 3)
    {
        const Point& a = m_points[m_ears[t]];
        const Point& b = m_points[m_ears[t + 1]];
        const Point& c = m_points[m_ears[t + 2]];
        const double u = (a.u + b.u + c.u) / 3, v = (a.v + b.v + c.v) / 3;
        if (budget < m)
            return false;
        budget -= m;
        int winding = 0;
        for (std::size_t i = 0; i < m; ++i)
        {
            const Point& q = m_points[i];
            const Point& r = m_points[i + 1 < m ? i + 1 : 0];
            if (q.v <= v)
            {
                if (r.v > v && orient(q.u, q.v, r.u, r.v, u, v) > 0)
                    ++winding;
            }
            else if (r.v <= v && orient(q.u, q.v, r.u, r.v, u, v) < 0)
                --winding;
        }
        if (winding != 1)
            return false;
    }

    for (std::size_t t = 0; t < m_ears.size(); t += 3)
    {
        // Walked backwards, the face's own winding is the other way round.
        triangles.push_back(m_points[m_ears[t + (reversed ? 2 : 0)]].corner);
        triangles.push_back(m_points[m_ears[t + 1]].corner);
        triangles.push_back(m_points[m_ears[t + (reversed ? 0 : 2)]].corner);
    }
    return true;
}
