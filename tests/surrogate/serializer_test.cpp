// The request serializer on descriptions made here: the packet parts, the parameters read
// off an argument block, and the message written from them.
#include "debug_output.h"
#include "call_frame.h"
#include "encoded_method.h"
#include "markup_fuzz.h"
#include "module_state.h"
#include "packet.h"
#include "plain_markup.h"
#include "request_serializer.h"
#include "wine_test.h"
#include "xml_dom.h"

#include "com_owners.h"
#include "memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

using namespace quenby;
using namespace quenby::surrogate;
using quenby::test::DebugOutputCapture;

namespace {

// Builds method descriptions byte by byte and argument blocks cell by cell, then checks what the
// serializer reads from them and the message it writes. A test describes a method, puts the bytes
// in a stream, reads packet parts and then a call frame from it, and encodes the frame into a
// packet. The number for value element ids is shared by the whole process and moves on with the
// messages written. One test skips the description and fills frames with random records, comparing
// the writer's own verdict on its text with the DOM's.
struct Param {
    uint8_t direction;  // 0: no direction byte
    std::vector<uint8_t> type;
    std::string name;
};

std::vector<uint8_t> Describe(const std::string& iface, const std::string& method,
                              const std::vector<Param>& params) {
    std::vector<uint8_t> d = {'W', 'y', 'n', 'd', 'T', 'o', 's', 'e', 1, 0, 0, 0, 0, 0, 1};
    d.reserve(64 + iface.size() + method.size());
    for (char c : iface) d.push_back(static_cast<uint8_t>(c));
    d.push_back(0);
    d.push_back(2);
    d.push_back(0);
    d.push_back(static_cast<uint8_t>(params.size()));
    d.push_back(0x38);
    for (char c : method) d.push_back(static_cast<uint8_t>(c));
    d.push_back(0);
    // The offset is known once both names are written, so bytes 10 to 13 stay zero until here and
    // are then patched in the machine's own byte order.
    uint32_t offset = static_cast<uint32_t>(d.size());
    memcpy(&d[10], &offset, 4);
    for (const auto& p : params) {
        // A direction of 0 writes nothing, so the type follows directly on the name before it.
        if (p.direction) d.push_back(p.direction);
        for (uint8_t t : p.type) d.push_back(t);
        for (char c : p.name) d.push_back(static_cast<uint8_t>(c));
        d.push_back(0);
    }
    // 0xFF ends the list where another parameter's direction or type would stand.
    d.push_back(0xFF);
    return d;
}

// The stream is handed over as the write left it, with no seek back to the start, so its readers
// have to find their own place.
ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes) {
    ComPtr<IStream> s;
    EXPECT_NO_THROW(s = NewMemoryStream());
    ULONG written = 0;
    s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    return s;
}

// The namespace text's part before the colons becomes the prefix of the method element, here m;
// the fourth text is the interface id that the SOAP action starts with.
SerializerTexts Texts() {
    return {"127.0.0.1:1/Calc", "m::Name-Typed", "{8F5C33CB-7935-411D-8B70-B104DDD372AF}",
            "{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}"};
}

// The text comes back even when encoding failed, so a caller that expects success has to look at
// hr before it trusts the text.
std::string Message(const SerializerTexts& t, const PacketParts& parts, CallFrame& frame,
                    HRESULT* hr = nullptr) {
    HttpPacket packet(parts.endpointUrl, parts.interfaceName, parts.soapAction, parts.methodName);
    HRESULT r = EncodeRequest(t, parts.methodName, &frame, &packet);
    if (hr) *hr = r;
    std::ostringstream os;
    packet.Stream(os, true);
    return os.str();
}

// The message for a description and an argument block; *hr receives EncodeRequest's result.
std::string MessageFor(const std::vector<uint8_t>& d, const std::vector<uint32_t>& cells,
                       HRESULT* hr) {
    // Both readers take the same stream, the packet parts first and the arguments after them.
    auto s = StreamOf(d);
    PacketParts parts;
    CallFrame frame;
    if (BuildPacketParts(Texts(), parts, s.Get()) != S_OK ||
        ReadCallInformation(cells.data(), &frame, s.Get()) != S_OK) {
        // hr is not written on this path, so callers start it with a value their own check would
        // reject.
        ADD_FAILURE() << "the description was not read";
        return std::string();
    }
    return Message(Texts(), parts, frame, hr);
}

// The SOAP action is put together from the interface id of the texts and the method name of the
// description, with # between them.
TEST(Serializer, PacketPartsFromTheDescription) {
    PacketParts parts;
    auto d = Describe("ICalculator", "Add", {});
    ASSERT_EQ(S_OK, BuildPacketParts(Texts(), parts, StreamOf(d).Get()));
    EXPECT_EQ("127.0.0.1:1/Calc", parts.endpointUrl);
    EXPECT_EQ("ICalculator", parts.interfaceName);
    EXPECT_EQ("{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}#Add", parts.soapAction);
    EXPECT_EQ("Add", parts.methodName);
}

