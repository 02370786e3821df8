// Linked into each window-and-audio test executable (nothing references it,
// so it cannot live in a static library).
#include <dlfcn.h>

namespace
{
// SDL_Quit closes the display, and with it Mesa unloads its driver before
// the leak check runs: the driver's leaks then come from an unknown module
// that no third-party suppression can name. Holding one extra reference
// keeps the driver mapped until the process ends.
struct KeepGLDriverLoaded
{
    KeepGLDriverLoaded()
    {
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    }
} keepGLDriverLoaded;
} // namespace

// After a multisampled GL window the leak checker reads a stale dynamic TLS
// slot of the driver's threads and crashes; thread-local storage holds
// nothing of the engine's, so it is left out of the checker's roots.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
