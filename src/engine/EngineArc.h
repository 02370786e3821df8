#ifndef VORLUNE_ENGINE_ENGINEARC_H
#define VORLUNE_ENGINE_ENGINEARC_H

#include <cmath>

// The vertices of an arc of drawArc and fillArc: n segments of at most about
// 2.28 degrees each (n = trunc(8 pi |a2 - a1|) + 1 with the angles in
// radians), from a1 to a2, clockwise when a2 < a1. The angle walks in single
// precision, as the drawing code always has, so the last vertex lands on a2
// only up to rounding.
class ArcVertices
{
public:
    // More segments than this (over 400 full turns) are not an arc anyone
    // draws but a runaway angle; such an arc is not drawn at all.
    static const int kMaxSegments = 1 << 16;

    // Plans the arc; false, with nothing to draw, when the angles are not
    // finite or the arc would need more than kMaxSegments segments.
    bool plan(float a1, float a2)
    {
        const double toRadians = 0.017453292519943295;
        float a1r = static_cast<float>(a1 * toRadians);
        float a2r = static_cast<float>(a2 * toRadians);
        float d = a2r - a1r;
        if (!std::isfinite(a1r) || !std::isfinite(d))
            return false;
        double count = std::trunc(std::fabs(d) / 0.039788735772973836) + 1;
        if (count > kMaxSegments)
            return false;
        m_segments = static_cast<int>(count);
        m_start = a1r;
        m_step = static_cast<float>(d / m_segments);
        return true;
    }

    int segments() const { return m_segments; }

    // Calls emit(x, y) for each of the segments + 1 vertices, relative to
    // the centre.
    template <typename Emit>
    void forEach(float radius, Emit emit) const
    {
        float angle = m_start;
        for (int i = 0; i <= m_segments; ++i)
        {
            emit(static_cast<float>(radius * std::cos(static_cast<double>(angle))),
                 static_cast<float>(radius * std::sin(static_cast<double>(angle))));
            angle += m_step;
        }
    }

private:
    int m_segments = 0;
    float m_start = 0;
    float m_step = 0;
};

#endif
