// Joints made by scripts, stepped in the physics world and checked against
// motion computed here: a pendulum, a motor turning its body, stops.

#include "JointTest.h"

#include <algorithm>

namespace
{

const double kStep = 0.001;

// The angle from the downward vertical of a physical pendulum: a cube of
// side s whose centre hangs at distance l from the pivot, started at rest
// at theta0. Fourth-order Runge-Kutta in the world's step.
class Pendulum
{
public:
    Pendulum(double g, double l, double s, double theta0)
        : m_k(g * l / (l * l + s * s / 6)), m_theta(theta0), m_omega(0)
    {
    }
    void step(double h)
    {
        auto acc = [this](double th) { return -m_k * std::sin(th); };
        double k1t = m_omega, k1w = acc(m_theta);
        double k2t = m_omega + 0.5 * h * k1w, k2w = acc(m_theta + 0.5 * h * k1t);
        double k3t = m_omega + 0.5 * h * k2w, k3w = acc(m_theta + 0.5 * h * k2t);
        double k4t = m_omega + h * k3w, k4w = acc(m_theta + h * k3t);
        m_theta += h / 6 * (k1t + 2 * k2t + 2 * k3t + k4t);
        m_omega += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
    }
    double theta() const { return m_theta; }

private:
    double m_k, m_theta, m_omega;
};

} // namespace

TEST_F(JointTest, HingedBoxSwingsAsAPendulumAboutItsAnchor)
{
    // Anchor (0, 0, 2), axis y; the box starts level with the anchor.
    ASSERT_TRUE(load("box = vl.createBox(0.2, 0.2, 0.2) box:setPosition(1, 0, 2)\n"
                     "h = vl.createHinge(0, box, {0, 0, 2}, {0, 1, 0})\n"));
    ASSERT_EQ(1, number("h.id"));
    dBodyID b = body("box");
    Pendulum model(9.81, 1, 0.2, M_PI / 2);
    double lowest = 2;
    double worst_angle = 0;
    for (int i = 1; i <= 3000; ++i)
    {
        steps(1);
        model.step(kStep);
        if (i % 25 != 0)
            continue;
        const dReal* p = dBodyGetPosition(b);
        const double dx = p[0], dz = p[2] - 2;
        ASSERT_NEAR(1, std::sqrt(dx * dx + p[1] * p[1] + dz * dz), 1e-3) << "step " << i;
        ASSERT_NEAR(0, p[1], 1e-9) << "step " << i;
        const double theta = std::atan2(dx, -dz);
        worst_angle = std::max(worst_angle, std::fabs(theta - model.theta()));
        lowest = std::min(lowest, p[2]);
    }
    EXPECT_LT(worst_angle, 0.01);
    EXPECT_NEAR(1, lowest, 1e-3) << "it swung through the bottom";
}

TEST_F(JointTest, MotorTurnsItsBodyAtTheVelocityAsked)
{
    ASSERT_TRUE(load("vl.setGravity(0, 0, 0)\n"
                     "box = vl.createBox(1, 1, 1)\n"
                     "m = vl.createAMotor(box, 0, {x = 0, z = 1, vel = 2, fmax = 1000})\n"));
    dBodyID b = body("box");
    steps(10);
    const dReal* w = dBodyGetAngularVel(b);
    EXPECT_NEAR(2, w[2], 1e-3);
    EXPECT_NEAR(0, w[0], 1e-9);
    EXPECT_NEAR(0, w[1], 1e-9);
    for (int i = 10; i < 1000; i += 10)
    {
        steps(10);
        ASSERT_NEAR(2 * (i + 10) * kStep, angleAboutZ(b), 0.01) << "step " << i;
    }
    const dReal* p = dBodyGetPosition(b);
    EXPECT_NEAR(0, p[0], 1e-9);
    EXPECT_NEAR(0, p[2], 1e-9);

    // A new velocity from the script; the force limit caps the torque.
    lua("m:setVel(-1)");
    steps(10);
    EXPECT_NEAR(-1, dBodyGetAngularVel(b)[2], 1e-3);
    lua("m:setFMax(0)");
    lua("m:setVel(5)");
    steps(100);
    EXPECT_NEAR(-1, dBodyGetAngularVel(b)[2], 1e-3) << "a motor without force does nothing";
}

TEST_F(JointTest, StopsKeepTheAngleInside)
{
    ASSERT_TRUE(load("vl.setGravity(0, 0, 0)\n"
                     "box = vl.createBox(1, 1, 1)\n"
                     "m = vl.createAMotor(box, 0, {x = 0, z = 1, lo_stop = -0.5, hi_stop = 0.5, "
                     "vel = 2, fmax = 2})\n"));
    dBodyID b = body("box");
    const int id = static_cast<int>(number("m.id"));
    // The motor does not measure its angle: the game tells it every step.
    auto run = [&](int n, double* lo, double* hi) {
        for (int i = 0; i < n; ++i)
        {
            m_engine->setAMotorAngle(id, 0, static_cast<float>(angleAboutZ(b)));
            steps(1);
            *lo = std::min(*lo, angleAboutZ(b));
            *hi = std::max(*hi, angleAboutZ(b));
        }
    };
    double lo = 0, hi = 0;
    run(1500, &lo, &hi); // unstopped, it would reach 3 rad
    EXPECT_LT(hi, 0.52);
    EXPECT_NEAR(0.5, angleAboutZ(b), 0.02) << "held at the high stop";
    lua("m:setVel(-2)");
    run(2000, &lo, &hi);
    EXPECT_GT(lo, -0.52);
    EXPECT_NEAR(-0.5, angleAboutZ(b), 0.02) << "held at the low stop";
}

TEST_F(JointTest, MotorSetOnASleepingBodyWakesIt)
{
    ASSERT_TRUE(load("floor = vl.createPlane(0, 0, 1, 0)\n"
                     "box = vl.createBox(1, 1, 1) box:setPosition(0, 0, 0.5)\n"));
    dBodyID b = body("box");
    steps(3000);
    ASSERT_FALSE(dBodyIsEnabled(b)) << "the box has come to rest";
    lua("m = vl.createAMotor(box, 0, {x = 0, z = 1, vel = 1, fmax = 1000})");
    steps(500);
    EXPECT_TRUE(dBodyIsEnabled(b));
    EXPECT_NEAR(1, dBodyGetAngularVel(b)[2], 1e-2);
}
