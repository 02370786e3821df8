#ifndef VORLUNE_MODELS_FACETRIANGULATOR_H
#define VORLUNE_MODELS_FACETRIANGULATOR_H

#include <cstddef>
#include <vector>

// Splits a face that is not convex into triangles that cover exactly its
// area, since GL draws a polygon only when it is convex. The face is taken in
// the plane of its Newell normal, projected onto the two axes of the normal's
// largest component, and clipped ear by ear. The outline may come back to
// a point it passed, as a ring drawn as one face does along the cut to its
// hole. A face that is convex, or that cannot be split soundly (all corners
// on one line, an outline that crosses itself, a coordinate that is not
// finite, or too big to clip in bounded time), is left to be drawn whole.
//
// The buffers are kept between calls, so one triangulator serves all the
// faces of a model without allocating for each.
class FaceTriangulator
{
public:
    enum Result
    {
        Convex,       // draw the face whole: GL fills it correctly
        Triangulated, // draw the triangles
        Unsplittable  // draw the face whole: no sound split exists or was found
    };

    // Concave faces of more corners are drawn whole: checking them for
    // self-crossing grows with the square of their size.
    static constexpr std::size_t kMaxCorners = 2048;

    // corners: x, y, z of each corner, in face order. On Triangulated,
    // triangles holds index triples into corners, each wound as the face
    // is; otherwise it is empty. A corner that coincides with its neighbour,
    // or lies on a straight stretch of the outline, may be left out of the
    // triangles: it adds no area.
    Result split(const std::vector<const float*>& corners, std::vector<std::size_t>& triangles);

private:
    struct Point
    {
        double u, v;
        std::size_t corner;
    };

    bool crossesItself();
    bool clip(bool reversed, std::vector<std::size_t>& triangles);
    bool isEar(std::size_t a, std::size_t b, std::size_t c, std::size_t& budget) const;
    double turn(std::size_t p) const;
    bool insideAngle(std::size_t p, double u, double v) const;

    std::vector<Point> m_points;       // the outline, counter-clockwise, without repeated points
    std::vector<std::size_t> m_prev;   // the outline still to be clipped, as a ring
    std::vector<std::size_t> m_next;
    std::vector<bool> m_convex;        // the point turns left in the remaining outline
    std::vector<bool> m_clipped;
    std::vector<std::size_t> m_candidates; // points that were not convex: only they can lie in an ear
    std::vector<std::size_t> m_sameNext;   // the next visit of the same point, as a ring
    std::vector<std::size_t> m_edgeOrder;
    std::vector<std::size_t> m_ears;       // the triangles cut, as point triples
};

#endif
