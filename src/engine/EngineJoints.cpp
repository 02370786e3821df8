// The engine's joint registry: hinges and angular motors under one sequence
// of ids from 1 upward, never reused. The joints belong to the physics world
// and die with it; the registry only names them.
//
// ODE aborts the process on arguments it refuses, so every value is tested
// here before ODE sees it. Non-finite anchors, axes, angles and motor
// parameters are refused as well: ODE would take them, and the bodies would
// turn to NaN and abort it later, in the collision code. So are anchors,
// angles, stops and velocities beyond the world's extent (1e7): ODE turns
// them into correction velocities that grow from step to step until a
// body's rotation overflows, and ODE aborts on that too.

#include <cmath>

#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "physics/OdeWorldValues.h"

namespace
{

// The body an end is attached to; null (the static world) for no object, a
// reference object (no physics object) and a static object (no body).
dBodyID bodyOf(Engine::Object* o)
{
    if (o == nullptr)
        return nullptr;
    OdeWorld::Object* physics = o->getOdeObject();
    if (physics == nullptr)
        return nullptr;
    return physics->getBody();
}

bool zero3(float x, float y, float z)
{
    return x == 0 && y == 0 && z == 0;
}

// Axis numbers and frames ODE takes: 0, 1 or 2.
bool axisIndex(int n)
{
    return n >= 0 && n <= 2;
}

// The angular motor registered under id, or null for an unknown id and for
// a joint of another kind. Never adds an entry.
dJointID findAMotor(const std::map<int, dJointID>& joints, int id)
{
    std::map<int, dJointID>::const_iterator it = joints.find(id);
    if (it == joints.end())
        return nullptr;
    if (dJointGetType(it->second) != dJointTypeAMotor)
        return nullptr;
    return it->second;
}

// Sleeping bodies are not simulated: a motor that is changed wakes its ends,
// as forces and poses wake their body, or it would not act on a body at rest.
void wakeEnds(dJointID joint)
{
    for (int i = 0; i < 2; ++i)
    {
        dBodyID b = dJointGetBody(joint, i);
        if (b != nullptr)
            dBodyEnable(b);
    }
}

// A parameter of the motor's first axis group: the codes carry no group
// offset, so the other axes' stops and motors are out of reach. Stops and
// the velocity stay within the world's extent; the force limit and the
// bounce need only be finite.
void setAMotorParam(const std::map<int, dJointID>& joints, int id, int parameter, float value)
{
    dJointID joint = findAMotor(joints, id);
    if (joint == nullptr || !std::isfinite(value))
        return;
    const bool bounded = parameter == dParamLoStop || parameter == dParamHiStop ||
                         parameter == dParamVel;
    if (bounded && !physics_values::coordinate(value))
        return;
    if (dJointGetAMotorParam(joint, parameter) == value)
        return;
    dJointSetAMotorParam(joint, parameter, value);
    wakeEnds(joint);
}

} // namespace

int Engine::addHinge(Object* o1, Object* o2, float ax, float ay, float az, float dx, float dy,
                     float dz)
{
    dBodyID b1 = bodyOf(o1);
    dBodyID b2 = bodyOf(o2);
    if (b1 != nullptr && b1 == b2)
        return 0;
    if (zero3(dx, dy, dz) && (b1 != nullptr || b2 != nullptr))
        return 0;
    if (!physics_values::coordinates3(ax, ay, az) || !physics_values::finite3(dx, dy, dz))
        return 0;
    dJointID joint = m_world.createHinge(b1, b2, ax, ay, az, dx, dy, dz);
    if (joint == nullptr)
        return 0;
    int id = m_next_joint_index++;
    m_joints[id] = joint;
    return id;
}

int Engine::addAMotor(Object* o1, Object* o2)
{
    dBodyID b1 = bodyOf(o1);
    dBodyID b2 = bodyOf(o2);
    if (b1 != nullptr && b1 == b2)
        return 0;
    dJointID joint = m_world.createAMotor(b1, b2);
    if (joint == nullptr)
        return 0;
    int id = m_next_joint_index++;
    m_joints[id] = joint;
    return id;
}

void Engine::setAMotorAxis(int id, int anum, int rel, float x, float y, float z)
{
    dJointID joint = findAMotor(m_joints, id);
    if (joint == nullptr || !axisIndex(anum) || !axisIndex(rel))
        return;
    // A frame of a body needs that body; ODE reports the ends in the order
    // they were given, also when it stores them swapped.
    if (rel == 1 && dJointGetBody(joint, 0) == nullptr)
        return;
    if (rel == 2 && dJointGetBody(joint, 1) == nullptr)
        return;
    if (zero3(x, y, z) || !physics_values::finite3(x, y, z))
        return;
    dJointSetAMotorAxis(joint, anum, rel, x, y, z);
    wakeEnds(joint);
}

void Engine::setAMotorNumAxes(int id, int count)
{
    dJointID joint = findAMotor(m_joints, id);
    if (joint == nullptr || count < 0 || count > 3)
        return;
    if (dJointGetAMotorNumAxes(joint) == count)
        return;
    dJointSetAMotorNumAxes(joint, count);
    wakeEnds(joint);
}

void Engine::setAMotorAngle(int id, int anum, float angle)
{
    dJointID joint = findAMotor(m_joints, id);
    if (joint == nullptr || !axisIndex(anum) || !physics_values::coordinate(angle))
        return;
    // Games tell the angle every frame; an unchanged one leaves a body at
    // rest asleep.
    if (dJointGetAMotorAngle(joint, anum) == angle)
        return;
    dJointSetAMotorAngle(joint, anum, angle);
    wakeEnds(joint);
}

void Engine::setAMotorLoStop(int id, float value)
{
    setAMotorParam(m_joints, id, dParamLoStop, value);
}

void Engine::setAMotorHiStop(int id, float value)
{
    setAMotorParam(m_joints, id, dParamHiStop, value);
}

void Engine::setAMotorVel(int id, float value)
{
    setAMotorParam(m_joints, id, dParamVel, value);
}

void Engine::setAMotorFMax(int id, float value)
{
    setAMotorParam(m_joints, id, dParamFMax, value);
}

void Engine::setAMotorBounce(int id, float value)
{
    setAMotorParam(m_joints, id, dParamBounce, value);
}
