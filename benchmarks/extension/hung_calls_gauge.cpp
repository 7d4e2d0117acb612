// The web server with Portico while calls hang in the object (the sample calculator's Sleep),
// more of them than the serving process's threads: for 0, 40, 200 and 1,000 calls in flight,
// the latency of a normal Add on a kept connection, and the serving process's threads and
// private memory; then what a request gets once the calls in the extension reach the bound
// (--max-calls, 1024 by default), and the threads after the calls ended and the pool idled.
//   hung_calls_gauge.exe [adds per step, default 200] [sleep ms, default 45000]
//                        [most calls hanging, default 1024: the steps up to it] [rounds, 1]
#include "served_identities.h"
#include "http_client.h"
#include "portico_host.h"
#include "process_gauge.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

constexpr int kBound = 1024;

double Microseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1e6 / static_cast<double>(f.QuadPart);
}

std::string SleepPost(int ms) {
    RequestShape s =
        Call(kCalculator, kICalculator, "Sleep", {Value("milliseconds", std::to_string(ms))});
    return PorticoPost(RequestText(s), (std::string(kICalculator) + "#Sleep").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int adds = argc > 1 ? std::atoi(argv[1]) : 200;
    const int sleepMs = argc > 2 ? std::atoi(argv[2]) : 45000;
    const size_t most = argc > 3 ? static_cast<size_t>(std::atol(argv[3])) : kBound;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
    ComInit com;
    ServedObjects served;
    if (served.ServeSampleCalculator() != S_OK) {
        std::printf("cannot set up the sample calculator\n");
        return 1;
    }
    const unsigned short port = TestPort(0);
    auto host = StartPorticoHost(port);
    if (!host->Running()) return 1;
    const DWORD pid = ChildProcessId(GetProcessId(host->Process()), L"ExtensionHost.exe");
    const std::string command = WideToAnsi(BinPath(L"Portico.dll")) + " --serving-process";
    // Threads of the process that are not the pool's 32 of the start.
    const unsigned long others = ThreadCount(pid) - 32;

    const std::string add =
        PorticoPost(RequestText(CalculatorAdd("2", "3")), CalculatorAddAction().c_str());
    auto normal = std::make_unique<HttpClient>(port);
    int wrong = 0;
    auto measure = [&](size_t inFlight) {
        std::vector<double> us;
        for (int i = 0; i < adds; ++i) {
            LARGE_INTEGER a, b;
            QueryPerformanceCounter(&a);
            HttpResponse r = normal->Exchange(add);
            QueryPerformanceCounter(&b);
            if (r.status != 200 || ReadResponse(r.body).Value("sum") != "5") {
                if (wrong++ == 0)
                    std::printf("first wrong answer to Add, %zu hanging: %s\n", inFlight,
                                r.received ? r.statusLine.c_str() : "none");
            }
            us.push_back(Microseconds(a, b));
        }
        std::sort(us.begin(), us.end());
        std::printf("%10zu %10.0f %10.0f %10.0f %8lu %8lu %14llu\n", inFlight, us[us.size() / 2],
                    us[us.size() * 99 / 100], us.back(), ThreadCount(pid), HandleCount(pid),
                    PrivateBytes(command, "--serving-process"));
        std::fflush(stdout);
    };

    std::vector<std::unique_ptr<HttpClient>> sleepers;
    const std::string sleep = SleepPost(sleepMs);
    ULONGLONG firstSent = 0;
    // Sends calls until `n` are out, then waits (10 s at most) until the pool has a thread
    // for each and two more: it grows only while calls are in the extension.
    auto hang = [&](size_t n) {
        while (sleepers.size() < n) {
            auto c = std::make_unique<HttpClient>();
            if (!c->Connect(port) || !c->Send(sleep)) {
                std::printf("cannot send call %zu\n", sleepers.size() + 1);
                return false;
            }
            sleepers.push_back(std::move(c));
            if (!firstSent) firstSent = GetTickCount64();
        }
        for (int i = 0; i < 100 && ThreadCount(pid) < others + n + 2; ++i) Sleep(100);
        return true;
    };

    std::printf("%10s %10s %10s %10s %8s %8s %14s\n", "hanging", "median us", "99% us", "max us",
                "threads", "handles", "private bytes");
    measure(0);
    // Each round anew: what the pool keeps after one must not grow with the next.
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        firstSent = 0;
        for (size_t n : {40, 200, 1000}) {
            if (n > most) break;
            if (!hang(n)) return 1;
            measure(n);
        }
        // The bound: once that many calls are in the extension, the next request is refused.
        if (most >= kBound) {
            if (!hang(kBound)) return 1;
            HttpClient extra(port);
            const HttpResponse refused = extra.Exchange(add);
            std::printf("with %d calls in: %s, Retry-After: %s\n", kBound,
                        refused.statusLine.c_str(), refused.Header("Retry-After").c_str());
        }

        // The client waits 30 s at most for an answer: the reads start once the first could be in.
        const ULONGLONG due = firstSent + static_cast<ULONGLONG>(sleepMs) + 500;
        if (firstSent && GetTickCount64() < due) Sleep(static_cast<DWORD>(due - GetTickCount64()));
        std::map<int, int> byStatus;
        for (size_t i = 0; i < sleepers.size(); ++i) {
            const HttpResponse r = sleepers[i]->Read();
            ++byStatus[r.status];
            if (r.status != 200)
                std::printf("call %zu answered: %s\n", i + 1,
                            r.received ? r.statusLine.c_str() : "nothing");
        }
        std::printf("the hung calls' answers after their sleep:");
        for (const auto& s : byStatus) std::printf(" %d of status %d", s.second, s.first);
        std::printf("\n");
        sleepers.clear();
        Sleep(12000);  // threads beyond --threads end after 10 s idle
        std::printf("after the calls ended and 12 s idle:\n");
        normal = std::make_unique<HttpClient>(port);  // the host let the idle one go
        measure(0);
    }
    std::printf("wrong answers to Add: %d\n", wrong);
    return wrong == 0 ? 0 : 2;
}
