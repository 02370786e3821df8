/*
 * Builds a physics object from ODE shapes and keeps its pose and mass. The add methods check and
 * scale their parameters before they create a shape; solids then go through addPlaced to
 * setupGeom, which wraps them in a geometry transform and, unless the object is static, attaches
 * them to one shared body and sums their masses. finalize hands that sum to the body, so it
 * belongs after the last shape. Planes go straight into the space, without body or mass. Static
 * shapes move through setPosition and setRotation, which wake the bodies nearby.
 */
#include "physics/OdeWorldObject.h"

#include <algorithm>
#include <cstring>

#include "physics/OdeWorldValues.h"

// ODE 0.16 marks geometry transforms deprecated, but they are how a shape
// sits at an offset inside a compound here; they work as before.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

using physics_values::coordinates3;
using physics_values::finite3;

// The body stays null until setupGeom meets the first solid shape of a non-static object, so the
// other methods must cope with having none.
OdeWorld::Object::Object(bool is_static, OdeWorld* ode_world, dWorldID world, dSpaceID space,
                         float scale)
    : m_is_static(is_static), m_body(nullptr), m_world(world), m_space(space), m_scale(scale),
      m_ode_world(ode_world), m_user_data(nullptr)
{
    dMassSetZero(&m_total_mass);
    m_position[0] = m_position[1] = m_position[2] = 0;
    dRSetIdentity(m_rotation);
}

// Copies shapes, mass, pose and the body's settings, but not the user data. Velocities and
// gathered forces are not taken over: the new body starts at rest and awake.
OdeWorld::Object::Object(const Object& source)
    : m_is_static(source.m_is_static), m_body(nullptr), m_world(source.m_world),
      m_space(source.m_space), m_scale(source.m_scale), m_ode_world(source.m_ode_world),
      m_user_data(nullptr)
{
    dMassSetZero(&m_total_mass);
    std::memcpy(m_position, source.m_position, sizeof(m_position));
    std::memcpy(m_rotation, source.m_rotation, sizeof(m_rotation));

    if (source.m_body != nullptr)
    {
        dBodyID src = source.m_body;
        m_body = m_ode_world->createBody();
        m_total_mass = source.m_total_mass;
        if (physics_values::usableMass(m_total_mass))
        {
            applyMass();
        }
        else
        {
            // The source's summed mass was never usable: its body kept the
            // mass it had, and so does the copy.
            dMass body_mass;
            dBodyGetMass(src, &body_mass);
            dBodySetMass(m_body, &body_mass);
        }
        const dReal* p = dBodyGetPosition(src);
        dBodySetPosition(m_body, p[0], p[1], p[2]);
        dBodySetRotation(m_body, dBodyGetRotation(src));

        dBodySetAutoDisableFlag(m_body, dBodyGetAutoDisableFlag(src));
        dBodySetAutoDisableLinearThreshold(m_body, dBodyGetAutoDisableLinearThreshold(src));
        dBodySetAutoDisableAngularThreshold(m_body, dBodyGetAutoDisableAngularThreshold(src));
        dBodySetAutoDisableSteps(m_body, dBodyGetAutoDisableSteps(src));
        dBodySetAutoDisableTime(m_body, dBodyGetAutoDisableTime(src));
        int finite_mode = dBodyGetFiniteRotationMode(src);
        dBodySetFiniteRotationMode(m_body, finite_mode);
        if (finite_mode)
        {
            dVector3 axis;
            dBodyGetFiniteRotationAxis(src, axis);
            dBodySetFiniteRotationAxis(m_body, axis[0], axis[1], axis[2]);
        }
        dBodySetGravityMode(m_body, dBodyGetGravityMode(src));
        // A copy of a body out of reach starts out of reach too; its cloned
        // shapes keep the source's shapes out of collision (cloneGeom).
        if (m_ode_world->m_far_bodies.count(src) != 0)
            m_ode_world->m_far_bodies.insert(m_body);
    }

    for (size_t i = 0; i < source.m_geoms.size(); ++i)
    {
        dGeomID clone = cloneGeom(source.m_geoms[i], m_body);
        if (clone != nullptr)
            m_geoms.push_back(clone);
    }
}

