// What a trace line costs while its channel is off: a loop of eight lines with arguments,
// against the same loop without them, with QUENBY_TRACE unset. One intercepted call
// passes about thirty such lines, client and server together.
#include "trace.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr long kRounds = 100000000;
volatile long g_sink = 0;

double Seconds(void (*loop)()) {
    LARGE_INTEGER freq, start, end;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    loop();
    QueryPerformanceCounter(&end);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
}

void Bare() {
    for (long i = 0; i < kRounds; ++i) g_sink = g_sink + i;
}

void Traced() {
    for (long i = 0; i < kRounds; ++i) {
        g_sink = g_sink + i;
        QUENBY_TRACE(portico, "request %ld", i);
        QUENBY_TRACE(callward, "call %ld of %s", i, "an interface");
        QUENBY_TRACE_KEPT("kept one", (i & 1) != 0);
        QUENBY_TRACE(portico, "step %ld", i);
        QUENBY_TRACE(callward, "step %ld", i);
        QUENBY_TRACE_KEPT("kept two", (i & 2) != 0);
        QUENBY_TRACE(portico, "answered %ld", i);
        QUENBY_TRACE(callward, "decoded %ld", i);
    }
}

}  // namespace

int main() {
    SetEnvironmentVariableA(quenby::trace::kVariable, nullptr);
    // The fastest of three runs of each, interleaved, against the machine's other work.
    double bare = 1e9, traced = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double b = Seconds(&Bare), t = Seconds(&Traced);
        if (b < bare) bare = b;
        if (t < traced) traced = t;
    }
    const double each = (traced - bare) / (8.0 * kRounds) * 1e9;
    std::printf(
        "trace line, channel off: %.2f ns each (best of 3: %.3f s with, %.3f s without, %ld rounds "
        "of 8)\n",
        each, traced, bare, kRounds);
    std::printf("thirty lines of an intercepted call: %.3f us\n", 30 * each / 1000.0);
    return 0;
}
