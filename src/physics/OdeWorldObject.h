#ifndef VORLUNE_PHYSICS_ODEWORLDOBJECT_H
#define VORLUNE_PHYSICS_ODEWORLDOBJECT_H

#include <vector>

#include <ode/ode.h>

#include "foundation/refptr.h"
#include "physics/OdeWorld.h"

// The physical side of one scene object: a compound of shapes that either
// moves as one body (dynamic) or stays fixed (static).
//
// Values ODE would abort on never reach it:
// - an adder refuses (returns false, makes nothing) a size below 1e-9 (so
//   also 0 and negative sizes; a capsule's straight length may be 0) or above
//   1e7, a NaN or infinite size, an offset that is not finite or lies more
//   than 1e7 from the origin after scaling, a non-finite angle, and a plane
//   whose values are not finite or whose 4-value normal is (0, 0, 0);
// - finalize with a summed mass ODE would not take (it cannot arise from the
//   accepted shapes) leaves the body its mass, and getMass reports that;
// - setMass ignores zero, negative, NaN and infinite values; before finalize
//   the body still gets the mass moved to its origin;
// - setPosition ignores a call with a coordinate that is not finite or lies
//   more than 1e7 from the origin; setRotation, the forces and the torques
//   ignore a call with a non-finite value. An ignored call wakes nothing.
class OdeWorld::Object
{
public:
    Object(bool is_static, OdeWorld* ode_world, dWorldID world, dSpaceID space, float scale);
    Object(const Object& source);
    // Destroys the shapes and the body. Either way, when the object had
    // shapes, every body left is woken (at the end of a batch of removals,
    // OdeWorld::beginRemovals): what rested on it falls again.
    ~Object();

    // Each adds one shape from a vector of the exact length; false and
    // nothing made otherwise.
    bool addBox(refptr<std::vector<float> > params);
    bool addSphere(refptr<std::vector<float> > params);
    bool addCapsule(refptr<std::vector<float> > params);
    bool addCylinder(refptr<std::vector<float> > params);
    bool addPlane(refptr<std::vector<float> > params);

    // Centres the summed mass on the body origin and gives it to the body.
    void finalize();
    // Rescales the mass to this total.
    void setMass(float mass);

    void addForce(float x, float y, float z);
    void addForceRel(float x, float y, float z);
    void addTorque(float x, float y, float z);
    void addTorqueRel(float x, float y, float z);

    // A body is moved or turned and woken. A static object moves or turns its
    // shapes (not its planes) and wakes the bodies whose shapes touch them,
    // where they were or where they are now; a call that leaves them where
    // they are wakes nothing.
    void setPosition(double x, double y, double z);
    void setRotation(float x, float y, float z);
    void getPosition(double* x, double* y, double* z);
    // These point into ODE's data or the object; read them at once.
    const dReal* getPosition();
    const dReal* getRotation();

    void enableBody();

    void setGravityMode(bool mode)
    {
        if (m_body != nullptr)
            dBodySetGravityMode(m_body, mode ? 1 : 0);
    }
    dBodyID getBody() { return m_body; }
    void setUserData(void* data) { m_user_data = data; }
    void* getUserData() { return m_user_data; }
    float getMass() { return static_cast<float>(m_total_mass.mass); }

    // Test access: the shapes in the order they were added.
    const std::vector<dGeomID>& getGeoms() const { return m_geoms; }

    // Places a new inner shape at its unscaled offset and Euler angles inside
    // a transform in the space; for a dynamic object attaches it to the body
    // and adds its mass there. Used by the adders of placeable shapes.
    void setupGeom(dGeomID geom, dMass* mass, float x, float y, float z, float rx, float ry,
                   float rz);
    // One copied shape for this object (the copy), attached to body when the
    // source shape is attached to one; null for a kind it cannot copy.
    dGeomID cloneGeom(dGeomID geom, dBodyID body);

private:
    Object& operator=(const Object&) = delete;

    friend class OdeWorld;

    bool addPlaced(dGeomID geom, dMass* mass, const std::vector<float>& a, size_t offset,
                   bool angles);
    void applyMass();
    // The bounds of every shape but the planes, together; box is left as it
    // was when there is no such shape, which its callers never meet.
    void placedBounds(dReal* box);
    // Applies a move or turn to every shape but the planes, unless each of
    // them is already where it would put it, and wakes the bodies that touch
    // them where they were or where they are now.
    template <typename Unchanged, typename Apply>
    void placeStatic(Unchanged unchanged, Apply apply);

    bool m_is_static;
    dBodyID m_body;
    dMass m_total_mass;
    dWorldID m_world;
    dSpaceID m_space;
    std::vector<dGeomID> m_geoms;
    float m_scale;
    dReal m_position[3];
    dMatrix3 m_rotation;
    OdeWorld* m_ode_world;
    void* m_user_data;
};

#endif
