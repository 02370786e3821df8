/*
 * Runs the built executable for the tests, either to its end or in the background. The first way
 * goes from a script written to a fresh directory through the window options to runProcess. The
 * second forks a process whose output goes to two files, which are read afresh on each poll. Its
 * end is collected once with waitpid; m_done then guards the pid, which must not be waited for or
 * signalled afterwards.
 */
#include "EngineRunSupport.h"

#include "support/SanitizerSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace enginetest
{

using testsupport::nowMs;

std::string vorlune()
{
    return testsupport::buildDir() + "/vorlune";
}

std::vector<std::string> windowArgs()
{
    return {"-f", "-g", "-w320", "-h240"};
}

Game writeGame(const std::string& script, const std::string& name)
{
    Game g;
    g.dir = testsupport::makeTempDir();
    g.path = g.dir + "/" + name;
    testsupport::writeFile(g.path, script);
    return g;
}

testsupport::RunResult runArgs(const std::vector<std::string>& args, int timeoutMs)
{
    std::vector<std::string> argv{vorlune()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProcess(argv, {}, "", timeoutMs);
}

testsupport::RunResult runGame(const Game& game, int timeoutMs)
{
    std::vector<std::string> args = windowArgs();
    args.push_back(game.path);
    return runArgs(args, timeoutMs);
}

Background::Background(const std::vector<std::string>& args, const std::string& outDir)
    : m_pid(-1), m_out(outDir + "/stdout.txt"), m_err(outDir + "/stderr.txt"), m_status(-1),
      m_done(false)
{
    const std::string exe = vorlune();
    const std::vector<std::string> env = testsupport::sanitizerChildEnv(exe);
    pid_t pid = fork();
    // The child leaves through _exit, so exit handlers and unwritten buffers copied from the test
    // process are not run or flushed twice. Status 126 means that the output files could not be
    // opened, 127 that exec failed.
    if (pid == 0)
    {
        int o = open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0)
            _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        // A group of its own lets kill(-m_pid) reach the processes it starts as well.
        setpgid(0, 0);
        // putenv keeps the pointer itself, hence the copy.
        for (const std::string& entry : env)
            putenv(strdup(entry.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    m_pid = pid;
}

Background::~Background()
{
    if (m_pid > 0 && !m_done)
    {
        kill(-m_pid, SIGKILL);
        // The group does not exist until the child has called setpgid, so the pid is signalled
        // too.
        kill(m_pid, SIGKILL);
        int st = 0;
        waitpid(m_pid, &st, 0);
    }
}

bool Background::waitForOut(const std::string& text, int timeoutMs)
{
    long long deadline = nowMs() + timeoutMs;
    while (nowMs() < deadline)
    {
        if (out().find(text) != std::string::npos)
            return true;
        // Text may be written between the read above and the exit seen here, so the loop goes
        // round once more and reads the complete file.
        if (!m_done)
        {
            int st = 0;
            if (waitpid(m_pid, &st, WNOHANG) == m_pid)
            {
                m_done = true;
                // A signal gives 128 plus its number, so SIGKILL, which is 9, gives 137.
                m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
        }
        else
        {
            return out().find(text) != std::string::npos;
        }
        usleep(10000);
    }
    return false;
}

int Background::wait(int timeoutMs)
{
    long long deadline = nowMs() + timeoutMs;
    while (!m_done)
    {
        int st = 0;
        pid_t w = waitpid(m_pid, &st, WNOHANG);
        if (w == m_pid)
        {
            m_done = true;
            m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (w < 0 || nowMs() > deadline)
        {
            kill(-m_pid, SIGKILL);
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &st, 0);
            m_done = true;
            m_status = -1;
            break;
        }
        usleep(10000);
    }
    return m_status;
}

std::string Background::out() const
{
    return testsupport::readFile(m_out);
}

std::string Background::err() const
{
    return testsupport::readFile(m_err);
}

} // namespace enginetest