TEST(Serializer, DescriptionsItCannotReadAreInvalid) {
    auto good = Describe("I", "M", {});
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    };
    const Case cases[] = {{"magic", 0, 'X'},
                          {"revision", 8, 3},
                          {"revision 2", 9, 1},
                          {"interface tag", 14, 2},
                          {"method tag", 17, 3}};
    for (const auto& c : cases) {
        auto d = good;
        d[c.at] = c.value;
        PacketParts parts;
        DebugOutputCapture capture;
        EXPECT_EQ(E_INVALIDARG, BuildPacketParts(Texts(), parts, StreamOf(d).Get())) << c.name;
        EXPECT_TRUE(capture.Contains(
            "COM error in serialization object while retrieving call information 0x80070057\n"));
        CallFrame frame;
        // Magic and revision, the bytes below 10, are what both readers are held to; the two tags
        // are tried on the packet parts alone.
        if (c.at < 10) {
            EXPECT_EQ(E_INVALIDARG, ReadCallInformation(nullptr, &frame, StreamOf(d).Get()));
        }
    }
    PacketParts parts;
    // A stream that ends inside the magic is invalid input too, not a read error of its own kind.
    EXPECT_EQ(E_INVALIDARG, BuildPacketParts(Texts(), parts, StreamOf({'W', 'y'}).Get()));
    // The description is good here, so the missing frame alone gives this result.
    EXPECT_EQ(E_OUTOFMEMORY, ReadCallInformation(nullptr, nullptr, StreamOf(good).Get()));
}

// Mixes directions, widths and pointers in one call. In and in-out parameters go into the request;
// r is out only and must not appear there.
TEST(Serializer, WritesTheMessageWithAccessorsAndValueElements) {
    auto d = Describe("ICalculator", "Mix",
                      {{0x04, {0x14}, "a"},
                       {0x04, {0x32}, "s"},
                       {0x08, {0x42, 0x14}, "r"},
                       {0x10, {0x42, 0x14}, "io"},
                       {0x04, {0x30}, "d"},
                       {0x04, {0x28}, "f"},
                       {0x04, {0x18}, "u"},
                       {0x04, {0x34}, "b"}});
    Bstr hello(L"hello");
    LONG out = 9, inout = 41;
    float f = 0.5f;
    double dv = 2.5;
    // Eight parameters take nine cells, because the double d fills cells 4 and 5 and moves f to 6,
    // u to 7 and b to 8. Pointers are stored as 32-bit cells, so this holds in a 32-bit process.
    std::vector<uint32_t> cells = {5,
                                   reinterpret_cast<uint32_t>(hello.Get()),
                                   reinterpret_cast<uint32_t>(&out),
                                   reinterpret_cast<uint32_t>(&inout),
                                   0,
                                   0,
                                   0,
                                   65535,
                                   0xFFFF};
    memcpy(&cells[4], &dv, 8);
    memcpy(&cells[6], &f, 4);
    auto s = StreamOf(d);
    PacketParts parts;
    ASSERT_EQ(S_OK, BuildPacketParts(Texts(), parts, s.Get()));
    CallFrame frame;
    ASSERT_EQ(S_OK, ReadCallInformation(cells.data(), &frame, s.Get()));
    // The counter belongs to the process and other tests move it, so the expected ids are worked
    // out from its present value: 7 would give ID007 and ID008.
    const LONG first = g_idCounter;
    char ids[2][8];
    snprintf(ids[0], 8, "ID%03ld", first);
    snprintf(ids[1], 8, "ID%03ld", first + 1);
    HRESULT hr;
    const std::string text = Message(Texts(), parts, frame, &hr);
    ASSERT_EQ(S_OK, hr);
    // Plain values stand inside the method element. The string and the in-out value leave a
    // reference there, and their value elements follow the method element in the same order. 65535
    // in u and 0xFFFF in b are both read as 16 bits with a sign and come out as -1.
    const std::string body =
        std::string("<SOAP-ENV:Body><m:Mix><a>5</a><s href=\"#") + ids[0] + "\" /><io href=\"#" +
        ids[1] + "\" /><d>2.5</d><f>0.5</f><u>-1</u><b>-1</b></m:Mix><m:s id=\"" + ids[0] +
        "\" xsi:type=\"string\"><![CDATA[hello]]></m:s><m:io id=\"" + ids[1] +
        "\" xsi:type=\"int\">41</m:io></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_NE(std::string::npos, text.find(body)) << text;
    EXPECT_NE(std::string::npos,
              text.find("xmlns:m=\"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}:Mix\""))
        << text;
    // The namespace text gives its prefix and nothing more; the part after the colons must not
    // reach the message.
    EXPECT_EQ(std::string::npos, text.find("Name-Typed"));
    EXPECT_EQ(2u, frame.outParameters.Count());  // r and io wait for the response
    // The next call's numbers go on from there.
    EXPECT_EQ(first + 2, g_idCounter);
    // Takes the waiting records out so that the frame ends empty; TakeFirst answers with nothing
    // once the list is used up.
    while (frame.outParameters.TakeFirst()) {
    }
}

