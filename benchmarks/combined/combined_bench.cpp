// One run, interleaved, of every way this machine answers an Add(long, long) across a process
// or a connection: the platform's own out-of-process COM (the benchmark's local server, its
// interface marshaled from the type library), the intercepted Add through the surrogate and
// Portico, Portico behind the web server on its own, the web server with a trivial extension,
// and a raw Winsock server; on 1 and 8 threads (one object or connection each); and the
// intercepted Add once more with the calculator served per client object, each caller's
// calls reaching the one server object its surrogate made. Prints the median of the rounds
// for each and the ratios between them.
//   combined_bench.exe [seconds per measurement] [rounds] [text in the names of those to run]
#include "bench_adder.h"
#include "com_server.h"
#include "http_client.h"
#include "intercepted_calculator.h"
#include "portico_host.h"
#include "com_owners.h"
#include "system_owners.h"
#include "response_reader.h"
#include "sample_objects.h"
#include "served_entry.h"
#include "served_objects.h"
#include "soap_catalog.h"
#include "soap_control.h"
#include "soap_request.h"
#include "wine_test.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// Three separate ports, because the three servers run side by side for the whole benchmark.
const unsigned short kPorticoPort = TestPort(0);
const unsigned short kTrivialPort = TestPort(1);
const unsigned short kRawPort = TestPort(2);

// Has to be the same name the local server waits on, or setting it would not end that process.
const wchar_t kQuitEvent[] = L"Local\\Quenby.BenchAdder.Quit";

// One thread's caller: makes calls until told to stop; failures are counted afterwards where
// checking a reply would cost the clock.
class Caller {
  public:
    virtual ~Caller() = default;
    // False when construction failed. Measure then makes no calls, which matters because the COM
    // callers would use a null pointer.
    virtual bool Ready() const = 0;
    virtual void Call(long i) = 0;
    virtual long Failures() = 0;
};

class AdderCaller : public Caller {
  public:
    // The result is not kept: a failed activation leaves the pointer null, and Ready reports that.
    AdderCaller() {
        CoCreateInstance(CLSID_BenchAdder, nullptr, CLSCTX_LOCAL_SERVER, IID_IBenchAdder,
                         adder_.PutVoid());
    }
    bool Ready() const override { return static_cast<bool>(adder_); }
    void Call(long i) override {
        LONG sum = 0;
        // Comparing two integers is cheap enough to do while the clock runs. The sum changes with
        // i, so a stale answer from an earlier call would be counted as a failure.
        if (adder_->Add(i, 1, &sum) != S_OK || sum != i + 1) ++failures_;
    }
    long Failures() override { return failures_; }

  private:
    ComPtr<IBenchAdder> adder_;
    long failures_ = 0;
};

class SurrogateCaller : public Caller {
  public:
    SurrogateCaller() : calc_(InterceptedCalculator()) {}
    bool Ready() const override { return static_cast<bool>(calc_); }
    void Call(long i) override {
        LONG sum = 0;
        if (calc_->Add(i, 1, &sum) != S_OK || sum != i + 1) ++failures_;
    }
    long Failures() override { return failures_; }

  private:
    ComPtr<ICalculator> calc_;
    long failures_ = 0;
};

// Late-bound: one member by its DISPID, two long arguments or one; the answer in a VARIANT
// (a retval) or through a by-reference long (an [out]).
class DispatchCaller : public Caller {
  public:
    bool Ready() const override { return static_cast<bool>(object_) && id_ != DISPID_UNKNOWN; }
    void Call(long i) override {
        VARIANT args[2], result;
        LONG out = 0;
        VariantInit(&result);
        V_VT(&args[0]) = VT_I4;
        V_I4(&args[0]) = 1;
        V_VT(&args[1]) = VT_I4;
        V_I4(&args[1]) = i;
        if (byReference_) {
            V_VT(&args[0]) = VT_I4 | VT_BYREF;
            V_I4REF(&args[0]) = &out;
        }
        DISPPARAMS params = {args, nullptr, 2, 0};
        const HRESULT hr = object_->Invoke(id_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                           &params, &result, nullptr, nullptr);
        const LONG answer = byReference_ ? out : V_I4(&result);
        const ULONG u = static_cast<ULONG>(i);
        const LONG wanted = byReference_ ? static_cast<LONG>(u * u) : i + 1;
        if (hr != S_OK || answer != wanted) ++failures_;
        VariantClear(&result);
    }
    long Failures() override { return failures_; }

