// SDL_Quit unloads the GL driver before the leak check runs, so the quick
// frame-pointer unwind stops in a module that is gone and the driver's leaks
// no longer match the third-party suppressions. The full unwinder reaches
// the SDL frames that the suppressions name.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
