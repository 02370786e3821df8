#include "physics/OdeWorld.h"

#include <cmath>

#include <GL/gl.h>

#include "physics/OdeWorldValues.h"

OdeWorld::OdeWorld()
    : m_world(nullptr), m_space(nullptr), m_contact_group(nullptr), m_pick_ray(nullptr),
      m_removals(0), m_removed(false)
{
    m_world = dWorldCreate();
    dWorldSetAutoDisableFlag(m_world, 1);
    m_space = dHashSpaceCreate(0);
    m_contact_group = dJointGroupCreate(0);
    setGravity(0.0f, 0.0f, -9.81f);
}

OdeWorld::~OdeWorld()
{
    dJointGroupDestroy(m_contact_group);
    dSpaceDestroy(m_space);
    dWorldDestroy(m_world);
    m_pick_list.clear();
    m_bodies.clear();
    m_body_list.clear();
    m_far_bodies.clear();
}

void OdeWorld_collide_callback(void* data, dGeomID o1, dGeomID o2)
{
    // One buffer for the whole program: a step allocates nothing of its own.
    // Fields that are never written below stay zero.
    static dContact contact[4];

    OdeWorld* world = static_cast<OdeWorld*>(data);
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);

    // Shapes of one compound, and two static shapes, never touch.
    if (b1 == b2)
        return;
    // Joined bodies pass through each other; a contact joint of an earlier
    // pair in this step counts, so two bodies get contacts from one pair only.
    if (b1 != nullptr && b2 != nullptr && dAreConnected(b1, b2))
        return;

    int n = dCollide(o1, o2, 4, &contact[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i)
    {
        // The friction pyramid in the two friction directions only (0x331c);
        // ODE's dContactApprox1 also carries the rolling-friction bit.
        contact[i].surface.mode = dContactBounce | dContactSoftERP | dContactSoftCFM |
                                  dContactSlip1 | dContactSlip2 | dContactApprox1_1 |
                                  dContactApprox1_2;
        contact[i].surface.mu = 0.5;
        contact[i].surface.bounce = 0;
        contact[i].surface.soft_erp = 0.1;
        contact[i].surface.soft_cfm = 0.01;
        contact[i].surface.slip1 = 0;
        contact[i].surface.slip2 = 0;
        dJointID c = dJointCreateContact(world->m_world, world->m_contact_group, &contact[i]);
        dJointAttach(c, b1, b2);
    }
}

void OdeWorld::keepBodiesInReach()
{
    for (size_t i = 0; i < m_body_list.size(); ++i)
    {
        dBodyID body = m_body_list[i];
        const dReal* p = dBodyGetPosition(body);
        const bool inside = std::fabs(p[0]) <= physics_values::kMaxBodyCoordinate &&
                            std::fabs(p[1]) <= physics_values::kMaxBodyCoordinate &&
                            std::fabs(p[2]) <= physics_values::kMaxBodyCoordinate;
        if (inside && (m_far_bodies.empty() || m_far_bodies.count(body) == 0))
            continue;
        for (dGeomID g = dBodyGetFirstGeom(body); g != nullptr; g = dBodyGetNextGeom(g))
        {
            if (inside)
                dGeomEnable(g);
            else
                dGeomDisable(g);
        }
        if (inside)
            m_far_bodies.erase(body);
        else
            m_far_bodies.insert(body);
    }
}

void OdeWorld::step()
{
    dSpaceCollide(m_space, this, OdeWorld_collide_callback);
    dWorldQuickStep(m_world, 0.001);
    dJointGroupEmpty(m_contact_group);
    // Right after the stepper moved them, while the bodies are still in the
    // cache; nothing else moves a body beyond reach between two steps.
    keepBodiesInReach();
}

dBodyID OdeWorld::createBody()
{
    dBodyID body = dBodyCreate(m_world);
    m_bodies[body] = m_body_list.size();
    m_body_list.push_back(body);
    return body;
}

void OdeWorld::destroyBody(dBodyID body)
{
    std::map<dBodyID, size_t>::iterator it = m_bodies.find(body);
    if (it != m_bodies.end())
    {
        // The last body of the list takes the place of the one that goes.
        const size_t index = it->second;
        const dBodyID last = m_body_list.back();
        m_body_list[index] = last;
        m_bodies[last] = index;
        m_body_list.pop_back();
        m_bodies.erase(it);
    }
    m_far_bodies.erase(body);
    dBodyDestroy(body);
    removed();
}

