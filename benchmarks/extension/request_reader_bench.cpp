// What finding the method element and the CLSID header entry costs for the surrogate's
// request: by the two path selections the reader made before, and by the reader's child
// steps now; and the reader's whole walk of the request. Prints microseconds per request;
// asserts nothing.
#include "../microseconds_each.h"
#include "com_owners.h"
#include "text_conversion.h"
#include "request_reader.h"
#include "soap_request.h"
#include "xml_dom.h"

#include <cstdio>

using namespace quenby;

int main() {
    ComInit com(COINIT_MULTITHREADED);
    test::RequestShape shape;
    shape.clsid = "{8F5C33CB-7935-411D-8B70-B104DDD372AF}";
    shape.iid = "{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}";
    shape.method = "Add";
    shape.accessors = {{"a", "2"}, {"b", "3"}};
    ComPtr<IXMLDOMDocument> doc = xml::NewDocument();
    if (!xml::LoadText(doc.Get(), AnsiToWide(test::RequestText(shape)))) return 1;

    const double paths = MicrosecondsEach(200000, [&] {
        auto body = xml::SelectNode(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Body");
        auto clsid = xml::SelectNode(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Header/COM:CLSID");
        if (!body || !clsid) std::abort();
    });
    const double steps = MicrosecondsEach(200000, [&] {
        extension::RequestReader reader(doc.Get());
        Bstr clsid;
        if (!reader.FindMethodElement(L"Add") || !reader.ReadClsidHeader(clsid.Put())) std::abort();
    });
    // Everything a request reads: method element, CLSID, the accessors' count and texts.
    const double whole = MicrosecondsEach(200000, [&] {
        extension::RequestReader reader(doc.Get());
        Bstr clsid, a, b;
        if (!reader.FindMethodElement(L"Add") || !reader.ReadClsidHeader(clsid.Put()) ||
            reader.CountAccessors() != 2 || !reader.ReadAccessor(0, a.Put()) ||
            !reader.ReadAccessor(1, b.Put()))
            std::abort();
    });
    std::printf("method element and CLSID header entry of the surrogate's request:\n");
    std::printf("  by path selection  %8.1f us\n", paths);
    std::printf("  by child steps     %8.1f us (the reader)\n", steps);
    std::printf("the reader's whole walk of an Add request (with two accessors) %8.1f us\n", whole);
    return 0;
}
