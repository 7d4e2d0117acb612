// The client's own cost of an intercepted call: ICalculator::Add through the surrogate to a
// responder in another process that costs next to nothing (canned_soap_server). Calls per
// second and this process's CPU time per call on one thread and on eight (one object each),
// for a class that lives per request and for one whose every call names its server object,
// rounds interleaved, medians printed; then private memory, handles and threads over
// 100,000 calls (BENCH_CALLS changes the count).
#include "bench_machine.h"
#include "wine_test.h"
#include "com_owners.h"
#include "com_server.h"
#include "soap_catalog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::bench;
using namespace quenby::test;

namespace {

double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto s = [](const FILETIME& f) {
        return static_cast<double>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) |
                                   f.dwLowDateTime) /
               1e7;
    };
    return s(kernel) + s(user);
}

// Points the calculator's entry at the responder's path, for the surrogates made next.
bool CalculatorAt(const std::wstring& url) {
    ComPtr<ISOAPCatalog> c;
    if (FAILED(CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, c.PutVoid())))
        return false;
    Bstr cl(com::GuidText(CLSID_Calculator)), ii(com::GuidText(IID_ICalculator)), at(url);
    Variant remote = Variant::FromBool(true);
    return SUCCEEDED(c->PutEndpointURL(cl.Get(), ii.Get(), *remote.Get(), at.Get()));
}

struct Figure {
    double callsPerSecond;
    double cpuMicrosecondsPerCall;
    long wrong;
};

// `threads` threads, each with its own object, `calls` calls each.
Figure Run(int threads, long calls) {
    std::atomic<long> wrong{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            ComInit com(COINIT_MULTITHREADED);
            ComPtr<ICalculator> calc = Surrogate<ICalculator>();
            LONG sum = 0;
            if (calc) calc->Add(1, 1, &sum);  // connection and caches warm
            ++ready;
            while (!go) Sleep(0);
            for (long i = 0; i < calls; ++i)
                if (!calc || calc->Add(i, 1, &sum) != S_OK || sum != i + 1) ++wrong;
        });
    }
    while (ready < threads) Sleep(1);
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Now();
    go = true;
    for (auto& w : workers) w.join();
    const double seconds = Seconds(t0, Now());
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double total = static_cast<double>(threads) * static_cast<double>(calls);
    return {total / seconds, cpu * 1e6 / total, wrong.load()};
}

// Wine reports neither private bytes nor a handle count through the Win32 calls: private
// memory is summed from the address space's committed private regions, and handles are
// counted by asking each possible value.
unsigned long PrivateKilobytes() {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION m{};
    for (const char* at = nullptr; VirtualQuery(at, &m, sizeof(m)) == sizeof(m);
         at = static_cast<const char*>(m.BaseAddress) + m.RegionSize) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
        if (static_cast<const char*>(m.BaseAddress) + m.RegionSize < at) break;
    }
    return static_cast<unsigned long>(total / 1024);
}

int HandleCount() {
    int n = 0;
    DWORD flags = 0;
    for (uintptr_t h = 4; h < 4 * 16384; h += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++n;
    return n;
}

void PrintFootprint(long calls) {
    std::printf("after %7ld calls: private %8lu KB, handles %5d, threads %3d\n", calls,
                PrivateKilobytes(), HandleCount(), ThreadCount());
}

}  // namespace

int main() {
    ComInit com(COINIT_MULTITHREADED);
    TempDir dir;
    const unsigned short port = TestPort(0);
    if (!SetUpClientMachine(dir.File(L"catalog.xml"), LocalUrl(port, L"/Calc"),
                            LocalUrl(port, L"/Stats")))
        return 1;
    ServerProcess server(
        L"\"" + BinPath(L"canned_soap_server.exe") + L"\" " + std::to_wstring(port), port);

    constexpr int kRounds = 5;
    // Per request, then per object: [0] and [1].
    std::vector<Figure> one[2], eight[2];
    const wchar_t* paths[2] = {L"/Calc", L"/Objects"};
    const char* kinds[2] = {"per request", "per object "};
    for (int r = 0; r < kRounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            if (!CalculatorAt(LocalUrl(port, paths[k]))) return 1;
            one[k].push_back(Run(1, 2000));
            eight[k].push_back(Run(8, 500));
            std::printf(
                "round %d, %s: 1 thread %6.0f calls/s (%5.1f us CPU/call), 8 threads %6.0f "
                "calls/s (%5.1f us CPU/call)\n",
                r + 1, kinds[k], one[k].back().callsPerSecond, one[k].back().cpuMicrosecondsPerCall,
                eight[k].back().callsPerSecond, eight[k].back().cpuMicrosecondsPerCall);
            if (one[k].back().wrong || eight[k].back().wrong)
                std::printf("  wrong or failed calls: %ld and %ld\n", one[k].back().wrong,
                            eight[k].back().wrong);
        }
    }
    auto median = [](std::vector<Figure> v, double Figure::*field) {
        std::sort(v.begin(), v.end(),
                  [&](const Figure& a, const Figure& b) { return a.*field < b.*field; });
        return v[v.size() / 2].*field;
    };
    for (int k = 0; k < 2; ++k) {
        std::printf("median, %s: intercepted Add, 1 thread  %6.0f calls/s, %5.1f us CPU per call\n",
                    kinds[k], median(one[k], &Figure::callsPerSecond),
                    median(one[k], &Figure::cpuMicrosecondsPerCall));
        std::printf("median, %s: intercepted Add, 8 threads %6.0f calls/s, %5.1f us CPU per call\n",
                    kinds[k], median(eight[k], &Figure::callsPerSecond),
                    median(eight[k], &Figure::cpuMicrosecondsPerCall));
    }
    if (!CalculatorAt(LocalUrl(port, paths[0]))) return 1;

    const char* given = std::getenv("BENCH_CALLS");
    const long total = given && std::atol(given) > 0 ? std::atol(given) : 100000;
    ComPtr<ICalculator> calc = Surrogate<ICalculator>();
    if (!calc) return 1;
    long wrong = 0;
    LONG sum = 0;
    for (long i = 0; i < total; ++i) {
        if (i % (total / 10) == 0) PrintFootprint(i);
        if (calc->Add(i, 2, &sum) != S_OK || sum != i + 2) ++wrong;
    }
    PrintFootprint(total);
    if (wrong) std::printf("wrong or failed calls: %ld\n", wrong);
    return 0;
}
