#include "physics/OdeWorldValues.h"

#include <cstdarg>
#include <limits>

namespace physics_values
{

namespace
{
void silentMessage(int, const char*, va_list) {}
} // namespace

QuietOdeMessages::QuietOdeMessages() : m_previous(dGetMessageHandler())
{
    dSetMessageHandler(silentMessage);
}

QuietOdeMessages::~QuietOdeMessages() { dSetMessageHandler(m_previous); }

bool usableMass(const dMass& m)
{
    if (!std::isfinite(m.mass) || !(m.mass > 0) || m.mass > kMaxMass)
        return false;
    if (!finite3(m.c[0], m.c[1], m.c[2]))
        return false;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(m.I[i]) || std::fabs(m.I[i]) > kMaxMass)
            return false;
    // The same test ODE asserts on when a body is given a mass; its
    // explanation of a failure is not wanted on stderr.
    QuietOdeMessages quiet;
    return dMassCheck(&m) != 0;
}

bool centred(const dMass& m)
{
    const dReal eps = std::numeric_limits<dReal>::epsilon();
    return std::fabs(m.c[0]) <= eps && std::fabs(m.c[1]) <= eps && std::fabs(m.c[2]) <= eps;
}

} // namespace physics_values
