// The web server with Portico over many Add requests on 8 kept-alive connections: the private
// memory, handles and threads of its serving process after every tenth of them.
//   portico_gauge.exe [requests, default 100000]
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

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 100000;
    ComInit com;
    ServedObjects served;
    if (served.ServeSampleCalculator() != S_OK) {
        std::printf("cannot set up the sample calculator\n");
        return 1;
    }
    const unsigned short port = TestPort(0);
    auto host = StartPorticoHost(port);
    if (!host->Running()) return 1;
    // The host's serving process: the supervisor's child (host/README.md).
    const DWORD pid = ChildProcessId(GetProcessId(host->Process()), L"ExtensionHost.exe");
    Handle serving(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_DUP_HANDLE, FALSE, pid));
    if (!serving) {
        std::printf("cannot find the host's serving process\n");
        return 1;
    }
    const std::string command = WideToAnsi(BinPath(L"Portico.dll")) + " --serving-process";

    const std::string request =
        PorticoPost(RequestText(CalculatorAdd("2", "3")), CalculatorAddAction().c_str());

    constexpr int kConnections = 8;
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int c = 0; c < kConnections; ++c) clients.push_back(std::make_unique<HttpClient>(port));
    long wrong = 0;
    auto round = [&](long requests) {
        std::atomic<long> bad{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < kConnections; ++c)
            threads.emplace_back([&, c] {
                for (long i = 0; i < requests / kConnections; ++i) {
                    HttpResponse r = clients[static_cast<std::size_t>(c)]->Exchange(request);
                    if (r.status != 200 || ReadResponse(r.body).Value("sum") != "5") ++bad;
                }
            });
        for (auto& t : threads) t.join();
        wrong += bad;
    };
    std::printf("%10s %14s %8s %8s\n", "requests", "private bytes", "handles", "threads");
    auto show = [&](long done) {
        unsigned long handles = 0;
        for (const auto& t : HandlesByType(serving.Get())) handles += t.second;
        std::printf("%10ld %14llu %8lu %8lu\n", done, PrivateBytes(command), handles,
                    ThreadCount(pid));
    };
    round(2000);  // warm: every cache and pool filled
    show(0);
    for (long done = 0; done < total;) {
        round(total / 10);
        done += total / 10;
        show(done);
    }
    std::printf("requests without the right answer: %ld; host %s\n", wrong,
                host->Running() ? "running" : "ended");
    host->Stop();
    return 0;
}
