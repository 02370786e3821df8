// Picking by window position: a ray from the camera eye through the pixel,
// handed to the physics world's ray tests.

#include <cmath>

#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EnginePickedObject.h"
#include "physics/OdeWorldValues.h"

Engine::PickedObject::PickedObject(const refptr<OdeWorld::PickedObject>& hit)
    : id(0), dist(hit->dist)
{
    // Every shape of a scene object carries its physics object, whose user
    // data is the scene object; a physics object made outside the registry
    // has none and names no id.
    const Object* owner =
        hit->object != nullptr ? static_cast<const Object*>(hit->object->getUserData()) : nullptr;
    if (owner != nullptr)
        id = owner->getID();
    for (int i = 0; i < 3; ++i)
    {
        pos[i] = hit->pos[i];
        normal[i] = hit->normal[i];
    }
}

namespace
{
bool finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool nonZero3(const float* v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; }
} // namespace

bool Engine::pickRay(int x, int y, float* origin, float* direction)
{
    using physics_values::toFloat;
    float u[3], f[3], s[3], o[3];
    for (int i = 0; i < 3; ++i)
    {
        u[i] = toFloat(m_up[i]);
        f[i] = toFloat(m_center[i] - m_eye[i]);
        o[i] = toFloat(m_eye[i]);
    }
    cross_product(s, f, u);
    // dRFrom2Axes cannot turn a zero right-hand vector into a rotation and
    // then leaves its result unwritten: an up vector parallel to the view,
    // or an eye on the centre, gives no ray. So do values that are not
    // finite, or whose cross product overflows.
    if (!finite3(o) || !finite3(f) || !finite3(s) || !nonZero3(s))
        return false;

    dMatrix3 R = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    dRFrom2Axes(R, s[0], s[1], s[2], f[0], f[1], f[2]);

    // Integer halves of the window size; the offsets are taken in a wider
    // type, so that no coordinate an int holds can overflow them.
    const long long half_w = m_av.getWidth() / 2;
    const long long half_h = m_av.getHeight() / 2;
    dReal v[3] = {static_cast<dReal>(static_cast<float>(x - half_w)),
                  static_cast<dReal>(static_cast<float>(m_screen_dist)),
                  static_cast<dReal>(static_cast<float>(y - half_h))};
    dReal dd[3];
    dMultiply0(dd, R, v, 3, 3, 1);
    float d[3] = {toFloat(dd[0]), toFloat(dd[1]), toFloat(dd[2])};
    // Only a window without height at its centre pixel leaves nothing to
    // follow; an overflow cannot happen with offsets of int's range.
    if (!finite3(d) || !nonZero3(d))
        return false;
    normalize(d);
    if (!finite3(d))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        origin[i] = o[i];
        direction[i] = d[i];
    }
    return true;
}

refptr<Engine::PickedObject> Engine::pickOne(int x, int y, Object* obj)
{
    refptr<PickedObject> result;
    OdeWorld::Object* body = obj->getOdeObject();
    if (body == nullptr)
        return result; // a reference object: never hit
    float o[3], d[3];
    if (!pickRay(x, y, o, d))
        return result;
    refptr<OdeWorld::PickedObject> hit =
        m_world.pickOne(o[0], o[1], o[2], d[0], d[1], d[2], body);
    if (!hit.isNull())
        result = new PickedObject(hit);
    return result;
}

refptr<std::vector<refptr<Engine::PickedObject> > > Engine::pickObjects(int x, int y)
{
    refptr<std::vector<refptr<PickedObject> > > result(new std::vector<refptr<PickedObject> >());
    float o[3], d[3];
    if (!pickRay(x, y, o, d))
        return result;
    refptr<std::vector<refptr<OdeWorld::PickedObject> > > hits =
        m_world.pickObjects(o[0], o[1], o[2], d[0], d[1], d[2]);
    result->reserve(hits->size());
    for (const refptr<OdeWorld::PickedObject>& hit : *hits)
        result->push_back(refptr<PickedObject>(new PickedObject(hit)));
    return result;
}
