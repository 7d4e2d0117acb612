// Calls per second of a two-argument call through the web server and the extension, with
// one and with eight persistent connections, beside the server's trivial extension.
#include "served_identities.h"
#include "http_client.h"
#include "portico_host.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"
#include "errors.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// Builds the whole POST once as a string, so the timed loop in Rate sends the same bytes again and
// again and spends no time on composing them.
std::string AddRequest(int a, int b) {
    return PorticoPost(RequestText(CalculatorAdd(std::to_string(a), std::to_string(b))),
                       CalculatorAddAction().c_str());
}

// What each request must get back: status 200 and the expected body.
using Check = bool (*)(const HttpResponse&);
// The expected sum is fixed at 5, so this check fits only AddRequest(2, 3); other operands need a
// check of their own.
bool AddAnswered(const HttpResponse& r) {
    ResponseShape s = ReadResponse(r.body);
    return r.status == 200 && s.Value("return") == "0" && s.Value("sum") == "5";
}

bool TrivialAnswered(const HttpResponse& r) { return r.status == 200 && r.body == "ok"; }

// Calls per second over `connections` kept-alive connections, each making `calls` calls.
// Answers are checked after the clock stops, so that the check costs no time.
double Rate(unsigned short port, int connections, int calls, const std::string& request,
            Check check, int& failures) {
    int failed = 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    // Starting the threads and setting up their clients falls inside the timed span, so a small
    // number of calls lowers the rate shown.
    QueryPerformanceCounter(&start);
    // One list for each connection: a thread appends only to its own, so no lock is needed, and
    // the outer vector keeps its size while the threads run.
    std::vector<std::vector<HttpResponse>> replies(static_cast<std::size_t>(connections));
    // Room for each reply object is reserved first, so push_back never moves earlier replies in
    // the middle of a run.
    for (auto& r : replies) r.reserve(static_cast<std::size_t>(calls));
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c)
        clients.emplace_back([&, c] {
            HttpClient client(port);
            for (int i = 0; i < calls; ++i)
                replies[static_cast<std::size_t>(c)].push_back(client.Exchange(request));
        });
    // The join must come before the end time is taken and before the replies are read, since it
    // also ends the threads' use of the locals they hold by reference.
    for (auto& t : clients) t.join();
    QueryPerformanceCounter(&end);
    for (const auto& each : replies)
        for (const HttpResponse& r : each)
            if (!check(r)) ++failed;
    failures += failed;
    double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    // With 8 connections of 250 calls in 0.5 s this gives 2000 / 0.5 = 4000 calls per second.
    return connections * calls / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    ComInit com;
    ServedObjects served;
    if (served.ServeSampleCalculator() != S_OK) {
        std::printf("cannot set up the sample calculator\n");
        return 1;
    }
    const unsigned short porticoPort = TestPort(0);
    const unsigned short trivialPort = TestPort(1);
    auto portico = StartPorticoHost(porticoPort);
    auto trivial = StartTrivialHost(trivialPort);
    if (!portico->Running() || !trivial->Running()) {
        std::printf("cannot start the web server\n");
        return 1;
    }
    const std::string add = AddRequest(2, 3);
    const std::string plain = "GET /trivial HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    int failures = 0;
    // The rate is dropped here, but wrong answers in the warm-up still count in failures.
    Rate(porticoPort, 1, 200, add, AddAnswered, failures);  // warm-up
    Rate(trivialPort, 1, 200, plain, TrivialAnswered, failures);
    for (int connections : {1, 8}) {
        // The total is shared out by integer division: 2000 calls over 8 connections are 250 each,
        // and 2001 are also 250 each, which is why the line printed below shows connections *
        // each.
        const int each = connections == 1 ? calls : calls / connections;
        double extension = Rate(porticoPort, connections, each, add, AddAnswered, failures);
        double baseline = Rate(trivialPort, connections, each, plain, TrivialAnswered, failures);
        std::printf(
            "%d connection%s: Portico Add(2, 3) %.0f calls/s; trivial extension %.0f "
            "requests/s (%d requests each)\n",
            connections, connections == 1 ? " " : "s", extension, baseline, connections * each);
    }
    std::printf("requests without the right answer: %d\n", failures);
    return 0;
}