TEST(Serializer, StringsAreUtf8WithCarriageReturnsOutsideTheirSections) {
    // The string takes cell 0, the double cells 1 and 2, the float cell 3.
    auto d = Describe("I", "M", {{0x04, {0x32}, "s"}, {0x04, {0x30}, "d"}, {0x04, {0x28}, "f"}});
    Bstr text(L"\u03A9\u4E2D-\u00E9\r\n]]>");
    const double dv = 1.25e-7;
    const float fv = 3.4028235e38f;
    std::vector<uint32_t> cells = {reinterpret_cast<uint32_t>(text.Get()), 0, 0, 0};
    memcpy(&cells[1], &dv, 8);
    memcpy(&cells[3], &fv, 4);
    HRESULT hr = E_FAIL;
    const std::string message = MessageFor(d, cells, &hr);
    ASSERT_EQ(S_OK, hr);
    // An XML parser turns a bare carriage return into a line feed, so the section is closed, the
    // character written as a reference and a new section opened. The text's own ]]> would end a
    // section early, so it is split after its two brackets.
    EXPECT_NE(std::string::npos,
              message.find("xsi:type=\"string\"><![CDATA[\xce\xa9\xe4\xb8\xad-\xc3\xa9]]>&#13;"
                           "<![CDATA[\n]]]]><![CDATA[>]]></m:s>"))
        << message;
    // The numbers keep as many digits as it takes to read the same value back, in exponent form
    // when very small or large.
    EXPECT_NE(std::string::npos, message.find("<d>1.25e-07</d><f>3.4028235e+38</f>")) << message;
}

TEST(Serializer, CharactersXmlCannotCarryFailTheMessage) {
    // A control character, half of a surrogate pair and U+FFFF lie outside the characters XML 1.0
    // allows, and no escape could carry them.
    for (const wchar_t* t : {L"a\x01", L"\xD800", L"\xFFFF"}) {
        auto d = Describe("I", "M", {{0x04, {0x32}, "s"}});
        Bstr text(t);
        std::vector<uint32_t> cells = {reinterpret_cast<uint32_t>(text.Get())};
        DebugOutputCapture capture;
        HRESULT hr = S_OK;
        MessageFor(d, cells, &hr);
        EXPECT_EQ(E_INVALIDARG, hr);
        EXPECT_TRUE(capture.Contains(
            "COM error in serialization object while encoding SOAP packet 0x80070057\n"));
    }
}

// The list starts at 321, which is 0x0141, so a reader that used the low byte alone would look at
// 65.
TEST(Serializer, LongNamesPutTheParameterListBeyondByte255) {
    const std::string iface(200, 'I'), method(100, 'M');
    auto d = Describe(iface, method, {{0x04, {0x12}, "v"}});
    ASSERT_GT(d.size(), 300u);
    // 0x8001 read as a signed short is -32767; the upper half of the cell must be ignored.
    std::vector<uint32_t> cells = {0xFFFF8001};  // the low 16 bits hold the short
    CallFrame frame;
    ASSERT_EQ(S_OK, ReadCallInformation(cells.data(), &frame, StreamOf(d).Get()));
    auto r = frame.parameters.TakeFirst();
    ASSERT_TRUE(r);
    EXPECT_EQ("v", r->name);
    EXPECT_EQ(-32767, r->value.i2);
}

// The limit is 32. The first 32 records are in the frame when the 33rd is refused, and the refusal
// fails the whole read.
TEST(Serializer, ThirtyThreeParametersAreTooMany) {
    std::vector<Param> params;
    for (int i = 0; i < 33; ++i) params.push_back({0x04, {0x14}, "p" + std::to_string(i)});
    std::vector<uint32_t> cells(33, 1);
    DebugOutputCapture capture;
    {
        // The frame's scope ends before the lines are counted, so warnings written while it is
        // destroyed are among them: p0 to p31, and none for p32.
        CallFrame frame;
        EXPECT_EQ(E_INVALIDARG, ReadCallInformation(cells.data(), &frame,
                                                    StreamOf(Describe("I", "M", params)).Get()));
    }
    auto lines = capture.Lines();
    EXPECT_EQ(32, std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                  return l.rfind("Warning: unprocessed stack argument! 'p", 0) == 0;
              }));
    EXPECT_TRUE(capture.Contains("Warning: unprocessed stack argument! 'p31'\n"));
}