// The shapes are destroyed here because destroying an ODE body only detaches them. destroyBody
// calls removed itself, so the else branch is for objects without a body.
OdeWorld::Object::~Object()
{
    const bool had_shapes = !m_geoms.empty();
    for (size_t i = 0; i < m_geoms.size(); ++i)
        dGeomDestroy(m_geoms[i]);
    m_geoms.clear();
    // Either way the bodies that rested on the object fall again.
    if (m_body != nullptr)
        m_ode_world->destroyBody(m_body);
    else if (had_shapes)
        m_ode_world->removed();
}

// The pose set on geom is an offset from the object's origin, since the enclosing transform
// carries the object's own pose. Offsets are scaled, angles are not: with scale 2, x = 1.5 ends up
// at 3.
void OdeWorld::Object::setupGeom(dGeomID geom, dMass* mass, float x, float y, float z, float rx,
                                 float ry, float rz)
{
    dReal px = x * static_cast<dReal>(m_scale);
    dReal py = y * static_cast<dReal>(m_scale);
    dReal pz = z * static_cast<dReal>(m_scale);
    dMatrix3 R;
    dRFromEulerAngles(R, rx, ry, rz);

    dGeomSetRotation(geom, R);
    dGeomSetPosition(geom, px, py, pz);

    // The transform owns geom (cleanup 1), so destroying the transform is enough. Info mode 1
    // makes contacts name the transform, which carries the body, instead of geom.
    dGeomID transform = dCreateGeomTransform(m_space);
    dGeomTransformSetCleanup(transform, 1);
    dGeomTransformSetInfo(transform, 1);
    dGeomTransformSetGeom(transform, geom);
    dGeomSetData(transform, this);
    m_geoms.push_back(transform);

    if (m_is_static)
        return;

    if (m_body == nullptr)
        m_body = m_ode_world->createBody();
    dGeomSetBody(transform, m_body);

    // A shape of size 0 has no mass; adding one would make the centre 0/0.
    if (mass->mass > 0)
    {
        physics_values::QuietOdeMessages quiet;
        // The order matters: both calls work about the origin, so rotating after the shift would
        // swing the mass away from where the shape stands.
        dMassRotate(mass, R);
        dMassTranslate(mass, px, py, pz);
        dMassAdd(&m_total_mass, mass);
    }
}

namespace
{
// Sizes are scaled in double so that a large float times the scale stays finite.
bool scaledSizes(float scale, const std::vector<float>& a, size_t n, dReal* out)
{
    for (size_t i = 0; i < n; ++i)
    {
        out[i] = a[i] * static_cast<dReal>(scale);
        if (!physics_values::size(out[i]))
            return false;
    }
    return true;
}

// The offset at a[first..first+2] and, when present, the angles after it.
bool placementOk(float scale, const std::vector<float>& a, size_t first, bool angles)
{
    dReal s = scale;
    if (!coordinates3(a[first] * s, a[first + 1] * s, a[first + 2] * s))
        return false;
    return !angles || finite3(a[first + 3], a[first + 4], a[first + 5]);
}

// Whether a static object's shape already stands at the position, or in
// the rotation, that it is given: then it does not move.
bool samePosition(const dReal* a, const dReal* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The three rows of two ODE rotations (the fourth, unused column aside).
bool sameRotation(const dReal* a, const dReal* b)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (a[4 * row + col] != b[4 * row + col])
                return false;
    return true;
}
} // namespace

// Puts the owner on the inner shape; setupGeom does the same for the transform. The parameters
// must have passed their checks before, so the result is always true.
bool OdeWorld::Object::addPlaced(dGeomID geom, dMass* mass, const std::vector<float>& a,
                                 size_t offset, bool angles)
{
    dGeomSetData(geom, this);
    if (angles)
        setupGeom(geom, mass, a[offset], a[offset + 1], a[offset + 2], a[offset + 3],
                  a[offset + 4], a[offset + 5]);
    else
        setupGeom(geom, mass, a[offset], a[offset + 1], a[offset + 2], 0, 0, 0);
    return true;
}

