#ifndef VORLUNE_TESTS_TESTSUPPORT_H
#define VORLUNE_TESTS_TESTSUPPORT_H

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport
{

// The build tree (where the vorlune executable and lib/ are) and the source tree.
std::string buildDir();
std::string sourceDir();

// A fresh empty directory below the system temp directory; removed at exit.
std::string makeTempDir();

void writeFile(const std::string& path, const std::string& contents);
std::string readFile(const std::string& path);

// The 18-byte header of a true-colour TGA without ID or colour map, whose
// pixels are to follow: uncompressed (type 2) or run-length coded (type 10),
// sides little-endian, 8 alpha bits declared for 32 bits per pixel, rows
// stored top first or, as the format's default, bottom first. Pixels are
// blue, green, red (, alpha).
std::string tgaHeader(int width, int height, int bits, bool topFirst, bool rle = false);

struct RunResult
{
    int status = -1;      // exit status, or 128 + signal
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs a shell command and returns its standard output without the final newline.
std::string shell(const std::string& command);

// The size of the X screen the tests run on, as "<width>x<height>".
std::string displaySize();

// An X server of its own for a test that photographs the whole screen or
// sends keys that must reach its one window: no window of another test can
// cover or take them there. Started at construction (waits until it answers,
// at most a few seconds) and stopped at destruction.
class PrivateXServer
{
public:
    PrivateXServer(int width, int height);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool running() const { return m_pid > 0; }
    // ":<n>", for DISPLAY.
    const std::string& display() const { return m_display; }

private:
    int m_pid = 0;
    std::string m_display;
};

// Redirects a stream (std::cout, std::cerr) into a string for as long as it
// lives.
class StreamCapture
{
public:
    explicit StreamCapture(std::ostream& stream)
        : m_stream(stream), m_old(stream.rdbuf(m_text.rdbuf()))
    {
    }
    ~StreamCapture() { m_stream.rdbuf(m_old); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::ostream& m_stream;
    std::streambuf* m_old;
};

// Milliseconds on the monotonic clock.
long long nowMs();

// Runs argv[0] with the given arguments and extra environment entries
// ("NAME=value"), in the working directory cwd (empty: unchanged). The
// process is killed after timeoutMs. In the sanitizer build the build's own
// executables also get sanitizerChildEnv (SanitizerSupport.h); an entry of
// env for the same name wins over it.
RunResult runProcess(const std::vector<std::string>& argv,
                     const std::vector<std::string>& env = {},
                     const std::string& cwd = "", int timeoutMs = 30000);

// Lua source of a global show(...) for game scripts: it prints its results
// as "count: v1 v2 ..." (nil and booleans by name, tables and functions by
// their type), so a missing result and a nil one read differently. `arg` is
// Lua 5.1's own vararg table.
extern const char* const kLuaShow;

} // namespace testsupport

#endif
