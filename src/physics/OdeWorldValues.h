#ifndef VORLUNE_PHYSICS_ODEWORLDVALUES_H
#define VORLUNE_PHYSICS_ODEWORLDVALUES_H

#include <cfloat>
#include <cmath>
#include <limits>

#include <ode/ode.h>

// Checks that keep values ODE would abort on away from it.
namespace physics_values
{

// The hash space files each shape under integer cell numbers; a small shape
// some 2.7e8 out from the origin overflows them and ODE aborts
// in the next step. Positions and offsets given to the physics world stay
// inside.
const double kMaxCoordinate = 1e7;

// How far a body may get before its shapes are taken out of collision: with
// the largest offsets and sizes, its shapes then still lie well inside the
// hash space's limit.
const double kMaxBodyCoordinate = 1e8;

// A double narrowed to float; beyond float's range it becomes an infinity
// rather than an undefined conversion.
inline float toFloat(double v)
{
    if (v > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

inline bool finite3(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

inline bool coordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

inline bool coordinates3(double x, double y, double z)
{
    return coordinate(x) && coordinate(y) && coordinate(z);
}

// How far apart two shapes' bounds may be and still count as touching when a
// static object moves or turns: a body resting on it wakes even where the
// resting contact leaves the two just apart.
const double kTouchMargin = 0.01;

// The smallest size of a shape. ODE itself takes 0, but its colliders abort
// on shapes of (near) zero extent: a box or cylinder without thickness meeting
// a cylinder, a cylinder without length meeting a capsule or cylinder.
const double kMinSize = 1e-9;

// A size ODE's shapes and colliders can take: from the smallest size to the
// world's extent, which also keeps masses and inertias far from overflow.
inline bool size(double v) { return std::isfinite(v) && v >= kMinSize && v <= kMaxCoordinate; }

// A capsule's straight part may be missing: it is then a sphere.
inline bool capsuleLength(double v)
{
    return std::isfinite(v) && v >= 0 && v <= kMaxCoordinate;
}

// ODE's stepper multiplies inertias together; far beyond what the largest
// shape gives, they overflow and the body's orientation turns to NaN.
const double kMaxMass = 1e100;

// A finite vector that ODE can normalise (not (0, 0, 0)).
inline bool normalisable(double x, double y, double z)
{
    return finite3(x, y, z) && (x != 0 || y != 0 || z != 0);
}

// A mass ODE accepts for a body and can step: positive, finite centre,
// mass and inertia below kMaxMass, and an inertia that passes ODE's own test.
bool usableMass(const dMass& m);

// ODE gives a body only a mass whose centre is at the body origin.
bool centred(const dMass& m);

// Keeps ODE's debug messages off stderr while it lives (main thread only).
class QuietOdeMessages
{
public:
    QuietOdeMessages();
    ~QuietOdeMessages();

private:
    QuietOdeMessages(const QuietOdeMessages&) = delete;
    QuietOdeMessages& operator=(const QuietOdeMessages&) = delete;
    dMessageFunction* m_previous;
};

} // namespace physics_values

#endif
