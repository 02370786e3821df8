#ifndef VORLUNE_TESTS_SANITIZERSUPPORT_H
#define VORLUNE_TESTS_SANITIZERSUPPORT_H

#include <string>
#include <vector>

// Set in the AddressSanitizer build.
#if defined(__SANITIZE_ADDRESS__)
#define VORLUNE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLUNE_TEST_SANITIZED 1
#endif
#endif

// SDL_Quit closes the display, and with it Mesa unloads its GL driver before
// the leak check runs: LeakSanitizer then either trips over the driver's
// thread-local storage or meets its leaks in a module without a name, which
// no third-party suppression can match. So in the sanitizer build every test
// process keeps the driver loaded from its start (see KeepGLDriverLoaded.cpp,
// linked into each test executable), and the build's own executables that
// the tests spawn get it preloaded.

namespace testsupport
{

// The software GL driver's path; empty when it is not installed.
std::string glDriverPath();

// Environment entries ("NAME=value") for a spawned program: in the sanitizer
// build, for an executable of the build tree, the GL driver preloaded and
// ASan's link-order check (which the preload upsets) off, the rest of
// ASAN_OPTIONS kept. Empty otherwise. runProcess adds them by itself.
std::vector<std::string> sanitizerChildEnv(const std::string& program);

} // namespace testsupport

#endif