// Takes three side lengths, an offset and three angles. A refused set leaves nothing behind,
// because the checks come before dCreateBox. At density 1, scale 2 turns sides 1, 2, 3 into 2, 4,
// 6 and a mass of 48.
bool OdeWorld::Object::addBox(refptr<std::vector<float> > params)
{
    if (params.isNull() || params->size() != 9)
        return false;
    const std::vector<float>& a = *params;
    dReal l[3];
    if (!scaledSizes(m_scale, a, 3, l) || !placementOk(m_scale, a, 3, true))
        return false;
    dGeomID geom = dCreateBox(nullptr, l[0], l[1], l[2]);
    dMass mass;
    dMassSetZero(&mass);
    if (l[0] > 0 && l[1] > 0 && l[2] > 0)
    {
        physics_values::QuietOdeMessages quiet;
        dMassSetBox(&mass, 1, l[0], l[1], l[2]);
    }
    return addPlaced(geom, &mass, a, 3, true);
}

// Takes a radius and an offset; a sphere needs no angles.
bool OdeWorld::Object::addSphere(refptr<std::vector<float> > params)
{
    if (params.isNull() || params->size() != 4)
        return false;
    const std::vector<float>& a = *params;
    dReal r;
    if (!scaledSizes(m_scale, a, 1, &r) || !placementOk(m_scale, a, 1, false))
        return false;
    dGeomID geom = dCreateSphere(nullptr, r);
    dMass mass;
    dMassSetZero(&mass);
    if (r > 0)
    {
        physics_values::QuietOdeMessages quiet;
        dMassSetSphere(&mass, 1, r);
    }
    return addPlaced(geom, &mass, a, 1, false);
}

// Takes radius, length, offset and angles. The length has a check of its own, so scaledSizes sees
// the radius only and rl[1] is filled afterwards.
bool OdeWorld::Object::addCapsule(refptr<std::vector<float> > params)
{
    if (params.isNull() || params->size() != 8)
        return false;
    const std::vector<float>& a = *params;
    dReal rl[2];
    if (!scaledSizes(m_scale, a, 1, rl) || !placementOk(m_scale, a, 2, true))
        return false;
    rl[1] = a[1] * static_cast<dReal>(m_scale);
    if (!physics_values::capsuleLength(rl[1]))
        return false;
    dGeomID geom = dCreateCapsule(nullptr, rl[0], rl[1]);
    dMass mass;
    dMassSetZero(&mass);
    // The radius alone decides: with length 0 the two round caps still have volume. Direction 3 is
    // z, the axis along which ODE builds capsules.
    if (rl[0] > 0)
    {
        physics_values::QuietOdeMessages quiet;
        dMassSetCapsule(&mass, 1, 3, rl[0], rl[1]);
    }
    return addPlaced(geom, &mass, a, 2, true);
}

bool OdeWorld::Object::addCylinder(refptr<std::vector<float> > params)
{
    if (params.isNull() || params->size() != 8)
        return false;
    const std::vector<float>& a = *params;
    dReal rl[2];
    if (!scaledSizes(m_scale, a, 2, rl) || !placementOk(m_scale, a, 2, true))
        return false;
    dGeomID geom = dCreateCylinder(nullptr, rl[0], rl[1]);
    dMass mass;
    dMassSetZero(&mass);
    // Unlike a capsule, a cylinder without length has no volume, so both sizes must be above 0.
    if (rl[0] > 0 && rl[1] > 0)
    {
        physics_values::QuietOdeMessages quiet;
        dMassSetCylinder(&mass, 1, 3, rl[0], rl[1]);
    }
    return addPlaced(geom, &mass, a, 2, true);
}

