// What one run of a step costs: the step run again and again for about a second (or at most
// `mostRuns` times); the mean in microseconds.
#pragma once

#include <windows.h>

#include <functional>

inline double MicrosecondsEach(long mostRuns, const std::function<void()>& step) {
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    long runs = 0;
    do {
        step();
        ++runs;
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < freq.QuadPart && runs < mostRuns);
    return 1e6 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(freq.QuadPart) / runs;
}
