#ifndef VORLUNE_TESTS_ENGINE_ENGINERUNSUPPORT_H
#define VORLUNE_TESTS_ENGINE_ENGINERUNSUPPORT_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace enginetest
{

// The built executable.
std::string vorlune();

// The usual window options of the tests: no full screen, no grab, 320x240.
std::vector<std::string> windowArgs();

// Writes the game script into a fresh directory and runs it with the window
// options; returns what the process wrote and its status.
struct Game
{
    std::string dir;
    std::string path;
};
Game writeGame(const std::string& script, const std::string& name = "game.lua");
testsupport::RunResult runGame(const Game& game, int timeoutMs = 30000);
testsupport::RunResult runArgs(const std::vector<std::string>& args, int timeoutMs = 30000);

// A vorlune process running in the background with its output in files.
class Background
{
public:
    Background(const std::vector<std::string>& args, const std::string& outDir);
    ~Background();

    // Waits until stdout holds the text; false on timeout or when the process
    // ended without writing it.
    bool waitForOut(const std::string& text, int timeoutMs = 15000);
    // Waits for the process to end; its status, or -1 after a timeout (then killed).
    int wait(int timeoutMs = 20000);

    std::string out() const;
    std::string err() const;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
    std::string m_out;
    std::string m_err;
    int m_status;
    bool m_done;
};

using testsupport::shell;

} // namespace enginetest

#endif