// Takes either four values, the normal and distance of the plane equation, or six, a point and
// three angles. The plane gets no body even when the object is not static, so it stays where it
// is.
bool OdeWorld::Object::addPlane(refptr<std::vector<float> > params)
{
    if (params.isNull())
        return false;
    const std::vector<float>& a = *params;
    dReal n[3];
    dReal d;
    if (a.size() == 4)
    {
        // The plane equation as given, not scaled.
        n[0] = a[0];
        n[1] = a[1];
        n[2] = a[2];
        d = a[3];
        if (!physics_values::normalisable(n[0], n[1], n[2]) || !std::isfinite(d))
            return false;
    }
    else if (a.size() == 6)
    {
        if (!finite3(a[0], a[1], a[2]) || !finite3(a[3], a[4], a[5]))
            return false;
        dMatrix3 R;
        dRFromEulerAngles(R, a[3], a[4], a[5]);
        // The local z axis turned by the angles.
        n[0] = R[2];
        n[1] = R[6];
        n[2] = R[10];
        // The distance is the normal times the scaled point: for point (0, 0, 2), no rotation and
        // scale 3, n is (0, 0, 1) and d is 6.
        d = (n[0] * a[0] + n[1] * a[1] + n[2] * a[2]) * static_cast<dReal>(m_scale);
        if (!std::isfinite(d))
            return false;
    }
    else
    {
        return false;
    }
    dGeomID plane = dCreatePlane(m_space, n[0], n[1], n[2], d);
    dGeomSetData(plane, this);
    m_geoms.push_back(plane);
    return true;
}

// ODE wants a body's centre of mass at its origin. The shift is made on a copy, so m_total_mass
// keeps its centre; an unusable mass leaves the body as it was.
void OdeWorld::Object::applyMass()
{
    dMass m = m_total_mass;
    if (!physics_values::centred(m))
    {
        physics_values::QuietOdeMessages quiet;
        dMassTranslate(&m, -m.c[0], -m.c[1], -m.c[2]);
    }
    if (physics_values::usableMass(m))
        dBodySetMass(m_body, &m);
}

// Centres the sum itself, not a copy as applyMass does. Two boxes of mass 1 at x = 0 and x = 4
// give mass 2 with centre 2, which is shifted by -2 to 0. The shapes keep their offsets.
void OdeWorld::Object::finalize()
{
    if (m_body == nullptr)
        return;
    if (m_total_mass.mass > 0 &&
        finite3(m_total_mass.c[0], m_total_mass.c[1], m_total_mass.c[2]))
    {
        physics_values::QuietOdeMessages quiet;
        dMassTranslate(&m_total_mass, -m_total_mass.c[0], -m_total_mass.c[1],
                       -m_total_mass.c[2]);
    }
    if (physics_values::usableMass(m_total_mass))
        dBodySetMass(m_body, &m_total_mass);
    else
        dBodyGetMass(m_body, &m_total_mass); // keeps, and reports, the mass it has
}

// Rescales the mass and the inertia with it: going from 2 to 6 triples both. Without a usable sum
// it starts from the body's present mass. The result is checked before it is stored, so a refused
// value changes nothing.
void OdeWorld::Object::setMass(float mass)
{
    if (m_body == nullptr)
        return;
    if (!std::isfinite(mass) || !(mass > 0))
        return;
    dMass m = m_total_mass;
    if (!physics_values::usableMass(m))
        dBodyGetMass(m_body, &m);
    {
        physics_values::QuietOdeMessages quiet;
        dMassAdjust(&m, mass);
    }
    if (!physics_values::usableMass(m))
        return;
    m_total_mass = m;
    applyMass();
    enableBody();
}

// The force is in world axes and lasts for one step, as ODE clears the gathered forces after
// stepping. It does not wake a sleeping body by itself, hence enableBody.
void OdeWorld::Object::addForce(float x, float y, float z)
{
    if (m_body == nullptr || !finite3(x, y, z))
        return;
    dBodyAddForce(m_body, x, y, z);
    enableBody();
}