  protected:
    void Find(const wchar_t* member, bool byReference) {
        byReference_ = byReference;
        LPOLESTR name = const_cast<LPOLESTR>(member);
        if (!object_ ||
            FAILED(object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id_)))
            id_ = DISPID_UNKNOWN;
    }
    ComPtr<IDispatch> object_;

  private:
    DISPID id_ = DISPID_UNKNOWN;
    bool byReference_ = false;
    long failures_ = 0;
};

class AdderDispatchCaller : public DispatchCaller {
  public:
    AdderDispatchCaller() {
        CoCreateInstance(CLSID_BenchAdder, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                         object_.PutVoid());
        Find(L"Add", false);
    }
};

// The sample greeter's Square(value, [out] squared) through the surrogate's IDispatch.
class SurrogateDispatchCaller : public DispatchCaller {
  public:
    SurrogateDispatchCaller() {
        ComPtr<ISoapControl> control;
        if (FAILED(CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapControl,
                                    control.PutVoid())))
            return;
        GUID c = CLSID_Greeter, i = IID_IDispatch;
        control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(object_.Put()));
        Find(L"Square", true);
    }
};

// The arrays both ways: 1,000 doubles scaled and back, or 16 VARIANTs of mixed kinds
// mirrored, on an object of the benchmark's local server or the sample tabulator through the
// surrogate, which has the same two methods.
SAFEARRAY* Doubles() {
    SAFEARRAYBOUND bound = {1000, 0};
    SAFEARRAY* a = SafeArrayCreate(VT_R8, 1, &bound);
    double* data = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
    for (int i = 0; i < 1000; ++i) data[i] = i * 0.5 + 0.25;
    SafeArrayUnaccessData(a);
    return a;
}

SAFEARRAY* MixedVariants() {
    SAFEARRAYBOUND bound = {16, 0};
    SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT* v = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&v));
    for (int i = 0; i < 16; ++i) {
        switch (i % 4) {
            case 0:
                v[i].vt = VT_I4;
                v[i].lVal = i * 1000;
                break;
            case 1:
                v[i].vt = VT_R8;
                v[i].dblVal = i / 3.0;
                break;
            case 2:
                v[i].vt = VT_BSTR;
                v[i].bstrVal = SysAllocString(L"mixed value");
                break;
            default:
                v[i].vt = VT_BOOL;
                v[i].boolVal = VARIANT_TRUE;
                break;
        }
    }
    SafeArrayUnaccessData(a);
    return a;
}

template <class T>
class ArrayCaller : public Caller {
  public:
    explicit ArrayCaller(bool variants) : variants_(variants) {
        in_ = variants ? MixedVariants() : Doubles();
    }
    ~ArrayCaller() override { SafeArrayDestroy(in_); }
    bool Ready() const override { return static_cast<bool>(object_) && in_; }
    void Call(long) override {
        SAFEARRAY* out = nullptr;
        const HRESULT hr = variants_ ? object_->Mirror(in_, &out) : object_->Scale(in_, 2.0, &out);
        LONG upper = -1;
        if (hr != S_OK || !out || FAILED(SafeArrayGetUBound(out, 1, &upper)) ||
            upper != (variants_ ? 15 : 999))
            ++failures_;
        if (out) SafeArrayDestroy(out);
    }
    long Failures() override { return failures_; }

  protected:
    ComPtr<T> object_;

  private:
    bool variants_;
    SAFEARRAY* in_ = nullptr;
    long failures_ = 0;
};

class AdderArrayCaller : public ArrayCaller<IBenchAdder> {
  public:
    explicit AdderArrayCaller(bool variants) : ArrayCaller(variants) {
        CoCreateInstance(CLSID_BenchAdder, nullptr, CLSCTX_LOCAL_SERVER, IID_IBenchAdder,
                         object_.PutVoid());
    }
};

