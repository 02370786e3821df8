// Linked into every test executable as an object of its own: nothing
// references it, so from a static library it would never be linked.
#include "SanitizerSupport.h"

#if defined(VORLUNE_TEST_SANITIZED)
#include <dlfcn.h>

namespace
{
// One extra reference, never dropped, keeps the driver mapped until the
// process ends, past SDL_Quit and the leak check.
struct KeepGLDriverLoaded
{
    KeepGLDriverLoaded()
    {
        std::string path = testsupport::glDriverPath();
        if (!path.empty())
            dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
} keepGLDriverLoaded;
} // namespace

// After a multisampled GL window the leak checker reads a stale dynamic TLS
// slot of the driver's threads and crashes; thread-local storage holds
// nothing of the engine's, so it is left out of the checker's roots.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
#endif