// As addForce, but along the body's own axes, which turn with it.
void OdeWorld::Object::addForceRel(float x, float y, float z)
{
    if (m_body == nullptr || !finite3(x, y, z))
        return;
    dBodyAddRelForce(m_body, x, y, z);
    enableBody();
}

void OdeWorld::Object::addTorque(float x, float y, float z)
{
    if (m_body == nullptr || !finite3(x, y, z))
        return;
    dBodyAddTorque(m_body, x, y, z);
    enableBody();
}

void OdeWorld::Object::addTorqueRel(float x, float y, float z)
{
    if (m_body == nullptr || !finite3(x, y, z))
        return;
    dBodyAddRelTorque(m_body, x, y, z);
    enableBody();
}

// Planes are skipped because their bounds are unlimited. Without any other shape box is not
// written, so the caller must ensure there is one. Shapes at x 0 to 1 and 3 to 4 give 0 to 4, gap
// included.
void OdeWorld::Object::placedBounds(dReal* box)
{
    bool any = false;
    for (size_t i = 0; i < m_geoms.size(); ++i)
    {
        if (dGeomGetClass(m_geoms[i]) == dPlaneClass)
            continue;
        dReal b[6];
        dGeomGetAABB(m_geoms[i], b);
        for (int k = 0; k < 6; k += 2)
        {
            box[k] = any ? std::min(box[k], b[k]) : b[k];
            box[k + 1] = any ? std::max(box[k + 1], b[k + 1]) : b[k + 1];
        }
        any = true;
    }
}

// Wakes the bodies around both the old and the new place: the first may have lost their support,
// the second may now be hit. Setting the same pose again returns early and lets resting bodies
// sleep. Getting past that test also proves that there is a shape other than a plane, as
// placedBounds needs.
template <typename Unchanged, typename Apply>
void OdeWorld::Object::placeStatic(Unchanged unchanged, Apply apply)
{
    bool changes = false;
    for (dGeomID g : m_geoms)
        if (dGeomGetClass(g) != dPlaneClass && !unchanged(g))
            changes = true;
    if (!changes)
        return;
    dReal before[6];
    placedBounds(before);
    for (dGeomID g : m_geoms)
        if (dGeomGetClass(g) != dPlaneClass)
            apply(g);
    dReal after[6];
    placedBounds(after);
    m_ode_world->wakeBodiesTouching(before, after);
}

// The position is not scaled, unlike the shapes' offsets. The static solids are transforms that
// all get the same position, so the compound moves as one.
void OdeWorld::Object::setPosition(double x, double y, double z)
{
    if (!coordinates3(x, y, z))
        return;
    if (m_is_static)
    {
        // Converted before the comparison: if dReal is single precision, 0.1 as a double would
        // never equal the value ODE has stored.
        const dReal p[3] = {static_cast<dReal>(x), static_cast<dReal>(y), static_cast<dReal>(z)};
        placeStatic([&](dGeomID g) { return samePosition(dGeomGetPosition(g), p); },
                    [&](dGeomID g) { dGeomSetPosition(g, p[0], p[1], p[2]); });
    }
    else if (m_body != nullptr)
    {
        dBodySetPosition(m_body, x, y, z);
        enableBody();
    }
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
}

// Takes radians. Static solids turn about the object's origin, as their offsets lie inside the
// transforms.
void OdeWorld::Object::setRotation(float x, float y, float z)
{
    if (!finite3(x, y, z))
        return;
    dMatrix3 R;
    dRFromEulerAngles(R, x, y, z);
    if (m_is_static)
    {
        placeStatic([&](dGeomID g) { return sameRotation(dGeomGetRotation(g), R); },
                    [&](dGeomID g) { dGeomSetRotation(g, R); });
    }
    else if (m_body != nullptr)
    {
        dBodySetRotation(m_body, R);
        enableBody();
    }
    std::memcpy(m_rotation, R, sizeof(m_rotation));
}

