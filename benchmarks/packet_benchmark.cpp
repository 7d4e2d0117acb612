// How many request envelopes per second the packet library builds and writes, for a call
// of the size the client surrogate sends: a CLSID header entry, a method element with five
// accessors (three inline, two referring) and two value elements.
#include "packet.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

using namespace quenby;

namespace {

const char* kIid = "{5A1F2B3C-4D5E-6F70-8192-A3B4C5D6E7F8}";

// Builds a fresh packet on each call, so the measured time includes constructing and destroying
// it. Returns the size of the written text, or 0 when Stream does not give S_OK.
size_t BuildAndWrite(bool envelopeOnly) {
    HttpPacket packet("localhost:8080", "IQuoteService", std::string(kIid) + "#GetQuote",
                      "GetQuote");
    Envelope* envelope = packet.GetEnvelope();
    NamespaceIndex method = NoNamespace;
    // The index filled in here qualifies the method element and both value elements below, so this
    // has to come before them.
    envelope->InsertNamespace(std::string(kIid) + ":GetQuote", "m", &method);
    envelope->DeclareStandardNamespace(Xsi, 1);
    envelope->DeclareStandardNamespace(Com, 1);

    IndependentElement* clsid = nullptr;
    envelope->GetHeader()->InsertElement("CLSID", Com, &clsid);
    clsid->SetStandardAttribute(Root, 1);
    clsid->SetStandardAttribute(MustUnderstand, 1);
    clsid->SetContents("{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}");

    Body* body = envelope->GetBody();
    IndependentElement* call = nullptr;
    body->InsertElement("GetQuote", method, &call);
    const char* inlineNames[] = {"count", "ratio", "flags"};
    const char* inlineValues[] = {"42", "2.5", "-1"};
    for (int i = 0; i < 3; ++i) {
        EmbeddedElement* accessor = nullptr;
        call->InsertElement(inlineNames[i], NoNamespace, &accessor);
        accessor->SetContents(inlineValues[i]);
    }
    struct Reference {
        const char* name;
        const char* id;
        const char* type;
        const char* text;
        bool cdata;
    };
    // The id links the two halves of a referring argument: the accessor "symbol" carries href
    // "#ID001" and the value element "symbol" carries id "ID001". The cdata flag is set for the
    // text that holds & and <, which are markup characters in XML.
    const Reference references[] = {{"symbol", "ID001", "string", "Disney & Co <DIS>", true},
                                    {"total", "ID002", "int", "1265777831", false}};
    for (const auto& r : references) {
        EmbeddedElement* accessor = nullptr;
        call->InsertElement(r.name, NoNamespace, &accessor);
        accessor->InsertAttribute(NoNamespace, "href", std::string("#") + r.id);
    }
    // A second pass, because the values are siblings of the method element in the body, while the
    // accessors sit inside it. One joint loop would interleave the two kinds of insertion.
    for (const auto& r : references) {
        IndependentElement* value = nullptr;
        body->InsertElement(r.name, method, &value);
        value->InsertAttribute(NoNamespace, "id", r.id);
        value->InsertAttribute(Xsi, "type", r.type);
        value->SetContents(r.text, r.cdata);
    }

    std::ostringstream text;
    if (packet.Stream(&text, envelopeOnly) != S_OK) return 0;
    return text.str().size();
}

void Measure(const char* what, bool envelopeOnly) {
    using Clock = std::chrono::steady_clock;
    // The size is taken once, outside the timing; a failed build shows up as 0 bytes in the
    // printed row.
    const size_t bytes = BuildAndWrite(envelopeOnly);
    // Unmeasured runs, so that first-use costs stay out of the figures.
    for (int i = 0; i < 2000; ++i) BuildAndWrite(envelopeOnly);

    long count = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    do {
        // The clock is read once per 1000 builds, which keeps its own cost out of the mean. The
        // last batch may run past 3 seconds, but the division uses the time that really elapsed.
        for (int i = 0; i < 1000; ++i) BuildAndWrite(envelopeOnly);
        count += 1000;
        elapsed = Clock::now() - start;
    } while (elapsed < std::chrono::seconds(3));
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // For example, 300,000 builds in 3.0 s print as 100,000 per second and 10.00 us each.
    std::printf("%-34s %6zu bytes  %10.0f per second  %7.2f us each\n", what, bytes,
                count / seconds, seconds * 1e6 / count);
}

}  // namespace

int main() {
    Measure("envelope only (surrogate, server)", true);
    Measure("whole HTTP request (Bench)", false);
    return 0;
}
