/*
 * Locates the software GL driver on disk and, in the sanitizer build, turns its path into the
 * environment that a spawned program of the build tree needs, while a build without the sanitizer
 * yields no entries.
 */
#include "SanitizerSupport.h"

#include <glob.h>

#include <climits>
#include <cstdlib>

#include "TestSupport.h"

namespace testsupport
{

std::string glDriverPath()
{
    std::string path;
    glob_t g;
    if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        path = g.gl_pathv[0];
    globfree(&g);
    return path;
}

#if defined(VORLUNE_TEST_SANITIZED)
namespace
{
// Only the build's executables are instrumented; other programs (sox,
// convert, sh) need nothing. Links to them count, by where they lead.
bool inBuildTree(const std::string& program)
{
    char resolved[PATH_MAX];
    if (realpath(program.c_str(), resolved) == nullptr)
        return false;
    char root[PATH_MAX];
    if (realpath(buildDir().c_str(), root) == nullptr)
        return false;
    // The closing slash keeps sibling directories out: with a root of /a/build, /a/build/x matches
    // but /a/build2/x does not.
    std::string dir = std::string(root) + "/";
    return std::string(resolved).compare(0, dir.size(), dir) == 0;
}
} // namespace
#endif

std::vector<std::string> sanitizerChildEnv(const std::string& program)
{
#if defined(VORLUNE_TEST_SANITIZED)
    std::string driver = glDriverPath();
    if (driver.empty() || !inBuildTree(program))
        return {};
    const char* preload = std::getenv("LD_PRELOAD");
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan ? asan : "";
    // Joined with a colon after the inherited options, so "a=1" becomes
    // "a=1:verify_asan_link_order=0"; being last, it wins over an earlier setting.
    options += std::string(options.empty() ? "" : ":") + "verify_asan_link_order=0";
    return {"LD_PRELOAD=" + driver + (preload && *preload ? std::string(":") + preload : ""),
            "ASAN_OPTIONS=" + options};
#else
    (void)program;
    return {};
#endif
}

} // namespace testsupport