class SurrogateArrayCaller : public ArrayCaller<ITabulator> {
  public:
    explicit SurrogateArrayCaller(bool variants) : ArrayCaller(variants) {
        ComPtr<ISoapControl> control;
        if (FAILED(CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapControl,
                                    control.PutVoid())))
            return;
        GUID c = CLSID_Tabulator, i = IID_ITabulator;
        control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(object_.Put()));
    }
};

// Keeps every reply while the clock runs and parses them only in Failures, after the stop. Memory
// therefore grows with the number of calls, and the checker must accept the answer to the one
// fixed request.
class HttpCaller : public Caller {
  public:
    HttpCaller(unsigned short port, std::string request, bool (*check)(const HttpResponse&))
        : client_(port), request_(std::move(request)), check_(check) {
        // Room for 20,000 replies up front, so that the vector does not reallocate during the
        // timed part until that many have arrived.
        replies_.reserve(20000);
    }
    bool Ready() const override { return true; }
    void Call(long) override { replies_.push_back(client_.Exchange(request_)); }
    long Failures() override {
        long n = 0;
        for (const HttpResponse& r : replies_)
            if (!check_(r)) ++n;
        return n;
    }

  private:
    HttpClient client_;
    std::string request_;
    bool (*check_)(const HttpResponse&);
    std::vector<HttpResponse> replies_;
};

// The request is built once and sent unchanged, so building it costs nothing in the timed part.
// Its 2 and 3 are why AddAnswered looks for a sum of 5.
std::string AddRequest() {
    return PorticoPost(RequestText(CalculatorAdd("2", "3")), CalculatorAddAction().c_str());
}
bool AddAnswered(const HttpResponse& r) {
    ResponseShape s = ReadResponse(r.body);
    return r.status == 200 && s.Value("return") == "0" && s.Value("sum") == "5";
}
bool OkAnswered(const HttpResponse& r) { return r.status == 200 && r.body == "ok"; }
const char kPlainGet[] = "GET /bench HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

using MakeCaller = std::function<std::unique_ptr<Caller>()>;

struct Figure {
    Figure(std::string n, int t, MakeCaller m, bool o = false)
        : name(std::move(n)), threads(t), make(std::move(m)), perObject(o) {}
    std::string name;
    int threads;
    MakeCaller make;
    bool perObject;  // the calculator's served entry lives per client object meanwhile
    std::vector<double> rates;
    long failures = 0;
    double Median() const {
        std::vector<double> r = rates;
        if (r.empty()) return 0;
        std::sort(r.begin(), r.end());
        return r[r.size() / 2];
    }
};

// Calls per second of `threads` callers, each made on its own thread before the clock starts.
void Measure(Figure& f, double seconds) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false};
    std::atomic<long> calls{0};
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < f.threads; ++t)
        threads.emplace_back([&] {
            // Declared before the caller so that it is destroyed after it: interface pointers must
            // be released while COM is still initialized on this thread.
            ComInit com(COINIT_MULTITHREADED);
            std::unique_ptr<Caller> caller = f.make();
            const bool usable = caller->Ready();
            if (usable) caller->Call(0);  // connects, warms its caches
            // Counted even when the caller is unusable, or the wait for all threads to be ready
            // would never end.
            ++ready;
            while (!go) Sleep(0);
            // Starts at zero after the warm-up call, which is therefore left out of the rate,
            // though a failure in it is still counted.
            long n = 0;
            while (usable && !stop) caller->Call(++n);
            calls += n;
            // A thread that could not set up its caller adds one failure and no calls, so the
            // report shows it next to a lower rate.
            failures += usable ? caller->Failures() : 1;
        });
    while (ready < f.threads) Sleep(1);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    go = true;
    Sleep(static_cast<DWORD>(seconds * 1000));
    stop = true;
    QueryPerformanceCounter(&end);  // each thread's last call overruns by one call at most
    for (auto& t : threads) t.join();
    const double s = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    // The totals are complete only after the joins, since each thread adds its count as it
    // finishes. With 8 threads making 1,000 calls each in 2 seconds, the rate is 4,000.
    f.rates.push_back(calls / s);
    f.failures += failures;
}

