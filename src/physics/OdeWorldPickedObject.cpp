#include "physics/OdeWorldPickedObject.h"

#include <algorithm>

#include "physics/OdeWorldValues.h"

bool RPPickedObjectComparator(const refptr<OdeWorld::PickedObject>& a,
                              const refptr<OdeWorld::PickedObject>& b)
{
    return a->dist < b->dist;
}

namespace
{
// ODE cannot normalise a zero or non-finite direction and aborts on it.
bool rayOk(float px, float py, float pz, float dx, float dy, float dz)
{
    return physics_values::finite3(px, py, pz) && physics_values::normalisable(dx, dy, dz);
}

dGeomID makeRay(float px, float py, float pz, float dx, float dy, float dz)
{
    dGeomID ray = dCreateRay(nullptr, dInfinity);
    dGeomRaySet(ray, px, py, pz, dx, dy, dz);
    return ray;
}

OdeWorld::PickedObject* makeHit(dGeomID shape, const dContactGeom& c)
{
    OdeWorld::PickedObject* hit = new OdeWorld::PickedObject;
    hit->object = static_cast<OdeWorld::Object*>(dGeomGetData(shape));
    hit->dist = static_cast<float>(c.depth);
    for (int i = 0; i < 3; ++i)
    {
        hit->pos[i] = static_cast<float>(c.pos[i]);
        hit->normal[i] = static_cast<float>(c.normal[i]);
    }
    return hit;
}
} // namespace

void OdeWorld_pick_collide_callback(void* data, dGeomID o1, dGeomID o2)
{
    OdeWorld* world = static_cast<OdeWorld*>(data);
    dContactGeom contact;
    if (dCollide(o1, o2, 1, &contact, sizeof(dContactGeom)) < 1)
        return;
    dGeomID shape = (o1 == world->m_pick_ray) ? o2 : o1;
    world->m_pick_list.push_back(refptr<OdeWorld::PickedObject>(makeHit(shape, contact)));
}

refptr<std::vector<refptr<OdeWorld::PickedObject> > >
OdeWorld::pickObjects(float px, float py, float pz, float dx, float dy, float dz)
{
    if (!rayOk(px, py, pz, dx, dy, dz))
    {
        // A ray that cannot be cast finds nothing, like one that misses.
        m_pick_list.clear();
        return refptr<std::vector<refptr<PickedObject> > >(
            new std::vector<refptr<PickedObject> >());
    }
    m_pick_ray = makeRay(px, py, pz, dx, dy, dz);
    m_pick_list.clear();
    dSpaceCollide2(m_pick_ray, reinterpret_cast<dGeomID>(m_space), this,
                   OdeWorld_pick_collide_callback);
    if (!m_pick_list.empty())
        std::sort(m_pick_list.begin(), m_pick_list.end(), RPPickedObjectComparator);
    dGeomDestroy(m_pick_ray);
    m_pick_ray = nullptr;
    return refptr<std::vector<refptr<PickedObject> > >(
        new std::vector<refptr<PickedObject> >(m_pick_list));
}

refptr<OdeWorld::PickedObject> OdeWorld::pickOne(float px, float py, float pz, float dx,
                                                 float dy, float dz, Object* obj)
{
    refptr<PickedObject> result;
    if (obj == nullptr || !rayOk(px, py, pz, dx, dy, dz))
        return result;
    dGeomID ray = makeRay(px, py, pz, dx, dy, dz);
    for (size_t i = 0; i < obj->m_geoms.size(); ++i)
    {
        dContactGeom contact;
        if (dCollide(ray, obj->m_geoms[i], 1, &contact, sizeof(dContactGeom)) < 1)
            continue;
        if (result.isNull() || contact.depth < result->dist)
            result = makeHit(obj->m_geoms[i], contact);
    }
    dGeomDestroy(ray);
    return result;
}
