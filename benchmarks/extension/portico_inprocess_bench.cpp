// Portico's own cost per request, without a web server or a network: Add(2, 3) handed to the
// extension in this process again and again on one thread. Prints the median of several
// rounds, in wall time and in this thread's CPU time, and the spread of the rounds.
// Arguments: [requests per round] [rounds].
#include "file_identity.h"
#include "inprocess_extension.h"
#include "response_reader.h"
#include "served_identities.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"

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

    int wrong = 0;
    auto serve = [&] {
        ExtensionResult r = extension.Call(call);
        if (r.httpStatus != "200 OK" || ReadResponse(r.written).Value("sum") != "5") ++wrong;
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
            if (r.status != HSE_STATUS_SUCCESS) ++wrong;
        }
        QueryPerformanceCounter(&end);
        cpu.push_back((ThreadCpuMicroseconds() - cpuStart) / requests);
        wall.push_back(1e6 * static_cast<double>(end.QuadPart - start.QuadPart) /
                       static_cast<double>(frequency.QuadPart) / requests);
    }
    serve();  // the answers are checked outside the clock
    std::printf("Portico in process, Add(2, 3), one thread, %d rounds of %d requests\n", rounds,
                requests);
    std::printf("  wall %.1f us per request (rounds %.1f to %.1f)\n", Median(wall),
                *std::min_element(wall.begin(), wall.end()),
                *std::max_element(wall.begin(), wall.end()));
    std::printf("  CPU  %.1f us per request (rounds %.1f to %.1f)\n", Median(cpu),
                *std::min_element(cpu.begin(), cpu.end()),
                *std::max_element(cpu.begin(), cpu.end()));
    std::printf("requests without the right answer: %d\n", wrong);
    extension.Terminate(HSE_TERM_MUST_UNLOAD);
    return wrong == 0 ? 0 : 1;
}
