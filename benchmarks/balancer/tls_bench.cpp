// Calls per second of an intercepted ICalculator::Add through the balancer to one server
// machine, over TLS beside plain HTTP through the same balancer, on one thread and on eight
// threads with eight objects, and the ratio of the two. Run by tls_bench.sh.
#include "bench_machine.h"
#include "trusted_root.h"
#include "wine_test.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::bench;

namespace {

constexpr long kOneThreadCalls = 4000;
constexpr long kPerThreadCalls = 1500;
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
    for (const Row& r : {Row{1, kOneThreadCalls}, Row{kThreads, kPerThreadCalls}}) {
        double rates[2] = {};
        int n = 0;
        for (const std::wstring& url : {plain, tls}) {
            TempDir dir;
            if (!SetUpClientMachine(dir.File(L"catalog.xml"), url, url)) return 1;
            rates[n] = Rate(r.threads, r.perThread);
            std::printf(
                "intercepted ICalculator::Add through the balancer, %-5s %d thread(s): "
                "%8.0f calls/s\n",
                n == 0 ? "HTTP" : "TLS", r.threads, rates[n]);
            ++n;
        }
        std::printf("TLS / HTTP at %d thread(s): %.2f\n", r.threads, rates[1] / rates[0]);
    }
    return 0;
}
