// The vorlune executable: reads the command line, opens the window, runs
// the game script and shuts everything down in a fixed order.

#include <SDL.h>
#include <ode/ode.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "av/AV.h"
#include "engine/Engine.h"

// SDL may rename main to take the process entry itself; this file supplies
// both the entry and SDL_main, so undo that.
#ifdef main
#undef main
#endif

extern "C" int SDL_main(int argc, char** argv);

namespace
{
[[noreturn]] void usage()
{
    std::cerr << "Usage: vorlune [options] program.lua[c]\n"
                 "Options:\n"
                 "  -w<width>  : set window width\n"
                 "  -h<height> : set window height\n"
                 "  -f         : do not fullscreen\n"
                 "  -g         : do not grab mouse input\n"
                 "  -s<samples>: set multisample level (default 4)\n"
              << std::flush;
    std::exit(42);
}

// The value as atoi reads it (leading white space, a sign, the digits up to
// the first other character, 0 without any), but false for a number that an
// int cannot hold instead of atoi's undefined result.
bool readInt(const char* text, int* value)
{
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}
} // namespace

extern "C" int SDL_main(int argc, char** argv)
{
    int width = 0;
    int height = 0;
    bool fullscreen = true;
    bool grab = true;
    int samples = 4;
    const char* program = nullptr;

    for (int i = 1; i < argc; ++i)
    {
        std::string word = argv[i];
        if (word == "-f")
        {
            fullscreen = false;
        }
        else if (word == "-g")
        {
            grab = false;
        }
        else if (word.compare(0, 2, "-w") == 0 || word.compare(0, 2, "-h") == 0 ||
                 word.compare(0, 2, "-s") == 0)
        {
            const char* value = nullptr;
            if (word.size() > 2)
                value = argv[i] + 2;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                usage(); // a value option with nothing after it
            int v = 0;
            if (!readInt(value, &v))
                usage();
            if (word[1] == 'w')
                width = v;
            else if (word[1] == 'h')
                height = v;
            else
                samples = v;
        }
        else if (!word.empty() && word[0] == '-')
        {
            std::cerr << "Warning: Unrecognized option '" << word.substr(1) << "'" << std::endl;
            usage();
        }
        else if (program == nullptr)
        {
            program = argv[i];
        }
        else
        {
            std::cerr << "Warning: argument " << word << " ignored!" << std::endl;
        }
    }
    if (program == nullptr)
        usage();

    std::srand(static_cast<unsigned>(std::time(nullptr)));

    AV av;
    if (!av.start(width, height, fullscreen, grab, samples))
    {
        std::cerr << "vorlune: exiting." << std::endl;
        return -1;
    }

    dInitODE();

    g_engine = new Engine(std::string(argv[0]), av);
    if (g_engine->load(program))
        g_engine->run();

    delete g_engine;
    g_engine = nullptr;

    av.stop();
    dCloseODE();
    return 0;
}

// The platform wrapper's part: hand over to SDL_main and exit with its
// result (-1 becomes 255).
int main(int argc, char** argv)
{
    return SDL_main(argc, argv);
}
