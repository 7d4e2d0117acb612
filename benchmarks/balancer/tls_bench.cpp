// Calls per second of an intercepted ICalculator::Add through the balancer to one server
// machine, over TLS beside plain HTTP through the same balancer, on one thread and on eight
// threads with eight objects, and the ratio of the two. Run by tls_bench.sh.
#include "bench_machine.h"
#include "trusted_root.h"
#include "wine_test.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::bench;

namespace {

constexpr long kOneThreadCalls = 10000;
constexpr long kPerThreadCalls = 4000;
constexpr int kThreads = 8;

// Calls per second of successful Adds with `threads` threads, each with its own object.
double Rate(int threads, long perThread) {
    std::atomic<long> ok{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            ComInit c(COINIT_MULTITHREADED);
            auto calc = Surrogate<ICalculator>();
            LONG sum = 0;
            for (int i = 0; calc && i < 20; ++i) calc->Add(i, 1, &sum);  // warm the connection
            ++ready;
            while (!go) Sleep(0);
            for (long i = 0; calc && i < perThread; ++i)
                if (calc->Add(i, 1, &sum) == S_OK && sum == i + 1) ++ok;
        });
    }
    while (ready < threads) Sleep(1);
    auto t0 = Now();
    go = true;
    for (auto& w : workers) w.join();
    const double s = Seconds(t0, Now());
    if (ok != threads * perThread)
        std::printf("  (%ld of %ld calls failed)\n", threads * perThread - ok.load(),
                    threads * perThread);
    return ok / s;
}

}  // namespace

int main() {
    ComInit com(COINIT_MULTITHREADED);
    if (!TrustRootCertificate(Env(L"BALANCER_ROOT_CERT"))) {
        std::printf("cannot trust the balancer's root\n");
        return 1;
    }
    const std::wstring plain = L"http://127.0.0.1:" + std::to_wstring(TestPort(2)) + L"/Calc";
    const std::wstring tls = L"https://localhost:" + std::to_wstring(TestPort(3)) + L"/Calc";
    struct Row {
        int threads;
        long perThread;
    };
    // Rounds alternate between the two, so that what else the machine does weighs on both;
    // each figure is the median of its rounds.
    constexpr int kRounds = 5;
    for (const Row& r : {Row{1, kOneThreadCalls}, Row{kThreads, kPerThreadCalls}}) {
        std::vector<double> rates[2];
        for (int round = 0; round < kRounds; ++round) {
            int n = 0;
            for (const std::wstring& url : {plain, tls}) {
                TempDir dir;
                if (!SetUpClientMachine(dir.File(L"catalog.xml"), url, url)) return 1;
                rates[n++].push_back(Rate(r.threads, r.perThread / kRounds));
            }
        }
        double median[2];
        for (int n = 0; n < 2; ++n) {
            std::sort(rates[n].begin(), rates[n].end());
            median[n] = rates[n][kRounds / 2];
            std::printf(
                "intercepted ICalculator::Add through the balancer, %-5s %d thread(s): "
                "%8.0f calls/s (median of %d rounds, %0.f to %0.f)\n",
                n == 0 ? "HTTP" : "TLS", r.threads, median[n], kRounds, rates[n].front(),
                rates[n].back());
        }
        std::printf("TLS / HTTP at %d thread(s): %.2f\n", r.threads, median[1] / median[0]);
    }
    return 0;
}