void OdeWorld::removed()
{
    if (m_removals > 0)
        m_removed = true;
    else
        enableAllBodies();
}

namespace
{
// Bounds a and b overlap once b is grown by the margin on every side.
inline bool meet(const dReal* a, const dReal* b, dReal margin)
{
    return a[0] <= b[1] + margin && b[0] - margin <= a[1] && a[2] <= b[3] + margin &&
           b[2] - margin <= a[3] && a[4] <= b[5] + margin && b[4] - margin <= a[5];
}
} // namespace

void OdeWorld::wakeBodiesTouching(const dReal* a, const dReal* b)
{
    const dReal margin = static_cast<dReal>(physics_values::kTouchMargin);
    for (size_t i = 0; i < m_body_list.size(); ++i)
    {
        dBodyID body = m_body_list[i];
        for (dGeomID g = dBodyGetFirstGeom(body); g != nullptr; g = dBodyGetNextGeom(g))
        {
            dReal bounds[6];
            dGeomGetAABB(g, bounds);
            if (meet(bounds, a, margin) || meet(bounds, b, margin))
            {
                dBodyEnable(body);
                break;
            }
        }
    }
}

void OdeWorld::beginRemovals()
{
    ++m_removals;
}

void OdeWorld::endRemovals()
{
    if (m_removals == 0 || --m_removals > 0)
        return;
    if (m_removed)
        enableAllBodies();
    m_removed = false;
}

void OdeWorld::enableAllBodies()
{
    for (std::map<dBodyID, size_t>::iterator it = m_bodies.begin(); it != m_bodies.end(); ++it)
        dBodyEnable(it->first);
}

bool OdeWorld::validGravity(float x, float y, float z)
{
    return physics_values::finite3(x, y, z);
}

dJointID OdeWorld::createHinge(dBodyID b1, dBodyID b2, float ax, float ay, float az, float dx,
                               float dy, float dz)
{
    // ODE aborts on a joint with the same body at both ends.
    if (b1 != nullptr && b1 == b2)
        return nullptr;
    dJointID joint = dJointCreateHinge(m_world, nullptr);
    dJointAttach(joint, b1, b2);
    // A non-finite anchor, or an axis that cannot be normalised while a body
    // is attached, is not set: the hinge keeps ODE's default for it.
    if (physics_values::finite3(ax, ay, az))
        dJointSetHingeAnchor(joint, ax, ay, az);
    bool has_body = b1 != nullptr || b2 != nullptr;
    if (physics_values::finite3(dx, dy, dz) &&
        (!has_body || physics_values::normalisable(dx, dy, dz)))
        dJointSetHingeAxis(joint, dx, dy, dz);
    return joint;
}

dJointID OdeWorld::createAMotor(dBodyID b1, dBodyID b2)
{
    if (b1 != nullptr && b1 == b2)
        return nullptr;
    dJointID joint = dJointCreateAMotor(m_world, nullptr);
    dJointAttach(joint, b1, b2);
    return joint;
}

void OdeWorld::pushTransform(const dReal* pos, const dReal* R)
{
    GLfloat m[16];
    m[0] = static_cast<GLfloat>(R[0]);
    m[1] = static_cast<GLfloat>(R[4]);
    m[2] = static_cast<GLfloat>(R[8]);
    m[3] = 0;
    m[4] = static_cast<GLfloat>(R[1]);
    m[5] = static_cast<GLfloat>(R[5]);
    m[6] = static_cast<GLfloat>(R[9]);
    m[7] = 0;
    m[8] = static_cast<GLfloat>(R[2]);
    m[9] = static_cast<GLfloat>(R[6]);
    m[10] = static_cast<GLfloat>(R[10]);
    m[11] = 0;
    // A body flung far enough can stand beyond float's range.
    m[12] = physics_values::toFloat(pos[0]);
    m[13] = physics_values::toFloat(pos[1]);
    m[14] = physics_values::toFloat(pos[2]);
    m[15] = 1;
    glPushMatrix();
    glMultMatrixf(m);
}

OdeWorld::Object* OdeWorld::createObject(bool is_static, float scale)
{
    return new Object(is_static, this, m_world, m_space, scale);
}
