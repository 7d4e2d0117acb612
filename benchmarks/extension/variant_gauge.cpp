// VARIANT and SAFEARRAY calls over and over, and the memory and handles they leave behind:
// strings in VARIANTs, arrays of BSTR, arrays of VARIANT holding strings and nested arrays,
// [in, out] and [out] ones, and malformed values that get the fault. First POSTed straight to
// the web server with Portico (its serving process measured), then through Callward in this
// process (this process measured); a figure after a warm-up and after every tenth.
//   variant_gauge.exe [calls of each part, default 100000]
#include "com_owners.h"
#include "http_client.h"
#include "intercepted_calculator.h"
#include "portico_host.h"
#include "process_gauge.h"
#include "response_reader.h"
#include "sample_objects.h"
#include "served_objects.h"
#include "soap_control.h"
#include "soap_request.h"
#include "system_owners.h"
#include "text_conversion.h"
#include "value_probe.h"
#include "wine_test.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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

// A request whose parameters are written as given, typed values and arrays included.
std::string Post(REFGUID clsid, REFGUID iid, const std::string& method,
                 const std::string& parameters) {
    const std::string i = GuidText(iid);
    const std::string body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:COM=\"urn:schemas-quenby-com:COM\" xmlns:m=\"" +
        i + ":" + method +
        "\" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<SOAP-ENV:Header><COM:CLSID SOAP-ENV:mustUnderstand=\"1\">" +
        GuidText(clsid) + "</COM:CLSID></SOAP-ENV:Header><SOAP-ENV:Body><m:" + method + ">" +
        parameters + "</m:" + method + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return PorticoPost(body, (i + "#" + method).c_str());
}

const char kStrings[] =
    " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[3]\">"
    "<item>first string</item><item>second string</item><item>third string</item>";
const char kVariants[] =
    " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:anyType[3]\">"
    "<item xsi:type=\"xsd:string\">a string in a VARIANT</item>"
    "<item xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:string[2]\">"
    "<item>nested one</item><item>nested two</item></item><item xsi:type=\"xsd:int\">7</item>";

struct Request {
    std::string text;
    int status;        // the answer's HTTP status
    const char* name;  // an accessor of the answer to check, or null
    const char* value;
};

std::vector<Request> PorticoRequests() {
    const GUID& tc = CLSID_Tabulator;
    const GUID& ti = IID_ITabulator;
    const GUID& pc = CLSID_VariantProbe;
    const GUID& pi = IID_IVariantProbe;
    const std::string strings = std::string("<io") + kStrings + "</io>";
    return {
        {Post(tc, ti, "Kind", "<value xsi:type=\"xsd:string\">a string in a VARIANT</value>"), 200,
         "Kind", "8"},
        {Post(tc, ti, "Kind", std::string("<value") + kStrings + "</value>"), 200, "Kind", "8200"},
        {Post(tc, ti, "Mirror", std::string("<values") + kVariants + "</values>"), 200, nullptr,
         nullptr},
        {Post(tc, ti, "Row", ""), 200, nullptr, nullptr},
        {Post(tc, ti, "Spell", "<value xsi:type=\"xsd:string\">spelled</value>"), 200, "spelled",
         "spelled"},
        {Post(tc, ti, "Spell", "<value xsi:nil=\"true\" />"), 200, nullptr, nullptr},
        {Post(pc, pi, "Variant",
              std::string("<v xsi:type=\"xsd:string\">in</v><io") + kStrings + "</io>"),
         200, nullptr, nullptr},
        {Post(pc, pi, "Strings", std::string("<v") + kStrings + "</v>" + strings), 200, nullptr,
         nullptr},
        {Post(pc, pi, "Variants", std::string("<v") + kVariants + "</v><io" + kVariants + "</io>"),
         200, nullptr, nullptr},
        // Malformed: a COM:vt its type does not name; strings decoded before a count that the
        // items do not match; a good [in] array before a malformed [in, out] one.
        {Post(tc, ti, "Kind", "<value xsi:type=\"xsd:int\" COM:vt=\"8\">5</value>"), 500, nullptr,
         nullptr},
        {Post(tc, ti, "Mirror",
              "<values xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:anyType[3]\">"
              "<item xsi:type=\"xsd:string\">one</item><item xsi:type=\"xsd:string\">two</item>"
              "</values>"),
         500, nullptr, nullptr},
        {Post(pc, pi, "Variants",
              std::string("<v") + kVariants +
                  "</v><io xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:anyType[1]\">"
                  "<item xsi:type=\"xsd:string\">x</item><item xsi:type=\"xsd:string\">y</item>"
                  "</io>"),
         500, nullptr, nullptr},
    };
}

