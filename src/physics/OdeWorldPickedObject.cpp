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

// The ray's start, kept for the pick in progress (main thread only).
dVector3 g_ray_start;

dGeomID makeRay(float px, float py, float pz, float dx, float dy, float dz)
{
    dGeomID ray = dCreateRay(nullptr, dInfinity);
    dGeomRaySet(ray, px, py, pz, dx, dy, dz);
    g_ray_start[0] = px;
    g_ray_start[1] = py;
    g_ray_start[2] = pz;
    return ray;
}

// ODE's ray test against a sphere or capsule normalises the vector from the
// centre (or axis) to the hit point and aborts when it comes out as zero. That
// happens when the radius is lost in the rounding of the ray's distance to the
// shape: the shape is then too small to be hit from there, and is not tested.
bool rayCanResolve(dGeomID shape)
{
    dGeomID g = shape;
    if (dGeomGetClass(g) == dGeomTransformClass)
    {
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
    // The centre of the shape's world box is the centre of the sphere or capsule.
    dReal aabb[6];
    dGeomGetAABB(shape, aabb);
    const dReal* start = g_ray_start;
    dReal q2 = 0, extent = 0;
    for (int i = 0; i < 3; ++i)
    {
        const dReal c = (aabb[2 * i] + aabb[2 * i + 1]) / 2;
        q2 += (start[i] - c) * (start[i] - c);
        extent += std::fabs(start[i]) + std::fabs(c);
    }
    const dReal dist = std::sqrt(q2) + half_length;
    // The squared radius has to stand well clear of the rounding of the
    // squared distance, and the radius of that of the coordinates.
    return radius > 1e-6 * dist && radius > 1e-12 * extent;
}

OdeWorld::PickedObject* makeHit(dGeomID shape, const dContactGeom& c)
{
    OdeWorld::PickedObject* hit = new OdeWorld::PickedObject;
    hit->object = static_cast<OdeWorld::Object*>(dGeomGetData(shape));
    // A hit far out on a plane can lie beyond float's range.
    hit->dist = physics_values::toFloat(c.depth);
    for (int i = 0; i < 3; ++i)
    {
        hit->pos[i] = physics_values::toFloat(c.pos[i]);
        hit->normal[i] = static_cast<float>(c.normal[i]);
    }
    return hit;
}
} // namespace

void OdeWorld_pick_collide_callback(void* data, dGeomID o1, dGeomID o2)
{
    OdeWorld* world = static_cast<OdeWorld*>(data);
    dGeomID shape = (o1 == world->m_pick_ray) ? o2 : o1;
    if (!rayCanResolve(shape))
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
        if (!rayCanResolve(obj->m_geoms[i]))
            continue;
        dContactGeom contact;
        if (dCollide(ray, obj->m_geoms[i], 1, &contact, sizeof(dContactGeom)) < 1)
            continue;
        // Compared as the hit records it: a distance that rounds up to the
        // recorded one must not replace an equal, earlier hit.
        if (result.isNull() || physics_values::toFloat(contact.depth) < result->dist)
            result = makeHit(obj->m_geoms[i], contact);
    }
    dGeomDestroy(ray);
    return result;
}
