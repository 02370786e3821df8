#ifndef VORLUNE_ENGINE_ENGINEPICKEDOBJECT_H
#define VORLUNE_ENGINE_ENGINEPICKEDOBJECT_H

#include "engine/Engine.h"
#include "foundation/refptr.h"
#include "physics/OdeWorld.h"

// A ray hit as the scripts see it: the scene object by its registry id, so
// that nothing holds the physics object after the pick.
struct Engine::PickedObject
{
    explicit PickedObject(const refptr<OdeWorld::PickedObject>& hit);

    int id;           // id of the scene object hit
    float dist;       // from the camera eye to the hit point, along the ray
    float pos[3];     // hit point, world coordinates
    float normal[3];  // surface normal of the hit shape there
};

#endif
