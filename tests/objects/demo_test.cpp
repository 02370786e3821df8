// The demo game starts, runs its frames without a script error and quits
// on Escape. It runs on an X server of its own, so that the key reaches its
// window and no other test's window covers it.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/TestSupport.h"

namespace
{

TEST(Demo, RunsAndQuitsOnEscape)
{
    const std::string src = testsupport::sourceDir();
    testsupport::PrivateXServer x(640, 480);
    ASSERT_TRUE(x.running());
    const std::string display = x.display();

    // The key goes to the game's own window (the only one named so on this
    // server), never to whatever window has the focus.
    std::atomic<bool> done(false);
    std::thread escape([&done, display] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        const std::string xdotool = "DISPLAY=" + display + " xdotool ";
        std::string window;
        for (int i = 0; i < 40 && !done; i++)
        {
            if (window.empty())
                window = testsupport::shell(xdotool + "search --onlyvisible --name '^Vorlune$' 2>/dev/null | head -n 1");
            if (!window.empty())
            {
                std::string cmd = xdotool + "key --window " + window + " Escape >/dev/null 2>&1";
                if (std::system(cmd.c_str()) != 0)
                    window.clear(); // gone or not yet mapped: search again
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::vector<std::string> env{"DISPLAY=" + display};
    testsupport::RunResult r = testsupport::runProcess(
        {testsupport::buildDir() + "/vorlune", "-f", "-g", "-w320", "-h240", src + "/examples/demo.lua"},
        env, src + "/examples", 40000);
    done = true;
    escape.join();

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Error")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("error loading object")) << r.err;
}

} // namespace