bool RegisterAdder() {
    const std::wstring exe = BinPath(L"bench_adder_server.exe");
    // The command is quoted so that a path with spaces still names one executable. The type
    // library is then registered from that same executable, which must contain it.
    if (FAILED(
            com::SetClassesValue(L"CLSID\\" + com::GuidText(CLSID_BenchAdder) + L"\\LocalServer32",
                                 L"", L"\"" + exe + L"\"")))
        return false;
    ComPtr<ITypeLib> lib;
    return SUCCEEDED(LoadTypeLibEx(exe.c_str(), REGKIND_REGISTER, lib.Put()));
}

// Sets the lifetime of the calculator's served entry, and waits until the catalog file has
// settled, so that Portico's catalog reads are the kept ones again.
bool ServeCalculatorPerObject(bool perObject) {
    ComPtr<ISOAPCatalog> c;
    ComPtr<IServedLifetime> lifetime;
    if (FAILED(
            CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, c.PutVoid())) ||
        FAILED(c->QueryInterface(__uuidof(IServedLifetime), lifetime.PutVoid())))
        return false;
    Bstr cl(com::GuidText(CLSID_Calculator)), ii(com::GuidText(IID_ICalculator));
    long now = -1;
    if (lifetime->GetLifetime(cl.Get(), ii.Get(), &now) != S_OK) return false;
    const long wanted = perObject ? ServedPerObject : ServedPerRequest;
    if (now == wanted) return true;
    if (ServedObjects::SetLifetime(cl.Str(), ii.Str(), wanted) != S_OK) return false;
    Sleep(2500);
    return true;
}

