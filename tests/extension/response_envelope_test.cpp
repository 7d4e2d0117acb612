// The response's text is the text the packet library streams for the same envelope, for
// every shape a call's results can take.
#include "argument_record.h"
#include "packet.h"
#include "response_envelope.h"
#include "response_text.h"
#include "errors.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quenby;
using namespace quenby::extension;

namespace {

// One row of a case table. Rows hold plain literals, so a case can be turned into fresh records as
// often as a test needs them.
struct Parameter {
    const char* name;
    Direction direction;
    ArgumentKind kind;
    const wchar_t* text;  // the value the call left, as an accessor would give it
    // When true, text is ignored and the value stays as ResetValue left it. Only this flag tells
    // the row "none" from the row "empty", as both carry L"".
    bool nullString;
};

// Builds new records on each call, in the order of the rows, which is also the order in which the
// outputs are expected in the text. DecodeText is given only the text, so the kind has to be in
// the record before it runs.
std::vector<ArgumentRecord> Records(const std::vector<Parameter>& parameters) {
    std::vector<ArgumentRecord> records;
    for (const Parameter& p : parameters) {
        ArgumentRecord r;
        r.name = p.name;
        r.direction = p.direction;
        r.kind = p.kind;
        r.ResetValue();
        if (!p.nullString) r.DecodeText(p.text);
        records.push_back(std::move(r));
    }
    return records;
}

// The envelope as the packet library builds and streams it.
std::string PacketText(const std::string& methodName, const wchar_t* iid, HRESULT hr,
                       std::vector<ArgumentRecord>& records) {
    // Method and parameter names are ANSI while the envelope is UTF-8, so they pass through
    // UTF-16. In a Western code page the single byte E9 of "Caf\xe9" becomes the two bytes C3 A9.
    auto utf8 = [](const std::string& ansi) { return WideToAnsi(AnsiToWide(ansi), CP_UTF8); };
    HttpPacket packet("none", "none", "", "none");
    Envelope* envelope = packet.GetEnvelope();
    NamespaceIndex ns = NoNamespace;
    // The namespace has to be inserted first, because the method element below is created with the
    // index that this call puts in ns.
    EXPECT_EQ(S_OK, envelope->InsertNamespace(WideToAnsi(iid, -1, CP_UTF8), "m", &ns));
    IndependentElement* method = nullptr;
    EXPECT_EQ(S_OK, envelope->GetBody()->InsertElement(utf8(methodName) + "Response", ns, &method));
    EmbeddedElement* ret = nullptr;
    EXPECT_EQ(S_OK, method->InsertElement("return", NoNamespace, &ret));
    // The HRESULT goes in as the contents of "return", ahead of every output, and is there even
    // when the call has no outputs or failed.
    ret->SetContents(HResultText(hr), false);
    for (ArgumentRecord& r : records) {
        // Inputs are not echoed. For Add, a and b are skipped, which leaves "return" and then sum
        // with 5.
        if (r.direction == Direction::In) continue;
        EmbeddedElement* accessor = nullptr;
        EXPECT_EQ(S_OK, method->InsertElement(utf8(r.name), NoNamespace, &accessor));
        accessor->SetContents(ValueText(r), false);
    }
    std::ostringstream text;
    packet.Stream(&text, true);
    return text.str();
}

TEST(ResponseEnvelope, IsTheTextThePacketLibraryStreams) {
    struct Case {
        const char* what;
        std::string method;
        const wchar_t* iid;
        HRESULT hr;
        std::vector<Parameter> parameters;
    };
    const wchar_t kIid[] = L"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}";
    // The rows cover what could make the two writers differ: a failing HRESULT, numbers at the
    // ends of their ranges such as 65535, characters that XML reserves, repeated empty names, and
    // IID texts with an ampersand and a quote or with nothing in them.
    const Case cases[] = {
        {"Add's sum",
         "Add",
         kIid,
         S_OK,
         {{"a", Direction::In, ArgumentKind::Long, L"2", false},
          {"b", Direction::In, ArgumentKind::Long, L"3", false},
          {"sum", Direction::Out, ArgumentKind::Long, L"5", false}}},
        {"no outputs, a failing HRESULT", "Clear", kIid, E_FAIL, {}},
        {"every kind, in/out and out",
         "Mixed",
         kIid,
         S_FALSE,
         {{"s", Direction::InOut, ArgumentKind::Short, L"-1", false},
          {"us", Direction::Out, ArgumentKind::UShort, L"65535", false},
          {"i", Direction::Out, ArgumentKind::Int, L"-7", false},
          {"ui", Direction::InOut, ArgumentKind::UInt, L"4294967295", false},
          {"ul", Direction::Out, ArgumentKind::ULong, L"12", false},
          {"f", Direction::Out, ArgumentKind::Float, L"2.5", false},
          {"d", Direction::Out, ArgumentKind::Double, L"-0.125", false}}},
        {"strings: reserved characters, CR, non-ASCII, empty and null",
         "Strings",
         kIid,
         S_OK,
         {{"amp", Direction::Out, ArgumentKind::String, L"a<b>&c", false},
          {"cr", Direction::InOut, ArgumentKind::String, L"x\r\ny\rz", false},
          {"wide", Direction::Out, ArgumentKind::String, L"\u00e9\u20ac\U0001F600", false},
          {"empty", Direction::Out, ArgumentKind::String, L"", false},
          {"none", Direction::Out, ArgumentKind::String, L"", true},
          {"blanks", Direction::Out, ArgumentKind::String, L"  two  ", false}}},
        {"a parameter without a name",
         "Anon",
         kIid,
         S_OK,
         {{"", Direction::Out, ArgumentKind::Long, L"9", false},
          {"", Direction::Out, ArgumentKind::String, L"", false}}},
        {"an ANSI method name and an IID text that is no GUID",
         "Caf\xe9",
         L"urn:x&y\"z",
         S_OK,
         {{"n\xe9", Direction::Out, ArgumentKind::Long, L"1", false}}},
        {"an empty IID text", "Add", L"", S_OK, {}},
    };
    for (const Case& c : cases) {
        // Names the case in failures raised inside PacketText as well, whose own checks know
        // nothing of the table.
        SCOPED_TRACE(c.what);
        // Each writer gets its own records. ResponseEnvelope leaves the outputs empty, as the loop
        // below checks, so the values could not be rendered a second time from one shared set.
        std::vector<ArgumentRecord> forPacket = Records(c.parameters);
        std::vector<ArgumentRecord> written = Records(c.parameters);
        const std::string expected = PacketText(c.method, c.iid, c.hr, forPacket);
        // The whole strings are compared, so a difference in element order, prefix, white space or
        // escaping fails, even where a parser would see the same document.
        EXPECT_EQ(expected, ResponseEnvelope(c.method, c.iid, c.hr, written));
        for (const ArgumentRecord& r : written) {
            if (r.direction == Direction::In) continue;
            // Writing the response uses up the output values, and a caller must not expect to read
            // them afterwards. Inputs are left out of this check.
            EXPECT_EQ(VT_EMPTY, r.value.Get()->vt) << r.name;
        }
    }
}

TEST(ResponseEnvelope, AStringXmlCannotCarryRaisesAsItsRenderingDoes) {
    std::vector<ArgumentRecord> records =
        Records({{"bad", Direction::Out, ArgumentKind::String, L"a\x01z", false}});
    // The value is three characters, a, U+0001 and z. XML 1.0 has no way to write U+0001, not even
    // as a character reference, so the writer has to raise instead of returning text.
    EXPECT_THROW(ResponseEnvelope("Bad", L"{0}", S_OK, records), HResultError);
}

}  // namespace
