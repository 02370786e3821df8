#include "physics/OdeWorldPickedObject.h"

#include <algorithm>
#include <cmath>

#include "physics/OdeWorldValues.h"

// Geometry transforms are deprecated in ODE 0.16 but still hold every shape.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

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

// ODE's ray test against a sphere or capsule normalises the vector from the
// centre (or axis) to the hit point and aborts when it comes out as zero. That
// happens when the radius is lost in the rounding of the ray's distance to the
// shape: the shape is then too small to be hit from there, and is not tested.
bool rayCanResolve(dGeomID ray, dGeomID shape)
{
    dGeomID g = shape;
    const dReal* outer_pos = nullptr;
    const dReal* outer_rot = nullptr;
    if (dGeomGetClass(g) == dGeomTransformClass)
    {
        outer_pos = dGeomGetPosition(g);
        outer_rot = dGeomGetRotation(g);
        g = dGeomTransformGetGeom(g);
        if (g == nullptr)
            return true;
    }
    const int cls = dGeomGetClass(g);
    dReal radius, half_length = 0;
    if (cls == dSphereClass)
    {
        radius = dGeomSphereGetRadius(g);
    }
    else if (cls == dCapsuleClass)
    {
        dReal length;
        dGeomCapsuleGetParams(g, &radius, &length);
        half_length = length / 2;
    }
    else
    {
        return true;
    }
    dVector3 c;
    const dReal* p = dGeomGetPosition(g);
    if (outer_pos != nullptr)
    {
        for (int i = 0; i < 3; ++i)
            c[i] = outer_pos[i] + outer_rot[i * 4] * p[0] + outer_rot[i * 4 + 1] * p[1] +
                   outer_rot[i * 4 + 2] * p[2];
    }
    else
    {
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
    }
    dVector3 start, dir;
    dGeomRayGet(ray, start, dir);
    const dReal dist = std::sqrt((start[0] - c[0]) * (start[0] - c[0]) +
                                 (start[1] - c[1]) * (start[1] - c[1]) +
                                 (start[2] - c[2]) * (start[2] - c[2])) +
                       half_length;
    const dReal extent = std::fabs(start[0]) + std::fabs(start[1]) + std::fabs(start[2]) +
                         std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]);
    // The squared radius has to stand well clear of the rounding of the
    // squared distance, and the radius of that of the coordinates.
    return radius > 1e-6 * dist && radius > 1e-12 * extent;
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
    dGeomID shape = (o1 == world->m_pick_ray) ? o2 : o1;
    if (!rayCanResolve(world->m_pick_ray, shape))
        return;
    dContactGeom contact;
    if (dCollide(o1, o2, 1, &contact, sizeof(dContactGeom)) < 1)
        return;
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
        if (!rayCanResolve(ray, obj->m_geoms[i]))
            continue;
        dContactGeom contact;
        if (dCollide(ray, obj->m_geoms[i], 1, &contact, sizeof(dContactGeom)) < 1)
            continue;
        if (result.isNull() || contact.depth < result->dist)
            result = makeHit(obj->m_geoms[i], contact);
    }
    dGeomDestroy(ray);
    return result;
}
