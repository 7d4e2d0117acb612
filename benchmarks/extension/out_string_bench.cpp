// The web server's private memory over 100,000 calls of a method with an [out] BSTR, served
// by Portico over four kept-alive connections: a figure after every tenth of the calls, and
// what each call added on average.
#include "http_client.h"
#include "portico_host.h"
#include "process_gauge.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_request.h"
#include "value_probe.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

constexpr int kConnections = 4;

std::string GuidText(REFGUID g) {
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return WideToAnsi(buf);
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int step = calls >= 10 ? calls / 10 : 1;
    ComInit com;
    ServedObjects served;
    const std::wstring probe = BinPath(L"ValueProbe.dll");
    if (RegisterServer(probe) != 0 ||
        served.Catalogue(AnsiToWide(GuidText(CLSID_ValueProbe)),
                         AnsiToWide(GuidText(IID_IValueProbe)), probe) != S_OK) {
        std::printf("cannot set up the value probe\n");
        return 1;
    }
    const unsigned short port = TestPort(0);
    auto host = StartPorticoHost(port);
    if (!host->Running()) {
        std::printf("cannot start the web server\n");
        return 1;
    }
    // The host's serving process runs Portico, not the supervisor (host/README.md).
    const std::string hostCommand = WideToAnsi(BinPath(L"Portico.dll")) + " --serving-process";

    RequestShape shape;
    shape.clsid = GuidText(CLSID_ValueProbe);
    shape.iid = GuidText(IID_IValueProbe);
    shape.method = "OutString";
    const std::string request = PorticoPost(RequestText(shape), (shape.iid + "#OutString").c_str());
    // The probe returns S_OK only when its [out] string arrived null.
    std::atomic<int> wrong{0}, nonNull{0};
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int c = 0; c < kConnections; ++c) clients.push_back(std::make_unique<HttpClient>(port));
    // `count` calls spread over the connections, each call's answer checked.
    auto run = [&](int count) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kConnections; ++c)
            threads.emplace_back([&, c] {
                ComInit threadCom;
                const int mine = count / kConnections + (c < count % kConnections ? 1 : 0);
                for (int i = 0; i < mine; ++i) {
                    HttpResponse r = clients[static_cast<std::size_t>(c)]->Exchange(request);
                    ResponseShape s = ReadResponse(r.body);
                    if (r.status != 200 || s.Value("s") != "probe") ++wrong;
                    if (s.Value("return") != "0") ++nonNull;
                }
            });
        for (auto& t : threads) t.join();
    };
    run(4000);  // warm-up: caches, pools and first-use allocations
    const unsigned long long start = PrivateBytes(hostCommand);
    std::printf("server private bytes after 4,000 warm-up calls: %llu\n", start);
    unsigned long long last = start;
    for (int done = 0; done < calls;) {
        const int now = step < calls - done ? step : calls - done;
        run(now);
        done += now;
        last = PrivateBytes(hostCommand);
        std::printf("after %6d calls: %llu (%+lld)\n", done, last,
                    static_cast<long long>(last) - static_cast<long long>(start));
    }
    std::printf(
        "growth per call: %.2f bytes; wrong answers: %d; [out] strings not null on arrival: "
        "%d\n",
        static_cast<double>(static_cast<long long>(last) - static_cast<long long>(start)) / calls,
        wrong.load(), nonNull.load());
    return wrong == 0 ? 0 : 1;
}