// The body is asked first, since m_position holds the last position set and does not follow the
// simulation. Planes have no position, so a static object that begins with one falls back to
// m_position.
void OdeWorld::Object::getPosition(double* x, double* y, double* z)
{
    const dReal* p = m_position;
    if (m_body != nullptr)
        p = dBodyGetPosition(m_body);
    else if (m_is_static && !m_geoms.empty() && dGeomGetClass(m_geoms[0]) != dPlaneClass)
        p = dGeomGetPosition(m_geoms[0]);
    *x = p[0];
    *y = p[1];
    *z = p[2];
}

// Hands out the storage of ODE or of the object itself: the values change as the object moves, and
// the pointer must not outlive the body or shape behind it.
const dReal* OdeWorld::Object::getPosition()
{
    if (m_body != nullptr)
        return dBodyGetPosition(m_body);
    if (!m_geoms.empty() && dGeomGetClass(m_geoms[0]) != dPlaneClass)
        return dGeomGetPosition(m_geoms[0]);
    return m_position;
}

const dReal* OdeWorld::Object::getRotation()
{
    if (m_body != nullptr)
        return dBodyGetRotation(m_body);
    if (!m_geoms.empty() && dGeomGetClass(m_geoms[0]) != dPlaneClass)
        return dGeomGetRotation(m_geoms[0]);
    return m_rotation;
}

void OdeWorld::Object::enableBody()
{
    if (m_body != nullptr)
        dBodyEnable(m_body);
}

// Creates the clone in the space of geom. For a transform it first calls itself: the inner shape
// lies in no space, so its clone does too, as a transform requires.
dGeomID OdeWorld::Object::cloneGeom(dGeomID geom, dBodyID body)
{
    dSpaceID space = dGeomGetSpace(geom);
    dGeomID clone = nullptr;
    int cls = dGeomGetClass(geom);
    switch (cls)
    {
    case dSphereClass:
        clone = dCreateSphere(space, dGeomSphereGetRadius(geom));
        break;
    case dBoxClass:
    {
        dVector3 l;
        dGeomBoxGetLengths(geom, l);
        clone = dCreateBox(space, l[0], l[1], l[2]);
        break;
    }
    case dCapsuleClass:
    {
        dReal r, len;
        dGeomCapsuleGetParams(geom, &r, &len);
        clone = dCreateCapsule(space, r, len);
        break;
    }
    case dCylinderClass:
    {
        dReal r, len;
        dGeomCylinderGetParams(geom, &r, &len);
        clone = dCreateCylinder(space, r, len);
        break;
    }
    case dPlaneClass:
    {
        dVector4 p;
        dGeomPlaneGetParams(geom, p);
        clone = dCreatePlane(space, p[0], p[1], p[2], p[3]);
        break;
    }
    case dGeomTransformClass:
    {
        dGeomID inner = cloneGeom(dGeomTransformGetGeom(geom), body);
        if (inner == nullptr)
            return nullptr;
        clone = dCreateGeomTransform(space);
        dGeomTransformSetCleanup(clone, dGeomTransformGetCleanup(geom));
        dGeomTransformSetInfo(clone, dGeomTransformGetInfo(geom));
        dGeomTransformSetGeom(clone, inner);
        break;
    }
    default:
        return nullptr;
    }

    // A shape on a body takes its pose from the body. Otherwise the pose is copied; for the inner
    // shape of a transform that is its offset in the compound.
    if (dGeomGetBody(geom) != nullptr)
    {
        dGeomSetBody(clone, body);
    }
    else if (cls != dPlaneClass)
    {
        const dReal* p = dGeomGetPosition(geom);
        dGeomSetPosition(clone, p[0], p[1], p[2]);
        dGeomSetRotation(clone, dGeomGetRotation(geom));
    }
    if (!dGeomIsEnabled(geom))
        dGeomDisable(clone);
    // The owner is the new object, so a lookup from the clone leads to the copy and not to the
    // source.
    dGeomSetData(clone, this);
    return clone;
}
