// How long 1,000 calls of ICalculator::Add take on the calculator a client creates by CLSID,
// wherever the machine's registration sends it; for the demo.
#include "com_owners.h"
#include "sample_objects.h"

#include <cstdio>

using namespace quenby;

int main() {
    // Declared before calc, so calc is destroyed first and its interface is released while COM is
    // still initialised.
    ComInit com(COINIT_APARTMENTTHREADED);
    ComPtr<ICalculator> calc;
    HRESULT hr = calc.CreateInstance(CLSID_Calculator);
    if (FAILED(hr)) {
        std::printf("CoCreateInstance(Calculator) failed: 0x%08lx\n",
                    static_cast<unsigned long>(hr));
        return 1;
    }
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    long right = 0;
    HRESULT firstFailure = S_OK;
    for (long i = 0; i < 1000; ++i) {
        LONG sum = 0;
        hr = calc->Add(i, 1, &sum);
        // Both the result code and the sum must be right. The first miss is kept, as E_UNEXPECTED
        // when the call itself did not fail, and the loop goes on so that the time always covers
        // 1000 calls.
        if (hr == S_OK && sum == i + 1)
            ++right;
        else if (firstFailure == S_OK)
            firstFailure = FAILED(hr) ? hr : E_UNEXPECTED;
    }
    QueryPerformanceCounter(&t1);
    const double ms =
        1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
    // If the run took 250 ms, the rate is 1000 * 1000 / 250 = 4000 calls per second, wrong answers
    // included.
    std::printf("1000 calls of Add took %.1f ms (%.0f calls/s); %ld gave the right sum", ms,
                1000.0 * 1000.0 / ms, right);
    if (FAILED(firstFailure))
        std::printf(", the first failure was 0x%08lx", static_cast<unsigned long>(firstFailure));
    std::printf("\n");
    return 0;
}
