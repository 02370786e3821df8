#ifndef VORLUNE_BENCH_BENCHSMOKE_H
#define VORLUNE_BENCH_BENCHSMOKE_H

#include <cstdlib>
#include <cstring>

// The test script starts every benchmark once, for a single short round, only
// to see that it builds and runs (VORLUNE_BENCH_SMOKE=1). The heavy set-ups
// and fixed run lengths then shrink to a token size; the numbers printed in
// such a round mean nothing.
inline bool benchSmokeRun()
{
    const char* e = std::getenv("VORLUNE_BENCH_SMOKE");
    return e != nullptr && *e != '\0' && std::strcmp(e, "0") != 0;
}

// A benchmark's own minimum time, or next to none in a smoke round.
inline double benchMinTime(double seconds)
{
    return benchSmokeRun() ? 0.001 : seconds;
}

#endif
