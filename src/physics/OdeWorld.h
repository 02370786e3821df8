#ifndef VORLUNE_PHYSICS_ODEWORLD_H
#define VORLUNE_PHYSICS_ODEWORLD_H

#include <map>
#include <set>
#include <vector>

#include <ode/ode.h>

#include "foundation/refptr.h"

// The engine's one rigid-body world: an ODE world with a hash space and a
// joint group for the contacts of one step, plus a registry of every body it
// made so that all of them can be woken at once.
//
// ODE aborts the process on values it refuses; no such value is passed on.
// Non-finite gravity, pick rays with a zero or non-finite direction and the
// shape and mass values listed in OdeWorldObject.h are turned away here. A
// body that is flung beyond 1e8 units from the origin (where ODE's hash space
// can no longer file its shapes) keeps moving but no longer collides or gets
// picked until it is back inside.
class OdeWorld
{
public:
    // Primitive kinds of engine and script objects.
    enum GeomType
    {
        GEOM_BOX = 0,
        GEOM_SPHERE = 1,
        GEOM_PLANE = 2,
        GEOM_CYLINDER = 3,
        GEOM_CAPSULE = 4
    };

    class Object;
    struct PickedObject;

    OdeWorld();
    ~OdeWorld();

    // One simulation step of 0.001 s: collide, quick-step, drop the contacts.
    void step();

    dBodyID createBody();
    // Destroys the body and wakes every remaining one.
    void destroyBody(dBodyID body);
    void enableAllBodies();
    // Between these two, destroyBody wakes nobody; the end wakes every body
    // left, once, if any body was destroyed. For taking many bodies away at
    // once, where a wake-up after each would cost the square of their number.
    // Pairs may nest.
    void beginRemovals();
    void endRemovals();

    // Sets the gravity and wakes every body. A non-finite component leaves the
    // gravity as it was and wakes nobody.
    void setGravity(float x, float y, float z)
    {
        if (!validGravity(x, y, z))
            return;
        dWorldSetGravity(m_world, x, y, z);
        enableAllBodies();
    }

    // Either body may be null (the static environment). With the same body at
    // both ends no joint is made and the result is null. A hinge's non-finite
    // anchor, or an axis that cannot be normalised while a body is attached,
    // is not set: the hinge keeps ODE's default for it.
    dJointID createHinge(dBodyID b1, dBodyID b2, float ax, float ay, float az, float dx,
                         float dy, float dz);
    dJointID createAMotor(dBodyID b1, dBodyID b2);

    // Pushes the GL matrix and multiplies it by the ODE pose (position of 3,
    // rotation of 3 rows of 4); the caller pops it.
    static void pushTransform(const dReal* pos, const dReal* R);

    // A new physics object in this world; the caller owns it.
    Object* createObject(bool is_static, float scale);

    // Every shape of the world that the ray meets, nearest first; never null.
    // A zero or non-finite direction, or a non-finite origin, meets nothing.
    refptr<std::vector<refptr<PickedObject> > > pickObjects(float px, float py, float pz,
                                                            float dx, float dy, float dz);
    // The nearest hit on obj's own shapes, or a null refptr.
    refptr<PickedObject> pickOne(float px, float py, float pz, float dx, float dy, float dz,
                                 Object* obj);

    // Test access.
    dWorldID getWorldID() const { return m_world; }
    dSpaceID getSpaceID() const { return m_space; }
    size_t getNumBodies() const { return m_bodies.size(); }

private:
    OdeWorld(const OdeWorld&) = delete;
    OdeWorld& operator=(const OdeWorld&) = delete;

    static bool validGravity(float x, float y, float z);
    // A body went, or the shapes of an object without body: wakes every body
    // left, or only notes it while a batch of removals is open.
    void removed();
    // Wakes every body that has a shape whose bounds meet box a or box b
    // (bounds as dGeomGetAABB gives them: minimum and maximum x, then y, then
    // z), each grown by kTouchMargin. One pass over the bodies, no allocation.
    void wakeBodiesTouching(const dReal* a, const dReal* b);
    // Takes the shapes of bodies that have left the world's reach out of
    // collision, and puts them back once the body returns.
    void keepBodiesInReach();

    friend void OdeWorld_collide_callback(void* data, dGeomID o1, dGeomID o2);
    friend void OdeWorld_pick_collide_callback(void* data, dGeomID o1, dGeomID o2);

    dWorldID m_world;
    dSpaceID m_space;
    dJointGroupID m_contact_group;
    std::map<dBodyID, size_t> m_bodies; // each body's index in m_body_list
    dGeomID m_pick_ray;
    std::vector<refptr<PickedObject> > m_pick_list;
    std::vector<dBodyID> m_body_list; // m_bodies again, contiguous for the scan in step
    std::set<dBodyID> m_far_bodies;   // bodies whose shapes are out of collision
    int m_removals;                   // open beginRemovals calls
    bool m_removed;                   // a body went since the first of them
};

// Near callback of OdeWorld::step; data is the OdeWorld.
void OdeWorld_collide_callback(void* data, dGeomID o1, dGeomID o2);
// Near callback of OdeWorld::pickObjects; data is the OdeWorld.
void OdeWorld_pick_collide_callback(void* data, dGeomID o1, dGeomID o2);

#include "physics/OdeWorldObject.h"
#include "physics/OdeWorldPickedObject.h"

#endif