SAFEARRAY* StringArray() {
    SAFEARRAYBOUND bound = {3, 0};
    SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &bound);
    for (LONG i = 0; i < 3; ++i) {
        Bstr s(L"string number " + std::to_wstring(i));
        SafeArrayPutElement(a, &i, s.Get());  // copies the string
    }
    return a;
}

// A string, an array of strings and a long, each in a VARIANT.
SAFEARRAY* VariantArray() {
    SAFEARRAYBOUND bound = {3, 0};
    SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 1, &bound);
    VARIANT* v = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&v));
    v[0].vt = VT_BSTR;
    v[0].bstrVal = SysAllocString(L"a string in a VARIANT");
    v[1].vt = VT_ARRAY | VT_BSTR;
    v[1].parray = StringArray();
    v[2].vt = VT_I4;
    v[2].lVal = 7;
    SafeArrayUnaccessData(a);
    return a;
}

// The calls through Callward, each true when it came back as it should.
std::vector<std::function<bool()>> CallwardCalls(ITabulator* tab, IVariantProbe* probe) {
    return {
        [tab] {
            Variant in = Variant::FromBstr(L"a string in a VARIANT");
            VARIANT same;
            VariantInit(&same);
            LONG kind = 0;
            const bool ok =
                tab->Kind(*in.Get(), &kind, &same) == S_OK && kind == VT_BSTR && same.vt == VT_BSTR;
            VariantClear(&same);
            return ok;
        },
        [tab] {
            VARIANT in;
            in.vt = VT_ARRAY | VT_BSTR;
            in.parray = StringArray();
            VARIANT same;
            VariantInit(&same);
            LONG kind = 0;
            const bool ok = tab->Kind(in, &kind, &same) == S_OK && kind == (VT_ARRAY | VT_BSTR);
            VariantClear(&same);
            VariantClear(&in);
            return ok;
        },
        [tab] {
            SAFEARRAY* in = VariantArray();
            SAFEARRAY* same = nullptr;
            const bool ok = tab->Mirror(in, &same) == S_OK && same;
            SafeArrayDestroy(same);
            SafeArrayDestroy(in);
            return ok;
        },
        [tab] {
            SAFEARRAY* row = nullptr;
            const bool ok = tab->Row(&row) == S_OK && row;
            SafeArrayDestroy(row);
            return ok;
        },
        [probe] {
            Variant in = Variant::FromBstr(L"in");
            VARIANT io, echoed;
            io.vt = VT_ARRAY | VT_BSTR;
            io.parray = StringArray();
            VariantInit(&echoed);
            BSTR seen = nullptr;
            const bool ok = probe->Variant(*in.Get(), &io, &echoed, &seen) == S_OK && seen;
            VariantClear(&io);
            VariantClear(&echoed);
            SysFreeString(seen);
            return ok;
        },
        [probe] {
            SAFEARRAY* in = StringArray();
            SAFEARRAY* io = StringArray();
            SAFEARRAY* echoed = nullptr;
            BSTR seen = nullptr;
            const bool ok = probe->Strings(in, &io, &echoed, &seen) == S_OK && echoed && seen;
            SafeArrayDestroy(in);
            SafeArrayDestroy(io);
            SafeArrayDestroy(echoed);
            SysFreeString(seen);
            return ok;
        },
        [probe] {
            SAFEARRAY* in = VariantArray();
            SAFEARRAY* io = VariantArray();
            SAFEARRAY* echoed = nullptr;
            BSTR seen = nullptr;
            const bool ok = probe->Variants(in, &io, &echoed, &seen) == S_OK && echoed && seen;
            SafeArrayDestroy(in);
            SafeArrayDestroy(io);
            SafeArrayDestroy(echoed);
            SysFreeString(seen);
            return ok;
        },
        // Failing: a kind that is not carried (refused before anything is sent), and a null
        // that the object cannot spell (its failure comes back as the fault).
        [tab] {
            VARIANT in;
            in.vt = VT_UNKNOWN;
            in.punkVal = tab;
            VARIANT same;
            VariantInit(&same);
            LONG kind = 0;
            const bool ok = tab->Kind(in, &kind, &same) == E_INVALIDARG;
            VariantClear(&same);
            return ok;
        },
        [tab] {
            VARIANT in;
            VariantInit(&in);
            in.vt = VT_NULL;
            BSTR spelled = nullptr;
            const bool ok = FAILED(tab->Spell(in, &spelled)) && !spelled;
            SysFreeString(spelled);
            return ok;
        },
    };
}