void Ratio(const char* what, const Figure& a, const Figure& b, const char* goal) {
    // A filtered-out or failed divisor has a median of 0; the ratio is then printed as 0 instead
    // of dividing by it.
    const double r = b.Median() > 0 ? a.Median() / b.Median() : 0;
    std::printf("%-62s %6.2f   (goal %s)\n", what, r, goal);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    ComInit com(COINIT_MULTITHREADED);
    Handle quit(CreateEventW(nullptr, TRUE, FALSE, kQuitEvent));
    ServedObjects served;
    if (!RegisterAdder() || !InterceptCalculatorAt(served, kPorticoPort) ||
        !InterceptSampleAt(served, kPorticoPort, CLSID_Greeter, IID_IGreeter,
                           BinPath(L"SampleObjects.dll"), L"Greeter") ||
        !InterceptSampleAt(served, kPorticoPort, CLSID_Tabulator, IID_ITabulator,
                           BinPath(L"SampleObjects.dll"), L"Tabulator")) {
        std::printf("cannot set up the classes and the catalog\n");
        return 1;
    }
    auto portico = StartPorticoHost(kPorticoPort);
    auto trivial = StartTrivialHost(kTrivialPort);
    ServerProcess raw(
        L"\"" + BinPath(L"bench_raw_winsock_server.exe") + L"\" " + std::to_wstring(kRawPort),
        kRawPort);
    if (!portico->Running() || !trivial->Running() || !raw.Running()) {
        std::printf("cannot start the servers\n");
        return 1;
    }

    const std::string add = AddRequest();
    std::vector<Figure> figures;
    for (int threads : {1, 8}) {
        const std::string n = threads == 1 ? " (1 thread)" : " (8 threads)";
        const std::string c = threads == 1 ? " (1 connection)" : " (8 connections)";
        figures.emplace_back("out-of-process COM, Add" + n, threads,
                             [] { return std::make_unique<AdderCaller>(); });
        figures.emplace_back("intercepted Add, surrogate + host + Portico" + n, threads,
                             [] { return std::make_unique<SurrogateCaller>(); });
        figures.emplace_back(
            "intercepted Add, one server object per surrogate" + n, threads,
            [] { return std::make_unique<SurrogateCaller>(); }, true);
        figures.emplace_back("out-of-process COM late-bound, Add" + n, threads,
                             [] { return std::make_unique<AdderDispatchCaller>(); });
        figures.emplace_back("late-bound Square, surrogate + host + Portico" + n, threads,
                             [] { return std::make_unique<SurrogateDispatchCaller>(); });
        figures.emplace_back("ExtensionHost + Portico, Add POSTed" + c, threads, [&add] {
            return std::make_unique<HttpCaller>(kPorticoPort, add, AddAnswered);
        });
        figures.emplace_back("ExtensionHost + trivial extension" + c, threads, [] {
            return std::make_unique<HttpCaller>(kTrivialPort, kPlainGet, OkAnswered);
        });
        figures.emplace_back("raw Winsock server" + c, threads, [] {
            return std::make_unique<HttpCaller>(kRawPort, kPlainGet, OkAnswered);
        });
    }
    // After the figures above, whose places the ratios below name.
    const std::size_t arrays = figures.size();
    for (bool variants : {false, true}) {
        const std::string what = variants ? "16 mixed VARIANTs mirrored" : "1,000 doubles scaled";
        figures.emplace_back("out-of-process COM, " + what + " (1 thread)", 1,
                             [variants] { return std::make_unique<AdderArrayCaller>(variants); });
        figures.emplace_back(
            "intercepted, surrogate + host + Portico, " + what + " (1 thread)", 1,
            [variants] { return std::make_unique<SurrogateArrayCaller>(variants); });
    }
    const std::string only = argc > 3 ? argv[3] : "";
    for (int r = 0; r < rounds; ++r)
        for (Figure& f : figures)
            if (f.name.find(only) != std::string::npos) {
                if (!ServeCalculatorPerObject(f.perObject)) ++f.failures;
                Measure(f, seconds);
            }

    std::printf("calls or requests per second, median of %d rounds of %.1f s\n", rounds, seconds);
    for (const Figure& f : figures) {
        std::printf("%-62s %9.0f  [", f.name.c_str(), f.Median());
        for (double x : f.rates) std::printf(" %.0f", x);
        std::printf(" ]%s\n",
                    f.failures ? (" failures: " + std::to_string(f.failures)).c_str() : "");
    }
    const Figure* one = &figures[0];
    const Figure* eight = &figures[8];
    std::printf("ratios\n");
    Ratio("intercepted Add / out-of-process COM, 1 thread", one[1], one[0], ">= 1.0");
    Ratio("intercepted Add / out-of-process COM, 8 threads", eight[1], eight[0], ">= 1.0");
    Ratio("per-object Add / per-request Add, 1 thread", one[2], one[1], ">= 1.0");
    Ratio("per-object Add / per-request Add, 8 threads", eight[2], eight[1], ">= 1.0");
    Ratio("per-object Add / out-of-process COM, 1 thread", one[2], one[0], ">= 1.0");
    Ratio("per-object Add / out-of-process COM, 8 threads", eight[2], eight[0], ">= 1.0");
    Ratio("late-bound Square / out-of-process COM late-bound, 1 thread", one[4], one[3], ">= 1.0");
    Ratio("late-bound Square / out-of-process COM late-bound, 8 threads", eight[4], eight[3],
          ">= 1.0");
    Ratio("Portico / trivial extension, 1 connection", one[5], one[6], ">= 0.5");
    Ratio("Portico / trivial extension, 8 connections", eight[5], eight[6], ">= 0.5");
    Ratio("trivial extension / raw server, 1 connection", one[6], one[7], ">= 0.9");
    Ratio("trivial extension / raw server, 8 connections", eight[6], eight[7], "-");
    Ratio("1,000 doubles in and out / out-of-process COM, 1 thread", figures[arrays + 1],
          figures[arrays], ">= 1.0");
    Ratio("16 mixed VARIANTs in and out / out-of-process COM, 1 thread", figures[arrays + 3],
          figures[arrays + 2], ">= 1.0");

    SetEvent(quit.Get());
    portico->Stop();
    trivial->Stop();
    raw.Stop();
    return 0;
}
