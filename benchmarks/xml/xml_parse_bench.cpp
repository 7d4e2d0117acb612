// Parses per second of the DOM layer on 1 and 8 threads: the platform's loadXML called
// directly (what the layer did before it gated parsing) beside xml::LoadText, and UTF-8 text
// decoded for LoadText beside xml::LoadUtf8Text, which hands it over as it is, for a request
// as the surrogate writes it and for malformed text. Malformed text is not parsed directly on
// 8 threads: that is the crash the gate prevents.
#include "parse_gate.h"
#include "com_owners.h"
#include "text_conversion.h"
#include "xml_dom.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;

namespace {

const wchar_t kRequest[] =
    L"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    L" xmlns:xsi=\"http://www.w3.org/1999/XMLSchema/instance\""
    L" xmlns:COM=\"urn:schemas-quenby:COM\""
    L" xmlns:m=\"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}:Add\""
    L" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    L"<SOAP-ENV:Header><COM:CLSID SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\">"
    L"{8F5C33CB-7935-411D-8B70-B104DDD372AF}</COM:CLSID></SOAP-ENV:Header>"
    L"<SOAP-ENV:Body><m:Add><a>2</a><b>3</b></m:Add></SOAP-ENV:Body></SOAP-ENV:Envelope>";
const wchar_t kMalformed[] =
    L"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    L"<SOAP-ENV:Body><m:Add><a>2</a><b>3</b></m:Add></SOAP-ENV:Envelope>";

constexpr DWORD kMilliseconds = 2000;

// Total parses per second of `threads` threads, each with its own document, for the time.
template <class Parse>
double Rate(int threads, Parse parse) {
    std::atomic<bool> stop{false};
    std::atomic<long> count{0};
    std::vector<std::thread> workers;
    const ULONGLONG start = GetTickCount64();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            ComInit com;
            ComPtr<IXMLDOMDocument> doc = xml::NewDocument();
            long mine = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                parse(doc.Get());
                ++mine;
            }
            count += mine;
        });
    Sleep(kMilliseconds);
    stop = true;
    for (auto& w : workers) w.join();
    return count.load() * 1000.0 / static_cast<double>(GetTickCount64() - start);
}

void Direct(IXMLDOMDocument* doc, const wchar_t* text) {
    Bstr b(text);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(b.Get(), &ok);
}

}  // namespace

int main() {
    ComInit com;
    std::printf("parses per second, all threads together (%lu ms each)\n", kMilliseconds);
    std::printf("%-44s %12s %12s\n", "", "1 thread", "8 threads");
    auto row = [](const char* what, double one, double eight) {
        if (eight < 0)
            std::printf("%-44s %12.0f %12s\n", what, one, "(crashes)");
        else
            std::printf("%-44s %12.0f %12.0f\n", what, one, eight);
    };
    auto directGood = [](IXMLDOMDocument* d) { Direct(d, kRequest); };
    // The layer takes the text as the callers hold it, so no copy is made per parse here.
    static const std::wstring request = kRequest, malformed = kMalformed;
    auto gatedGood = [](IXMLDOMDocument* d) { xml::LoadText(d, request); };
    auto directBad = [](IXMLDOMDocument* d) { Direct(d, kMalformed); };
    auto gatedBad = [](IXMLDOMDocument* d) { xml::LoadText(d, malformed); };
    row("request, loadXML directly (before)", Rate(1, directGood), Rate(8, directGood));
    row("request, xml::LoadText (one at a time)", Rate(1, gatedGood), Rate(8, gatedGood));
    // The callers hold UTF-8: decoded to UTF-16 first, or handed over as it is.
    static const std::string bytes = WideToAnsi(request, CP_UTF8);
    auto decoded = [](IXMLDOMDocument* d) { xml::LoadText(d, AnsiToWide(bytes, CP_UTF8)); };
    auto undecoded = [](IXMLDOMDocument* d) { xml::LoadUtf8Text(d, bytes); };
    row("request from UTF-8, decoded for LoadText", Rate(1, decoded), Rate(8, decoded));
    row("request from UTF-8, xml::LoadUtf8Text", Rate(1, undecoded), Rate(8, undecoded));
    row("malformed, loadXML directly (before)", Rate(1, directBad), -1);
    row("malformed, xml::LoadText (one at a time)", Rate(1, gatedBad), Rate(8, gatedBad));
    return 0;
}
