/*
 * Supplies what the tests need around the engine: a GL window, temporary directories and files,
 * child processes and a private X server. Commands run either through runProcess, which keeps the
 * two output streams apart and enforces a time limit, or through shell, which returns standard
 * output alone and waits as long as the command takes. The X server is started through shell too.
 * The GL window and the list of temporary directories last for the whole test process, and the
 * directories are deleted when it exits normally.
 */
#include "GLWindowTest.h"
#include "SanitizerSupport.h"
#include "TestSupport.h"

#include <SDL.h>
#include <GL/gl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

void GLWindowTest::SetUpTestSuite()
{
    // GoogleTest calls this for each suite, so an existing surface means an earlier suite already
    // opened the window.
    if (SDL_GetVideoSurface() != nullptr)
        return;
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    // SDL reads these attributes when it creates the context, so they must come before
    // SDL_SetVideoMode.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    ASSERT_NE(nullptr, SDL_SetVideoMode(kWidth, kHeight, 0, SDL_OPENGL)) << SDL_GetError();
}

void GLWindowTest::SetUp()
{
    // A failed assertion in SetUpTestSuite leaves no surface; the tests are then skipped instead
    // of calling GL without a context.
    if (SDL_GetVideoSurface() == nullptr)
        GTEST_SKIP() << "no GL window";
    // GL can hold several error flags and each call clears one, so loop until none is left;
    // otherwise an earlier test's error would show up in this one.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

namespace testsupport
{

// The leading count tells no result ("0:") from a single nil ("1: nil"), and arg.n counts trailing
// nils too. Nil, booleans, tables and functions are replaced by words because joining them with ..
// would raise a Lua error.
const char* const kLuaShow = R"(
function show(...)
    local n = arg.n
    local text = n .. ":"
    for i = 1, n do
        local v = arg[i]
        if v == nil then v = "nil" elseif v == true then v = "true" elseif v == false then v = "false"
        elseif type(v) == "table" then v = "table" elseif type(v) == "function" then v = "function" end
        text = text .. " " .. v
    end
    vl.println(text)
end
)";

std::string buildDir()
{
    const char* e = std::getenv("VORLUNE_BUILD_DIR");
    return e ? e : VORLUNE_BUILD_DIR;
}

std::string sourceDir()
{
    const char* e = std::getenv("VORLUNE_SOURCE_DIR");
    return e ? e : VORLUNE_SOURCE_DIR;
}

namespace
{
std::vector<std::string>& tempDirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

void removeTempDirs()
{
    for (const std::string& d : tempDirs())
    {
        std::string cmd = "rm -rf '" + d + "'";
        if (std::system(cmd.c_str()) != 0)
        {
        }
    }
}
} // namespace

std::string makeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorlune-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        return "";
    // The list is empty only before the first directory, so the handler is registered once. This
    // call also constructs the static vector before the registration; exit works in reverse order,
    // so the handler still finds the vector alive.
    if (tempDirs().empty())
        std::atexit(removeTempDirs);
    tempDirs().push_back(buf.data());
    return buf.data();
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream f(path, std::ios::binary);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string tgaHeader(int width, int height, int bits, bool topFirst, bool rle)
{
    // Sizes are stored low byte first: width 320 becomes 0x40, 0x01. For 32 bits with the top row
    // first the last byte is 0x28: the origin flag plus 8 alpha bits.
    std::string header(18, '\0');
    header[2] = rle ? 10 : 2;
    header[12] = static_cast<char>(width & 0xff);
    header[13] = static_cast<char>((width >> 8) & 0xff);
    header[14] = static_cast<char>(height & 0xff);
    header[15] = static_cast<char>((height >> 8) & 0xff);
    header[16] = static_cast<char>(bits);
    header[17] = static_cast<char>((topFirst ? 0x20 : 0) | (bits == 32 ? 8 : 0));
    return header;
}

std::string shell(const std::string& command)
{
    std::string result;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return result;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        result.append(buf, n);
    pclose(p);
    // Trailing line ends are dropped so that callers can compare with plain text such as "44100".
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

// Process id 1234 starts at display 534 and tries up to 20 numbers. If no server answers, m_pid
// stays 0 and the destructor has nothing to stop.
PrivateXServer::PrivateXServer(int width, int height)
{
    // A display number of this process's own, clear of the shared server's.
    for (int n = 500 + getpid() % 400, tries = 0; tries < 20 && m_pid == 0; ++n, ++tries)
    {
        const std::string display = ":" + std::to_string(n);
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0 ||
            access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
            continue;
        // The redirection matters: a background server that kept the pipe open would leave shell()
        // waiting for end of file.
        const std::string start = "Xvfb " + display + " -noreset -nolisten tcp -screen 0 " +
                                  std::to_string(width) + "x" + std::to_string(height) +
                                  "x24 >/dev/null 2>&1 & echo $!";
        const int pid = std::atoi(shell(start).c_str());
        if (pid <= 0)
            continue;
        for (int i = 0; i < 100; ++i)
        {
            if (std::system(("DISPLAY=" + display + " xdpyinfo >/dev/null 2>&1").c_str()) == 0)
            {
                m_pid = pid;
                m_display = display;
                return;
            }
            // Signal 0 only asks whether the process exists; if the server has died, waiting
            // longer is pointless.
            if (kill(pid, 0) != 0)
                break;
            usleep(50 * 1000);
        }
        kill(pid, SIGTERM);
    }
}

PrivateXServer::~PrivateXServer()
{
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
}

std::string displaySize()
{
    // The root window of DISPLAY's own screen: a server may have several.
    return shell("xwininfo -root 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w \"x\" h }'");
}

// The monotonic clock does not jump when the system time is set, so deadlines stay valid.
long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

RunResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd, int timeoutMs)
{
    RunResult result;
    std::vector<std::string> childEnv;
    if (!argv.empty())
        childEnv = sanitizerChildEnv(argv[0]);
    childEnv.insert(childEnv.end(), env.begin(), env.end());
    int outPipe[2];
    int errPipe[2];
    if (argv.empty() || pipe(outPipe) != 0)
        return result;
    if (pipe(errPipe) != 0)
    {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        // A process group of its own lets a timeout kill the program's own children as well.
        setpgid(0, 0);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // Later entries replace earlier ones: the caller's come last.
        for (const std::string& e : childEnv)
            putenv(strdup(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the atexit handlers inherited from the parent; running removeTempDirs here
        // would delete directories the test still uses.
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    long long deadline = nowMs() + timeoutMs;
    bool outOpen = true;
    bool errOpen = true;
    char buf[4096];
    // Both pipes are drained together, since a child blocked on one full pipe would never finish
    // the other.
    while (outOpen || errOpen)
    {
        long long left = deadline - nowMs();
        if (left <= 0)
        {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            // The child may not have reached setpgid yet, so it is also killed directly.
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2];
        int n = 0;
        int outIdx = -1;
        int errIdx = -1;
        if (outOpen)
        {
            fds[n] = {outPipe[0], POLLIN, 0};
            outIdx = n++;
        }
        if (errOpen)
        {
            fds[n] = {errPipe[0], POLLIN, 0};
            errIdx = n++;
        }
        int r = poll(fds, n, static_cast<int>(left < 100 ? left : 100));
        if (r < 0 && errno != EINTR)
            break;
        if (outIdx >= 0 && (fds[outIdx].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            ssize_t k = read(outPipe[0], buf, sizeof buf);
            // A hang-up can arrive with data still buffered; the pipe counts as closed only once
            // read returns nothing.
            if (k <= 0)
                outOpen = false;
            else
                result.out.append(buf, static_cast<size_t>(k));
        }
        if (errIdx >= 0 && (fds[errIdx].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            ssize_t k = read(errPipe[0], buf, sizeof buf);
            if (k <= 0)
                errOpen = false;
            else
                result.err.append(buf, static_cast<size_t>(k));
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int wstatus = 0;
    // The output pipes closed; give the process the rest of the time to exit.
    while (true)
    {
        pid_t w = waitpid(pid, &wstatus, WNOHANG);
        if (w == pid)
            break;
        if (w < 0)
            return result;
        if (nowMs() > deadline)
        {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        usleep(2000);
    }
    // Death by a signal is reported as the shell does: SIGKILL, number 9, gives 137.
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

} // namespace testsupport