// Each surrogate is an object of its own: one Callward instance each.
template <class T>
ComPtr<T> Surrogate(REFCLSID cls, REFIID itf) {
    ComPtr<T> object;
    ComPtr<ISoapControl> control;
    if (FAILED(CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapControl,
                                control.PutVoid())))
        return object;
    GUID c = cls, i = itf;
    if (FAILED(control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(object.Put()))))
        object.Reset();
    return object;
}

}  // namespace

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::atol(argv[1]) : 100000;
    const long tenth = total >= 10 ? total / 10 : 1;
    ComInit com(COINIT_APARTMENTTHREADED);
    ServedObjects served;
    const unsigned short port = TestPort(0);
    const std::wstring probeServer = BinPath(L"ValueProbe.dll");
    if (RegisterServer(probeServer) != 0 || !InterceptCalculatorAt(served, port) ||
        !InterceptSampleAt(served, port, CLSID_Tabulator, IID_ITabulator,
                           BinPath(L"SampleObjects.dll"), L"Tabulator") ||
        !InterceptSampleAt(served, port, CLSID_VariantProbe, IID_IVariantProbe, probeServer,
                           L"Probe")) {
        std::printf("cannot set up the classes and the catalog\n");
        return 1;
    }
    auto host = StartPorticoHost(port);
    if (!host->Running()) return 1;
    // The host's serving process: the supervisor's child (host/README.md).
    const DWORD pid = ChildProcessId(GetProcessId(host->Process()), L"ExtensionHost.exe");
    Handle serving(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_DUP_HANDLE, FALSE, pid));
    if (!serving) {
        std::printf("cannot find the host's serving process\n");
        return 1;
    }
    const std::string hostCommand = WideToAnsi(BinPath(L"Portico.dll")) + " --serving-process";

    std::printf("Portico, POSTed: the serving process\n%10s %14s %8s %8s\n", "calls",
                "private bytes", "handles", "threads");
    const std::vector<Request> requests = PorticoRequests();
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int c = 0; c < kConnections; ++c) clients.push_back(std::make_unique<HttpClient>(port));
    std::atomic<long> wrong{0};
    auto post = [&](long count) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kConnections; ++c)
            threads.emplace_back([&, c] {
                for (long i = c; i < count; i += kConnections) {
                    const Request& q = requests[static_cast<std::size_t>(i) % requests.size()];
                    HttpResponse r = clients[static_cast<std::size_t>(c)]->Exchange(q.text);
                    if (r.status != q.status ||
                        (q.name && ReadResponse(r.body).Value(q.name) != q.value))
                        ++wrong;
                }
            });
        for (auto& t : threads) t.join();
    };
    std::map<std::string, unsigned long> warm;
    auto showHost = [&](long done) {
        unsigned long handles = 0;
        const auto types = HandlesByType(serving.Get());
        if (done == 0) warm = types;
        for (const auto& t : types) handles += t.second;
        std::printf("%10ld %14llu %8lu %8lu\n", done, PrivateBytes(hostCommand), handles,
                    ThreadCount(pid));
        std::fflush(stdout);
    };
    post(2200);  // warm: every cache and pool filled
    showHost(0);
    for (long done = 0; done < total; done += tenth) {
        post(tenth);
        showHost(done + tenth);
    }
    std::printf("calls without the right answer: %ld; handles since the warm-up:", wrong.load());
    for (const auto& t : HandlesByType(serving.Get()))
        if (t.second != warm[t.first])
            std::printf(" %s %+ld", t.first.c_str(),
                        static_cast<long>(t.second) - static_cast<long>(warm[t.first]));
    std::printf("\n\n");

    ComPtr<ITabulator> tab = Surrogate<ITabulator>(CLSID_Tabulator, IID_ITabulator);
    ComPtr<IVariantProbe> probe = Surrogate<IVariantProbe>(CLSID_VariantProbe, IID_IVariantProbe);
    if (!tab || !probe) {
        std::printf("cannot make the surrogates\n");
        return 1;
    }
    const auto calls = CallwardCalls(tab.Get(), probe.Get());
    const DWORD self = GetCurrentProcessId();
    std::vector<long> failed(calls.size());
    auto call = [&](long count) {
        for (long i = 0; i < count; ++i) {
            const std::size_t k = static_cast<std::size_t>(i) % calls.size();
            if (!calls[k]()) ++failed[k];
        }
    };
    auto showSelf = [&](long done) {
        std::printf("%10ld %14llu %8lu\n", done, OwnPrivateBytes(), HandleCount(self));
        std::fflush(stdout);
    };
    std::printf("Callward, in this process\n%10s %14s %8s\n", "calls", "private bytes", "handles");
    call(2000);  // warm
    showSelf(0);
    for (long done = 0; done < total; done += tenth) {
        call(tenth);
        showSelf(done + tenth);
    }
    std::printf("calls without the right answer, by kind:");
    for (long f : failed) std::printf(" %ld", f);
    std::printf("; host %s\n", host->Running() ? "running" : "ended");
    host->Stop();
    return 0;
}
