// Portico's own cost per request, without a web server or a network: Add(2, 3) handed to the
// extension in this process again and again on one thread, first with the calculator served
// per request, then per client object (every request naming the one object the first made).
// Prints the median of several rounds, in wall time and in this thread's CPU time, the spread
// of the rounds, and the ratio of the two.
// Arguments: [requests per round] [rounds].
#include "file_identity.h"
#include "inprocess_extension.h"
#include "response_reader.h"
#include "served_identities.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"
#include "served_entry.h"
#include "text_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

double ThreadCpuMicroseconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (value(kernel) + value(user)) / 10.0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double wall = 0, cpu = 0;          // medians, microseconds per request
    double wallLow = 0, wallHigh = 0;  // the rounds' spread
    double cpuLow = 0, cpuHigh = 0;
    int wrong = 0;
};

Figures Measure(InProcessExtension& extension, const ExtensionCall& call, int requests,
                int rounds) {
    Figures f;
    auto serve = [&] {
        ExtensionResult r = extension.Call(call);
        if (r.httpStatus != "200 OK" || ReadResponse(r.written).Value("sum") != "5") ++f.wrong;
    };
    for (int i = 0; i < 500; ++i) serve();  // warm-up

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> wall, cpu;
    for (int round = 0; round < rounds; ++round) {
        LARGE_INTEGER start, end;
        const double cpuStart = ThreadCpuMicroseconds();
        QueryPerformanceCounter(&start);
        for (int i = 0; i < requests; ++i) {
            ExtensionResult r = extension.Call(call);
            if (r.status != HSE_STATUS_SUCCESS) ++f.wrong;
        }
        QueryPerformanceCounter(&end);
        cpu.push_back((ThreadCpuMicroseconds() - cpuStart) / requests);
        wall.push_back(1e6 * static_cast<double>(end.QuadPart - start.QuadPart) /
                       static_cast<double>(frequency.QuadPart) / requests);
    }
    serve();  // the answers are checked outside the clock
    f.wall = Median(wall);
    f.cpu = Median(cpu);
    f.wallLow = *std::min_element(wall.begin(), wall.end());
    f.wallHigh = *std::max_element(wall.begin(), wall.end());
    f.cpuLow = *std::min_element(cpu.begin(), cpu.end());
    f.cpuHigh = *std::max_element(cpu.begin(), cpu.end());
    return f;
}

void Show(const char* what, const Figures& f) {
    std::printf("%s\n", what);
    std::printf("  wall %.1f us per request (rounds %.1f to %.1f)\n", f.wall, f.wallLow,
                f.wallHigh);
    std::printf("  CPU  %.1f us per request (rounds %.1f to %.1f)\n", f.cpu, f.cpuLow, f.cpuHigh);
}

bool ServePerObject(bool perObject) {
    const HRESULT hr = ServedObjects::SetLifetime(AnsiToWide(kCalculator), AnsiToWide(kICalculator),
                                                  perObject ? ServedPerObject : ServedPerRequest);
    // Nothing is kept from a file changed less than two seconds ago: measure the settled state.
    Sleep(2100);
    return hr == S_OK;
}

// The first call of a client object: makes the object and gives its identifier.
bool MakeObject(InProcessExtension& extension, const ExtensionCall& call, std::string& id) {
    const ExtensionResult r = extension.Call(call);
    const std::string name = "Quenby-Object: ";
    const size_t at = r.header.find(name);
    if (r.httpStatus != "200 OK" || at == std::string::npos) return false;
    id = r.header.substr(at + name.size(), 32);
    return id.size() == 32;
}

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    ComInit com;
    ServedObjects served;
    if (served.ServeSampleCalculator() != S_OK) {
        std::printf("cannot set up the sample calculator\n");
        return 1;
    }
    // Nothing is kept from a file changed less than two seconds ago: measure the settled state.
    for (int i = 0; i < 100 && !FileIdentity::Of(served.CatalogFile()); ++i) Sleep(100);

    InProcessExtension extension;
    HSE_VERSION_INFO version = {};
    if (!extension.Loaded() || !extension.GetVersion(&version)) {
        std::printf("cannot load Portico\n");
        return 1;
    }
    ExtensionCall call;
    call.soapAction = CalculatorAddAction();
    call.body = RequestText(CalculatorAdd("2", "3"));
    const Figures perRequest = Measure(extension, call, requests, rounds);
    Show("Add(2, 3), a new object per request", perRequest);

    // The same Add reaching one object held per client object, named as the client names it.
    ExtensionCall named = call;
    std::string id;
    if (!ServePerObject(true) || !MakeObject(extension, call, id)) {
        std::printf("cannot serve the sample calculator per client object\n");
        return 1;
    }
    const size_t at = named.body.find("</SOAP-ENV:Header>");
    named.body.insert(at, "<COM:Object SOAP-ENV:mustUnderstand=\"1\">" + id + "</COM:Object>");
    const Figures perObject = Measure(extension, named, requests, rounds);
    Show("the same Add, one object held per client object", perObject);
    std::printf("per-object / per-request wall time %.2f, CPU %.2f\n",
                perObject.wall / perRequest.wall, perObject.cpu / perRequest.cpu);
    const int wrong = perRequest.wrong + perObject.wrong;
    std::printf("requests without the right answer: %d\n", wrong);
    ServePerObject(false);
    extension.Terminate(HSE_TERM_MUST_UNLOAD);
    return wrong == 0 ? 0 : 1;
}
