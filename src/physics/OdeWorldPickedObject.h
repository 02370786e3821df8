#ifndef VORLUNE_PHYSICS_ODEWORLDPICKEDOBJECT_H
#define VORLUNE_PHYSICS_ODEWORLDPICKEDOBJECT_H

#include "physics/OdeWorld.h"

// One ray hit in the physics world.
struct OdeWorld::PickedObject
{
    OdeWorld::Object* object; // the physics object whose shape was hit; not owned
    float dist;               // distance from the ray origin along the unit direction
    float pos[3];             // hit point, world coordinates
    float normal[3];          // surface normal at the hit point
};

// Orders hits by ascending distance.
bool RPPickedObjectComparator(const refptr<OdeWorld::PickedObject>& a,
                              const refptr<OdeWorld::PickedObject>& b);

#endif
