// Calls per second of an intercepted two-argument call (ICalculator::Add) through the
// surrogate to the web server with Portico, on one thread and on eight threads with eight
// objects; beside it, in the same run, the web server with a trivial extension over the same
// HTTP request, and the direct in-process call.
#include "bench_machine.h"
#include "http_request.h"
#include "com_owners.h"
#include "sample_objects.h"
#include "scripted_server.h"
#include "soap_catalog.h"
#include "soap_control.h"
#include "text_conversion.h"
#include "wine_test.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::bench;

namespace {

// Each server gets its own port index, since all three listen at the same time during the run.
const unsigned short kPorticoPort = TestPort(0);
const unsigned short kTrivialPort = TestPort(1);
const unsigned short kCannedPort = TestPort(2);

void Report(const char* what, long calls, double seconds) {
    std::printf("%-70s %8ld calls in %7.3f s: %9.0f calls/s\n", what, calls, seconds,
                calls / seconds);
}

// One row of the surrogate measurements. oneThreadCalls is the whole count of the single-threaded
// part, while perThreadCalls is made by each of the eight threads, so 600 there means 4800 timed
// calls.
struct Phase {
    const char* name;
    long oneThreadCalls;
    long perThreadCalls;
    bool canned;  // IStatistics::Average to the canned responder, else ICalculator::Add
};

// One two-argument call; true when it gave S_OK and the expected value.
struct Caller {
    // The constructor tries to fill one of these pointers and leaves the other null; Call uses
    // that to choose the method.
    ComPtr<ICalculator> calc;
    ComPtr<IStatistics> stats;
    explicit Caller(bool canned) {
        if (canned)
            stats = Surrogate<IStatistics>();
        else
            calc = Surrogate<ICalculator>();
    }
    // False when the surrogate could not be created. Test it before Call, which would otherwise go
    // through a null stats pointer.
    explicit operator bool() const { return calc || stats; }
    HRESULT Call(long i, bool& right) {
        if (calc) {
            LONG sum = 0;
            HRESULT hr = calc->Add(i, 1, &sum);
            // The sum differs for each i, so an answer meant for another call is noticed.
            right = sum == i + 1;
            return hr;
        }
        FLOAT mean = 0;
        HRESULT hr = stats->Average(i, 1, &mean);
        // Exact comparison works here because 1.5 has an exact binary form. The value must stay
        // equal to the mean in kCannedResponse, whatever arguments are passed.
        right = mean == 1.5f;
        return hr;
    }
};

const char kCannedResponse[] =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body><m:AverageResponse xmlns:m=\"urn:x\"><return>0</return><mean>1.5</mean>"
    "</m:AverageResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Measures one phase twice, first with a single object on this thread, then with eight threads
// that each own an object. If the first object cannot be created, the phase prints nothing.
void RunPhase(const Phase& p) {
    const char* call =
        p.canned ? "intercepted IStatistics::Average " : "intercepted ICalculator::Add ";
    {
        Caller caller(p.canned);
        if (!caller) return;
        bool right = false;
        // These ten calls are neither timed nor counted.
        for (int i = 0; i < 10; ++i) caller.Call(i, right);  // warm connections and caches
        long ok = 0;
        HRESULT firstFailure = S_OK;
        auto t0 = Now();
        for (long i = 0; i < p.oneThreadCalls; ++i) {
            HRESULT hr = caller.Call(i, right);
            if (hr == S_OK && right)
                ++ok;
            else if (firstFailure == S_OK)
                firstFailure = FAILED(hr) ? hr : E_UNEXPECTED;
        }
        double s = Seconds(t0, Now());
        if (FAILED(firstFailure))
            std::printf("first failure: 0x%08lx\n", static_cast<unsigned long>(firstFailure));
        // The rate counts correct calls only, while the time covers the failed ones too.
        Report((std::string(call) + p.name + " (1 thread)").c_str(), ok, s);
    }
    constexpr int kThreads = 8;
    std::atomic<long> ok{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // COM is initialised per thread. Declared before caller, c is destroyed after it, so
            // the interface pointer is released first.
            ComInit c(COINIT_MULTITHREADED);
            Caller caller(p.canned);
            bool right = false;
            if (caller) caller.Call(0, right);
            // Counted even when no object was created; otherwise the main thread would wait
            // forever for the eighth worker.
            ++ready;
            while (!go) Sleep(0);
            for (long i = 0; caller && i < p.perThreadCalls; ++i)
                if (caller.Call(i, right) == S_OK && right) ++ok;
        });
    }
    while (ready < kThreads) Sleep(1);
    // The clock starts just before the workers are released, so no counted call falls outside the
    // measured time.
    auto t0 = Now();
    go = true;
    // Joining first makes the count final before it is read.
    for (auto& t : threads) t.join();
    Report((std::string(call) + p.name + " (8 threads, 8 objects)").c_str(), ok,
           Seconds(t0, Now()));
}

}  // namespace

