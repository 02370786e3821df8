#ifndef VORLUNE_TESTS_GLWINDOWTEST_H
#define VORLUNE_TESTS_GLWINDOWTEST_H

#include <gtest/gtest.h>

// A fixture with a real SDL window and GL context (under the shared Xvfb).
// The window is opened once per test process and kept until it exits.
class GLWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    static const int kWidth = 320;
    static const int kHeight = 240;
};

#endif
