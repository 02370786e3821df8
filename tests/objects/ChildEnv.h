#ifndef VORLUNE_TESTS_OBJECTS_CHILDENV_H
#define VORLUNE_TESTS_OBJECTS_CHILDENV_H

#include <glob.h>

#include <string>
#include <vector>

// Under the sanitizers the engine's leak check runs after SDL has unloaded
// the GL driver, whose leaks then lose their module name and escape the
// third-party suppressions; preloading the driver keeps it resident.
inline std::vector<std::string> sanitizerEnv()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> env;
    glob_t g;
    if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    {
        env.push_back(std::string("LD_PRELOAD=") + g.gl_pathv[0]);
        env.push_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:verify_asan_link_order=0");
    }
    globfree(&g);
    return env;
#else
    return {};
#endif
}

#endif