int main() {
    ComInit com(COINIT_MULTITHREADED);
    TempDir dir;
    if (!SetUpClientMachine(dir.File(L"catalog.xml"), LocalUrl(kPorticoPort, L"/Calc"),
                            LocalUrl(kCannedPort, L"/Stats")))
        return 1;
    auto host = [](const wchar_t* dll, unsigned short port) {
        return std::make_unique<ServerProcess>(L"\"" + BinPath(L"ExtensionHost.exe") +
                                                   L"\" --port " + std::to_wstring(port) + L" \"" +
                                                   BinPath(dll) + L"\"",
                                               port);
    };
    auto portico = host(L"Portico.dll", kPorticoPort);
    auto trivial = host(L"bench_trivial_extension.dll", kTrivialPort);

    {
        ComPtr<ICalculator> local;
        if (FAILED(local.CreateInstance(CLSID_Calculator))) return 1;
        const long n = 2000000;
        LONG sum = 0;
        auto t0 = Now();
        for (long i = 0; i < n; ++i) local->Add(i, 1, &sum);
        Report("direct in-process ICalculator::Add", n, Seconds(t0, Now()));
    }
    {
        xml::HttpRequest req;
        const long n = 4000;
        long ok = 0;
        auto t0 = Now();
        for (long i = 0; i < n; ++i) {
            if (SUCCEEDED(req.Open("POST", Utf8FromWide(LocalUrl(kTrivialPort, L"/x")), false)) &&
                SUCCEEDED(req.SendBytes("<a>1</a>")) && req.Status() == 200)
                ++ok;
        }
        Report("web server, trivial extension, HTTP POST (1 thread)", ok, Seconds(t0, Now()));
    }
    // Portico's web server ends after a few hundred requests in one process (seen with any
    // client), so its phases stay below that; the canned responder shows the surrogate's own cost.
    ScriptedServer canned(kCannedPort, [](const ReceivedRequest&) {
        return ScriptedAnswer{LengthResponse(200, kCannedResponse, "Content-Type: text/xml\r\n")};
    });
    {
        xml::HttpRequest req;
        const long n = 2000;
        long ok = 0;
        auto t0 = Now();
        for (long i = 0; i < n; ++i) {
            if (SUCCEEDED(
                    req.Open("POST", Utf8FromWide(LocalUrl(kCannedPort, L"/Stats")), false)) &&
                SUCCEEDED(req.SendBytes("<a>1</a>")) && req.Status() == 200)
                ++ok;
        }
        Report("canned SOAP responder, HTTP POST alone (1 thread)", ok, Seconds(t0, Now()));
    }
    RunPhase({"via Portico", 150, 15, false});
    RunPhase({"against a canned SOAP responder", 3000, 600, true});
    const bool alive = portico->Running();
    portico->Stop();
    trivial->Stop();
    if (!alive) {
        const std::string out = portico->Output();
        std::printf("the web server with Portico ended early; its last output:\n%s\n",
                    out.substr(out.size() > 2000 ? out.size() - 2000 : 0).c_str());
    }
    return 0;
}
