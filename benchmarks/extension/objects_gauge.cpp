// The web server with Portico serving the sample calculator per client object: the private
// memory, handles and threads of its serving process over many create-call-release cycles
// (each an Add that makes the object, an Add that names it and its release), then over as
// many objects that their clients abandon after two calls, which the lease (here 1 second)
// lets go.
//   objects_gauge.exe [cycles, default 100000]
#include "com_owners.h"
#include "http_client.h"
#include "machine_settings.h"
#include "portico_host.h"
#include "process_gauge.h"
#include "response_reader.h"
#include "served_entry.h"
#include "served_identities.h"
#include "served_objects.h"
#include "soap_catalog.h"
#include "soap_request.h"
#include "system_owners.h"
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

constexpr int kConnections = 8;
constexpr DWORD kLeaseMs = 1000;

// The request with the object's header entry and HTTP header.
std::string Naming(const std::string& body, const std::string& action, const std::string& id) {
    std::string named = body;
    const size_t at = named.find("</SOAP-ENV:Header>");
    if (at == std::string::npos) return std::string();
    named.insert(at, "<COM:Object>" + id + "</COM:Object>");
    std::string post = PorticoPost(named, action.c_str());
    const size_t headerEnd = post.find("\r\n\r\n");
    post.insert(headerEnd, "\r\nQuenby-Object: " + id);
    return post;
}

bool PerObject() {
    return ServedObjects::SetLifetime(AnsiToWide(kCalculator), AnsiToWide(kICalculator),
                                      ServedPerObject) == S_OK;
}

}  // namespace

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 100000;
    ComInit com;
    ServedObjects served;
    if (served.ServeSampleCalculator() != S_OK || !PerObject()) {
        std::printf("cannot serve the sample calculator per client object\n");
        return 1;
    }
    SetRegistryDword(HKEY_LOCAL_MACHINE, kServerSettingsKey, kObjectLeaseValue, kLeaseMs);
    SetRegistryDword(HKEY_LOCAL_MACHINE, kServerSettingsKey, kObjectLimitValue, 100000);
    const unsigned short port = TestPort(0);
    auto host = StartPorticoHost(port);
    if (!host->Running()) return 1;
    const DWORD pid = ChildProcessId(GetProcessId(host->Process()), L"ExtensionHost.exe");
    Handle serving(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_DUP_HANDLE, FALSE, pid));
    if (!serving) {
        std::printf("cannot find the host's serving process\n");
        return 1;
    }
    const std::string command = WideToAnsi(BinPath(L"Portico.dll")) + " --serving-process";

    const std::string addBody = RequestText(CalculatorAdd("2", "3"));
    const std::string addAction = CalculatorAddAction();
    const std::string create = PorticoPost(addBody, addAction.c_str());
    RequestShape release = CalculatorAdd("2", "3");
    release.method = "Release";
    release.accessors.clear();
    const std::string releaseBody = RequestText(release);
    const std::string releaseAction = std::string(kICalculator) + "#Release";

    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int c = 0; c < kConnections; ++c) clients.push_back(std::make_unique<HttpClient>(port));
    long wrong = 0;
    // One object's life on a connection: made, called, and released unless abandoned.
    auto round = [&](long objects, bool abandon) {
        std::atomic<long> bad{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < kConnections; ++c)
            threads.emplace_back([&, c] {
                HttpClient& client = *clients[static_cast<std::size_t>(c)];
                for (long i = 0; i < objects / kConnections; ++i) {
                    HttpResponse made = client.Exchange(create);
                    const std::string id = made.Header("Quenby-Object");
                    if (made.status != 200 || id.size() != 32) {
                        ++bad;
                        continue;
                    }
                    HttpResponse r = client.Exchange(Naming(addBody, addAction, id));
                    if (r.status != 200 || ReadResponse(r.body).Value("sum") != "5") ++bad;
                    if (abandon) continue;
                    r = client.Exchange(Naming(releaseBody, releaseAction, id));
                    if (r.status != 200) ++bad;
                }
            });
        for (auto& t : threads) t.join();
        wrong += bad;
    };
    std::printf("%-10s %10s %14s %8s %8s\n", "", "objects", "private bytes", "handles", "threads");
    auto show = [&](const char* phase, long done) {
        unsigned long handles = 0;
        for (const auto& t : HandlesByType(serving.Get())) handles += t.second;
        std::printf("%-10s %10ld %14llu %8lu %8lu\n", phase, done, PrivateBytes(command), handles,
                    ThreadCount(pid));
    };
    round(2000, false);  // warm: every cache and pool filled
    show("released", 0);
    for (long done = 0; done < total;) {
        round(total / 10, false);
        done += total / 10;
        show("released", done);
    }
    for (long done = 0; done < total;) {
        round(total / 10, true);
        done += total / 10;
        show("abandoned", done);
    }
    // Past the lease, the next request lets the abandoned objects go.
    Sleep(kLeaseMs * 2);
    round(kConnections, false);
    show("lease out", total);
    std::printf("objects without the right answers: %ld; host %s\n", wrong,
                host->Running() ? "running" : "ended");
    host->Stop();
    return 0;
}