// An in-out value has to be read through its pointer, so a zero cell fails while the arguments are
// read, before there is a message.
TEST(Serializer, NullPointerForAValueToReadIsRefused) {
    auto d = Describe("I", "M", {{0x10, {0x42, 0x14}, "io"}});
    std::vector<uint32_t> cells = {0};
    CallFrame frame;
    EXPECT_EQ(E_POINTER, ReadCallInformation(cells.data(), &frame, StreamOf(d).Get()));
}

TEST(Serializer, NamespaceWithoutAPrefixFailsTheMessage) {
    auto d = Describe("I", "M", {});
    auto s = StreamOf(d);
    SerializerTexts t = Texts();
    // Colons alone leave no prefix to write. Both readers still succeed, and the fault shows up
    // when the message is encoded.
    t.namespaceText = ":::";
    PacketParts parts;
    ASSERT_EQ(S_OK, BuildPacketParts(t, parts, s.Get()));
    CallFrame frame;
    ASSERT_EQ(S_OK, ReadCallInformation(nullptr, &frame, s.Get()));
    DebugOutputCapture capture;
    HRESULT hr;
    Message(t, parts, frame, &hr);
    EXPECT_EQ(E_UNEXPECTED, hr);
    EXPECT_TRUE(capture.Contains(
        "Unexpected application error in serialization object while encoding SOAP packet\n"));
    // Leading colons are skipped and the prefix ends at the next one, so what follows the m does
    // not matter.
    EXPECT_EQ("m", NamespacePrefix("::m::rest:x"));
}

// Random requests, names and values of every kind: every request its writer vouches for the
// DOM takes. Any other is sent only when the DOM takes it, as the transport checks.
TEST(Serializer, VouchedRequestsAreTakenByTheDom) {
    ComInit com(COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(com.hr()));
    // Strings are listed twice, which makes them a third of the choices; their text is where
    // markup can go wrong.
    static const std::uint8_t types[] = {encoded::kTypeBstr, encoded::kTypeBstr, encoded::kTypeI4,
                                         encoded::kTypeI2,   encoded::kTypeR4,   encoded::kTypeR8};
    static const Direction directions[] = {Direction::In, Direction::Out, Direction::InOut};
    test::MarkupFuzz fuzz(3);
    int vouched = 0, asked = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        SerializerTexts t = Texts();
        t.namespaceText = fuzz.Name() + "::Name";
        const std::string method = fuzz.Name();
        const std::string what = "request " + std::to_string(i) + " of " + method;
        // These own the strings the records point to. Declared before the frame, they are
        // destroyed after it.
        std::vector<Bstr> strings;
        CallFrame frame;
        for (unsigned n = fuzz.Below(5); n > 0; --n) {
            auto r = std::make_unique<ParameterRecord>();
            r->typeCode = types[fuzz.Below(6)];
            r->indirection = fuzz.OneIn(2) ? 1 : 0;
            r->direction = directions[fuzz.Below(3)];
            r->name = fuzz.Name();
            if (r->typeCode == encoded::kTypeBstr) {
                strings.emplace_back(fuzz.Value());
                r->value.bstr = strings.back().Get();
            } else {
                const unsigned long long bits = fuzz.Bits();
                // Copies raw bits into the value, so numbers are not limited to tidy ones and the
                // type code alone decides how they are read.
                std::memcpy(r->value.bytes, &bits, sizeof bits);
            }
            ASSERT_TRUE(frame.parameters.Append(std::move(r)));
        }
        PacketParts parts = {t.endpointUrl, "ICalc", t.iidText + "#" + method, method};
        HttpPacket packet(parts.endpointUrl, parts.interfaceName, parts.soapAction,
                          parts.methodName);
        // Starts as true so that the check below proves a failed encoding clears it.
        bool plain = true;
        const HRESULT hr = EncodeRequest(t, method, &frame, &packet, &plain);
        if (FAILED(hr)) {
            EXPECT_FALSE(plain) << what;
            ++refused;
            continue;
        }
        std::ostringstream os;
        ASSERT_EQ(S_OK, packet.Stream(os, true)) << what;
        const std::string text = os.str();
        // The writer's word counts up to a length limit; a longer text is put with those left to
        // the DOM even if it is plain.
        if (!plain || text.size() > kMostVouchedText) {
            ++asked;
            continue;
        }
        ++vouched;
        auto doc = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
        EXPECT_TRUE(xml::LoadUtf8Text(doc.Get(), text)) << what << "\n" << text.substr(0, 2000);
    }
    // Each way a request goes was taken many times.
    EXPECT_GT(vouched, 100);
    EXPECT_GT(asked, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
